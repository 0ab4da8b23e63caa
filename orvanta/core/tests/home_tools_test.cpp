// The Home page's direct-send tools: the file sender against a recording writer and against a real port
// on a pty, the baud-rate search, and the reply helpers.
#include "orvanta/core/home_tools.h"

#include "orvanta/core/serial_port.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace corv {
namespace {

using namespace std::chrono_literals;

// Puts test bytes on disk for as long as the object lives, since the sender takes a path rather
// than a buffer.
struct TempFile {
    explicit TempFile(const std::string& bytes)
    {
        // The process id keeps test processes that run side by side apart, and the counter keeps
        // files within one process apart, so two live objects never share a path.
        path = std::filesystem::temp_directory_path() /
               ("home_tools_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".bin");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test reads it. Binary mode keeps the bytes exactly as
        // given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
    static inline int counter = 0;
};

// Builds n bytes that repeat A to Z. Since 64 is not a multiple of 26, neighbouring 64-byte pieces
// start on different letters: the first on A, the second on M (64 % 26 = 12). A lost or swapped
// neighbour therefore shows up when the pieces are joined and compared.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// A port that takes each piece at once and reports it written after a few polls.
struct RecordingPort {
    std::vector<std::string> pieces;
    std::vector<int> progress;
    std::vector<std::string> messages;
    // Counts down in pause, not in writeDone. A sender that polled without pausing would never see
    // its write finish.
    int pollsLeft = 0;
    // The callbacks hold a pointer to this object, so it must outlive the returned deps and must
    // not be moved while they are in use.
    HomeFileSendDeps Deps()
    {
        HomeFileSendDeps d;
        d.write = [this](std::string_view b) -> Status {
            pieces.emplace_back(b);
            pollsLeft = 3;
            return {};
        };
        d.writeDone = [this] { return pollsLeft == 0; };
        d.portFailed = [] { return false; };
        d.progress = [this](int p) { progress.push_back(p); };
        d.message = [this](const std::string& t) { messages.push_back(t); };
        d.pause = [this](std::chrono::milliseconds) {
            if (pollsLeft > 0)
                --pollsLeft;
        };
        return d;
    }
};

TEST(HomeFileSend, EveryByteGoesOutInPiecesOf64WithProgressTo100)
{
    // The sizes sit on and around the piece boundary: one byte, one below 64, exactly one and two
    // pieces, short last pieces, and a long run of full ones.
    for (std::size_t size : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{99}, std::size_t{128},
                             std::size_t{130}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        TempFile file(bytes);
        RecordingPort port;
        // The caller raises busy before the send; the sender has to bring it back to 0 itself.
        std::atomic<int> busy{1};
        ASSERT_TRUE(HomeSendFile(file.path.string(), busy, port.Deps()));
        EXPECT_EQ(busy.load(), 0);
        std::string joined;
        for (const std::string& piece : port.pieces) {
            EXPECT_LE(piece.size(), kHomeFilePiece);
            EXPECT_FALSE(piece.empty());
            joined += piece;
        }
        EXPECT_EQ(joined, bytes);
        // Rounds up, so a short tail counts as a piece. With 64-byte pieces, 130 bytes give (130 +
        // 63) / 64 = 3, while 128 give 2 with no empty piece at the end.
        EXPECT_EQ(port.pieces.size(), (size + kHomeFilePiece - 1) / kHomeFilePiece);
        ASSERT_GE(port.progress.size(), 3u);
        EXPECT_EQ(port.progress.front(), 0);
        // The last report resets the bar to 0, so the 100 that marks completion is the one before
        // it.
        EXPECT_EQ(port.progress[port.progress.size() - 2], 100);
        EXPECT_EQ(port.progress.back(), 0);
        // Stops short of the final entry, because the drop from 100 to 0 would break the rising
        // order. For a one-piece file with reports 0, 100, 0 the loop does not run.
        for (std::size_t i = 2; i + 1 < port.progress.size(); ++i)
            EXPECT_LE(port.progress[i - 1], port.progress[i]);
        EXPECT_TRUE(port.messages.empty());
    }
}

TEST(HomeFileSend, RefusalsAndAStopFromOutside)
{
    RecordingPort port;
    std::atomic<int> busy{1};
    EXPECT_FALSE(HomeSendFile("", busy, port.Deps()));
    EXPECT_EQ(port.messages, std::vector<std::string>{"Please select the source file!"});
    EXPECT_EQ(busy.load(), 0);

    // The first refusal left its message in the list and dropped busy to 0, so both are set up
    // again for the second one.
    port.messages.clear();
    busy = 1;
    EXPECT_FALSE(HomeSendFile("/nonexistent/dir/file.bin", busy, port.Deps()));
    EXPECT_EQ(port.messages,
              std::vector<std::string>{"Open file failed, caused by file broken or file nonexistent!"});
    EXPECT_EQ(busy.load(), 0);
    // Covers both refusals, as pieces is not cleared between them: neither may write a byte.
    EXPECT_TRUE(port.pieces.empty());

    // Busy dropped by someone else after the second piece: the send ends there, without an error.
    TempFile file(Pattern(640));
    RecordingPort stopping;
    auto deps = stopping.Deps();
    // Unlike the recording version, this write leaves pollsLeft at 0, so each piece counts as done
    // at once. The file holds ten pieces, which makes a stop after two clearly an early end.
    deps.write = [&](std::string_view b) -> Status {
        stopping.pieces.emplace_back(b);
        if (stopping.pieces.size() == 2)
            busy.store(0);
        return {};
    };
    busy = 1;
    // A stop from outside returns true, unlike the refusals above, which return false.
    EXPECT_TRUE(HomeSendFile(file.path.string(), busy, deps));
    EXPECT_EQ(stopping.pieces.size(), 2u);
    EXPECT_EQ(busy.load(), 0);
}

// A real port on a pty, the simulator on the other end recording every byte.
class HomeFileSendOnAPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = modemsim::ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        // Must come before OpenPort: the variable points port 177 at the pty's slave path, and its
        // name carries the same number as the call below.
        setenv(kVar, sim->SlavePath().c_str(), 1);
        ASSERT_TRUE(port.OpenPort(nullptr, 177, 115200, 'N', 8, 1, 0, 512, 0));
        ASSERT_TRUE(port.StartMonitor());
    }
    // GoogleTest runs this even when an ASSERT in SetUp failed, so it can meet a port that was
    // never opened. It does not touch sim, which one test has already destroyed by then.
    void TearDown() override
    {
        port.StopMonitor();
        port.KillMonitor();
        unsetenv(kVar);
    }
    static constexpr const char* kVar = "CORV_PORT_COM177";
    // Declared before port, so it is destroyed after it: the pty's far end outlives the port
    // object unless a test resets it.
    std::unique_ptr<modemsim::ModemSim> sim;
    CSerialPort port;
};

TEST_F(HomeFileSendOnAPort, TheModuleReceivesTheWholeFile)
{
    const std::string bytes = Pattern(3000);
    TempFile file(bytes);
    sim->SetByteHandler([](modemsim::ModemSim&, std::string_view) {});  // data mode: every byte is only recorded
    std::atomic<int> busy{1};
    auto deps = HomeFileSendDepsFor(port);
    // No sleep between polls, which keeps the test quick.
    deps.pause = [](std::chrono::milliseconds) {};
    ASSERT_TRUE(HomeSendFile(file.path.string(), busy, deps));
    // The bytes reach the simulator on its own schedule, so the send returning does not mean that
    // all have arrived. Wait for the full count before comparing.
    ASSERT_TRUE(sim->WaitForReceived(bytes.size(), 10s));
    EXPECT_EQ(sim->Received(), bytes);
}

TEST_F(HomeFileSendOnAPort, AModuleThatGoesAwayEndsTheSendWithAnError)
{
    TempFile file(Pattern(64 * 200));
    sim->SetByteHandler([](modemsim::ModemSim&, std::string_view) {});
    std::atomic<int> busy{1};
    auto deps = HomeFileSendDepsFor(port);
    int pieces = 0;
    // Keep a copy of the real write first. The replacement captures deps by reference, so calling
    // deps.write from inside it would recurse.
    auto write = deps.write;
    deps.write = [&](std::string_view b) {
        if (++pieces == 5)
            sim.reset();  // the device end of the pty closes: the port sees a hang-up
        return write(b);
    };
    std::vector<std::string> messages;
    deps.message = [&](const std::string& t) { messages.push_back(t); };
    EXPECT_FALSE(HomeSendFile(file.path.string(), busy, deps));
    EXPECT_EQ(busy.load(), 0);
    EXPECT_EQ(messages.size(), 1u);
    // The file makes 200 pieces, so a smaller count proves the send gave up instead of running
    // through to the end.
    EXPECT_LT(pieces, 200);
}

TEST(HomeBaudScan, FindsTheFirstRateThatSynchronises)
{
    struct Case {
        const char* name;
        int syncRate;   // 0: none does
        int refuseEvery; // rates whose port does not open (every n-th), 0 none
        int found;
        const char* message;
    };
    const Case cases[] = {
        {"first rate", 3500000, 0, 3500000, "Baud rate is 3500000"},
        {"later rate", 3512000, 0, 3512000, "Baud rate is 3512000"},
        {"last rate", 3699000, 0, 3699000, "Baud rate is 3699000"},
        {"none", 0, 0, 0, "AT SYNC Failed!"},
        {"unopenable rates skipped", 3504000, 2, 3504000, "Baud rate is 3504000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> opened;
        int closes = 0, pauses = 0, current = 0;
        std::vector<std::string> messages;
        HomeBaudScanDeps deps;
        deps.open = [&](int rate) {
            // With refuseEvery 2 the odd thousands are refused: 3501000 gives 3501 % 2 = 1 and
            // does not open, while 3500000 and 3504000 do.
            if (c.refuseEvery && (rate / 1000) % c.refuseEvery == 1)
                return false;
            opened.push_back(rate);
            current = rate;
            return true;
        };
        deps.sync = [&] { return current == c.syncRate; };
        deps.close = [&] { ++closes; };
        deps.message = [&](const std::string& t) { messages.push_back(t); };
        deps.pause = [&](std::chrono::milliseconds ms) {
            EXPECT_EQ(ms, 1000ms);
            ++pauses;
        };
        // Starts at 0, unlike the file send: the scan raises the flag itself and clears it at the
        // end.
        std::atomic<int> busy{0};
        EXPECT_EQ(HomeBaudScan(busy, deps), c.found);
        EXPECT_EQ(busy.load(), 0);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // Every port that opened and did not synchronise was closed before the next rate.
        EXPECT_EQ(closes, static_cast<int>(opened.size()) - (c.found ? 1 : 0));
        EXPECT_LE(pauses, closes);
        if (c.found)
            EXPECT_EQ(opened.back(), c.found);
        else
            EXPECT_EQ(opened.size(), 200u);
    }
}

TEST(HomeBaudScan, AStopFromOutsideEndsTheScanQuietly)
{
    std::atomic<int> busy{0};
    int opens = 0;
    std::vector<std::string> messages;
    HomeBaudScanDeps deps;
    // Always succeeds; the comparison only lets the count and the result share one expression.
    deps.open = [&](int) { return ++opens > 0; };
    deps.sync = [&] {
        // Drops busy during the third attempt, so a fourth open would mean the scan missed the
        // stop.
        if (opens == 3)
            busy.store(0);
        return false;
    };
    deps.close = [] {};
    deps.message = [&](const std::string& t) { messages.push_back(t); };
    deps.pause = [](std::chrono::milliseconds) {};
    EXPECT_EQ(HomeBaudScan(busy, deps), 0);
    EXPECT_EQ(opens, 3);
    EXPECT_TRUE(messages.empty());
}

TEST(HomeReplyHelpers, CopnNumberTailsAndCallInfo)
{
    struct Copn {
        const char* reply;
        bool ok;
        const char* numeric;
        const char* alpha;
    };
    const Copn copn[] = {
        {"+COPN: \"46000\",\"Net One\"", true, "46000", "Net One"},
        {"+COPN: \"46000\"", false, "", ""},
        {"+CSQ: 20,99", false, "", ""},
        {"", false, "", ""},
        {"+COPN:,", true, "", ""},
    };
    for (const Copn& c : copn) {
        SCOPED_TRACE(c.reply);
        // Filled with old text so that a rejected reply must be seen to clear both outputs, not
        // merely leave them alone.
        std::string numeric = "old", alpha = "old";
        EXPECT_EQ(ParseCopnReply(c.reply, &numeric, &alpha), c.ok);
        EXPECT_EQ(numeric, c.numeric);
        EXPECT_EQ(alpha, c.alpha);
    }

    // Only a first number greater than the second gives 0. Equal numbers, a smaller first number
    // and names without digits all give 1.
    EXPECT_EQ(CompareNumberTails("SM_12", "SM_11"), 0);
    EXPECT_EQ(CompareNumberTails("SM_12", "SM_12"), 1);
    EXPECT_EQ(CompareNumberTails("SM_12", "SM_13"), 1);
    EXPECT_EQ(CompareNumberTails("ab", "xyz"), 1);

    EXPECT_EQ(CallInfoNumber(kSampleCallInfoNotice), "10086");
    EXPECT_EQ(CallInfoNumber("ccinfo: 1,\"+4930123\""), "+4930123");
    // Without the closing quote the result is empty, not the partial text.
    EXPECT_EQ(CallInfoNumber("ccinfo: 1,\"unterminated"), "");
    EXPECT_EQ(CallInfoNumber("RING"), "");
    EXPECT_EQ(HomeSendTextBytes("AT", true), "AT\r\n");
    EXPECT_EQ(HomeSendTextBytes("AT", false), "AT");
}

}  // namespace
}  // namespace corv
