/*
 * Drives the simulated modem through a real pseudo-terminal and compares the exact bytes a client
 * receives. The fixture opens a simulator and then a client on its slave path, and its tests add
 * scenario rows, write commands and read back as many bytes as they expect. The later tests open
 * the simulator themselves, because they choose whether it holds the slave side, and then follow
 * clients as they attach, leave and lose the line. Waits for bytes run against a deadline, so a
 * missing answer shows up as a failed comparison and not as a test that hangs.
 */
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace corv::modemsim {
namespace {

// The slave side opened the way a serial port layer would: open(), then raw termios.
class PtyClient {
public:
    explicit PtyClient(const std::string& path)
    {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test, and
        // O_NONBLOCK keeps a read from blocking past the deadline. A failed open leaves -1, which
        // callers must check through ok().
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        // In a terminal's usual cooked mode the line discipline would turn the CR of a reply into
        // LF and echo the simulator's output back to it as if it were a command.
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B115200);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~PtyClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    void Write(std::string_view bytes)
    {
        // A short write counts as a failure too. The fatal assertion only leaves this function, so
        // the test goes on to its next read.
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes arrived or the time-out passed; returns what arrived.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout = 2s)
    {
        std::string got;
        // The deadline is fixed once, so bytes that trickle in do not extend the wait.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            // This has to come before poll, because a negative time-out would make poll wait
            // forever.
            if (left.count() <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            // A time-out and an interrupted poll both return to the top of the loop, where the
            // deadline decides.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[512];
            // The cap leaves surplus bytes in the terminal for the next call: with 4 of 6 bytes
            // read, at most 2 more are taken. A reply that is too long therefore shows up in the
            // following Read.
            ssize_t n = ::read(m_fd, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_fd = -1;
};

// The simplest receiver: a line ends at CR LF, empty lines are dropped.
class LineFramer {
public:
    void Feed(std::string_view bytes)
    {
        for (char c : bytes) {
            m_pending.push_back(c);
            // The test runs after each byte on what is pending, so a CR that ends one block and an
            // LF that starts the next still close the line.
            if (m_pending.size() >= 2 && m_pending.ends_with("\r\n")) {
                m_pending.resize(m_pending.size() - 2);
                // A verbose reply puts CR LF before its text as well, so "\r\nOK\r\n" gives an
                // empty line, dropped here, and then "OK".
                if (!m_pending.empty())
                    lines.push_back(m_pending);
                m_pending.clear();
            }
        }
    }
    std::vector<std::string> lines;

private:
    std::string m_pending;
};

class ModemSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = ModemSim::Open();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // both pointers unchecked.
        ASSERT_TRUE(opened.ok()) << opened.error().text;
        sim = std::move(*opened);
        client = std::make_unique<PtyClient>(sim->SlavePath());
        ASSERT_TRUE(client->ok()) << sim->SlavePath();
    }
    std::unique_ptr<ModemSim> sim;
    // Declared after the simulator and so destroyed before it: the client closes its descriptor
    // while the simulator still exists.
    std::unique_ptr<PtyClient> client;
};

TEST_F(ModemSimTest, AnswersAtWithOkOnAPlainTermiosClient)
{
    sim->SetEcho(false);
    client->Write("AT\r");
    EXPECT_EQ(client->Read(6), "\r\nOK\r\n");
}

// One write and the exact bytes that must follow it before the next step is sent.
struct Step {
    std::string send;
    std::string expect;
};

// The scenario is loaded before the steps run, and the prompt texts are compared once they are all
// done.
struct ExchangeCase {
    const char* name;
    Scenario scenario;
    std::vector<Step> steps;
    std::vector<std::string> promptTexts;
};

TEST_F(ModemSimTest, AnswersCommandsLikeAModule)
{
    // Expected strings include the echo: "AT\r" comes back first and "\r\nOK\r\n" follows, 9 bytes
    // in all. ATE0 is still echoed because echo happens before the command takes effect, while
    // ATV0 and ATV1 are already answered in the form they select, "0\r" and "\r\nOK\r\n".
    const std::vector<ExchangeCase> cases = {
        {"echo on repeats the command before the result", {}, {{"AT\r", "AT\r\r\nOK\r\n"}}, {}},
        {"ATE0 is echoed itself, later commands are not",
         {},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT\r", "\r\nOK\r\n"}, {"ATE1\r", "\r\nOK\r\n"}, {"AT\r", "AT\r\r\nOK\r\n"}},
         {}},
        {"LF after CR starts no command", {}, {{"ATE0\r\n", "ATE0\r\n\r\nOK\r\n"}, {"AT\r\n", "\r\nOK\r\n"}}, {}},
        {"unknown command gets ERROR", {}, {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT+NOPE\r", "\r\nERROR\r\n"}}, {}},
        {"numeric results under ATV0",
         {{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}}},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"},
          {"ATV0\r", "0\r"},
          {"AT+CSQ\r", "+CSQ: 20,99\r\n0\r"},
          {"AT+NOPE\r", "4\r"},
          {"ATV1\r", "\r\nOK\r\n"}},
         {}},
        {"CME and CMS errors are final results",
         {{R"(AT\+CPIN\?)", {}, "+CME ERROR: 10", false, {}}, {R"(AT\+CMGR=.*)", {}, "+CMS ERROR: 321", false, {}}},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"},
          {"at+cpin?\r", "\r\n+CME ERROR: 10\r\n"},
          {"AT+CMGR=9\r", "\r\n+CMS ERROR: 321\r\n"}},
         {}},
        {"prompt text ends with Ctrl+Z",
         {{R"(AT\+CMGS=.*)", {"+CMGS: 7"}, "OK", true, {}}},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT+CMGS=\"123\"\r", "\r\n> "}, {"hello\x1A", "\r\n+CMGS: 7\r\n\r\nOK\r\n"}},
         {"hello"}},
        {"Esc cancels the prompt",
         {{R"(AT\+CMGS=.*)", {"+CMGS: 7"}, "OK", true, {}}},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT+CMGS=\"123\"\r", "\r\n> "}, {"abc\x1B", "\r\nOK\r\n"}},
         {}},
        {"prompt text is echoed while echo is on",
         {{R"(AT\+CMGS=.*)", {}, "OK", true, {}}},
         {{"AT+CMGS=1\r", "AT+CMGS=1\r\r\n> "}, {"hi\x1A", "hi\x1A\r\nOK\r\n"}},
         {"hi"}},
        {"payload lines carry their own CR LF",
         {{R"(AT\+JIRD=0,.*)", {"+JIRD: 5\r\nhello"}, "OK", false, {}}},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT+JIRD=0,1500\r", "\r\n+JIRD: 5\r\nhello\r\n\r\nOK\r\n"}},
         {}},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one simulator, so everything an earlier case may have changed is put
        // back first. A case that ends after ATE0 would otherwise leave the next one without its
        // echo.
        sim->ClearScenario();
        sim->ClearRecords();
        sim->SetEcho(true);
        sim->SetVerbose(true);
        sim->AddScenario(c.scenario);
        for (const Step& step : c.steps) {
            client->Write(step.send);
            EXPECT_EQ(client->Read(step.expect.size()), step.expect) << "after sending " << step.send;
        }
        // Read stops at the expected size, so only this extra wait reveals bytes sent after the
        // last expected one.
        EXPECT_EQ(client->Read(1, 20ms), "") << "nothing more";
        // The recorded text excludes the closing Ctrl+Z, and a prompt cancelled with Esc records
        // nothing.
        EXPECT_EQ(sim->PromptTexts(), c.promptTexts);
    }
}

