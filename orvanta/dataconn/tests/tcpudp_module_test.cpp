// The TCP/UDP page's tasks against the simulated module in both command dialects. The module's connection
// is a real socket to an echo server on the loopback address, so the data really crosses and comes back.
#include "orvanta/dataconn/tcpip/tcpudp_notices.h"
#include "orvanta/dataconn/tcpip/tcpudp_tasks.h"

#include "orvanta/core/at_job_queue.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/echo_server.h"
#include "tools/modem-sim/tcpip_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

// Table rows leave their trailing fields at the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace std::chrono_literals;

namespace corv {
namespace {

// Distinctive enough to be searched for: the activation tests expect it unmasked in the command
// sent to the module and look for it in vain in the text shown to the user.
constexpr const char* kPassword = "Pw-7x9q";

// Keeps what the program shows, so a test can read it afterwards. Both stores sit behind m_lock,
// because tests read them while other threads of the bench may still be displaying.
class RecordingDisplay : public DisplaySink {
public:
    void Display(int kind, std::string_view text) override
    {
        std::lock_guard lock(m_lock);
        m_text += text;
        m_text += '\n';
        // Notes go into both stores: the full text serves the password search, and the separate
        // list lets a test compare the comment lines of one step exactly.
        if (kind == DISPLAY_NOTE)
            m_notes.emplace_back(text);
    }
    std::string Text()
    {
        std::lock_guard lock(m_lock);
        return m_text;
    }
    // The comment lines shown since the last call.
    std::vector<std::string> TakeNotes()
    {
        std::lock_guard lock(m_lock);
        // Leaves the list empty, so consecutive calls split the notes by step. A call whose result
        // is ignored just discards what was shown before the step under test.
        return std::exchange(m_notes, {});
    }

private:
    std::mutex m_lock;
    std::string m_text;
    std::vector<std::string> m_notes;
};

// Received lines reach the page's notice handling, and the page's buffer-mode reads go through the job
// queue, as in the program.
class PageLines : public MessageTarget {
public:
    // Holds references only: the notices and the queue must outlive this object, which Bench
    // ensures by declaring both before its lines member.
    PageLines(TcpUdpNotices& notices, AtJobQueue& jobs) : m_notices(notices), m_jobs(jobs) {}
    // There is no message queue here. A posted line is handled in the caller's thread before Post
    // returns, just like a sent one.
    void Post(Message m) override { Send(std::move(m)); }
    LRESULT Send(Message m) override
    {
        // One line can carry pushed data, which is appended at once, or announce buffered data,
        // which comes back as a command to run. For any other line neither is set, and only the
        // waiters are woken.
        auto action = m_notices.OnRxLine(m.data, false, false);
        if (action.data)
            Append(*action.data);
        {
            // OnRxLine changes the notice flags outside m_lock. Taking the lock before notifying
            // means a WaitUntil caller has either not tested its condition yet or is already
            // asleep; without it, the wake-up could fall between the two and be lost.
            std::lock_guard lock(m_lock);
            m_changed.notify_all();
        }
        if (!action.readCommand.empty()) {
            // Queued rather than run here: lines are delivered by the port's reader, which has to
            // stay free to bring in the reply this read waits for.
            m_jobs.EnqueueAtJob(ReadJob(action.readCommand, [this](std::string* reply, int) {
                // A reply that yields no data adds nothing to the received text.
                if (auto data = ReadReplyData(*reply, false))
                    Append(*data);
            }));
        }
        return 1;
    }
    // Pushed lines, finished read jobs and, for family 0, the receive dispatcher all end here, so
    // the received text is one stream in order of arrival.
    void Append(const std::string& data)
    {
        std::lock_guard lock(m_lock);
        m_received += data;
        m_changed.notify_all();
    }
    // Succeeds as soon as the wanted text occurs anywhere in what has arrived, and gives false
    // after 20 seconds. Extra or repeated data does not fail it, so tests compare Received() as a
    // whole afterwards.
    bool WaitReceived(const std::string& wanted)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 20s, [&] { return m_received.find(wanted) != std::string::npos; });
    }
    // The condition runs with m_lock held and is tested again after each line or append. It must
    // not call Received, Append or another wait of this object, since the mutex is not recursive
    // and the thread would block on itself.
    template <class Pred>
    bool WaitUntil(Pred done)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 20s, done);
    }
    std::string Received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

private:
    TcpUdpNotices& m_notices;
    AtJobQueue& m_jobs;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_received;
};

// Turns on the display of sent data, so that commands, including the one carrying the password,
// come under the masking check. The other hooks stay at their defaults.
SendEngineDeps ShowSent()
{
    SendEngineDeps deps;
    deps.showSendData = [] { return true; };
    return deps;
}

