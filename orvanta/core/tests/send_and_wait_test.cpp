/*
 * Checks how AT commands are sent and their replies recognised, from pure text handling up to a
 * channel talking to a simulated modem. Table-driven tests hand raw reply text to the classifier,
 * parser and trim functions and need no modem. The fixture tests build a rig in which a channel
 * sends commands to the simulator, and received text passes through a shared buffer that wakes the
 * waiting call. Several of them fix the order of events between threads by waiting on recorded
 * commands, buffer looks or port traffic instead of sleeping. Long timeouts are therefore upper
 * bounds that a passing run does not use up.
 */
#include "orvanta/core/send_and_wait.h"

#include "orvanta/core/reply_classifier.h"
#include "orvanta/core/response_parser.h"
#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

using Strings = std::vector<std::string>;
using modemsim::ModemSim;
using modemsim::ScenarioRow;

// A result counts only as a complete line of its own after the command's echo. If any of these
// rows broke, a wait would end too early with half a reply, or run on until its timeout.
TEST(ReplyClassifier, FinalResultsAreWholeLines)
{
    struct Case {
        const char* name;
        std::string gathered;
        std::string command;
        ReplyState state;
        // The value is -1 when the reply carries no number, which covers plain ERROR and also a
        // CME error given as text.
        int code;
    };
    // The rows come in near pairs that differ by one detail. "\r\nOK\r\n" is Ok, while "\r\nOK\r"
    // is still Incomplete because the LF may yet arrive. Under ATV0 it is the reverse: "0\r" after
    // the echo is final, and the LF in "0\r\n" turns the same digit into an information line.
    const std::vector<Case> cases = {
        {"plain OK", "\r\nOK\r\n", "AT", ReplyState::Ok, -1},
        {"echo then OK", "AT\r\r\nOK\r\n", "AT", ReplyState::Ok, -1},
        {"OK without line end is not complete", "\r\nOK", "AT", ReplyState::Incomplete, -1},
        {"OK inside a line", "\r\n+COPS: 0,0,\"BOOK OK\"\r\n", "AT+COPS?", ReplyState::Incomplete, -1},
        {"OK in the echo", "AT+OK\r", "AT+OK", ReplyState::Incomplete, -1},
        {"ERROR", "\r\nERROR\r\n", "AT+X", ReplyState::Error, -1},
        {"ERROR inside a line", "\r\n+CME: NOERROR\r\n", "AT+X", ReplyState::Incomplete, -1},
        {"CME error with code", "\r\n+CME ERROR: 10\r\n", "AT+CPIN?", ReplyState::Error, 10},
        {"CMS error with code", "\r\n+CMS ERROR: 321\r\n", "AT+CMGR=1", ReplyState::Error, 321},
        {"CME error as text", "\r\n+CME ERROR: SIM not inserted\r\n", "AT+CPIN?", ReplyState::Error, -1},
        {"CME error without a value is not final", "\r\n+CME ERROR:\r\n", "AT+CPIN?", ReplyState::Incomplete, -1},
        {"OK wins over ERROR", "\r\nERROR\r\n\r\nOK\r\n", "AT", ReplyState::Ok, -1},
        {"a late OK before the echo is not this command's", "\r\nOK\r\nAT+CSQ\r", "AT+CSQ",
         ReplyState::Incomplete, -1},
        {"LF-only line ends", "\nOK\n", "AT", ReplyState::Ok, -1},
        {"OK ended by CR alone is not complete yet", "\r\nOK\r", "AT", ReplyState::Incomplete, -1},
        // ATV0: final results are numbers ended by CR alone, information lines still end with CR LF.
        {"ATV0: 0 after the echo is OK", "AT\r0\r", "AT", ReplyState::Ok, -1},
        {"ATV0: 4 is ERROR", "AT+X\r4\r", "AT+X", ReplyState::Error, -1},
        {"ATV0: information then 0", "AT+CSQ\r+CSQ: 20,99\r\n0\r", "AT+CSQ", ReplyState::Ok, -1},
        {"ATV0: an information line 0 is no result", "AT+CSQ\r0\r\n", "AT+CSQ", ReplyState::Incomplete, -1},
        {"ATV0: a number before the echo is not this command's", "0\rAT+CSQ\r", "AT+CSQ",
         ReplyState::Incomplete, -1},
        {"ATV0: a number inside a line is no result", "AT\r+X: 0\r", "AT", ReplyState::Incomplete, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyCheck check = ClassifyReply(c.gathered, c.command, "OK", "ERROR");
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(check.code, c.code);
    }
    // A token other than the plain result word can match as the start of a line: "+CPIN:" accepts
    // "+CPIN: READY" although no OK has come.
    EXPECT_EQ(ClassifyReply("\r\n+CPIN: READY\r\n", "AT+CPIN?", "+CPIN:", "ERROR").state, ReplyState::Ok);
    // The prompt "> " has no line end and must still be found, since the module sends nothing more
    // until it gets the message text.
    EXPECT_TRUE(ReplyHasLine("AT+CMGS=1\r\r\n> ", "AT+CMGS=1", ">"));
    // The token stands only in the echo here, and the echo is not searched. Otherwise a command
    // would satisfy its own wait.
    EXPECT_FALSE(ReplyHasLine("AT+CMGS=1\r", "AT+CMGS=1", "AT+CMGS"));
}

TEST(ReplyClassifier, WhereTheEchoBegins)
{
    struct Case {
        const char* name;
        std::string gathered;
        std::size_t at;
    };
    constexpr std::size_t kNone = std::string::npos;
    // An echo must begin a line and be followed by its CR. In the second row the late answer takes
    // 2 + 8 + 2 characters for "+SLOW: 1" with its line ends and 6 for the OK block, so the echo
    // starts at offset 18.
    const std::vector<Case> cases = {
        {"echo first", "AT+CSQ\r\r\n+CSQ: 20,99\r\n", 0},
        {"after a late answer", "\r\n+SLOW: 1\r\n\r\nOK\r\nAT+CSQ\r\n", 18},
        {"not yet ended by its CR", "\r\nOK\r\nAT+CSQ", kNone},
        {"inside a line", "\r\n+X: AT+CSQ\r\n", kNone},
        {"a longer command", "AT+CSQX\r", kNone},
        {"nothing", "", kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindEcho(c.gathered, "AT+CSQ"), c.at);
    }
    EXPECT_EQ(FindEcho("AT\r", ""), kNone) << "an exchange without a command has no echo";
}

TEST(ReplyClassifier, LinesAgreeWithTheClassification)
{
    // Whatever the classifier takes for the final result is a line of the reply, numeric results included.
    struct Case {
        const char* name;
        std::string gathered;
        std::string command;
        Strings lines;
    };
    // A lone digit closed by CR at the end of the text is listed as its word, so "+X: 1\r0\r"
    // gives "+X: 1" and "OK". In "12\r34\r\n" the CR is followed by more text that ends in CR LF,
    // so the line stays whole.
    const std::vector<Case> cases = {
        {"ATV0: 0 alone", "0\r", "", {"OK"}},
        {"ATV0: echo then 0", "AT\r0\r", "AT", {"OK"}},
        {"ATV0: information then 4", "AT+CSQ\r+CSQ: 20,99\r\n4\r", "AT+CSQ", {"+CSQ: 20,99", "ERROR"}},
        {"ATV0: text before the number on its line", "+X: 1\r0\r", "", {"+X: 1", "OK"}},
        {"a number ended by CR LF is information", "0\r\n", "", {"0"}},
        {"a CR alone inside a line stays", "12\r34\r\n", "", {"12\r34"}},
        {"a number before the echo is dropped", "0\rAT+CSQ\r", "AT+CSQ", {}},
        {"verbose reply", "AT\r\r\nOK\r\n", "AT", {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings lines;
        // The lines arrive as views, so they are copied into strings to compare with the table.
        for (std::string_view line : ReplyLines(c.gathered, c.command))
            lines.emplace_back(line);
        EXPECT_EQ(lines, c.lines);
        // Both sides must agree in either direction: a listed "OK" needs state Ok, and state Ok
        // needs a listed "OK". A caller may then search the lines without knowing whether the
        // module answers in words or numbers.
        const bool okLine = std::find(lines.begin(), lines.end(), "OK") != lines.end();
        EXPECT_EQ(okLine, ClassifyReply(c.gathered, c.command, "OK", "ERROR").state == ReplyState::Ok);
    }
}

TEST(ResponseParser, LinesAndFields)
{
    struct Case {
        const char* name;
        std::string reply;
        Strings lines;
        std::vector<Strings> fields;
    };
    // Each line with a colon adds one field list, whose first entry is the text before the colon.
    // "OK" has none, so the first row yields two lines but a single field list, and the indexes of
    // the two outputs do not run in step.
    const std::vector<Case> cases = {
        {"empty lines dropped, prefix and values", "\r\n+CREG: 0,1\r\n\r\nOK\r\n", {"+CREG: 0,1", "OK"},
         {{"+CREG", "0", "1"}}},
        {"empty fields keep their place", "+CMGL: 1,,\"x\"\r\n", {"+CMGL: 1,,\"x\""}, {{"+CMGL", "1", "", "\"x\""}}},
        {"trailing empty field", "+X: 1,\r\n", {"+X: 1,"}, {{"+X", "1", ""}}},
        {"quotes keep commas, colons and blanks", "+CCLK: \"24/01/02,10:20:30+08\"\r\n+COPS: 0,0,\"My Net\"\r\n",
         {"+CCLK: \"24/01/02,10:20:30+08\"", "+COPS: 0,0,\"My Net\""},
         {{"+CCLK", "\"24/01/02,10:20:30+08\""}, {"+COPS", "0", "0", "\"My Net\""}}},
        {"text after the last LF is not taken", "OK\r\n+CSQ: 1", {"OK"}, {}},
        {"no colon, no fields", "ABC\r\n", {"ABC"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with old content to show that ParseResponse replaces what it is given
        // rather than adding to it.
        Strings lines{"stale"};
        std::vector<Strings> fields{{"stale"}};
        ParseResponse(c.reply, &lines, &fields);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(ResponseParser, SplitString)
{
    struct Case {
        std::string text;
        Strings tokens;
    };
    // A run of separators makes one cut, so "a,,b" gives two tokens, unlike the field parser,
    // which keeps the empty place. A trailing separator adds nothing, yet a leading one gives an
    // empty first token, and empty text gives one empty token.
    const std::vector<Case> cases = {
        {"a,b", {"a", "b"}},     {"a,,b", {"a", "b"}}, {"a,b,", {"a", "b"}},
        {",a", {"", "a"}},       {"", {""}},           {"abc", {"abc"}},
        {"a, b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The earlier entry must survive: SplitString appends to the vector, so a caller that
        // reuses one has to clear it first.
        Strings tokens{"kept"};
        SplitString(c.text, ", ", &tokens);
        Strings expected{"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected);
    }
}

TEST(ResponseParser, ByteStringTrims)
{
    struct Case {
        std::string text, left, right, both;
    };
    // The last row passes explicit lengths because a string built from the bare literal would stop
    // at its zero byte. The leading zero also shields the blank behind it, so only the final blank
    // goes and 5 bytes become 4.
    const std::vector<Case> cases = {
        {" \t\r\nAT+CSQ \r\n", "AT+CSQ \r\n", " \t\r\nAT+CSQ", "AT+CSQ"},
        {"a b", "a b", "a b", "a b"},
        {"\v\f", "", "", ""},
        {"", "", "", ""},
        // A zero byte and bytes above 0x7F are not white space and stay.
        {std::string("\0 x\xA0 ", 5), std::string("\0 x\xA0 ", 5), std::string("\0 x\xA0", 4),
         std::string("\0 x\xA0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
        EXPECT_EQ(Trim(c.text), c.both);
    }
}

// A worker's task holds the busy flag through the guard: 1 while the guard lives, 0 once its scope is left, also
// when the task leaves it by an exception; a flag another thread ended meanwhile stays 0.
TEST(BusyFlagGuard, HoldsTheFlagForItsScope)
{
    RunningFlag busy{0};
    {
        CBusyFlagGuard guard(&busy);
        EXPECT_EQ(busy.load(), 1);
    }
    EXPECT_EQ(busy.load(), 0);

    busy = 1;  // taken before the worker started, as the pages take it
    // The macro catches the exception after unwinding has destroyed the guard, so the check below
    // sees what the destructor left in the flag.
    EXPECT_THROW(
        {
            CBusyFlagGuard guard(&busy);
            EXPECT_EQ(busy.load(), 1);
            throw std::runtime_error("the module went away");
        },
        std::runtime_error);
    EXPECT_EQ(busy.load(), 0);

    {
        CBusyFlagGuard guard(&busy);
        busy = 0;  // a Stop from another thread
    }
    EXPECT_EQ(busy.load(), 0);
}

// GoogleTest builds a new fixture object for each test, so scenarios, recorded commands and the
// echo setting do not carry over from one test to the next.
class SendAndWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test uses a rig that
        // failed to start.
        ASSERT_TRUE(rig.ok());
        // The first column is a regular expression, hence the escaped plus and question marks;
        // then come the information lines and the final result. The row with true has the module
        // prompt for text before it answers. AT+NOEND injects an OK without its line end, which
        // must not complete a reply.
        rig.sim->AddScenario({
            {R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}},
            {R"(AT\+COPS\?)", {"+COPS: 0,0,\"BOOK OK\""}, "OK", false, {}},
            {R"(AT\+CPIN\?)", {}, "+CME ERROR: 10", false, {}},
            {R"(AT\+BAD)", {}, "ERROR", false, {}},
            {R"(AT\+SILENT)", {}, "", false, {}},
            {R"(AT\+NOEND)", {}, "", false, [](ModemSim& s, const std::string&) { s.InjectRaw("\r\nOK"); }},
            {R"(AT\+CMGS=.*)", {"+CMGS: 4"}, "OK", true, {}},
        });
    }
    testing::SimRig rig;
};

TEST_F(SendAndWaitTest, ResultsAgainstTheSimulator)
{
    struct Row {
        const char* name;
        bool echo;
        std::string cmd;
        std::string okToken;
        std::chrono::milliseconds timeout;
        int result;
        std::string replyHas;  // a reply of SAW_OK holds this
        int errorCode;
    };
    // The rows share one channel, so those after a time-out also show that it recovers. Only the
    // two rows that are meant to time out use 100 ms; the others return as soon as their result
    // line is in.
    const std::vector<Row> rows = {
        {"OK", true, "AT", "OK", 30000ms, SAW_OK, "OK", -1},
        {"OK without echo", false, "AT+CSQ", "OK", 30000ms, SAW_OK, "+CSQ: 20,99", -1},
        {"ERROR", true, "AT+BAD", "OK", 30000ms, SAW_ERROR, "", -1},
        {"CME error carries its code", true, "AT+CPIN?", "OK", 30000ms, SAW_ERROR, "", 10},
        {"unknown command", false, "AT+NOPE", "OK", 30000ms, SAW_ERROR, "", -1},
        {"no answer times out", false, "AT+SILENT", "OK", 100ms, SAW_TIMEOUT, "", -1},
        {"OK without line end times out", false, "AT+NOEND", "OK", 100ms, SAW_TIMEOUT, "", -1},
        {"prefix token", false, "AT+CSQ", "+CSQ:", 30000ms, SAW_OK, "+CSQ: 20,99", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rig.sim->SetEcho(r.echo);
        // Transact is used because it also returns the error code and the gathered text, which
        // makes a failed row easier to read.
        AtTransaction t = rig.channel.Transact(nullptr, r.cmd, r.okToken, "ERROR", r.timeout);
        EXPECT_EQ(t.result, r.result);
        EXPECT_EQ(t.errorCode, r.errorCode);
        if (!r.replyHas.empty()) {
            EXPECT_NE(t.gathered.find(r.replyHas), std::string::npos) << t.gathered;
        }
    }
}

TEST_F(SendAndWaitTest, NumericResultsUnderAtv0EndTheWait)
{
    // From here on the final result is a digit closed by CR alone. A wait that insisted on CR LF
    // would run to its timeout on both commands below.
    rig.sim->SetVerbose(false);
    for (bool echo : {true, false}) {
        SCOPED_TRACE(echo ? "echo" : "no echo");
        rig.sim->SetEcho(echo);
        std::string reply;
        EXPECT_EQ(rig.channel.SendAndWait(nullptr, "AT+CSQ", &reply, "OK", "ERROR", 30000ms), SAW_OK);
        EXPECT_NE(reply.find("+CSQ: 20,99"), std::string::npos) << reply;
        EXPECT_EQ(rig.channel.SendAndWait(nullptr, "AT+BAD", &reply, "OK", "ERROR", 30000ms), SAW_ERROR);
    }
}

TEST_F(SendAndWaitTest, ReplySplitAcrossBlocksEndsOnlyAtTheFinalLine)
{
    // Cut the reply at every offset; an "OK" inside the data line must not end the wait early.
    rig.sim->SetEcho(true);
    const std::string reply = "\r\n+COPS: 0,0,\"BOOK OK\"\r\n\r\nOK\r\n";
    // The reply is 30 characters long, so the cuts run from 1 to 29 and both parts are non-empty.
    // A cut at 21 leaves the first part ending in "BOOK OK", and one at 28 leaves it ending in the
    // real OK without its line end; neither may finish the wait.
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        rig.sim->SetReplyBlocks({{cut}, 5ms, 0ms});
        std::string got;
        ASSERT_EQ(rig.channel.SendAndWait(nullptr, "AT+COPS?", &got, "OK", "ERROR", 30000ms), SAW_OK);
        // Exact equality shows that joining the blocks loses and repeats nothing, and that the
        // echo is part of the returned reply.
        EXPECT_EQ(got, "AT+COPS?\r\n" + reply);
    }
}

TEST_F(SendAndWaitTest, CancelBeforeAndDuringTheWait)
{
    RunningFlag running{0};
    std::string reply = "untouched";
    // A flag that is already 0 cancels before anything is sent, and the caller's reply string is
    // left as it was.
    EXPECT_EQ(rig.channel.SendAndWait(&running, "AT", &reply, "OK", "ERROR", 30000ms), SAW_CANCELLED);
    EXPECT_EQ(reply, "untouched");
    // This form differs from SendAndWait: it reports cancellation as a plain 0 and empties the
    // reply.
    EXPECT_EQ(rig.channel.SendAndWaitFor("AT", 2, &running, &reply, "OK"), 0);
    EXPECT_EQ(reply, "");
    reply = "untouched";

    running = 1;
    // The flag is cleared only after the simulator has received the command, so the cancel lands
    // inside the wait and not before it. AT+SILENT gets no answer, which leaves the flag as the
    // only thing that can end the wait early.
    std::thread canceller([&] {
        rig.sim->WaitForCommands(1, 2s);
        running = 0;
    });
    EXPECT_EQ(rig.channel.SendAndWait(&running, "AT+SILENT", &reply, "OK", "ERROR", 30000ms), SAW_CANCELLED);
    canceller.join();
    EXPECT_EQ(reply, "untouched");
    EXPECT_EQ(rig.sim->Commands(), Strings{"AT+SILENT"}) << "a cancelled wait sends nothing";
}

// True once the received text waiting in the buffer holds `text`.
bool WaitInBuffer(testing::SimRig& rig, std::string_view text)
{
    for (;;) {
        // The generation must be read before the text is searched. Text that arrives between the
        // search and the wait then counts as newer and ends the wait at once; in the opposite
        // order that wake-up could be lost. Each wake-up starts a new 30 s limit.
        auto generation = rig.wakeup.Generation();
        if (rig.buffers.Text().find(text) != std::string::npos)
            return true;
        if (!rig.wakeup.WaitAfter(generation, 30s))
            return false;
    }
}

TEST_F(SendAndWaitTest, LateReplyIsNeverTakenForTheNextCommand)
{
    // AT+SLOW (a network scan) answers only after its wait has timed out; the late answer arrives at the
    // point of the next command's wait that each row names. With echo the next reply begins at its own
    // echo, so even an answer after the grace is left out; without echo only the grace keeps it out.
    enum class Late { InThePort, DuringTheGrace, AfterTheGraceBeforeTheEcho };
    struct Row {
        const char* name;
        bool echo;
        Late late;
    };
    // There is no row for an answer after the grace without echo, because nothing in the text
    // would then tell the late answer from the new reply.
    const std::vector<Row> rows = {
        {"echo, in the port before the next command goes", true, Late::InThePort},
        {"echo, during the next command's grace", true, Late::DuringTheGrace},
        {"echo, after the grace and before the next command's echo", true, Late::AfterTheGraceBeforeTheEcho},
        {"no echo, in the port before the next command goes", false, Late::InThePort},
        {"no echo, during the next command's grace", false, Late::DuringTheGrace},
    };
    const std::string lateAnswer = "\r\n+SLOW: 1\r\n\r\nOK\r\n";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Traffic is declared before the rig because the rig's callback refers to it; locals are
        // destroyed in reverse order, so the rig goes first.
        testing::Traffic traffic;
        // During the grace: one long enough that the late answer surely lands in it; it ends with the answer.
        testing::SimRig own(traffic.Deps(), [&](ReceivePathSinks& s) { traffic.AddTo(s); },
                            r.late == Late::DuringTheGrace ? 60s : AtChannel::kLateReplyGrace);
        ASSERT_TRUE(own.ok());
        own.sim->SetEcho(r.echo);
        own.sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}},
                              {R"(AT\+SLOW)", {}, "", false, [](ModemSim&, const std::string&) {}}});
        ASSERT_EQ(own.channel.SendAndWait(nullptr, "AT", nullptr, "OK", "ERROR", 30000ms), SAW_OK);
        ASSERT_EQ(own.channel.SendAndWait(nullptr, "AT+SLOW", nullptr, "OK", "ERROR", 50ms), SAW_TIMEOUT);
        // Both commands must have reached the simulator before a late answer is injected, or the
        // answer could come ahead of the command it belongs to.
        ASSERT_TRUE(own.sim->WaitForCommands(2, 30s));

        int result = -1;
        std::string reply;
        // The lambda writes result and reply by reference, possibly on another thread, so they are
        // read only after it has returned or been joined.
        auto next = [&] { result = own.channel.SendAndWait(nullptr, "AT+CSQ", &reply, "OK", "ERROR", 30000ms); };
        switch (r.late) {
        case Late::InThePort:
            own.sim->InjectRaw(lateAnswer);
            ASSERT_TRUE(WaitInBuffer(own, lateAnswer));
            next();
            break;
        case Late::DuringTheGrace: {
            // The count is taken before the thread starts. Taken later, it might already include
            // the waiter's first look, and the test would wait for one more that need not come.
            const std::size_t looks = own.buffers.Takes();
            std::thread waiter(next);
            // The next wait has looked at the buffer once: it sits in its grace, its command not yet sent.
            EXPECT_TRUE(own.buffers.WaitForTakes(looks + 1, 30s));
            // These checks use EXPECT and not ASSERT while the thread runs: ASSERT would return
            // from the test and destroy a joinable thread, which ends the program.
            EXPECT_EQ(own.sim->Commands(), (Strings{"AT", "AT+SLOW"}));
            own.sim->InjectRaw(lateAnswer);
            waiter.join();
            break;
        }
        case Late::AfterTheGraceBeforeTheEcho: {
            // The module reads the next command only once its late answer has reached the port.
            own.sim->HoldInput(true);
            std::thread waiter(next);
            // The flag true selects text sent to the port and false text received from it. Waiting
            // for the sent command first puts the late answer after the grace, and waiting for the
            // received answer next puts it before the echo.
            EXPECT_TRUE(traffic.WaitFor(true, "AT+CSQ\r\n"));
            own.sim->InjectRaw(lateAnswer);
            EXPECT_TRUE(traffic.WaitFor(false, lateAnswer));
            own.sim->HoldInput(false);
            waiter.join();
            break;
        }
        }
        ASSERT_EQ(result, SAW_OK);
        // The whole text is compared, so any remnant of +SLOW or of its OK fails the row. With
        // echo the reply must begin at its own command.
        EXPECT_EQ(reply, (r.echo ? "AT+CSQ\r\n" : "") + std::string("\r\n+CSQ: 20,99\r\n\r\nOK\r\n"));
        // The command after it waits for nothing late.
        ASSERT_EQ(own.channel.SendAndWait(nullptr, "AT+CSQ", &reply, "OK", "ERROR", 30000ms), SAW_OK);
        EXPECT_EQ(reply, (r.echo ? "AT+CSQ\r\n" : "") + std::string("\r\n+CSQ: 20,99\r\n\r\nOK\r\n"));
    }
}

TEST_F(SendAndWaitTest, AnEchoThatNeverComesIsNotAwaitedTwice)
{
    // The module echoed until a command timed out, and echoes no more: the command after the time-out waits
    // for its echo in vain, the one after that takes its reply without.
    testing::Traffic traffic;
    testing::SimRig own(traffic.Deps(), [&](ReceivePathSinks& s) { traffic.AddTo(s); });
    ASSERT_TRUE(own.ok());
    own.sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}},
                          {R"(AT\+SLOW)", {}, "", false, [](ModemSim&, const std::string&) {}}});
    ASSERT_EQ(own.channel.SendAndWait(nullptr, "AT", nullptr, "OK", "ERROR", 30000ms), SAW_OK);
    ASSERT_EQ(own.channel.SendAndWait(nullptr, "AT+SLOW", nullptr, "OK", "ERROR", 50ms), SAW_TIMEOUT);
    ASSERT_TRUE(own.sim->WaitForCommands(2, 30s));
    own.sim->SetEcho(false);
    // The module does answer within this wait, but the channel still expects an echo to mark the
    // start of the reply. Without one the answer is not accepted and the short timeout runs out.
    AtTransaction waited = own.channel.Transact(nullptr, "AT+CSQ", "OK", "ERROR", 200ms);
    EXPECT_EQ(waited.result, SAW_TIMEOUT);
    EXPECT_EQ(waited.gathered, "") << "text before the echo is not the command's";
    // Its reply has come before the next command's wait begins.
    ASSERT_TRUE(traffic.WaitFor(false, "+CSQ: 20,99\r\n\r\nOK\r\n"));
    std::string reply;
    // Success here shows that the fruitless wait ended the expectation of an echo. If it
    // persisted, each later command would time out as well.
    ASSERT_EQ(own.channel.SendAndWait(nullptr, "AT+CSQ", &reply, "OK", "ERROR", 30000ms), SAW_OK);
    EXPECT_EQ(reply, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST_F(SendAndWaitTest, StaleTextBeforeTheCommandIsNotItsReply)
{
    rig.sim->SetEcho(false);
    // The text goes straight into the buffer, as if left over from earlier traffic. Were it kept,
    // its OK would end the wait at once and the reply would lack the +CSQ line.
    rig.buffers.AppendRxText("\r\nOK\r\n");
    std::string reply;
    ASSERT_EQ(rig.channel.SendAndWait(nullptr, "AT+CSQ", &reply, "OK", "ERROR", 30000ms), SAW_OK);
    EXPECT_EQ(reply, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST_F(SendAndWaitTest, CallbackAndParseForms)
{
    rig.sim->SetEcho(false);
    // The callback is optional; with a null one the final result alone decides.
    EXPECT_EQ(rig.channel.SendAndWaitCallback(nullptr, "AT+CSQ", nullptr, "OK", "ERROR", 30000ms), SAW_OK);
    std::string seen;
    auto refuse = [&](const std::string& reply) {
        seen = reply;
        return 0;
    };
    // A callback that returns 0 turns a successful exchange into SAW_REJECTED, after it has seen
    // the full reply.
    EXPECT_EQ(rig.channel.SendAndWaitCallback(nullptr, "AT+CSQ", refuse, "OK", "ERROR", 30000ms), SAW_REJECTED);
    EXPECT_EQ(seen, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    // A module error takes precedence: the result is SAW_ERROR although this callback would refuse
    // any reply.
    EXPECT_EQ(rig.channel.SendAndWaitCallback(nullptr, "AT+BAD", refuse, "OK", "ERROR", 30000ms), SAW_ERROR);

    Strings lines;
    std::vector<Strings> fields;
    ASSERT_EQ(rig.channel.SendAndWaitParse(&lines, &fields, nullptr, "AT+CSQ", "OK", "ERROR", 30000ms), SAW_OK);
    // The final OK is listed among the lines but adds no fields, so a caller that walks the lines
    // has to expect it. The values stay text, with no conversion to numbers.
    EXPECT_EQ(lines, (Strings{"+CSQ: 20,99", "OK"}));
    EXPECT_EQ(fields, (std::vector<Strings>{{"+CSQ", "20", "99"}}));
    ASSERT_EQ(rig.channel.SendAndWaitParse(&lines, &fields, nullptr, "AT+BAD", "OK", "ERROR", 30000ms), SAW_ERROR);
    EXPECT_EQ(lines, (Strings{"+CSQ: 20,99", "OK"})) << "left unchanged on failure";
}

TEST_F(SendAndWaitTest, WaitForAnExpectedLine)
{
    rig.sim->SetEcho(true);
    std::string reply;
    // The prompt is the expected text; the echo, which holds "+CMGS", is not.
    EXPECT_EQ(rig.channel.SendAndWaitFor("AT+CMGS=\"+CMGS\"", 30, nullptr, &reply, ">"), 1);
    EXPECT_EQ(reply, "AT+CMGS=\"+CMGS\"\r\n\r\n> ");
    // Ctrl-Z ends the message text that the prompt asked for. Without it the module would still be
    // collecting text and could take the next command as part of the message.
    ASSERT_TRUE(rig.engine.SendByte('\x1a'));
    EXPECT_EQ(rig.channel.SendAndWaitFor("AT+CSQ", 30, nullptr, &reply, "+CSQ:"), 1);
    // The return value is 1 only when the expected line was found; an ERROR and an elapsed wait
    // both give 0, so the caller cannot tell them apart by it.
    EXPECT_EQ(rig.channel.SendAndWaitFor("AT+BAD", 30, nullptr, &reply, "+BAD:"), 0);
    // A limit of zero must return promptly and not mean waiting without end.
    EXPECT_EQ(rig.channel.SendAndWaitFor("AT+SILENT", 0, nullptr, &reply, "OK"), 0);
}

TEST_F(SendAndWaitTest, ConcurrentTransactionsEachGetTheirOwnReply)
{
    // With echo off nothing in a reply names its command, so only keeping each exchange whole,
    // from sending to final result, can separate the two threads.
    rig.sim->SetEcho(false);
    rig.sim->AddScenario({{R"(AT\+A)", {"+A: 1"}, "OK", false, {}}, {R"(AT\+B)", {"+B: 2"}, "OK", false, {}}});
    // Replies come in small delayed pieces, which stretches each exchange and gives the other
    // thread a chance to cut in if the channel allowed it.
    rig.sim->SetReplyBlocks({{4}, 3ms, 5ms});
    auto worker = [&](const char* cmd, const char* mine, const char* other) {
        // Repeating the exchange 20 times in each thread makes the two overlap in many different
        // positions.
        for (int i = 0; i < 20; ++i) {
            std::string reply;
            EXPECT_EQ(rig.channel.SendAndWait(nullptr, cmd, &reply, "OK", "ERROR", 30000ms), SAW_OK);
            EXPECT_NE(reply.find(mine), std::string::npos) << reply;
            EXPECT_EQ(reply.find(other), std::string::npos) << reply;
        }
    };
    // The foreign marker is the short "+B" or "+A" and not the full answer, so even a fragment of
    // the other reply is noticed.
    std::thread a(worker, "AT+A", "+A: 1", "+B");
    std::thread b(worker, "AT+B", "+B: 2", "+A");
    a.join();
    b.join();
}

}  // namespace
}  // namespace corv
