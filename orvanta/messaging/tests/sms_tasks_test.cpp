// The SMS tasks against the simulated module's SMS service over a pty: what goes to the module for each
// way of preparing a message, what the module stored or sent, and what comes back from reads and listings,
// also when the replies arrive in pieces.
#include "orvanta/messaging/sms/sms_tasks.h"

#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/messaging/sms/sms_page_logic.h"
#include "tools/modem-sim/sms_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace sms_tasks_test {
namespace {

// Every message made by Received carries this PDU whatever its text, so a read in PDU mode shows
// "hellohello" where a text-mode read shows the stored text.
constexpr const char* kDeliverPdu = "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";
// An SMS-SUBMIT of "hellohello" to +46708251358 without a service-centre part: 23 octets of TPDU.
constexpr const char* kSubmitPdu = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
// The UTF-8 bytes of the character 4F60, which is outside ASCII and so makes a UCS2 message need
// its own coding scheme.
const std::string kHan = "\xE4\xBD\xA0";

// The comment lines the tasks show in the data view before their steps.
const std::string kEchoNote = "/* Use ATE1 to enable echo mode */";
// These texts are compared character for character in the transcripts, so a change of wording in
// the tasks has to be repeated here.
const std::string kSendTextModeNote = "/* Use AT+CMGF=1 to set text mode */";
const std::string kSendCsmpNote =
    "/* Use AT+CSMP to set SMS parameter for text mode (default setting: AT+CSMP=17,167,0,0) */";
const std::string kSendCscsNote = R"x(/* Use AT+CSCS to set character type (default setting:AT+CSCS="GSM") */)x";
// The placeholder takes the receiver as the user typed it, even where the command itself carries
// the number in hex.
const std::string kSendCmgsNote =
    R"x(/* AT+CMGS="%s", and then wait for the">" appears, input your message after the ">", use <CTRL+Z> or 1A (HEX String) to send a message,when receive +CMGS:<index> and OK , means the message has been sent successfully. */)x";
const std::string kSendFailNote = "/* if send message fail , you may need to check the SIM states, the network "
                                  "states, the SMSC is right or not ,then try to send message again */";
const std::string kSendPduModeNote = "/* Use AT+CMGF=0 to set PDU mode */";
// The placeholder takes the TPDU length. The note puts it in quotes, while the command sends it
// bare.
const std::string kSendPduCmgsNote =
    R"x(/* PDU mode:AT+CMGS="%d", and then wait for the">" appears, input your message after the ">", use <CTRL+Z> or 1A (HEX String) to send a message, when receive +CMGS:<index> and OK , means the message has been sent successfully. */)x";
const std::string kTextModeNote = "/* Use text mode */";
const std::string kPduModeNote = "/* Use PDU mode */";
// This note and the next come as a pair around a GSM text read or listing: header values are
// switched on for the lengths they bring and off again afterwards.
const std::string kShowHeaderNote = "/* Use AT+CSDH=1 to show header values only in text mode */";
const std::string kHideHeaderNote = "/* Use AT+CSDH=0 to hide header values only in text mode */";
const std::string kCharsetNote = "/* Set character type */";
const std::string kTextReadNote = "/* Read the message which will change the status of the message */";
const std::string kPduReadNote = "/* Use AT+CMGR=<index> to read a message */";

// A comment line with its one value filled in.
std::string Filled(std::string pattern, const std::string& value)
{
    // The pattern must hold a percent sign, otherwise replace throws for a position past the end.
    // Only the first placeholder, two characters long, is filled; the pattern is a copy, so the
    // constants stay as they are.
    return pattern.replace(pattern.find('%'), 2, value);
}

// Ties the simulated module, the link the tasks work through and a record of their notes together.
// The link points into the rig and its display callback keeps this object's address, so a fixture
// has to stay where it was built.
struct Fixture {
    explicit Fixture(int family = 0, int subtype = 0, const std::function<void(modemsim::SmsModule&)>& prepare = {})
    {
        // Runs before the module is installed in the simulator, so settings such as a refused
        // submit or a silent command hold from the first command on.
        if (prepare)
            prepare(module);
        // The constructor cannot report a failed rig; each test asserts rig.ok() before it uses
        // the simulator.
        if (rig.ok())
            module.Install(*rig.sim);
        link.channel = &rig.channel;
        link.engine = &rig.engine;
        link.family = family;
        link.subtype = subtype;
        link.display = [this](int, std::string_view text) {
            // A note is shown before its command goes out, once the command before it was answered.
            const std::size_t sent = rig.sim ? rig.sim->Commands().size() : 0;
            std::lock_guard lock(m);
            notes.emplace_back(text);
            placed.emplace_back(sent, text);
        };
    }
    // The notes and the commands the module received since the last ClearRecords, in the order they came.
    std::vector<std::string> Transcript()
    {
        const std::vector<std::string> commands = rig.sim->Commands();
        std::lock_guard lock(m);
        std::vector<std::string> all;
        std::size_t next = 0;
        for (const auto& [before, text] : placed) {
            // Emits the commands that had arrived before this note. The second bound keeps the
            // index inside the list should a note's count exceed it.
            for (; next < before && next < commands.size(); ++next)
                all.push_back(commands[next]);
            all.push_back(text);
        }
        // Commands after the last note have no later note to bring them in.
        all.insert(all.end(), commands.begin() + static_cast<std::ptrdiff_t>(next), commands.end());
        return all;
    }
    // Commands and placed notes have to go together, because the notes hold counts into the
    // command list. The plain list of notes is kept, so NoteCount covers the whole life of the
    // fixture.
    void ClearRecords()
    {
        rig.sim->ClearRecords();
        std::lock_guard lock(m);
        placed.clear();
    }
    std::vector<std::string> Notes()
    {
        // Returns a copy taken under the lock, so callers can walk it without holding the mutex.
        std::lock_guard lock(m);
        return notes;
    }
    // How many notes were exactly this text.
    long NoteCount(const std::string& text)
    {
        auto all = Notes();
        return std::count(all.begin(), all.end(), text);
    }