// Joins the simulated module, the port, the page's receiving side and the task link for one test
// case. Tests make a new one for each row, so no connection, message or note carries over. After a
// failed setup the link stays unfilled, so each test asserts rig.ok() before running a task.
struct Bench {
    // The sink captures this while rig is being built, and lines is built later. It may therefore
    // be called only once construction has got past that member.
    explicit Bench(int family)
        : rig(ShowSent(), [this](ReceivePathSinks& s) {
              // Family 0's data blocks reach the page through the receive dispatcher; the other families'
              // through the page's own reads and pushed lines.
              s.tcpAppendReceived = [this](const std::string& text) {
                  // Limited to family 0, because the other families' data already arrives through
                  // PageLines and would be shown twice. The member is named through this, since
                  // the plain name would mean the constructor's parameter, which the lambda does
                  // not capture.
                  if (this->family == 0)
                      lines->Append(text);
              };
          }),
          module(family), family(family)
    {
        // Set before the early return, so it always pairs with the reset in the destructor, which
        // runs for a failed rig too.
        SetDisplaySink(&display);
        if (!rig.ok())
            return;
        module.Install(*rig.sim);
        link.channel = &rig.channel;
        link.engine = &rig.engine;
        link.buffers = &rig.buffers;
        // The tasks report the context state through this counter. Tests read it next to the
        // returned outcome and the module's own state, and the three have to agree.
        link.contextActive = &active;
        // Messages meant for the user are collected instead of shown, so a test can check the
        // wording as well as the number of them.
        link.message = [this](const std::string& text) {
            std::lock_guard lock(m_lock);
            messages.push_back(text);
        };
        // Runs before the line receiver is registered, because the first announced data can
        // already queue a read.
        jobs.StartAtJobThread();
        rig.receive.SetModuleFamily(family);
        rig.receive.SetCurrentPage(RxPage::TcpUdp);
        rig.receive.RegisterLineReceiver(lines.get());
    }
    ~Bench()
    {
        // The queue stops first: a read job still running uses the channel and appends to lines,
        // and both must exist until it ends.
        jobs.StopAtJobThread();
        // The port's reader hands lines to the receivers below: it ends before they go.
        rig.engine.DetachPort();
        rig.port.reset();
        // Comes last, when the job thread and the port are gone. Leaving it out would keep a
        // pointer to the destroyed display for the next test.
        SetDisplaySink(nullptr);
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_lock);
        return messages;
    }
    std::vector<std::string> Commands() { return rig.sim->Commands(); }
    // Compares whole commands, so "AT+JIDEACT" is not found when only "AT+JIDEACT=1" was sent.
    bool Sent(const std::string& command)
    {
        auto c = Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    // The module answers from here on as set: its SIM, its registration, the commands it refuses, its echo.
    void Answer(const std::string& cpin, int cgreg, const std::vector<std::string>& failing, bool echo)
    {
        module.cpin = cpin;
        module.cgregStat = cgreg;
        module.failing = failing;
        rig.sim->SetEcho(echo);
        // The old answers are removed before the module installs its own again, so the new
        // settings and refusals take the place of the earlier ones instead of joining them.
        rig.sim->ClearScenario();
        module.Install(*rig.sim);
    }
    // The access point name is given with blanks around and inside it on purpose: " cm net " has
    // to reach the module as "cmnet", which the expected commands check.
    ActivateOutcome Activate(int auth = 2)
    {
        return RunActivate(link, &busy, {family, " cm net ", "user", kPassword, auth});
    }

    // Members are destroyed in reverse order, so this order matters: display outlasts the rig that
    // may write to it, jobs comes after the rig whose channel it uses, and lines goes before the
    // notices and jobs it refers to.
    RecordingDisplay display;
    testing::SimRig rig;
    modemsim::TcpIpModule module;
    int family;
    std::atomic<int> active{0};
    RunningFlag busy{1};
    TcpUdpLink link;
    AtJobQueue jobs{rig.channel, [](const std::string&) {}};
    TcpUdpNotices notices;
    std::unique_ptr<PageLines> lines = std::make_unique<PageLines>(notices, jobs);
    std::mutex m_lock;
    std::vector<std::string> messages;
};

using Strings = std::vector<std::string>;

