#include "fota/pellam_messages.h"
#include "fota/crc16.h"
#include "fota/upgrade_worker.h"
#include "temp_dir.h"
#include "tools/modem-sim/pellam_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace corv::fota {
namespace {

using modemsim::ModemSim;
using modemsim::PellamDevice;
using modemsim::PellamDeviceOptions;
using modemsim::PellamFault;
using modemsim::PellamStep;
using testing::TempDir;

// The step clock runs at real speed, and ten times faster while the simulated module keeps its proper
// answer back and nothing is on its way over the line: a step that must run out (10 s, 3 x 5 s, 20 s) ends
// within seconds, and one waiting for a reply that is coming is never cut short, however slowly a loaded
// machine brings the reply. The port's read time-outs stay real.
class FastClock : public Clock {
public:
    // Tells since when the clock may run ahead; empty while it may not.
    void SetRunAhead(std::function<std::optional<std::chrono::steady_clock::time_point>()> since)
    {
        std::lock_guard lock(m_lock);
        m_runAhead = std::move(since);
    }
    std::chrono::steady_clock::time_point Now() const override
    {
        std::lock_guard lock(m_lock);
        const auto now = std::chrono::steady_clock::now();
        const auto since = m_runAhead ? m_runAhead() : std::nullopt;
        auto elapsed = now - m_last;
        if (since) {
            // Only the part of the interval since the module went quiet runs ahead.
            const auto ahead = now - std::max(*since, m_last);
            elapsed += std::max(ahead, std::chrono::steady_clock::duration::zero()) * (kFactor - 1);
        }
        m_fake += elapsed;
        m_last = now;
        return m_fake;
    }
    std::chrono::system_clock::time_point WallNow() const override { return std::chrono::system_clock::now(); }
    void SleepFor(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d / kFactor); }

private:
    static constexpr int kFactor = 10;
    mutable std::mutex m_lock;
    std::function<std::optional<std::chrono::steady_clock::time_point>()> m_runAhead;
    mutable std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    mutable std::chrono::steady_clock::time_point m_fake = m_last;
};

std::string Image(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (auto& c : data)
        c = static_cast<char>(random());
    return data;
}

constexpr int kCom = 211;
constexpr int kBaud = 921600;

class UpgradeWorkerTest : public ::testing::Test {
protected:
    void Start(PellamDeviceOptions options = {})
    {
        auto sim = ModemSim::Open();
        ASSERT_TRUE(sim) << sim.error().text;
        m_sim = std::move(*sim);
        m_device = PellamDevice::Install(*m_sim, std::move(options));
        m_clock.SetRunAhead([sim = m_sim.get(), device = m_device] {
            const auto since = device->WithheldSince();
            return since && sim->LineQuiet() ? since : std::nullopt;
        });
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), m_sim->SlavePath().c_str(), 1);
        m_worker.SetOwner(&m_view, 2);
        m_worker.SetComNumber(kCom);
        m_worker.SetBaudRate(kBaud);
        m_worker.SetBlockSize(1024);
        m_worker.SetMessageBox([this](const std::string& text) { m_boxes.push_back(text); });
    }
    void TearDown() override { ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str()); }

    std::vector<std::string> Texts(unsigned id) const
    {
        std::vector<std::string> texts;
        for (const auto& m : m_view.MessagesWithId(id)) {
            EXPECT_EQ(m.lParam, 2);
            texts.push_back(m.data);
        }
        return texts;
    }
    std::string LastMessage() const
    {
        auto texts = Texts(WM_SHOW_MESSAGE);
        return texts.empty() ? std::string() : texts.back();
    }
    std::vector<std::string> Progress() const
    {
        std::vector<std::string> progress;
        for (const auto& t : Texts(WM_SHOW_MESSAGE))
            if (t.rfind("Download ", 0) == 0)
                progress.push_back(t);
        return progress;
    }
    std::string FileOf(const std::string& bytes) { return m_dir.Write("fw" + std::to_string(m_files++) + ".bin", bytes); }

    TempDir m_dir;
    int m_files = 0;
    std::unique_ptr<ModemSim> m_sim;
    std::shared_ptr<PellamDevice> m_device;
    RecordingTarget m_view;
    FastClock m_clock;
    CUpgradeWorker m_worker{m_clock};
    std::vector<std::string> m_boxes;
};