    testing::SimRig rig;
    modemsim::SmsModule module;
    SmsLink link;
    // One lets a task run; the cancel test sets it to zero from another thread to stop it.
    RunningFlag running{1};
    std::mutex m;
    std::vector<std::string> notes;
    std::vector<std::pair<std::size_t, std::string>> placed;  // each note with the commands sent before it
};

// The leading 0 is the status of a received, unread message. The tests use 2 for a stored unsent
// message and 3 for a stored sent one.
modemsim::SmsRecord Received(const std::string& text, const std::string& number = "+8613800000000")
{
    return {0, number, "24/12/14,10:20:30+32", text, kDeliverPdu};
}

TEST(SmsSendTask, EachPreparationReachesTheModuleAsItShould)
{
    // Type and family together choose the preparation: in these rows kSmsTypeSecond is 8-bit data
    // on family 0 but IRA on families 1 and 2. The last AT+CSMP value follows the content, 4 for
    // 8-bit data, 8 for UCS2 with a character outside ASCII or given as hex, and 0 otherwise.
    struct Case {
        const char* name;
        int type, family, mode;
        std::string content, receiver;
        std::vector<std::string> commands;  // after ATE1
        // What the module made of the message, so numbers and text are decoded again here:
        // AT+CMGS="313233" under HEX must arrive as 123, and a typed line feed as CR LF.
        std::string sentNumber, sentText, note;
    } cases[] = {
        {"GSM typed", kSmsTypeGsm, 0, kSmsInputKeyboard, "hello", "+8613800000000",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,0", "AT+CSCS=\"GSM\"", "AT+CMGS=\"+8613800000000\""}, "+8613800000000",
         "hello", ""},
        {"GSM as hex", kSmsTypeGsm, 1, kSmsInputHex, "68 65 6c 6c 6f ", "10086",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,0", "AT+CSCS=\"GSM\"", "AT+CMGS=\"10086\""}, "10086", "hello",
         "GSM7 code string of \"68 65 6c 6c 6f \" is \"hello\""},
        {"two typed lines", kSmsTypeGsm, 0, kSmsInputKeyboard, "a\nb", "10086",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,0", "AT+CSCS=\"GSM\"", "AT+CMGS=\"10086\""}, "10086", "a\r\nb", ""},
        {"8bit data", kSmsTypeSecond, 0, kSmsInputHex, "68 69 ", "123",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,4", "AT+CSCS=\"HEX\"", "AT+CMGS=\"313233\""}, "123", "hi", ""},
        {"IRA typed", kSmsTypeSecond, 1, kSmsInputKeyboard, "hi", "123",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,0", "AT+CSCS=\"IRA\"", "AT+CMGS=\"123\""}, "123", "hi", ""},
        {"IRA as hex", kSmsTypeSecond, 2, kSmsInputHex, "68 69 ", "123",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,0", "AT+CSCS=\"IRA\"", "AT+CMGS=\"123\""}, "123", "hi",
         "the IRA code string of \"68 69 \" is \"hi\""},
        {"UCS2 typed, ASCII only", kSmsTypeUcs2, 0, kSmsInputKeyboard, "hi", "+1",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,0", "AT+CSCS=\"UCS2\"", "AT+CMGS=\"002B0031\""}, "+1", "hi",
         "the UCS2 code string of \"hi\" is \"00680069\""},
        {"UCS2 typed, a Chinese character", kSmsTypeUcs2, 1, kSmsInputKeyboard, kHan, "1",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,8", "AT+CSCS=\"UCS2\"", "AT+CMGS=\"0031\""}, "1", kHan,
         "the UCS2 code string of \"" + kHan + "\" is \"4F60\""},
        {"UCS2 as hex", kSmsTypeUcs2, 2, kSmsInputHex, "4F60 0041 ", "1",
         {"AT+CMGF=1", "AT+CSMP=17,167,0,8", "AT+CSCS=\"UCS2\"", "AT+CMGS=\"0031\""}, "1", kHan + "A", ""},
    };
    for (const Case& c : cases) {
        // A new module for each case, so character set and mode left by one case cannot help the
        // next.
        Fixture f(c.family);
        ASSERT_TRUE(f.rig.ok());
        std::vector<std::string> status;
        // The request takes the mode directly after the type, unlike the table, where the family
        // stands between them.
        SmsTaskReport report = RunSmsSend(f.link, &f.running, {c.type, c.mode, c.content, c.receiver},
                                          [&](const std::string& s) { status.push_back(s); });
        EXPECT_EQ(report.result, SmsTaskResult::Done) << c.name;
        EXPECT_EQ(report.message, "Success to send a message!") << c.name;
        // The transcript below indexes four commands, so a shorter row has to stop the test here.
        ASSERT_EQ(c.commands.size(), 4u) << c.name;
        std::string cmgsNote = Filled(kSendCmgsNote, c.receiver);
        // The conversion hint belongs to the same note, joined by CR LF, and does not appear as a
        // note of its own.
        if (!c.note.empty())
            cmgsNote += "\r\n/* " + c.note + " */";
        // Each command is preceded by exactly one note, so a missing, extra or misplaced step
        // shows up as well as a wrong one.
        EXPECT_EQ(f.Transcript(), (std::vector<std::string>{kEchoNote, "ATE1", kSendTextModeNote, c.commands[0],
                                                            kSendCsmpNote, c.commands[1], kSendCscsNote,
                                                            c.commands[2], cmgsNote, c.commands[3]}))
            << c.name;
        auto sent = f.module.Submitted();
        // Reaching the module once also rules out a message sent twice.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].number, c.sentNumber) << c.name;
        EXPECT_EQ(sent[0].text, c.sentText) << c.name;
        EXPECT_EQ(status, (std::vector<std::string>{"Sending......", "Send finished"})) << c.name;
    }
}

