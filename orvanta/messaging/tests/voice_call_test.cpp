// The call control of the voice pages: call states reached from received lines and job replies, what each
// state shows, the call-list poll and the call clock, the keypad's long presses and the dial command.
#include "orvanta/messaging/voice/voice_call.h"

#include "orvanta/core/send_and_wait.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace corv {
namespace {

using namespace std::chrono_literals;

// Records what a call control asks of its page in plain fields, so a test can read the outcome
// without a window or a real timer. Each test makes a recorder, hands it to a VoiceCallControl,
// drives the control with received lines, job completions or direct state changes, and then
// compares the fields with the control's own getters. The recorder must be declared before the
// control that is given it. The remaining tests check free functions and need no recorder.
class RecordingActions : public VoiceCallActions {
public:
    void EnableCall(bool enable) override { callEnabled = enable; }
    // The views are copied into strings, since a view is good only as long as the text behind it,
    // and the tests read the captions after the call has returned.
    void SetCaptions(std::string_view c, std::string_view e) override
    {
        call = c;
        end = e;
    }
    void EnableMute(bool enable) override { muteEnabled = enable; }
    void UntickMute() override { muteTicked = false; }
    void ShowStatus(bool show) override { statusShown = show; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetNumber(const std::string& n) override { number = n; }
    // The flag alone cannot tell a timer left running from one started again, so starts are
    // counted as well.
    void StartCallListTimer() override { timerRunning = true, ++timerStarts; }
    void KillCallListTimer() override { timerRunning = false; }
    void QueueCallList() override { ++callListsQueued; }

    // muteTicked starts true so that a call to UntickMute leaves a trace. The captions below start
    // as the texts expected outside an incoming call, so a sequence that never sets captions still
    // compares equal.
    bool callEnabled = false, muteEnabled = false, muteTicked = true, statusShown = false, timerRunning = false;
    std::string call = "CALL", end = "End", status, number;
    int timerStarts = 0, callListsQueued = 0;
};

// One step of a sequence: a received line, a job's completion or the poll timer.
struct Ev {
    enum Kind { Line, Dial, Answer, HangUp, List, Timer } kind;
    std::string text;
    // Read for Dial, Answer and HangUp. Feed passes SAW_OK for every List, and Line and Timer have
    // no result.
    int result = SAW_OK;
};
Ev L(std::string t) { return {Ev::Line, std::move(t), SAW_OK}; }
Ev D(int r) { return {Ev::Dial, "", r}; }
Ev A(int r) { return {Ev::Answer, "", r}; }
Ev H(int r) { return {Ev::HangUp, "", r}; }
Ev C(std::string reply) { return {Ev::List, std::move(reply), SAW_OK}; }
Ev T() { return {Ev::Timer, "", SAW_OK}; }

// Plays the steps in order on the caller's thread. Nothing is simulated between them: a Timer step
// does not produce a list reply, so a sequence that needs one adds its own List step.
void Feed(VoiceCallControl& c, const std::vector<Ev>& events)
{
    for (const Ev& e : events) {
        switch (e.kind) {
        case Ev::Line: c.OnRxLine(e.text); break;
        // Any result but SAW_ERROR comes with an OK text, so a SAW_TIMEOUT step pairs "OK" with a
        // timeout. The row where an unanswered answer stays CALL_INCOMING therefore shows that the
        // result code decides, not the text.
        case Ev::Dial: c.DialJobDone(e.result == SAW_ERROR ? "\r\nERROR\r\n" : "\r\nOK\r\n", e.result); break;
        case Ev::Answer: c.AnswerJobDone(e.result == SAW_ERROR ? "\r\nERROR\r\n" : "\r\nOK\r\n", e.result); break;
        // The pairing is the other way round here: every result but SAW_OK comes with the ERROR
        // text.
        case Ev::HangUp: c.HangUpJobDone(e.result == SAW_OK ? "\r\nOK\r\n" : "\r\nERROR\r\n", e.result); break;
        case Ev::List: c.CallListJobDone(e.text, SAW_OK); break;
        case Ev::Timer: c.OnCallListTimer(); break;
        }
    }
}

// In a +CLCC line the third value is the call's state and the fourth its mode. Here they are 0 and
// 0, an active voice call. The echoed command in front and the blank line before OK have to be
// skipped by the reader.
const std::string kListActive = "AT+CLCC\r\n+CLCC: 1,0,0,0,0,\"10086\",129\r\n\r\nOK\r\n";
const std::string kListIncoming = "+CLCC: 1,1,4,0,0,\"+4930123\",145\r\nOK\r\n";
const std::string kListDialing = "+CLCC: 1,0,2,0,0,\"555\",129\r\nOK\r\n";
const std::string kListStat7 = "+CLCC: 1,0,7,0,0,\"555\",129\r\nOK\r\n";
const std::string kListEmpty = "AT+CLCC\r\n\r\nOK\r\n";
// Same state 4 as kListIncoming, but the mode is 1, a data call. On the tab page this reply takes
// a ringing control back to idle and ends the poll.
const std::string kListData = "+CLCC: 1,1,4,1,0,\"777\",129\r\nOK\r\n";
// Two calls, held (1) and then active (0), so the result shows which line decides the state and
// the number.
const std::string kListHeldThenActive =
    "+CLCC: 1,0,1,0,0,\"111\",129\r\n+CLCC: 2,0,0,0,0,\"222\",129\r\nOK\r\n";

struct Sequence {
    const char* name;
    VoiceCallControl::Page page;
    int family;
    std::vector<Ev> events;
    VoiceCallState state;
    // Compared with both the control's Polling() and the recorder's timer flag, which have to
    // agree.
    bool polling;
    bool incomingCaptions;
    // Counts requests made by a ring as well as by the poll timer. A List step fed directly adds
    // nothing.
    int callListsQueued;
    std::string number;
};

TEST(VoiceCallControl, ReachesTheStateOfEachSequence)
{
    using P = VoiceCallControl::Page;
    // Example: in "poll lists the dialled call", D(SAW_OK) starts the timer, T() queues one call
    // list, and C(kListDialing) delivers state 2 and number 555, giving CALL_DIALING, polling on
    // and a count of 1. Idle does not imply that the poll has stopped: a hang-up answered with OK
    // sets CALL_IDLE while the timer runs on, and an empty list is what ends it. Likewise the
    // number stays shown after the call is over.
    const std::vector<Sequence> rows = {
        {"ring on family 0 asks for the call list", P::Call, 0, {L("RING")}, CALL_INCOMING, false, true, 1, ""},
        {"ring on family 1 does not", P::Call, 1, {L("RING")}, CALL_INCOMING, false, true, 0, ""},
        {"extended ring", P::Call, 1, {L("+CRING: VOICE")}, CALL_INCOMING, false, true, 0, ""},
        {"repeated rings stay incoming, each asks once", P::Call, 0, {L("RING"), L("RING"), L("RING")},
         CALL_INCOMING, false, true, 3, ""},
        {"STRING in data never rings", P::Call, 0, {L("+CMGR: \"REC UNREAD\",\"STRING\""), L("STRING")},
         CALL_IDLE, false, false, 0, ""},
        {"ring inside a line is no ring", P::Call, 0, {L("RINGING"), L("xNO CARRIER")}, CALL_IDLE, false, false,
         0, ""},
        {"no carrier ends the call", P::Call, 1, {L("RING"), L("NO CARRIER")}, CALL_IDLE, false, false, 0, ""},
        {"dial answered starts the poll", P::Call, 1, {D(SAW_OK)}, CALL_IDLE, true, false, 0, ""},
        {"dial not answered at all also polls", P::Call, 1, {D(SAW_TIMEOUT)}, CALL_IDLE, true, false, 0, ""},
        {"dial refused stops the poll", P::Call, 1, {D(SAW_OK), D(SAW_ERROR)}, CALL_IDLE, false, false, 0, ""},
        {"poll lists the dialled call", P::Call, 1, {D(SAW_OK), T(), C(kListDialing)}, CALL_DIALING, true,
         false, 1, "555"},
        {"poll lists the active call", P::Call, 1, {D(SAW_OK), C(kListActive)}, CALL_ACTIVE, true, false, 0,
         "10086"},
        {"stat outside the table is idle", P::Call, 1, {D(SAW_OK), C(kListActive), C(kListStat7)}, CALL_IDLE, true,
         false, 0, "555"},
        {"empty list ends the poll", P::Call, 1, {D(SAW_OK), C(kListActive), C(kListEmpty)}, CALL_IDLE, false,
         false, 0, "10086"},
        {"answered call keeps its captions until idle", P::Call, 0, {L("RING"), D(SAW_OK), C(kListActive)},
         CALL_ACTIVE, true, true, 1, "10086"},
        {"an answer taken makes the call active at once", P::Call, 1, {L("RING"), A(SAW_OK)}, CALL_ACTIVE, true,
         true, 0, ""},
        {"an answer refused is idle again", P::Call, 1, {L("RING"), A(SAW_ERROR)}, CALL_IDLE, false, false, 0, ""},
        {"an answer not answered waits for the poll", P::Tab, 2, {L("RING"), A(SAW_TIMEOUT)}, CALL_INCOMING, true,
         true, 0, ""},
        {"hang-up answered with OK ends the call", P::Call, 1, {D(SAW_OK), C(kListActive), H(SAW_OK)}, CALL_IDLE,
         true, false, 0, "10086"},
        {"hang-up refused changes nothing", P::Call, 1, {D(SAW_OK), C(kListActive), H(SAW_ERROR)}, CALL_ACTIVE,
         true, false, 0, "10086"},
        {"busy far end: the poll finds no call", P::Call, 1, {D(SAW_OK), C(kListDialing), L("BUSY"), C(kListEmpty)},
         CALL_IDLE, false, false, 0, "555"},
        {"call information shows the number", P::Call, 1, {L("+JIND: \"ccinfo\",1,0,4,0,\"13900001111\",129")},
         CALL_IDLE, false, false, 0, "13900001111"},
        {"a list line without its stat keeps the state", P::Call, 1, {L("RING"), C("+CLCC: 1,1\r\nOK\r\n")},
         CALL_INCOMING, false, true, 0, ""},
        {"tab: first ring starts the poll", P::Tab, 2, {L("RING")}, CALL_INCOMING, true, true, 0, ""},
        {"tab: the caller's number from the poll", P::Tab, 2, {L("RING"), L("RING"), C(kListIncoming)},
         CALL_INCOMING, true, true, 0, "+4930123"},
        {"tab: a data call is no call", P::Tab, 2, {L("RING"), C(kListData)}, CALL_IDLE, false, false, 0, ""},
        {"tab: the last voice line wins", P::Tab, 2, {D(SAW_OK), C(kListHeldThenActive)}, CALL_ACTIVE, true, false,
         0, "222"},
        {"tab: call information is not read", P::Tab, 2, {L("+JIND: \"ccinfo\",1,0,4,0,\"139\",129")}, CALL_IDLE,
         false, false, 0, ""},
    };
    for (const Sequence& s : rows) {
        SCOPED_TRACE(s.name);
        // A new recorder and control for each row, so no state, count or number carries over from
        // the row before.
        RecordingActions a;
        VoiceCallControl c(s.page, s.family, a);
        Feed(c, s.events);
        EXPECT_EQ(c.State(), s.state);
        EXPECT_EQ(c.Polling(), s.polling);
        EXPECT_EQ(a.timerRunning, s.polling);
        EXPECT_EQ(c.ShowsIncomingCaptions(), s.incomingCaptions);
        EXPECT_EQ(a.call, s.incomingCaptions ? "Answer" : "CALL");
        EXPECT_EQ(a.end, s.incomingCaptions ? "Decline" : "End");
        EXPECT_EQ(a.callListsQueued, s.callListsQueued);
        EXPECT_EQ(a.number, s.number);
    }
}

// The poll shows the call's number once: digits the user adds during the call stay through the next polls, in
// both pages; another number, or the same one in a later call, is shown again.
TEST(VoiceCallControl, PollShowsTheCallsNumberOnceAndKeepsWhatTheUserAdded)
{
    using P = VoiceCallControl::Page;
    for (P page : {P::Call, P::Tab}) {
        SCOPED_TRACE(page == P::Call ? "call page" : "tab page");
        RecordingActions a;
        VoiceCallControl c(page, page == P::Call ? 0 : 2, a);
        Feed(c, {D(SAW_OK), C(kListActive)});
        EXPECT_EQ(a.number, "10086");
        // Written straight into the recorder, behind the control's back. If a later poll showed
        // 10086 again, it would overwrite the added digit and the check after the next two polls
        // would fail.
        a.number = "100865";  // a keypad digit during the call
        Feed(c, {T(), C(kListActive), T(), C(kListActive)});
        EXPECT_EQ(a.number, "100865");
        Feed(c, {C(kListDialing)});
        EXPECT_EQ(a.number, "555");
        Feed(c, {C(kListEmpty)});
        // The last number shown was also 555. With the field emptied, it can come back only if the
        // control forgot that number when the empty list ended the call.
        a.number.clear();
        Feed(c, {D(SAW_OK), C(kListDialing)});
        EXPECT_EQ(a.number, "555") << "a new call shows its number again";
    }
}

TEST(VoiceCallControl, SecondRingOnTheTabPageDoesNotRestartThePoll)
{
    RecordingActions a;
    VoiceCallControl c(VoiceCallControl::Page::Tab, 2, a);
    c.OnRxLine("RING");
    c.OnRxLine("RING");
    // The timer flag would be true even after a restart. The count of 1 shows that the second ring
    // left the running poll alone.
    EXPECT_EQ(a.timerStarts, 1);
}

TEST(VoiceCallControl, MuteFollowsTheActiveCallAndTheClockMeasuresIt)
{
    // The control reads this variable through the lambda, so adding to it moves the call clock
    // without any waiting. Starting an hour past the epoch keeps the times apart from a
    // default-constructed time_point.
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    RecordingActions a;
    VoiceCallControl c(VoiceCallControl::Page::Call, 1, a, [&] { return now; });
    a.muteTicked = true;
    // Left over from placing the call, so that the switch to active has something to clear.
    a.status = "Calling...";
    c.SetCallState(CALL_DIALING);
    EXPECT_FALSE(a.muteEnabled);
    c.SetCallState(CALL_ACTIVE);
    EXPECT_TRUE(a.muteEnabled);
    EXPECT_TRUE(a.statusShown);
    EXPECT_EQ(a.status, "") << "the answered call is no longer being placed";
    EXPECT_TRUE(c.ClockRunning());
    now += 30000ms;
    c.SetCallState(CALL_HELD);  // held and back: the clock keeps running from the first active state
    EXPECT_FALSE(a.muteEnabled);
    c.SetCallState(CALL_ACTIVE);
    // 30 s before the hold plus 35 s after it give the 65.00 S expected below. A clock restarted
    // by the second CALL_ACTIVE would show 35.00 S.
    now += 35000ms;
    c.SetCallState(CALL_IDLE);
    EXPECT_FALSE(a.muteEnabled);
    EXPECT_FALSE(a.muteTicked);
    EXPECT_TRUE(a.callEnabled);
    EXPECT_EQ(a.status, "Call Time:65.00 S");
    EXPECT_FALSE(c.ClockRunning());

    // A call that comes in does not show the time of the call before it.
    c.SetCallState(CALL_INCOMING);
    // The incoming state has to clear the "Call Time" text left by the call before. This call
    // never becomes active, so going idle again has no time to print.
    EXPECT_EQ(a.status, "");
    // Idle again without a call clock: the status line is emptied.
    c.SetCallState(CALL_IDLE);
    EXPECT_EQ(a.status, "");
}

TEST(VoiceCallControl, CallTimeIsPrintedWithTwoDecimals)
{
    // The argument is in milliseconds. 1234 shows as 1.23, without its third decimal, and zero
    // still prints both decimals.
    EXPECT_EQ(CallTimeText(65000), "Call Time:65.00 S");
    EXPECT_EQ(CallTimeText(1234), "Call Time:1.23 S");
    EXPECT_EQ(CallTimeText(0), "Call Time:0.00 S");
}

TEST(VoiceCallStates, StatTextsMapExactly)
{
    // The whole text has to match. "00" and " 0" would both read as the number 0, and so as
    // active, if they were parsed, but they map to CALL_IDLE like every other text outside "0" to
    // "5".
    const std::pair<const char*, VoiceCallState> rows[] = {
        {"0", CALL_ACTIVE},   {"1", CALL_HELD},    {"2", CALL_DIALING}, {"3", CALL_ALERTING},
        {"4", CALL_INCOMING}, {"5", CALL_WAITING}, {"6", CALL_IDLE},    {"7", CALL_IDLE},
        {"00", CALL_IDLE},    {" 0", CALL_IDLE},   {"", CALL_IDLE},     {"-1", CALL_IDLE},
    };
    for (const auto& [stat, state] : rows) {
        SCOPED_TRACE(stat);
        EXPECT_EQ(ClccStatToCallState(stat), state);
    }
}

TEST(VoiceKeypad, LongPressBoundaries)
{
    // The limit itself still counts as a short press: 500 gives "0" and 501 gives "+".
    const std::pair<std::uint32_t, const char*> zero[] = {{0, "0"}, {400, "0"}, {500, "0"}, {501, "+"}, {600, "+"}};
    for (const auto& [held, text] : zero) {
        SCOPED_TRACE(held);
        EXPECT_EQ(ZeroKeyText(held), text);
    }
    struct Erase {
        const char* number;
        std::uint32_t held;
        const char* result;
    };
    // Holding for 2000 still erases one digit, while 2001 empties the number. Erasing the last
    // digit and erasing from an empty number both give an empty text.
    const Erase erase[] = {{"12345", 1500, "1234"}, {"12345", 2000, "1234"}, {"12345", 2001, ""},
                           {"12345", 2500, ""},     {"1", 0, ""},            {"", 0, ""}};
    for (const Erase& e : erase) {
        SCOPED_TRACE(std::string(e.number) + " held " + std::to_string(e.held));
        EXPECT_EQ(EraseKeyResult(e.number, e.held), e.result);
    }
}

TEST(VoiceDial, NumbersAreBoundedAndDialable)
{
    const std::string longest(kMaxDialNumber, '1');
    // DialCommand puts "ATD" in front and ";" behind, four characters in all, so the longest
    // number exactly fills the longest command a job takes.
    EXPECT_EQ(DialCommand(longest).size(), kMaxAtJobCommand);
    // A ";" inside the number would end the dial part early: "123;+CFUN=0" would go out as
    // "ATD123;+CFUN=0;", with a second command in it. A CR would end the command line itself.
    // Blanks are refused too, not stripped.
    const std::pair<std::string, DialNumberCheck> rows[] = {
        {"+8613800000000", DialNumberCheck::Ok},
        {"*21#", DialNumberCheck::Ok},
        {longest, DialNumberCheck::Ok},
        {longest + "1", DialNumberCheck::TooLong},
        {"", DialNumberCheck::Empty},
        {"123;+CFUN=0", DialNumberCheck::NotDialable},
        {"123\r\nAT", DialNumberCheck::NotDialable},
        {"12 34", DialNumberCheck::NotDialable},
    };
    for (const auto& [number, check] : rows) {
        SCOPED_TRACE(number);
        EXPECT_EQ(CheckDialNumber(number), check);
    }
    EXPECT_EQ(DialCommand("10086"), "ATD10086;");
}

// What the user reads when CALL does not dial; an empty box says nothing, as CALL does nothing then.
TEST(VoiceDialNumber, TellsWhyANumberIsNotDialled)
{
    // One character over the limit. The 127 ones further down are the longest number accepted.
    EXPECT_EQ(DialNumberProblem(CheckDialNumber(std::string(128, '1'))),
              "The number is too long to dial: at most 127 characters!");
    EXPECT_EQ(DialNumberProblem(CheckDialNumber("10086;ATH")),
              "The number can hold only the digits 0 to 9, \"*\", \"#\" and \"+\"!");
    // Ok and Empty both give an empty text, so a caller cannot take "no message" to mean that the
    // number may be dialled; it has to look at the check's result.
    EXPECT_EQ(DialNumberProblem(CheckDialNumber(std::string(127, '1'))), "");
    EXPECT_EQ(DialNumberProblem(CheckDialNumber("")), "");
}

TEST(VoicePageFactory, MakesTabPagesForKindsZeroToSix)
{
    // The kind is signed, so both ends of the range 0 to 6 are tested, along with -1 and the
    // smallest int.
    const std::pair<int, bool> rows[] = {{0, true}, {2, true}, {6, true}, {7, false}, {-1, false}, {INT_MIN, false}};
    for (const auto& [kind, made] : rows) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(IsVoiceTabPageKind(kind), made);
    }
}

TEST(VoiceReplies, CallInformationNumbers)
{
    // "ccinfo" is itself quoted, so the number is the next quoted text after it, and without a
    // closing quote there is none. The notice has to stand at the start of the line: with "DATA "
    // in front, nothing is read although the quotes are complete.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"+JIND: \"ccinfo\",1,0,4,0,\"13900001111\",129", "13900001111"},
        {"+JIND: \"ccinfo\",1", std::nullopt},
        {"+JIND: \"ccinfo\",1,\"unterminated", std::nullopt},
        {"+JIND: \"other\",\"123\"", std::nullopt},
        {"DATA +JIND: \"ccinfo\",\"1\",\"2\"", std::nullopt},
        {"+JIND: \"ccinfo\"", std::nullopt},
        // A line put together from two blocks can hold a CR LF: quotes across it enclose no number.
        {"+JIND: \"ccinfo\",1,0,4,0,\"12\r\n34\",129", std::nullopt},
        {"+JIND: \"ccinfo\",1,0,4,0,\"12\r34\",129", std::nullopt},
    };
    for (const auto& [line, number] : rows) {
        SCOPED_TRACE(line);
        EXPECT_EQ(CcinfoNumber(line), number);
    }
}

TEST(VoiceReplies, TheCallingLineIdentificationIsNotRead)
{
    // The number of a ringing call comes from the call list (and the call information notice on the call
    // page), never from the +CLIP line beside the RING.
    for (auto page : {VoiceCallControl::Page::Call, VoiceCallControl::Page::Tab}) {
        RecordingActions actions;
        VoiceCallControl control(page, 1, actions);
        control.OnRxLine("RING");
        // The line carries a complete number, so the empty field below shows that it was passed
        // over, not that there was nothing to read. The ring's state has to survive it as well.
        control.OnRxLine("+CLIP: \"13900001111\",129,,,,0");
        EXPECT_EQ(control.State(), CALL_INCOMING);
        EXPECT_EQ(actions.number, "");
    }
}

}  // namespace
}  // namespace corv