TEST_F(ModemSimTest, InjectsUnsolicitedCodesInTheCurrentForm)
{
    sim->InjectUrc("RING");
    EXPECT_EQ(client->Read(8), "\r\nRING\r\n");
    sim->InjectUrc("+CMTI: \"SM\",3");
    EXPECT_EQ(client->Read(17), "\r\n+CMTI: \"SM\",3\r\n");
    // In numeric form the same kind of code loses its leading CR LF and becomes a number with a
    // CR: NO CARRIER arrives as "3\r".
    sim->SetVerbose(false);
    sim->InjectUrc("NO CARRIER");
    EXPECT_EQ(client->Read(2), "3\r");
    // Raw injection adds no framing, so exactly the 13 given bytes arrive.
    sim->InjectRaw("IPD5TCP:hello", 5ms);
    EXPECT_EQ(client->Read(13), "IPD5TCP:hello");
}

TEST_F(ModemSimTest, ReplySplitAtEveryOffsetGivesTheSameLines)
{
    sim->SetEcho(false);
    sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}}});
    const std::string reply = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
    // The reply is 21 bytes long, so the cuts run from 1 to 20 and both parts always hold at least
    // one byte.
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        sim->SetReplyBlocks({{cut}, 3ms, 0ms});
        client->Write("AT+CSQ\r");
        LineFramer framer;
        std::string got;
        while (got.size() < reply.size()) {
            std::string part = client->Read(reply.size() - got.size());
            // Nothing within the time-out ends the loop, and the comparisons below then show how
            // far the reply got.
            if (part.empty())
                break;
            got += part;
            framer.Feed(part);
        }
        EXPECT_EQ(got, reply);
        EXPECT_EQ(framer.lines, (std::vector<std::string>{"+CSQ: 20,99", "OK"}));
    }
}