TEST(SmsSendTask, PduModeSendsTheTpduLength)
{
    Fixture f;
    ASSERT_TRUE(f.rig.ok());
    // The receiver is not used for the command here: the PDU carries its own destination.
    SmsTaskReport report = RunSmsSend(f.link, &f.running, {kSmsTypePdu, kSmsInputHex, kSubmitPdu, "1"}, {});
    EXPECT_EQ(report.result, SmsTaskResult::Done) << report.message;
    // The PDU is 24 octets written out, and the leading 00, the empty service-centre part, does
    // not count towards the length: 24 - 1 = 23.
    EXPECT_EQ(f.Transcript(), (std::vector<std::string>{kEchoNote, "ATE1", kSendPduModeNote, "AT+CMGF=0",
                                                        Filled(kSendPduCmgsNote, "23"), "AT+CMGS=23"}));
    ASSERT_EQ(f.module.Submitted().size(), 1u);
    // The module must get the whole string, including the leading octet left out of the length.
    EXPECT_EQ(f.module.Submitted()[0].raw, kSubmitPdu);

    // Text that is no PDU never goes to the module.
    f.rig.sim->ClearRecords();
    // G is not a hex digit.
    report = RunSmsSend(f.link, &f.running, {kSmsTypePdu, kSmsInputHex, "00GG", "1"}, {});
    EXPECT_EQ(report.message, "Fail to send message!");
    // The echo command has already gone out when the text is turned down, but neither the mode
    // change nor AT+CMGS follows.
    EXPECT_EQ(f.rig.sim->Commands(), (std::vector<std::string>{"ATE1"}));
}