// Checks activation for family 1: the result, the messages, the exact command sequence on success
// and the clean-up on failure. Each row gets its own bench.
TEST(TcpUdpActivation, Family12Transcripts)
{
    // The defaults describe a plain successful activation, so a row spells out fields only up to
    // the last one it changes.
    struct Row {
        const char* name;
        std::string cpin = "READY";
        int cgreg = 1;
        bool echo = true;
        bool alreadyActive = false;
        Strings failing;
        bool active = true;
        Strings messages;
        Strings notes;  // compared when given
    } rows[] = {
        {"registered"},
        {"roaming", "READY", 5},
        {"echo off still activates", "READY", 1, false},
        {"PIN not ready", "SIM PIN", 1, true, false, {}, false, {"Fail to activate the context!"}},
        {"searching", "READY", 2, true, false, {}, false, {"Fail to activate the context!"}},
        {"activation refused", "READY", 1, true, false, {R"(AT\+JIACT=1)"}, false, {"Fail to activate the context!"},
         {"/* Use AT+CPIN?/AT+CREG?/AT+CGREG? to query the SIM status and network registration status */",
          "/* Query the status of the context profile */",
          "/* Use AT+JICSGP=1,1,\"cmnet\",\"user\",\"*******\",2 to set APN as \"cmnet\",user name as \"user\","
          "password as \"*******\"*/",
          "/* Activate context profile */", "/* Query the status of the context profile */",
          "/* Close the context */"}},
        {"already active", "READY", 1, true, true, {}, false, {"The context is already activated!"}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b(1);
        ASSERT_TRUE(b.rig.ok());
        b.Answer(row.cpin, row.cgreg, row.failing, row.echo);
        // Activates directly on the channel, behind the task's back. The module then has an active
        // context while the link's own counter is still 0, so the task can learn of it only by
        // asking the module.
        if (row.alreadyActive)
            b.rig.channel.Transact(nullptr, "AT+JIACT=1", "OK", "ERROR", 3000ms);
        // Removes the direct activation from the record; otherwise the later check that the task
        // sent no AT+JIACT=1 would find this one.
        b.rig.sim->ClearRecords();

        b.display.TakeNotes();
        ActivateOutcome out = b.Activate();
        // In the refused row the status is queried once more after the refusal, and only then is
        // the context closed.
        if (!row.notes.empty()) {
            EXPECT_EQ(b.display.TakeNotes(), row.notes);
        }
        EXPECT_EQ(out.active, row.active);
        EXPECT_EQ(b.active.load(), row.active ? 1 : 0);
        EXPECT_EQ(b.Messages(), row.messages);
        if (row.active) {
            EXPECT_EQ(out.address, "10.64.12.7");
            // The order is part of the check. AT+JIACT? appears twice: before the context is set
            // up, where an old context would be found, and again after the activation.
            EXPECT_EQ(b.Commands(), (Strings{"AT+CPIN?", "AT+CREG?", "AT+CGREG?", "AT+JIACT?",
                                              std::string("AT+JICSGP=1,1,\"cmnet\",\"user\",\"") + kPassword + "\",2",
                                              "AT+JIACT=1", "AT+JIACT?"}));
            EXPECT_TRUE(b.module.ContextActive());
        } else {
            // Holds for the already active row too: the old context is reported and then closed,
            // so the module is left without one.
            EXPECT_EQ(b.Commands().back(), "AT+JIDEACT=1") << "a failed activation closes the context";
            EXPECT_FALSE(b.module.ContextActive());
        }
        if (row.alreadyActive) {
            EXPECT_FALSE(b.Sent("AT+JIACT=1")) << "the old context is found before activating";
        }
        // Searches everything displayed, not just the notes, so an unmasked echo of the command
        // would also fail the row.
        EXPECT_EQ(b.display.Text().find(kPassword), std::string::npos) << "the password shows masked";
    }
}

// The same checks for family 0, whose commands carry no context number. It also covers the
// optional authentication fields and a refused PIN query.
TEST(TcpUdpActivation, Family0Transcripts)
{
    struct Row {
        const char* name;
        std::string cpin = "READY";
        int cgreg = 1;
        bool echo = true;
        Strings failing;
        int auth = 0;
        bool active = true;
        Strings messages;
        // The last command shows where activation ended: the address query on success, AT+JIDEACT
        // after a failure, and AT+CPIN? when that query itself is refused, since the task then
        // stops without closing anything.
        const char* last = "AT+JILOCIP";
        Strings notes;  // compared when given
    } rows[] = {
        {"no authentication", "READY", 1, true, {}, 0},
        {"CHAP, echo off", "READY", 1, false, {}, 2},
        {"roaming", "READY", 5, true, {}, 1},
        {"PIN query refused", "READY", 1, true, {R"(AT\+CPIN\?)"}, 0, false,
         {"Fail to query PIN status,please check the module."}, "AT+CPIN?"},
        {"PIN not ready", "SIM PIN", 1, true, {}, 0, false, {"Fail to activate the context!"}, "AT+JIDEACT"},
        {"searching", "READY", 2, true, {}, 0, false, {"Fail to activate the context!"}, "AT+JIDEACT"},
        {"activation refused", "READY", 1, true, {R"(AT\+JIACT)"}, 0, false, {"Fail to activate the context!"},
         "AT+JIDEACT",
         {"/* Use AT+CPIN?/AT+CREG?/AT+CGREG? to query the SIM status and network registration status */",
          "/* Use AT+JIMODE command to select TCPIP Stack mode, it is non-transparent mode when AT+JIMODE=0, and "
          "AT+JIMODE=1 is transparent (This tool only support non-transparent mode) */",
          "/* Use AT+JICSGP=1,\"cmnet\" to set APN as \"cmnet\" */", "/* (4) Start TCPIP task */",
          "/* Check the current connecting mode(1: GPRS connecting mode\xEF\xBC\x8C"
          "0: CSD connecting mode) */",
          "/* The current connecting mode is GPRS connecting mode */", "/* Active the GPRS context */",
          "/* Get the local IP address */", "/* Close the context */"}},
        // The mode query only informs: refused, it tells no mode and the context still comes up.
        {"mode query refused", "READY", 1, true, {R"(AT\+JICSGP\?)"}, 0, true, {}, "AT+JILOCIP",
         {"/* Use AT+CPIN?/AT+CREG?/AT+CGREG? to query the SIM status and network registration status */",
          "/* Use AT+JIMODE command to select TCPIP Stack mode, it is non-transparent mode when AT+JIMODE=0, and "
          "AT+JIMODE=1 is transparent (This tool only support non-transparent mode) */",
          "/* Use AT+JICSGP=1,\"cmnet\" to set APN as \"cmnet\" */", "/* (4) Start TCPIP task */",
          "/* Check the current connecting mode(1: GPRS connecting mode\xEF\xBC\x8C"
          "0: CSD connecting mode) */",
          "/* Active the GPRS context */", "/* Get the local IP address */"}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b(0);
        ASSERT_TRUE(b.rig.ok());
        b.Answer(row.cpin, row.cgreg, row.failing, row.echo);

        b.display.TakeNotes();
        ActivateOutcome out = b.Activate(row.auth);
        if (!row.notes.empty()) {
            EXPECT_EQ(b.display.TakeNotes(), row.notes);
        }
        EXPECT_EQ(out.active, row.active);
        EXPECT_EQ(b.active.load(), row.active ? 1 : 0);
        EXPECT_EQ(b.Messages(), row.messages);
        EXPECT_EQ(b.Commands().back(), row.last);
        if (row.active) {
            EXPECT_EQ(out.address, "10.64.12.7");
            Strings context = b.module.ContextCommands();
            // Exactly one context command may reach the module, so a repeated or a second,
            // differing one fails here.
            ASSERT_EQ(context.size(), 1u);
            // Without authentication the user name and password are left out altogether. Otherwise
            // family 0 gets the choice reduced by one: 1 is sent as 0 and 2 as 1, while family 1
            // receives 2 unchanged.
            if (row.auth == 0)
                EXPECT_EQ(context[0], "AT+JICSGP=1,\"cmnet\"");
            else
                EXPECT_EQ(context[0], std::string("AT+JICSGP=1,\"cmnet\",\"user\",\"") + kPassword + "\"," +
                                          (row.auth == 1 ? "0" : "1"));
        }
        EXPECT_EQ(b.display.Text().find(kPassword), std::string::npos);
    }
}

// Checks which replies count as an open connection. Code -11 and ALREADY CONNECT do; code 565,
// CONNECT FAIL and a port where nobody listens do not, and each of these gives the user one
// message.
TEST(TcpUdpConnection, OpenResults)
{
    modemsim::EchoServer server(false);
    ASSERT_TRUE(server.ok());
    const std::string port = std::to_string(server.Port());
    struct Row {
        const char* name;
        int family;
        std::string port;
        // With 0 the outcome depends on the real socket; another value is the code the simulated
        // module reports for the open.
        int openError = 0;
        bool openTwice = false;
        bool opened = true;
    } rows[] = {
        {"family 1, open", 1, port},
        {"family 1, code -11", 1, port, -11},
        {"family 1, error code", 1, port, 565, false, false},
        {"family 1, nobody listens", 1, "1", 0, false, false},
        {"family 0, CONNECT OK", 0, port},
        {"family 0, ALREADY CONNECT", 0, port, 0, true},
        {"family 0, CONNECT FAIL", 0, "1", 0, false, false},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b(row.family);
        ASSERT_TRUE(b.rig.ok());
        b.module.openError = row.openError;
        ASSERT_TRUE(b.Activate().active);
        OpenRequest open{row.family, true, "127.0.0.1", false, 1, row.port};
        // The first open must succeed, so that the second meets a connection that already exists.
        // Only the second one is judged below.
        if (row.openTwice) {
            ASSERT_TRUE(RunOpen(b.link, &b.busy, open));
        }
        EXPECT_EQ(RunOpen(b.link, &b.busy, open), row.opened);
        EXPECT_EQ(b.Messages(), row.opened ? Strings{} : Strings{"Fail to connect to server!"});
        // Family 1 sends the port as a number and ends with the access mode, here 1. Family 0
        // sends the port in quotes and has no mode field.
        const std::string command = row.family != 0
                                        ? "AT+JIOPEN=1,0,\"TCP\",\"127.0.0.1\"," + row.port + ",0,1"
                                        : "AT+JIOPEN=\"TCP\",\"127.0.0.1\",\"" + row.port + "\"";
        EXPECT_TRUE(b.Sent(command));
    }
}

// Each task must succeed or fail by the reply to its own command, not by that of a preparatory one
// such as ATE1.
TEST(TcpUdpConnection, CloseAndDeactivateAreJudgedByTheirOwnReplies)
{
    modemsim::EchoServer server(false);
    ASSERT_TRUE(server.ok());
    for (int family : {0, 1}) {
        SCOPED_TRACE(family);
        Bench b(family);
        ASSERT_TRUE(b.rig.ok());
        ASSERT_TRUE(b.Activate().active);
        ASSERT_TRUE(RunOpen(b.link, &b.busy, {family, true, "127.0.0.1", false, 1, std::to_string(server.Port())}));
        // ATE1 refused: the close still succeeds, because the close command was answered OK.
        b.rig.sim->ClearScenario();
        // Goes in between ClearScenario and Install, ahead of the module's own answers, so that
        // ATE1 gets ERROR here. Other tests override single commands in the same order.
        b.rig.sim->AddScenario({{"ATE1", {}, "ERROR", false, {}}});
        b.module.Install(*b.rig.sim);
        EXPECT_TRUE(RunClose(b.link, &b.busy, family));
        EXPECT_TRUE(b.Messages().empty());
        EXPECT_FALSE(b.module.Connected());
        // A second close: the module has nothing to close.
        EXPECT_FALSE(RunClose(b.link, &b.busy, family));
        // Compares the whole list: the successful first close must have added no message, and the
        // failed one exactly one.
        EXPECT_EQ(b.Messages(), Strings{"Fail to close the connection!"});

        // Runs with no connection left, so deactivation must not depend on an open one.
        EXPECT_TRUE(RunDeact(b.link, &b.busy, family));
        EXPECT_EQ(b.active.load(), 0);
        EXPECT_FALSE(b.module.ContextActive());
        EXPECT_TRUE(b.Sent(family == 0 ? "AT+JIDEACT" : "AT+JIDEACT=1"));
    }
}

// Data with every byte a serial line carries as text, apart from Ctrl+Z and Esc which end the data.
std::string Payload()
{
    // These words look like final results and a closing notice, and the quotes like field borders.
    // A receiver that searches the data for them would cut it short or report a closed connection.
    std::string data = "hello, \"world\" OK ERROR closed;";
    // Adds the 95 characters from 0x20 to 0x7E to the 31 before them, 126 bytes in all. There are
    // no line breaks among them; the test of a reply in pieces covers those.
    for (int c = 0x20; c < 0x7F; ++c)
        data += static_cast<char>(c);
    return data;
}

// Covers the three ways data comes back: buffer mode, where an announcement leads to a queued
// read; direct push, where it comes with the notice; and family 0, where the receive dispatcher
// delivers it.
TEST(TcpUdpData, CrossesToALoopbackServerAndBack)
{
    struct Row {
        const char* name;
        int family;
        bool udp;
        int accessMode;
    } rows[] = {
        {"family 1, TCP, buffer", 1, false, 0}, {"family 1, TCP, direct push", 1, false, 1},
        {"family 2, UDP, buffer", 2, true, 0},  {"family 2, UDP, direct push", 2, true, 1},
        {"family 0, TCP", 0, false, 1},         {"family 0, UDP", 0, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server for each row, because its received bytes add up and are compared as a
        // whole. Declared before the bench, it also outlives the module's connection.
        modemsim::EchoServer server(false);
        ASSERT_TRUE(server.ok());
        Bench b(row.family);
        ASSERT_TRUE(b.rig.ok());
        ASSERT_TRUE(b.Activate().active);
        ASSERT_TRUE(RunOpen(b.link, &b.busy,
                            {row.family, true, "127.0.0.1", row.udp, row.accessMode, std::to_string(server.Port())}));
        // Family 0's open command has no access mode, so the module still reports -1.
        EXPECT_EQ(b.module.AccessMode(), row.family == 0 ? -1 : row.accessMode);

        const std::string data = Payload();
        SendRequest send{row.family, data, false, true, !row.udp, 1};
        ASSERT_TRUE(RunSend(b.link, &b.busy, send));
        ASSERT_TRUE(server.WaitReceived(data.size(), row.udp, 20000));
        EXPECT_EQ(row.udp ? server.ReceivedUdp() : server.ReceivedTcp(), data) << "byte-exact at the server";
        ASSERT_TRUE(b.lines->WaitReceived(data)) << b.lines->Received();
        // The wait above is content with finding the data somewhere. This comparison also rejects
        // a second copy or stray protocol text around it.
        EXPECT_EQ(b.lines->Received(), data) << "byte-exact back, shown once";
        EXPECT_TRUE(b.Messages().empty());
        EXPECT_EQ(b.notices.m_bConnClosed.load(), 0) << "\"closed\" inside the data closes nothing";
    }
}

// Runs all its cases over one connection, so messages and server bytes build up from step to step.
// Later steps therefore look only at the last message and clear the simulator's record first.
TEST(TcpUdpData, SendLimitsAndRefusals)
{
    modemsim::EchoServer server(false);
    ASSERT_TRUE(server.ok());
    Bench b(1);
    ASSERT_TRUE(b.rig.ok());
    ASSERT_TRUE(b.Activate().active);
    ASSERT_TRUE(RunOpen(b.link, &b.busy, {1, true, "127.0.0.1", false, 0, std::to_string(server.Port())}));

    // Over-long data is cut to 1460 after the message; in echo mode to 1458 with CR LF added.
    ASSERT_TRUE(RunSend(b.link, &b.busy, {1, std::string(1461, 'a'), false, false, true, 1}));
    ASSERT_TRUE(server.WaitReceived(1460, false, 20000));
    // Both inputs are one character too long. 1461 becomes 1460; in echo mode 1459 becomes 1458,
    // and the added CR LF brings it to 1460 again, so the server holds 2920 bytes after both
    // sends.
    ASSERT_TRUE(RunSend(b.link, &b.busy, {1, std::string(1459, 'b'), true, false, true, 1}));
    ASSERT_TRUE(server.WaitReceived(1460 + 1460, false, 20000));
    EXPECT_EQ(server.ReceivedTcp(), std::string(1460, 'a') + std::string(1458, 'b') + "\r\n");
    EXPECT_EQ(b.Messages(), (Strings{"The maximum length of the data is 1460, the data beyond 1460 will be omitted!",
                                     "The maximum length of the data is 1458, the data beyond 1458 will be omitted!"}));

    // The module refuses the send: nothing is written after the refusal and the user is told.
    b.rig.sim->ClearScenario();
    // The list of refused commands is changed before Install, which puts the matching answers in
    // place. sendFails, like openError and imei, is set on the module already installed.
    b.module.failing = {R"(AT\+JISEND=0)"};
    b.module.Install(*b.rig.sim);
    b.rig.sim->ClearRecords();
    EXPECT_FALSE(RunSend(b.link, &b.busy, {1, "must not go out", false, false, true, 1}));
    EXPECT_EQ(b.Messages().back(), "Fail to send data!");
    EXPECT_EQ(b.rig.sim->Received().find("must not go out"), std::string::npos);

    // The module takes the data and then answers SEND FAIL: the send is told as failed and nothing is queried.
    b.rig.sim->ClearScenario();
    b.module.failing.clear();
    b.module.Install(*b.rig.sim);
    b.module.sendFails = true;
    b.rig.sim->ClearRecords();
    EXPECT_FALSE(RunSend(b.link, &b.busy, {1, "lost on the way", false, false, true, 1}));
    EXPECT_EQ(b.Messages().back(), "Fail to send data!");
    // The opposite of the refused send: here the data did reach the module, and only the result
    // after it failed.
    EXPECT_NE(b.rig.sim->Received().find("lost on the way"), std::string::npos);
    // An acknowledgement query would read AT+JISEND=0,0 and would then be the last command.
    EXPECT_EQ(b.Commands().back(), "AT+JISEND=0") << "no acknowledgement query after a failed send";
    b.module.sendFails = false;

    // No prompt at all: after the wait the prompt is cancelled, the data stays here, the module answers on.
    b.rig.sim->ClearScenario();
    // The empty result makes the simulator give neither a prompt nor a final answer, so the send
    // can end only when its own wait runs out.
    b.rig.sim->AddScenario({{R"(AT\+JISEND=0)", {}, "", false, {}}});
    b.module.failing.clear();
    b.module.Install(*b.rig.sim);
    b.rig.sim->ClearRecords();
    EXPECT_FALSE(RunSend(b.link, &b.busy, {1, "silent module", false, false, true, 1}));
    EXPECT_EQ(b.Messages().back(), "Fail to send data!");
    EXPECT_EQ(b.rig.sim->Received().find("silent module"), std::string::npos);
    // Shows that the unanswered send has not blocked the channel: the next command is still
    // answered normally.
    EXPECT_TRUE(RunClose(b.link, &b.busy, 1));
    EXPECT_NE(b.rig.sim->Received().find('\x1B'), std::string::npos) << "Esc ends a prompt that comes late";
}

TEST(TcpUdpData, ServerClosingIsNoticed)
{
    for (int family : {0, 1}) {
        SCOPED_TRACE(family);
        modemsim::EchoServer server(false);
        ASSERT_TRUE(server.ok());
        Bench b(family);
        ASSERT_TRUE(b.rig.ok());
        ASSERT_TRUE(b.Activate().active);
        ASSERT_TRUE(RunOpen(b.link, &b.busy, {family, true, "127.0.0.1", false, 1, std::to_string(server.Port())}));
        // The exchange makes sure the server has really taken the connection before it is told to
        // drop it.
        ASSERT_TRUE(RunSend(b.link, &b.busy, {family, "ping", false, false, true, 1}));
        ASSERT_TRUE(server.WaitReceived(4, false, 20000));
        server.DropTcpPeer();
        // The flag is set while the module's closing line is handled, and PageLines wakes this
        // wait after each line. The returned timer action then shows that the page would act on
        // it.
        ASSERT_TRUE(b.lines->WaitUntil([&] { return b.notices.m_bConnClosed.load() != 0; }));
        EXPECT_EQ(b.notices.TakeTimerFlag(true), TcpUdpNotices::TimerAction::Closed);
    }
}

// A read's reply comes in two pieces, as a long one always does on a serial line; the data holds lines that read
// like the module's final result. The read ends by the announced length and the OK after it.
TEST(TcpUdpData, AReadReplyInPiecesIsTakenWhole)
{
    struct Row {
        const char* name;
        std::string data;
        // In the first row 8 is the length of "ab", CR LF, "OK", CR LF, so the first piece ends
        // right after the false result line with "cd" still to come. In the last row 4 is all the
        // data, and only the closing lines are missing.
        std::size_t cut;  // where the first piece of the reply ends, counted from the start of the data
    } rows[] = {
        {"an OK line in the data", "ab\r\nOK\r\ncd", 8},
        {"an ERROR line in the data", "ERROR\r\nx", 7},
        {"data of an OK line, cut before the final OK", "OK\r\n", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b(1);
        ASSERT_TRUE(b.rig.ok());
        const std::string reply = "\r\n+JIRD: " + std::to_string(row.data.size()) + "\r\n";
        const std::string whole = reply + row.data + "\r\n\r\nOK\r\n";
        // For the first row the header takes 13 bytes, so the cut is at 13 + 8 = 21 of 31. The
        // second piece holds "cd" and the 8 bytes up to the real OK.
        const std::size_t cut = reply.size() + row.cut;
        b.rig.sim->ClearScenario();
        // The result is left empty so that the simulator adds no OK of its own; the handler sends
        // the entire reply, with 300 ms between the pieces.
        b.rig.sim->AddScenario({{R"(AT\+JIRD=0)", {}, "", false, [&](modemsim::ModemSim& s, const std::string&) {
                                     s.InjectRaw(whole.substr(0, cut));
                                     s.InjectRaw(whole.substr(cut), 300ms);
                                 }}});
        b.module.Install(*b.rig.sim);
        // Stands for data arriving at the module. It starts the read through the notices and the
        // job queue, so this test needs neither a context nor a connection.
        b.rig.sim->InjectUrc("+JIURC: \"recv\",0");
        ASSERT_TRUE(b.lines->WaitReceived(row.data)) << b.lines->Received();
        EXPECT_EQ(b.lines->Received(), row.data) << "shown whole, once";
        // The queue goes on with the next job: nothing of the read is left to end it.
        AtTransaction next = b.rig.channel.Transact(nullptr, "AT", "OK", "ERROR", 3000ms);
        EXPECT_EQ(next.result, SAW_OK);
        EXPECT_EQ(next.gathered.find("+JIRD"), std::string::npos);
    }
}

// The comment lines each task shows in the data view, in their order, for both command dialects: activation,
// open, send with its acknowledgement queries, the echo server's step, close and deactivation. "%P" stands for
// the echo server's port.
TEST(TcpUdpNotes, EachTaskShowsItsCommentLines)
{
    const std::string status =
        "/* Use AT+CPIN?/AT+CREG?/AT+CGREG? to query the SIM status and network registration status */";
    const Strings f0Context = {
        "/* Use AT+JIMODE command to select TCPIP Stack mode, it is non-transparent mode when AT+JIMODE=0, and "
        "AT+JIMODE=1 is transparent (This tool only support non-transparent mode) */"};
    // The literal is split after \x8C on purpose: a hexadecimal escape takes in all hex digits
    // that follow, so the 0 of the next part would otherwise become part of it.
    const Strings f0Start = {"/* (4) Start TCPIP task */",
                             "/* Check the current connecting mode(1: GPRS connecting mode\xEF\xBC\x8C"
                             "0: CSD connecting mode) */"};
    const Strings f0Active = {"/* Active the GPRS context */", "/* Get the local IP address */"};
    const Strings f0Open = {
        "/* Use ATV1 to set the response format */",
        "/* Use AT+JIHEAD=1 to add the header information when receive data */",
        "/* Use AT+JIDNSIP=0 to use the IP address to establish TCP/UDP session, while AT+JIDNSIP=1 is use the "
        "domain name to establish TCP/UDP session */",
        "/* Use AT+JIOPEN=\"TCP\",\"127.0.0.1\",\"%P\" to connect to a TCP server (IP address: 127.0.0.1:%P). If "
        "return \"CONNECT OK\" means successfully connected to the remote server */"};
    // "(TEST)" is fixed wording in the note, not the data sent, which is "abc" in this test.
    const Strings f0Send = {
        "/* AT+JISEND, send data to server, \">\" from the UART indicates the following input data is considered as "
        "data to be send. After receiving \">\", input data (TEST), the maximum length of the data is 1460, the data "
        "beyond 1460 will be omitted. Then use <CTRL+Z> to send data. When receive SEND OK means the data has been "
        "sent */",
        "/* Use AT+JISACK to query whether all the data has been sent out */"};
    const Strings echo = {"/* Use AT+GSN to query the IMEI of module */", "/* Send echo request command */"};
    const Strings f0Close = {"/* Use ATE1 to enable echo mode */",
                             "/* Use AT+JICLOSE to close the connecting of TCP/UDP */"};
    const Strings f0Deact = {"/* Use ATE1 to enable echo mode */", "/* Use AT+JIDEACT to deactivate GPRS context */"};
    auto join = [](std::initializer_list<Strings> parts) {
        Strings all;
        for (const Strings& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Row {
        const char* name;
        int family;
        bool udp;
        int accessMode;
        int auth;
        const char* connectingMode;  // what "+JICSGP:" reads
        // The expected notes for each step. An empty echo list means the echo step is skipped, not
        // that it should show nothing.
        Strings activate, open, send, echo, close, deact;
    } rows[] = {
        {"family 1, TCP, buffer mode", 1, false, 0, 2, "1",
         {status, "/* Query the status of the context profile */",
          "/* Use AT+JICSGP=1,1,\"cmnet\",\"user\",\"*******\",2 to set APN as \"cmnet\",user name as \"user\","
          "password as \"*******\"*/",
          "/* Activate context profile */", "/* Query the status of the context profile */"},
         {"/* Use ATV1 to set the response format */",
          "/* Use AT+JIOPEN=1,0,\"TCP\",\"127.0.0.1\",%P,0,0 to connect to a TCP server (IP address: "
          "127.0.0.1:%P). */"},
         {"/* Use AT+JISEND=0 to send data to server, \">\" from the UART or USB port indicates the following input "
          "data is considered as data to be sent. After receiving \">\", input data (TEST), the maximum length of the "
          "data is 1460, the data beyond 1460 will be omitted. Then use <CTRL+Z> to send data. When receive SEND OK "
          "means the data has been sent */",
          "/* Use AT+JISEND=0,0 to query whether all the data have been sent out */"},
         join({echo, {"/* Send AT+JIRD=0,1500 to read messages in module buffer */"}}),
         {"/* Use ATE1 to enable echo mode */", "/* Use AT+JICLOSE=0 to close the connection of TCP/UDP */"},
         {"/* Use ATE1 to enable echo mode */", "/* Use AT+JIDEACT=1 to deactivate GPRS context */"}},
        {"family 0, TCP, no authentication, CSD", 0, false, 1, 0, "0",
         join({{status}, f0Context, {"/* Use AT+JICSGP=1,\"cmnet\" to set APN as \"cmnet\" */"}, f0Start,
               {"/* The current connecting mode is CSD connecting mode */"}, f0Active}),
         f0Open, f0Send, echo, f0Close, f0Deact},
        {"family 0, UDP, CHAP, GPRS", 0, true, 1, 2, "1",
         join({{status}, f0Context,
               {"/* Use AT+JICSGP=1,\"cmnet\",\"user\",\"*******\",1 to set APN as \"cmnet\",user name as "
                "\"user\",password as \"*******\" */"},
               f0Start, {"/* The current connecting mode is GPRS connecting mode */"}, f0Active}),
         f0Open, f0Send, {}, f0Close, f0Deact},
        {"family 0, neither mode", 0, false, 1, 0, "2",
         join({{status}, f0Context, {"/* Use AT+JICSGP=1,\"cmnet\" to set APN as \"cmnet\" */"}, f0Start,
               f0Active}),
         f0Open, f0Send, {}, f0Close, f0Deact},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built with true, as in the other test that runs TcpEchoTest; the tests that only
        // exchange plain data pass false.
        modemsim::EchoServer server(true);
        ASSERT_TRUE(server.ok());
        const std::string port = std::to_string(server.Port());
        // Works on its own copy, so the row keeps its placeholders. Every occurrence is replaced,
        // because an open note can name the port twice.
        auto withPort = [&port](Strings notes) {
            for (std::string& note : notes)
                for (std::size_t at = note.find("%P"); at != std::string::npos; at = note.find("%P", at))
                    note.replace(at, 2, port);
            return notes;
        };
        Bench b(row.family);
        ASSERT_TRUE(b.rig.ok());
        b.rig.sim->ClearScenario();
        // Fixes the connecting mode the module reports. "1" and "0" each add their own note, while
        // "2" adds none and activation still succeeds.
        b.rig.sim->AddScenario({{R"(AT\+JICSGP\?)", {std::string("+JICSGP: ") + row.connectingMode}, "OK", false, {}}});
        b.module.Install(*b.rig.sim);
        b.display.TakeNotes();

        ASSERT_TRUE(b.Activate(row.auth).active);
        EXPECT_EQ(b.display.TakeNotes(), row.activate) << "activation";
        ASSERT_TRUE(RunOpen(b.link, &b.busy, {row.family, true, "127.0.0.1", row.udp, row.accessMode, port}));
        EXPECT_EQ(b.display.TakeNotes(), withPort(row.open)) << "open";
        // Each step takes its notes straight away, so a line shown by the wrong task fails two
        // comparisons: one has it too many, the other too few.
        ASSERT_TRUE(RunSend(b.link, &b.busy, {row.family, "abc", false, true, !row.udp, 1}));
        EXPECT_EQ(b.display.TakeNotes(), row.send) << "send";
        if (!row.echo.empty()) {
            // The server's answer to the data has reached the page before the echo step starts: arriving later,
            // it would be taken for the answer to the echo request.
            ASSERT_TRUE(b.lines->WaitReceived("abc")) << b.lines->Received();
            EXPECT_EQ(TcpEchoTest(b.link, &b.busy, row.family), 1);
            EXPECT_EQ(b.display.TakeNotes(), row.echo) << "echo server";
        }
        EXPECT_TRUE(RunClose(b.link, &b.busy, row.family));
        EXPECT_EQ(b.display.TakeNotes(), row.close) << "close";
        EXPECT_TRUE(RunDeact(b.link, &b.busy, row.family));
        EXPECT_EQ(b.display.TakeNotes(), row.deact) << "deactivation";
    }
}

// Checks the exact announcement that reaches the echo server and the result of the step, 1 for
// success and 0 for failure.
TEST(TcpUdpEcho, AnnouncesTheModuleToTheEchoServer)
{
    struct Row {
        const char* name;
        int family;
        int accessMode;
        std::string imei;
        bool sendFails = false;  // the module answers SEND FAIL after taking the announcement
    } rows[] = {
        {"family 1, buffer", 1, 0, "861234567890123"},
        {"family 2, direct push", 2, 1, "861234567890123"},
        {"family 0", 0, 1, "861234567890123"},
        {"no IMEI", 1, 1, ""},
        {"SEND FAIL after the announcement", 1, 1, "861234567890123", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modemsim::EchoServer server(true);
        ASSERT_TRUE(server.ok());
        Bench b(row.family);
        ASSERT_TRUE(b.rig.ok());
        b.module.imei = row.imei;
        ASSERT_TRUE(b.Activate().active);
        ASSERT_TRUE(RunOpen(b.link, &b.busy,
                            {row.family, true, "127.0.0.1", false, row.accessMode, std::to_string(server.Port())}));
        // Set only after the open, just before the step, so the failure strikes the announcement
        // itself.
        b.module.sendFails = row.sendFails;
        EXPECT_EQ(TcpEchoTest(b.link, &b.busy, row.family), row.sendFails ? 0 : 1);
        // When the module gives no IMEI, the 15-digit 000000000000001 is sent in its place, so the
        // request always has that field filled.
        const std::string request =
            "$ECHO&IMEI=" + (row.imei.empty() ? std::string("000000000000001") : row.imei) + "\r\n";
        // Read without a further wait: the step succeeds on the server's answer, so the request
        // has arrived by then. After SEND FAIL the server must have received nothing.
        EXPECT_EQ(server.ReceivedTcp(), row.sendFails ? std::string() : request);
    }

    // Without a connection the module refuses the send and the step fails.
    Bench b(1);
    ASSERT_TRUE(b.rig.ok());
    ASSERT_TRUE(b.Activate().active);
    EXPECT_EQ(TcpEchoTest(b.link, &b.busy, 1), 0);
}

}  // namespace
}  // namespace corv