TEST_F(ModemSimTest, ByteHandlerTakesTheStreamUntilItLetsGo)
{
    // A data mode as a later fixture would add it: CONNECT, raw bytes echoed back, "+++" back to commands.
    sim->SetEcho(false);
    // The row's own result is empty because the action sends CONNECT itself, before it installs
    // the handler that takes the following bytes.
    sim->AddScenario({{R"(ATD.*)", {}, "", false, [](ModemSim& s, const std::string&) {
                           s.Reply({}, "CONNECT");
                           s.SetByteHandler([](ModemSim& m, std::string_view bytes) {
                               // The escape is compared with the whole chunk handed over, which is
                               // why the test sends it in a write of its own.
                               if (bytes == "+++") {
                                   // The handler removes itself while it is running, so the
                                   // simulator has to allow that. The next AT is then read as a
                                   // command again.
                                   m.SetByteHandler({});
                                   m.Reply({}, "OK");
                                   return;
                               }
                               m.InjectRaw(bytes);
                           });
                       }}});
    client->Write("ATD*99#\r");
    EXPECT_EQ(client->Read(11), "\r\nCONNECT\r\n");
    // The length is given because the frame contains a zero byte, where a plain C string would end
    // after three bytes. Its 0x0d must pass through as data and not end a command.
    const std::string frame("\x7e\xff\x03\x00\x0d\x7e", 6);
    client->Write(frame);
    EXPECT_EQ(client->Read(frame.size()), frame);
    client->Write("+++");
    EXPECT_EQ(client->Read(6), "\r\nOK\r\n");
    client->Write("AT\r");
    EXPECT_EQ(client->Read(6), "\r\nOK\r\n");
    // Neither the frame nor "+++" may be recorded as a command.
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"ATD*99#", "AT"}));
}

}  // namespace
}  // namespace corv::modemsim

namespace corv::modemsim {
namespace {

// Whether any descriptor of this process refers to the device, as a port layer that refuses ports held
// by others looks for it.
bool ProcessHolds(const std::string& device)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        // A descriptor can vanish between the listing and this call. The error code lets such an
        // entry be skipped without an exception.
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == device)
            return true;
    }
    return false;
}

// Reads until the client's side sees the end of the line (read returns 0 or fails with EIO).
bool SeesHangUp(int fd, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // Poll reports a hang-up even though only POLLIN is requested, so the read below gets to
        // see it.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        // Bytes still waiting from before the hang-up are read and dropped, and the loop goes on
        // until the end itself appears.
        if (n == 0 || (n < 0 && errno == EIO))
            return true;
    }
}