TEST(SmsSendTask, FailuresAndCancelNeverCountAsSent)
{
    {
        Fixture f;
        ASSERT_TRUE(f.rig.ok());
        // The blank inside the number makes it invalid. The check comes before the first step, so
        // not even ATE1 goes out.
        SmsTaskReport report = RunSmsSend(f.link, &f.running, {kSmsTypeGsm, 0, "hi", "138 0000"}, {});
        EXPECT_EQ(report.message, "Receiver number is invalid!");
        EXPECT_TRUE(f.rig.sim->Commands().empty()) << "nothing is sent for an invalid receiver";
    }
    {
        // The module refuses the message after Ctrl+Z although it echoed it whole.
        Fixture f(0, 0, [](modemsim::SmsModule& m) { m.submitError = "+CMS ERROR: 500"; });
        ASSERT_TRUE(f.rig.ok());
        SmsTaskReport report = RunSmsSend(f.link, &f.running, {kSmsTypeGsm, 0, "hi", "10086"}, {});
        // An echo of the body proves only that the characters arrived; the final result decides
        // whether the message counts as sent.
        EXPECT_EQ(report.result, SmsTaskResult::Failed);
        EXPECT_EQ(report.message, "Fail to send message!");
        EXPECT_EQ(f.NoteCount(kSendFailNote), 1);
    }
    {
        // The prompt never comes and the task is stopped: the body is never written, and Esc keeps a late
        // prompt from taking the next command as message text.
        Fixture f(0, 0, [](modemsim::SmsModule& m) { m.silent = {R"(AT\+CMGS=.*)"}; });
        ASSERT_TRUE(f.rig.ok());
        std::thread stopper([&] {
            // The fifth command is AT+CMGS, after ATE1, AT+CMGF, AT+CSMP and AT+CSCS. Stopping
            // only then makes sure the task is cancelled during the wait for the prompt and not
            // earlier.
            if (f.rig.sim->WaitForCommands(5, 10s))
                f.running = 0;
        });
        SmsTaskReport report = RunSmsSend(f.link, &f.running, {kSmsTypeGsm, 0, "secret body", "10086"}, {});
        // The thread uses the fixture by reference, so it has to end before the fixture does.
        stopper.join();
        EXPECT_EQ(report.result, SmsTaskResult::Cancelled);
        // A cancelled task leaves the message empty, so it reports neither success nor failure.
        EXPECT_TRUE(report.message.empty());
        // The task can return before the simulator has read the Esc from the pty. Each round waits
        // for at least one more byte, and a round without one within five seconds ends the loop
        // and leaves the verdict to the checks below.
        while (f.rig.sim->Received().find('\x1B') == std::string::npos) {
            if (!f.rig.sim->WaitForReceived(f.rig.sim->Received().size() + 1, 5s))
                break;
        }
        EXPECT_EQ(f.rig.sim->Received().find("secret body"), std::string::npos);
        EXPECT_NE(f.rig.sim->Received().find('\x1B'), std::string::npos);
        EXPECT_TRUE(f.module.Submitted().empty());
    }
}