TEST_F(UpgradeWorkerTest, DownloadArrivesByteExact)
{
    struct Case {
        int blockSize;
        std::size_t size;
        std::vector<std::string> progress;
    };
    const Case cases[] = {
        {1024, 5 * 1024, {"Download 100.0% of the bin file"}},
        {2048, 3 * 2048 + 1, {}},  // fewer than five blocks: no progress text
        {4096, 11 * 4096 + 5, {"Download 45.4% of the bin file", "Download 90.9% of the bin file"}},
        {8192, 4, {}},
    };
    Start();
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        m_view.Clear();
        std::string image = Image(c.size, seed++);
        m_worker.SetBlockSize(c.blockSize);
        m_worker.SetFilePath(FileOf(image));
        ASSERT_TRUE(m_worker.Run()) << LastMessage();
        EXPECT_EQ(LastMessage(), "SW upgrade success");
        auto got = m_device->Image();
        EXPECT_EQ(std::string(got.begin(), got.end()), image);
        // Every run announces the version bytes of the file it sends, never those of an earlier one.
        auto version = m_device->Version();
        EXPECT_EQ(std::string(version.begin(), version.end()), image.substr(0, 4));
        EXPECT_EQ(Progress(), c.progress);
        EXPECT_EQ(Texts(WM_SHOW_MESSAGE).front(), "Init COM:211, BR:921600......");
    }
    EXPECT_EQ(m_device->RepeatedBlocks(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

// At low rates a block of several kilobytes is longer on the line than a try's reply time-out: the
// time-out counts from the end of the write, not from its start. The line is paced by the simulated
// module and the step clock is the real one, since the line time is real.
TEST_F(UpgradeWorkerTest, LowRatesWithLargeBlocks)
{
    struct Case {
        int baud;
        int blockSize;
    };
    const Case cases[] = {{9600, 8192}, {4800, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        PellamDeviceOptions options;
        options.baud = c.baud;
        Start(options);
        CUpgradeWorker worker;
        RecordingTarget view;
        worker.SetOwner(&view, 2);
        worker.SetComNumber(kCom);
        worker.SetBaudRate(c.baud);
        worker.SetBlockSize(c.blockSize);
        const std::string image = Image(static_cast<std::size_t>(c.blockSize) + 7, 77);
        worker.SetFilePath(FileOf(image));
        const bool ok = worker.Run();
        const auto messages = view.MessagesWithId(WM_SHOW_MESSAGE);
        ASSERT_TRUE(ok) << (messages.empty() ? std::string() : messages.back().data);
        auto got = m_device->Image();
        EXPECT_EQ(std::string(got.begin(), got.end()), image);
        EXPECT_EQ(m_device->Requests(PellamStep::Data), 2);  // no block was written twice
    }
}

TEST_F(UpgradeWorkerTest, DebugLogShowsTheBytesRead)
{
    Start();
    m_worker.SetDebug(true);
    m_worker.SetFilePath(FileOf("ABCDEFGH"));
    ASSERT_TRUE(m_worker.Run()) << LastMessage();
    auto log = Texts(WM_SHOW_LOG);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "E7 ");  // the first handshake answer
    EXPECT_NE(std::find(log.begin(), log.end(), "AA 00 06 00 02 00 00 A3 E5 "), log.end());  // the end reply
}

// The reply to the third block is lost: the block is written again after its 5 s, the module answers
// the repeat without storing it twice, and the image arrives whole.
TEST_F(UpgradeWorkerTest, LostReplyIsResent)
{
    Start({0, false, {}, {{PellamStep::Data, PellamFault::Kind::LoseReply, 2, 1, 0}}});
    std::string image = Image(6 * 1024, 7);
    m_worker.SetFilePath(FileOf(image));
    ASSERT_TRUE(m_worker.Run()) << LastMessage();
    auto got = m_device->Image();
    EXPECT_EQ(std::string(got.begin(), got.end()), image);
    EXPECT_EQ(m_device->RepeatedBlocks(), 1);
    EXPECT_EQ(m_device->Requests(PellamStep::Data), 7);
}

TEST_F(UpgradeWorkerTest, ABrokenReplyIsWaitedOutAndTheBlockResent)
{
    Start({0, false, {}, {{PellamStep::Data, PellamFault::Kind::BadCrc, 0, 1, 0}}});
    std::string image = Image(2 * 1024, 8);
    m_worker.SetFilePath(FileOf(image));
    ASSERT_TRUE(m_worker.Run()) << LastMessage();
    auto got = m_device->Image();
    EXPECT_EQ(std::string(got.begin(), got.end()), image);
    EXPECT_EQ(m_device->RepeatedBlocks(), 1);
}

struct FailureCase {
    const char* name;
    PellamFault fault;
    const char* text;  // the row's last message
    // The module got at least this many requests of the fault's step (0: not looked at).
    int requests = 0;
    // Once the tool has read the faulty run reply, the module answers properly after all.
    bool answeredAgain = false;
};

class UpgradeWorkerFailure : public UpgradeWorkerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpgradeWorkerFailure, EndsWithItsText)
{
    const FailureCase& c = GetParam();
    Start({0, false, {}, {c.fault}});
    m_worker.SetFilePath(FileOf(Image(3 * 1024, 3)));
    bool answered = false;
    if (c.answeredAgain) {
        // The debug log shows each reply as the tool has read it: the proper answer follows the faulty one then,
        // never in the same read.
        m_worker.SetDebug(true);
        m_view.SetReply([this, &answered](const Message& m) {
            if (!answered && m.id == WM_SHOW_LOG && m.data.rfind("AA 00 08 ", 0) == 0) {  // a run reply
                answered = true;
                m_device->AnswerRunAgain(*m_sim);
            }
            return LRESULT{0};
        });
    }
    const bool passed = m_worker.Run();
    m_view.SetReply(nullptr);
    EXPECT_EQ(passed, std::string(c.text) == "SW upgrade success");
    EXPECT_EQ(LastMessage(), c.text);
    EXPECT_EQ(answered, c.answeredAgain);
    if (c.requests > 0) {
        EXPECT_GE(m_device->Requests(c.fault.step), c.requests);
    }
}

using Kind = PellamFault::Kind;

const FailureCase kFailures[] = {
    {"BeginFlashWrong", {PellamStep::Begin, Kind::Status, 0, 1, 2},
     "COM:211 BR:921600 CMD DL BEGIN Fail! [State Error:2 Flash Wrong]"},
    {"BeginStatus3", {PellamStep::Begin, Kind::Status, 0, 0, 3}, "COM:211 BR:921600 CMD DL BEGIN Fail! [State Error:3]"},
    {"BeginNoReply", {PellamStep::Begin, Kind::LoseReply, 0, 0, 0}, "COM:211 BR:921600 CMD DL BEGIN Fail! []"},
    {"DataFlashWrong", {PellamStep::Data, Kind::Status, 1, 1, 2},
     "COM:211 BR:921600 CMD DL Data Fail! [State Error:2 Flash Wrong]"},
    // A data reply with an error status keeps the block waiting for a better one: after three writes it
    // ends like a block that got no answer.
    {"DataStatus3", {PellamStep::Data, Kind::Status, 1, 0, 3},
     "COM:211 BR:921600 CMD DL Data Fail! [Timed out waiting for response]"},
    {"DataTimeOut", {PellamStep::Data, Kind::LoseReply, 1, 0, 0},
     "COM:211 BR:921600 CMD DL Data Fail! [Timed out waiting for response]"},
    // A broken begin reply stays in the step's buffer: the step runs out with the reason.
    {"BeginBadCrc", {PellamStep::Begin, Kind::BadCrc, 0, 0, 0}, "COM:211 BR:921600 CMD DL BEGIN Fail! [Checksum Error]",
     1},
    {"EndFlashWrong", {PellamStep::End, Kind::Status, 0, 1, 2}, "COM:211 BR:921600 CMD DL END Fail!"},
    // The end step writes its request again after every poll, with or without an answer, until its 10 s pass.
    {"EndNoReply", {PellamStep::End, Kind::LoseReply, 0, 0, 0}, "COM:211 BR:921600 CMD DL END Fail!", 2},
    {"EndStatus3", {PellamStep::End, Kind::Status, 0, 0, 3}, "COM:211 BR:921600 CMD DL END Fail!", 2},
    {"EndBadCrcThenProper", {PellamStep::End, Kind::BadCrc, 0, 1, 0}, "SW upgrade success", 2},
    {"RunStatus5", {PellamStep::Run, Kind::Status, 0, 1, 5}, "COM:211 BR:921600 CMD RUN NEW SW Fail!"},
    // A run reply that fails its check ends nothing: the step waits on for a proper one.
    {"RunBadCrcThenProper", {PellamStep::Run, Kind::BadCrc, 0, 1, 0}, "SW upgrade success", 1, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, UpgradeWorkerFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradeWorkerTest, ModuleThatNeverSynchronises)
{
    Start({0, true, {}, {}});  // takes bytes, answers nothing
    m_worker.SetFilePath(FileOf("ABCDEFGH"));
    EXPECT_FALSE(m_worker.Run());
    EXPECT_EQ(LastMessage(), "COM:211 BR:921600 CorvFOTA Sync Fail!");
    auto texts = Texts(WM_SHOW_MESSAGE);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[20s] COM:211 BR:921600 SYNC1......"), texts.end());
}

// A file that cannot give four version bytes is refused before anything is written to the port.
TEST_F(UpgradeWorkerTest, FileWithoutVersionBytesIsRefused)
{
    Start();
    // A FIFO is refused without waiting for a writer.
    const std::string fifo = m_dir.File("fw.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "COM:211 BR:921600 Open Bin File to Get Ver Info Fail! " + fifo + " is not a regular file"},
        {FileOf(""), "COM:211 BR:921600 Bin File Too Short to Get Ver Info!"},
        {FileOf("abc"), "COM:211 BR:921600 Bin File Too Short to Get Ver Info!"},
        {m_dir.File("missing.bin"), "COM:211 BR:921600 Open Bin File to Get Ver Info Fail! open " +
                                         m_dir.File("missing.bin") + ": No such file or directory"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        m_view.Clear();
        m_worker.SetFilePath(path);
        EXPECT_FALSE(m_worker.Run());
        EXPECT_EQ(Texts(WM_SHOW_MESSAGE), std::vector<std::string>{text});
    }
    EXPECT_EQ(m_device->BytesTaken(), 0u);
}

// The firmware file goes away while the row waits for its module (moved or deleted by the user): the data step
// cannot open it, says so in a message box and ends the row with the reason.
TEST_F(UpgradeWorkerTest, AFileGoneDuringTheHandshakeEndsTheDataStep)
{
    Start();
    const std::string file = FileOf(Image(3 * 1024, 4));
    m_worker.SetFilePath(file);
    m_device->SetPowered(false);
    bool ran = true;
    std::thread row([&] { ran = m_worker.Run(); });
    const bool handshaking = m_sim->WaitForReceived(2, std::chrono::seconds(10));
    std::remove(file.c_str());
    m_device->SetPowered(true);
    row.join();
    ASSERT_TRUE(handshaking);
    EXPECT_FALSE(ran);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Old Bin File Open Fail!"});
    EXPECT_EQ(LastMessage(), "COM:211 BR:921600 CMD DL Data Fail! [Bin File Open Fail]");
    EXPECT_EQ(m_device->Requests(PellamStep::Data), 0);
}

// The firmware file is cut short while its blocks go out (another program rewrites it): the data step ends
// with the read's failure instead of sending empty blocks for what the file no longer holds.
TEST_F(UpgradeWorkerTest, AFileCutShortWhileItGoesOutEndsTheDataStep)
{
    Start();
    const std::size_t size = 64 * 1024;  // more than the file's read buffer holds
    const std::string file = FileOf(Image(size, 6));
    m_worker.SetFilePath(file);
    m_worker.SetDebug(true);
    bool cut = false;
    int replies = 0;
    m_view.SetReply([&](const Message& m) {
        if (m.id != WM_SHOW_LOG || m.data.rfind("AA 00 04 ", 0) != 0)  // a block's reply
            return LRESULT{0};
        if (!cut) {
            cut = true;
            std::filesystem::resize_file(file, 1024);
        }
        if (++replies > static_cast<int>(size / 1024))
            m_worker.Stop();  // more blocks than the file ever held: the row would send empty ones for good
        return LRESULT{0};
    });
    EXPECT_FALSE(m_worker.Run());
    m_view.SetReply(nullptr);
    ASSERT_TRUE(cut);
    const auto texts = Texts(WM_SHOW_MESSAGE);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Read Bin File Fail!");
    EXPECT_EQ(texts.back(), "COM:211 BR:921600 CMD DL Data Fail! [Read Bin File Fail]");
    EXPECT_LT(m_device->Requests(PellamStep::Data), static_cast<int>(size / 1024));
    EXPECT_EQ(m_device->Requests(PellamStep::End), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(UpgradeWorkerTest, PortThatCannotBeOpened)
{
    Start();
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), "/dev/does-not-exist", 1);
    m_worker.SetFilePath(FileOf("ABCDEFGH"));
    EXPECT_FALSE(m_worker.Run());
    // The text names the reason: the port's error and the system's.
    EXPECT_THAT(LastMessage(), ::testing::StartsWith("Init 1 COM:211, BR:921600 Fail! Open Comm Fail! "));
    EXPECT_THAT(LastMessage(), ::testing::HasSubstr("/dev/does-not-exist"));
    EXPECT_THAT(LastMessage(), ::testing::HasSubstr("No such file or directory"));
}

// The simulated module's CRC is its own code; it agrees with the published check value and with the tool's
// table on any bytes, so neither side can carry a mistake the other shares.
TEST(PellamDeviceCheck, OwnCodeAgreesWithTheStandardAndTheTool)
{
    const std::string check = "123456789";
    EXPECT_EQ(modemsim::PellamDeviceCrc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x31C3);
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 300; ++n) {
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
        ASSERT_EQ(modemsim::PellamDeviceCrc(bytes.data(), bytes.size()), Crc16Xmodem(bytes.data(), bytes.size())) << n;
    }
}

TEST(UpgradeWorker, HexDump)
{
    std::string text = "x:";
    const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    CUpgradeWorker::HexDump(bytes, 3, text);
    EXPECT_EQ(text, "x:00 AB 7F ");
}

}  // namespace
}  // namespace corv::fota