TEST(ModemSimReleasedSlave, ServesEveryClientThatOpensTheFreeDevice)
{
    auto opened = ModemSim::Open(SlaveSide::Released);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    ModemSim& sim = **opened;
    // This must come before the first client, which lives in the same process and would be found
    // as a holder.
    EXPECT_FALSE(ProcessHolds(sim.SlavePath())) << "the device must be free for another program";
    EXPECT_FALSE(sim.ClientAttached());
    sim.SetEcho(false);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        {
            // The inner block closes the client at its end. Without it the wait for the detachment
            // below would run out.
            PtyClient client(sim.SlavePath());
            ASSERT_TRUE(client.ok());
            ASSERT_TRUE(sim.WaitClientAttached(true, 5s));
            client.Write("AT\r");
            EXPECT_EQ(client.Read(6), "\r\nOK\r\n");
        }
        ASSERT_TRUE(sim.WaitClientAttached(false, 5s));
        // Said to a program that is gone: the next one must not find it waiting.
        sim.InjectUrc("RING");
    }
    EXPECT_EQ(sim.Attachments(), 3);

    // If a RING had been kept, these first six bytes would be "\r\nRING" and not the answer to AT.
    PtyClient late(sim.SlavePath());
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(sim.WaitClientAttached(true, 5s));
    late.Write("AT\r");
    EXPECT_EQ(late.Read(6), "\r\nOK\r\n");
}

// A program that closes the port and opens it again at once (to apply other settings) and sends its next
// request straight away gets the answer: the hang-up of its close must not cost the reply to its request.
TEST(ModemSimReleasedSlave, ClientThatReopensAtOnceGetsEveryAnswer)
{
    auto opened = ModemSim::Open(SlaveSide::Released);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    ModemSim& sim = **opened;
    sim.SetEcho(false);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // The client of the previous round was closed just before this open, and no wait for
        // attachment separates the two, so the simulator may still be handling the old close when
        // the new request arrives.
        PtyClient client(sim.SlavePath());
        ASSERT_TRUE(client.ok());
        client.Write("AT\r");
        ASSERT_EQ(client.Read(6, 5s), "\r\nOK\r\n");
    }
}

TEST(ModemSimHangUp, ClientSeesTheLineEndAsOnAPulledCable)
{
    for (SlaveSide side : {SlaveSide::Held, SlaveSide::Released}) {
        SCOPED_TRACE(side == SlaveSide::Held ? "slave held" : "slave released");
        auto opened = ModemSim::Open(side);
        ASSERT_TRUE(opened.ok()) << opened.error().text;
        ModemSim& sim = **opened;
        // Taken before the hang-up, since the path is still needed afterwards to look for the
        // node.
        const std::string path = sim.SlavePath();
        // A bare descriptor is used here because SeesHangUp has to read from it directly.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sim.WaitClientAttached(true, 5s));

        sim.HangUp();
        EXPECT_TRUE(sim.HungUp());
        EXPECT_TRUE(SeesHangUp(fd, 5s));
        ::close(fd);
        EXPECT_FALSE(std::filesystem::exists(path)) << "an unplugged device leaves no node";
        sim.HangUp();  // a second pull changes nothing
    }
}

TEST(ModemSimHangUp, ScenarioActionCanPullTheCableItself)
{
    auto opened = ModemSim::Open(SlaveSide::Released);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    ModemSim& sim = **opened;
    ScenarioRow unplug;
    unplug.command = R"(AT\+UNPLUG)";
    // The action pulls the line while its own command is being handled, so HangUp has to work from
    // inside a scenario callback.
    unplug.action = [](ModemSim& s, const std::string&) { s.HangUp(); };
    sim.AddScenario({unplug});
    int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "AT+UNPLUG\r", 10), 10);
    // Seeing the end of the line first ensures the action has run before HungUp is asked. The
    // other order could ask too early.
    EXPECT_TRUE(SeesHangUp(fd, 5s));
    EXPECT_TRUE(sim.HungUp());
    ::close(fd);
}

}  // namespace
}  // namespace corv::modemsim