TEST(SmsDeleteTask, OneByIndexAndAllByFamily)
{
    Fixture f;
    ASSERT_TRUE(f.rig.ok());
    // The three messages take the indexes 1 to 3, so deleting 2 removes the middle one and must
    // leave its neighbours.
    for (const char* text : {"a", "b", "c"})
        f.module.Store("SM", Received(text));
    EXPECT_EQ(RunSmsDelete(f.link, &f.running, 2).result, SmsTaskResult::Done);
    EXPECT_EQ(f.Transcript(), (std::vector<std::string>{kEchoNote, "ATE1",
                                                        "/* Use AT+CMGD=<index> to delete a message */", "AT+CMGD=2"}));
    EXPECT_EQ(f.module.Messages().size(), 2u);
    EXPECT_EQ(f.module.Messages().count(2), 0u);
    // The same index again: the place is now empty, the module refuses, and the task has to pass
    // that on as a failure.
    SmsTaskReport missing = RunSmsDelete(f.link, &f.running, 2);
    EXPECT_EQ(missing.message, "Fail to delete a message!");

    // Of these rows only family 1 with subtype 0 uses AT+JMGDA=6; the same family with subtype 2
    // gets AT+CMGD=1,4 like the others, so the subtype has to be looked at too.
    struct Case {
        int family, subtype;
        const char* command;
        const char* note;
    } all[] = {{0, 0, "AT+CMGD=1,4", "/* Use AT+CMGD=1,4 to delete all messages */"},
               {1, 0, "AT+JMGDA=6", "/* Use AT+JMGDA=6 to delete all messages */"},
               {1, 2, "AT+CMGD=1,4", "/* Use AT+CMGD=1,4 to delete all messages */"},
               {2, 1, "AT+CMGD=1,4", "/* Use AT+CMGD=1,4 to delete all messages */"}};
    for (const Case& c : all) {
        Fixture g(c.family, c.subtype);
        ASSERT_TRUE(g.rig.ok());
        g.module.Store("SM", Received("x"));
        EXPECT_EQ(RunSmsDeleteAll(g.link, &g.running).result, SmsTaskResult::Done) << c.command;
        // Unlike the deletion of one message, deleting all sets PDU mode first, for either
        // command.
        EXPECT_EQ(g.Transcript(),
                  (std::vector<std::string>{kEchoNote, "ATE1", kPduModeNote, "AT+CMGF=0", c.note, c.command}));
        EXPECT_TRUE(g.module.Messages().empty()) << c.command;
    }
}

TEST(SmsReadTask, OneMessageInTextAndPduModeAlsoInPieces)
{
    for (bool pieces : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.rig.ok());
        if (pieces)
            f.rig.sim->SetReplyBlocks({{3, 17, 40, 61}, 2ms, 0ms});
        // The text holds a line that is just OK and one starting with ERROR. Only the length that
        // AT+CSDH=1 adds to the header tells them from the result, also when the reply arrives in
        // parts.
        f.module.Store("SM", Received("line\r\nOK\r\nERROR end"));
        // A draft has no time stamp, and its PDU is left empty because it is read in text mode
        // only.
        f.module.Store("SM", {2, "10086", "", "draft", ""});
        std::vector<SmsMessageRow> shown;
        auto show = [&](const SmsMessageRow& row) { shown.push_back(row); };

        SmsTaskReport report = RunSmsRead(f.link, &f.running, {kSmsTypeGsm, false}, 1, show);
        EXPECT_EQ(report.result, SmsTaskResult::Done) << report.message;
        // The character set is chosen after the header values are switched on and before the read,
        // and AT+CSDH=0 follows the read so that the setting does not stay behind in the module.
        EXPECT_EQ(f.Transcript(),
                  (std::vector<std::string>{kEchoNote, "ATE1", kTextModeNote, "AT+CMGF=1", kShowHeaderNote, "AT+CSDH=1",
                                            kCharsetNote, "AT+CSCS=\"GSM\"", kTextReadNote, "AT+CMGR=1",
                                            kHideHeaderNote, "AT+CSDH=0"}));
        ASSERT_EQ(shown.size(), 1u);
        // The message was stored as unread, yet the row says REC READ, as reading it changes its
        // status.
        EXPECT_EQ(shown[0], (SmsMessageRow{"1", "24/12/14,10:20:30+32", "+8613800000000", "REC READ",
                                           "line\r\nOK\r\nERROR end"}));

        RunSmsRead(f.link, &f.running, {kSmsTypeGsm, false}, 2, show);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].status, "STO UNSENT") << "a stored message keeps its status";
        EXPECT_EQ(shown[1].content, "draft");

        // The PDU read mode wins over the GSM type.
        f.ClearRecords();
        // The second member of the request is the PDU read mode. With it set, the header and
        // character set steps drop out.
        RunSmsRead(f.link, &f.running, {kSmsTypeGsm, true}, 1, show);
        EXPECT_EQ(f.Transcript(), (std::vector<std::string>{kEchoNote, "ATE1", kPduModeNote, "AT+CMGF=0", kPduReadNote,
                                                            "AT+CMGR=1"}));
        // Counted over all reads of this fixture, since clearing the records keeps the notes.
        EXPECT_EQ(f.NoteCount(kPduReadNote), 1);
        EXPECT_EQ(f.NoteCount(kTextReadNote), 2) << "the two text reads before";
        ASSERT_EQ(shown.size(), 3u);
        // The sender now comes from the PDU and not from the number the message was stored with.
        EXPECT_EQ(shown[2].addresser, "27838890001");
        EXPECT_EQ(shown[2].content, "hellohello");

        // Nothing is stored at index 9. The failure must not call the show callback, so the number
        // of rows stays at three.
        SmsTaskReport missing = RunSmsRead(f.link, &f.running, {kSmsTypeGsm, false}, 9, show);
        EXPECT_EQ(missing.message, "Fail to read a new message!");
        EXPECT_EQ(shown.size(), 3u);
    }
}

TEST(SmsReadTask, NewMessagesAreEachShownAsRead)
{
    // The expected transcript is built from three parts: setup once, a note and a command for each
    // message, then the closing steps. Only the GSM text case has closing steps, because only it
    // switches header values on.
    struct Case {
        const char* name;
        int family;
        SmsReadRequest request;
        std::vector<std::string> before;  // the transcript up to the reads
        std::string readNote;
        std::vector<std::string> after;  // the transcript after the reads
        std::string content, addresser;
    } cases[] = {
        // UCS2 content and number decoded from the hex the module sends.
        {"UCS2 text", 1, {kSmsTypeUcs2, false},
         {kEchoNote, "ATE1", kTextModeNote, "AT+CMGF=1", kCharsetNote, "AT+CSCS=\"UCS2\""}, kTextReadNote, {},
         "one", "+8613800000000"},
        {"GSM text, header values", 0, {kSmsTypeGsm, false},
         {kEchoNote, "ATE1", kTextModeNote, "AT+CMGF=1", kShowHeaderNote, "AT+CSDH=1", kCharsetNote,
          "AT+CSCS=\"GSM\""},
         kTextReadNote, {kHideHeaderNote, "AT+CSDH=0"}, "one", "+8613800000000"},
        {"PDU", 0, {kSmsTypeGsm, true}, {kEchoNote, "ATE1", kPduModeNote, "AT+CMGF=0"}, kPduReadNote, {},
         "hellohello", "27838890001"},
    };
    for (const Case& c : cases) {
        Fixture f(c.family);
        ASSERT_TRUE(f.rig.ok());
        // Deliver returns the index the message was stored at, which is what the task is asked to
        // read.
        const int first = f.module.Deliver(*f.rig.sim, Received("one"));
        const int second = f.module.Deliver(*f.rig.sim, Received("two"));
        std::vector<SmsMessageRow> shown;
        SmsTaskReport report = RunSmsReadNew(f.link, &f.running, c.request, {first, second},
                                             [&](const SmsMessageRow& row) { shown.push_back(row); });
        EXPECT_EQ(report.result, SmsTaskResult::Done) << c.name;
        std::vector<std::string> expected = c.before;
        // The reads must come in the order the indexes were given, with no setup repeated between
        // them.
        for (int index : {first, second}) {
            expected.push_back(c.readNote);
            expected.push_back("AT+CMGR=" + std::to_string(index));
        }
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(f.Transcript(), expected) << c.name;
        ASSERT_EQ(shown.size(), 2u) << c.name;
        // One row is checked for its text and the other for status and sender, so both messages
        // are shown to have been decoded.
        EXPECT_EQ(shown[0].content, c.content) << c.name;
        EXPECT_EQ(shown[1].status, "REC READ") << c.name;
        EXPECT_EQ(shown[1].addresser, c.addresser) << c.name;
    }
}

TEST(SmsReadAllTask, ListsTextAndPduModeAndSaysWhenEmpty)
{
    for (bool pieces : {false, true}) {
        // Family 2 stands for all the listings here; the same fixture goes through the empty, text
        // and PDU runs in turn, so each starts from what the run before left in the module.
        Fixture f(2);
        ASSERT_TRUE(f.rig.ok());
        if (pieces)
            f.rig.sim->SetReplyBlocks({{5, 30, 60, 90, 120}, 2ms, 0ms});
        std::vector<SmsMessageRow> rows;
        int cleared = 0;
        auto append = [&](const SmsMessageRow& row) { rows.push_back(row); };
        // Handed to the task so that it can empty the view; the rows go with it, as they would on
        // screen.
        auto clear = [&] {
            ++cleared;
            rows.clear();
        };
        // The listing words its echo note differently from the other tasks, so the shared constant
        // does not fit here.
        const std::string echoNote = "/* Set ATE1 to enable echo mode */";
        const std::string storageNote = "/* Inquire the information of short messages */";
        const std::string listNote = "/* Read all messages */";
        // The used count in the AT+CPMS reply is zero, so the task stops there: the transcript has
        // no AT+CMGL, and the header values are never touched.
        SmsTaskReport empty = RunSmsReadAll(f.link, &f.running, {kSmsTypeGsm, false}, append, clear);
        EXPECT_EQ(empty.message, "No messages in SIM card!");
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(f.Transcript(), (std::vector<std::string>{echoNote, "ATE1", kTextModeNote, "AT+CMGF=1", storageNote,
                                                            "AT+CPMS=\"SM\",\"SM\",\"SM\""}));

        f.module.Store("SM", Received("first"));
        // The second line ends in OK without being only OK, and must stay part of the text.
        f.module.Store("SM", Received("two\r\nlines OK"));
        f.module.Store("SM", {3, "10086", "", "sent", ""});
        f.ClearRecords();
        SmsTaskReport report = RunSmsReadAll(f.link, &f.running, {kSmsTypeGsm, false}, append, clear);
        EXPECT_EQ(report.result, SmsTaskResult::Done) << report.message;
        EXPECT_EQ(f.Transcript(),
                  (std::vector<std::string>{echoNote, "ATE1", kTextModeNote, "AT+CMGF=1", storageNote,
                                            "AT+CPMS=\"SM\",\"SM\",\"SM\"", kShowHeaderNote, "AT+CSDH=1",
                                            kCharsetNote, "AT+CSCS=\"GSM\"", listNote, "AT+CMGL=\"ALL\"",
                                            kHideHeaderNote, "AT+CSDH=0"}));
        ASSERT_EQ(rows.size(), 3u);
        // A listing shows the status from before it ran, so this message still appears as unread.
        EXPECT_EQ(rows[0], (SmsMessageRow{"1", "24/12/14,10:20:30+32", "+8613800000000", "REC UNREAD", "first"}));
        EXPECT_EQ(rows[1].content, "two\r\nlines OK");
        // A message that was sent from the module has no time, so that field stays empty.
        EXPECT_EQ(rows[2], (SmsMessageRow{"3", "", "10086", "STO SENT", "sent"}));

        f.ClearRecords();
        // Emptied here so that the three rows expected next can only come from the PDU listing.
        rows.clear();
        // The PDU type alone is enough for PDU mode, although the read mode flag is false.
        report = RunSmsReadAll(f.link, &f.running, {kSmsTypePdu, false}, append, clear);
        EXPECT_EQ(report.result, SmsTaskResult::Done) << report.message;
        // In PDU mode the listing asks with the number 4 in place of "ALL", and needs neither
        // header values nor a character set.
        EXPECT_EQ(f.Transcript(), (std::vector<std::string>{echoNote, "ATE1", kPduModeNote, "AT+CMGF=0", storageNote,
                                                            "AT+CPMS=\"SM\",\"SM\",\"SM\"", listNote,
                                                            "AT+CMGL=4"}));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].content, "hellohello");
        EXPECT_EQ(rows[2], (SmsMessageRow{"3", "", "", "STO SENT", ""})) << "a message without a PDU, empty fields";
        EXPECT_EQ(rows[0].status, "REC READ") << "the text-mode listing marked it read";
    }
}

}  // namespace
}  // namespace sms_tasks_test
}  // namespace corv
