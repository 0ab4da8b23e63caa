/*
 * Carries out the SMS page's jobs as fixed sequences of AT commands, stopping at the first step
 * that does not end in OK, except where a read has a setting to put back. Each Run function builds
 * one SmsSession, which sends the commands, shows their comment lines and remembers a cancel for
 * the whole task. Mode, header and character set commands go out before the message command,
 * because they decide how the module reads the number and text and how its reply is parsed.
 * Sending ends in Submit, reading in ReadMessage or ListMessages, and the outcome becomes a
 * SmsTaskReport.
 */
#include "orvanta/messaging/sms/sms_tasks.h"

#include "orvanta/core/display_text.h"
#include "orvanta/core/reply_classifier.h"
#include "orvanta/core/send_engine.h"
#include "orvanta/messaging/sms/sms_page_logic.h"
#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/sms_text.h"

namespace corv {
namespace {

using Ms = std::chrono::milliseconds;

// Typed after the ">" prompt, Ctrl+Z ends the message text and sends it, while Esc drops the text
// and sends nothing. Submit uses exactly one of them once the prompt is open.
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

constexpr const char* kEchoComment = "/* Use ATE1 to enable echo mode */";

// The replies as the module sent them: in the GSM character set "@" is the byte 0x00, which the text form
// of the received data shows as a blank.
constexpr RxForm kReplyForm = RxForm::Bytes;

// The connection of one task to the module. Its methods return the bare result of each exchange,
// and the session keeps the fact of a cancel apart, so a task can treat every result other than
// SAW_OK alike and let Report tell a cancel from a failure.
class SmsSession {
public:
    // Keeps a reference to `link` and the bare `running` pointer, so both must outlive the
    // session. The tasks meet this by holding the session as a local variable.
    SmsSession(const SmsLink& link, const RunningFlag* running) : m_link(link), m_running(running) {}

    void Note(const std::string& text)
    {
        if (m_link.display)
            m_link.display(DISPLAY_NOTE, text);
        else
            DisplayText(DISPLAY_NOTE, text);
    }

    // One command and its final result: SAW_OK, SAW_ERROR, SAW_TIMEOUT or SAW_CANCELLED. With `echo` the
    // module must also have echoed the command.
    int Step(const std::string& comment, const std::string& command, Ms timeout, bool echo = false,
             std::string* reply = nullptr)
    {
        if (!comment.empty())
            Note(comment);
        // The predicate sees all the text gathered so far and is asked again as more arrives:
        // false keeps waiting, true ends the exchange with the result it has set.
        AtTransaction t = m_link.channel->Exchange(
            m_running, [&] { return m_link.engine->SendCommand(command, SendMode::Text, true); }, timeout,
            [&](AtTransaction& tr) {
                ReplyCheck check = ClassifyReply(tr.gathered, command, "OK", "ERROR");
                if (check.state == ReplyState::Incomplete)
                    return false;
                // An OK without the echoed command is not accepted as the answer, so the wait goes
                // on and ends in SAW_TIMEOUT if the echo does not come. An error needs no echo: it
                // ends the step at once.
                if (check.state == ReplyState::Ok && echo && tr.gathered.find(command) == std::string::npos)
                    return false;
                tr.result = check.state == ReplyState::Ok ? SAW_OK : SAW_ERROR;
                tr.errorCode = check.code;
                return true;
            },
            false, kReplyForm);
        // Filled whatever the result, so a caller must look at the return value before it trusts
        // the text. Moving `gathered` out leaves t.result intact for the lines below.
        if (reply)
            *reply = std::move(t.gathered);
        // Once set, the flag stays set: a later step that succeeds does not hide an earlier
        // cancel.
        m_cancelled = m_cancelled || t.result == SAW_CANCELLED;
        return t.result;
    }

    // A command whose reply decides its own end.
    AtTransaction Custom(const std::string& command, Ms timeout, const std::function<bool(AtTransaction&)>& done,
                         bool idle = false)
    {
        AtTransaction t = m_link.channel->Exchange(
            m_running, [&] { return m_link.engine->SendCommand(command, SendMode::Text, true); }, timeout, done, idle,
            kReplyForm);
        m_cancelled = m_cancelled || t.result == SAW_CANCELLED;
        return t;
    }

    // Sends `command`, waits for the ">" prompt, writes `body`, waits for its echo and ends it with Ctrl+Z;
    // the module's "+CMGS:" and OK make it sent. Nothing else reaches the module in between. The body is
    // written only after the prompt, and a wait that is cancelled or runs out sends Esc, which makes the
    // module drop the message instead of taking the next command for its text.
    int Submit(const std::string& command, const std::string& body, std::size_t echoLength, Ms finalTimeout,
               const std::function<void()>& beforeFinal)
    {
        // Held until Submit returns, by the early returns as well, so that the prompt, body and
        // Ctrl+Z exchanges stay together as one unit.
        CriticalSectionLock hold(m_link.channel->TransactionLock());
        AtTransaction prompt = Custom(command, Ms{5000}, [&](AtTransaction& t) {
            for (std::string_view line : ReplyLines(t.gathered, command)) {
                // The prompt has to be a line of its own and the gathered text has to hold the
                // echoed command, so a ">" left over from earlier output does not open the way for
                // the body. This is why the send tasks turn the echo on first.
                if (line == ">" && t.gathered.find(command) != std::string::npos) {
                    t.result = SAW_OK;
                    return true;
                }
            }
            // Only an error ends the wait here. Any other classified state, OK included, keeps
            // waiting for the prompt.
            if (ClassifyReply(t.gathered, command, {}, "ERROR").state == ReplyState::Error) {
                t.result = SAW_ERROR;
                return true;
            }
            return false;
        });
        // After an error the module is not waiting for text and needs no Esc. After a time-out or
        // a cancel the prompt may still open, or may have opened unseen, so Esc closes it.
        if (prompt.result != SAW_OK) {
            if (prompt.result != SAW_ERROR)
                (void)m_link.engine->SendByte(kEsc);
            return prompt.result;
        }
        AtTransaction echo = m_link.channel->Exchange(
            m_running, [&] { return m_link.engine->SendCommandQuiet(body, SendMode::Text, false); }, Ms{2000},
            [&](AtTransaction& t) {
                // The echo is judged by its length alone, so a body that contains a line such as
                // "ERROR" cannot be mistaken for the module's answer.
                if (t.gathered.size() < echoLength)
                    return false;
                t.result = SAW_OK;
                return true;
            },
            false, kReplyForm);
        if (echo.result == SAW_CANCELLED) {
            m_cancelled = true;
            (void)m_link.engine->SendByte(kEsc);
            return SAW_CANCELLED;
        }
        // An incomplete echo is no failure: the module's answer to Ctrl+Z decides.
        if (beforeFinal)
            beforeFinal();
        AtTransaction sent = m_link.channel->Exchange(
            m_running, [&] { return m_link.engine->SendByte(kCtrlZ); }, finalTimeout, [&](AtTransaction& t) {
                // Starts as false on each call because the whole gathered text is scanned again
                // from its beginning. An OK counts only after a "+CMGS:" line, while an error line
                // counts with or without one.
                bool reference = false;
                for (std::string_view line : ReplyLines(t.gathered, {})) {
                    if (line.starts_with("+CMGS:")) {
                        reference = true;
                    } else if (line == "OK" && reference) {
                        t.result = SAW_OK;
                        return true;
                    } else if (line == "ERROR" || line.starts_with("+CMS ERROR:") || line.starts_with("+CME ERROR:")) {
                        t.result = SAW_ERROR;
                        return true;
                    }
                }
                return false;
            },
            false, kReplyForm);
        m_cancelled = m_cancelled || sent.result == SAW_CANCELLED;
        return sent.result;
    }

    bool Cancelled() const { return m_cancelled; }

private:
    const SmsLink& m_link;
    const RunningFlag* m_running;
    // Set by Step, Custom and Submit and never cleared, so a new task needs a new session.
    bool m_cancelled = false;
};

// Turns a task's outcome into its report. A cancel wins over `done`, and then no message box text
// is given. `failure` is read only in the last line, so a caller that passes true for `done` may
// pass a null pointer, as RunSmsReadNew does; with false it must be a real string.
SmsTaskReport Report(SmsSession& s, bool done, const char* failure)
{
    if (s.Cancelled())
        return {SmsTaskResult::Cancelled, {}};
    if (done)
        return {SmsTaskResult::Done, {}};
    return {SmsTaskResult::Failed, failure};
}

// Takes the text between the first and the last quote of a character set command. For
// AT+CSCS="GSM" the quotes stand at 8 and 12, so three characters from position 9 give GSM. With
// no quote, or a single one, the result is empty.
std::string CharsetOf(const std::string& cscsCommand)
{
    const std::size_t open = cscsCommand.find('"');
    const std::size_t close = cscsCommand.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : cscsCommand.substr(open + 1, close - open - 1);
}

// `sent` is written only after Submit has run, so each early return leaves it false and the caller
// reports a failed send.
void SendTextMode(SmsSession& s, const SmsLink& link, const SmsSendRequest& r,
                         const std::function<void(const std::string&)>& status, bool& sent)
{
    // One plan supplies the CSMP parameters, the character set, the number and the body. They
    // belong together: a body prepared for one character set would be misread by the module under
    // another.
    const TextSendPlan plan = PrepareTextSend(r.type, link.family, r.inputMode, r.content, r.receiver);
    if (s.Step("/* Use AT+CMGF=1 to set text mode */", "AT+CMGF=1", Ms{3000}, true) != SAW_OK)
        return;
    if (s.Step("/* Use AT+CSMP to set SMS parameter for text mode (default setting: AT+CSMP=17,167,0,0) */",
               plan.csmp, Ms{3000}) != SAW_OK)
        return;
    // Must come before AT+CMGS, since the module reads both the quoted number and the text after
    // the prompt in the character set chosen here.
    if (s.Step("/* Use AT+CSCS to set character type (default setting:AT+CSCS=\"GSM\") */",
               "AT+CSCS=\"" + plan.charset + "\"", Ms{3000}) != SAW_OK)
        return;
    // The comment line shows the number as the user entered it; the command further down uses the
    // plan's form of it.
    std::string comment = "/* AT+CMGS=\"" + r.receiver +
                          "\", and then wait for the\">\" appears, input your message after the \">\", use <CTRL+Z> "
                          "or 1A (HEX String) to send a message,when receive +CMGS:<index> and OK , means the message "
                          "has been sent successfully. */";
    if (!plan.note.empty())
        comment += "\r\n/* " + plan.note + " */";
    if (status)
        status("Sending......");
    s.Note(comment);
    // The echo is expected to be longer than the body by what CountCrLf returns: a 20-byte body
    // with a count of 2 waits for 22 bytes. Too high a figure costs the full two-second echo wait;
    // too low a one lets Ctrl+Z go out before the echo has ended.
    const int result = s.Submit("AT+CMGS=\"" + plan.receiver + "\"", plan.body,
                                plan.body.size() + static_cast<std::size_t>(CountCrLf(plan.body)),
                                CtrlZTimeout(plan.body.size()), {});
    // Shown only when the module itself answered with an error; a time-out or a cancel gets no
    // such hint.
    if (result == SAW_ERROR)
        s.Note("/* if send message fail , you may need to check the SIM states, the network states, the SMSC is "
               "right or not ,then try to send message again */");
    sent = result == SAW_OK;
}

// Checks the content before sending any command of its own. Content that fails leaves `sent`
// false, which the caller turns into the general failure message.
void SendPduMode(SmsSession& s, const SmsSendRequest& r, const std::function<void(const std::string&)>& status,
                 bool& sent)
{
    // Blanks, tabs and line breaks are dropped, so a PDU pasted in groups or over several lines
    // works: "07 91" becomes "0791".
    std::string pdu;
    for (char c : r.content)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            pdu += c;
    // Only hex digits may follow the prompt: anything else would be taken as the module's own controls.
    auto octets = HexTextToBytes(pdu);
    // In PDU mode AT+CMGS takes the number of TPDU octets, which leaves out the service centre
    // address at the front, so it is not simply half the digit count.
    auto length = GetTpduLength(pdu);
    if (pdu.size() % 2 != 0 || !octets || !length)
        return;
    if (s.Step("/* Use AT+CMGF=0 to set PDU mode */", "AT+CMGF=0", Ms{5000}, true) != SAW_OK)
        return;
    if (status)
        status("Sending......");
    s.Note("/* PDU mode:AT+CMGS=\"" + std::to_string(*length) +
           "\", and then wait for the\">\" appears, input your message after the \">\", use <CTRL+Z> or 1A (HEX "
           "String) to send a message, when receive +CMGS:<index> and OK , means the message has been sent "
           "successfully. */");
    // The PDU goes out as hex text and not as the converted octets, which served only as a check.
    // The echo therefore has as many bytes as `pdu` has digits.
    sent = s.Submit("AT+CMGS=" + std::to_string(*length), pdu, pdu.size(), Ms{5000}, {}) == SAW_OK;
}

}  // namespace

// Checks the number and then the text before a session exists, so a refused message causes no
// traffic. After that, `sent` alone carries the outcome back from the mode-specific senders.
SmsTaskReport RunSmsSend(const SmsLink& link, const RunningFlag* running, const SmsSendRequest& request,
                         const std::function<void(const std::string&)>& status)
{
    // A send refused before anything goes out leaves no status of an earlier one, only that it did not go.
    auto refused = [&](std::string message) {
        if (status)
            status(kSmsNotSent);
        return SmsTaskReport{SmsTaskResult::Failed, std::move(message)};
    };
    if (!IsValidNumber(request.receiver))
        return refused("Receiver number is invalid!");
    // A text its character set cannot hold never reaches the module.
    if (auto problem = CheckTextToSend(request.type, link.family, request.inputMode, request.content))
        return refused("Fail to send message!\n" + *problem);
    SmsSession s(link, running);
    bool sent = false;
    // Submit recognises the prompt only together with the echoed command, so sending is not tried
    // unless the echo could be turned on.
    if (s.Step(kEchoComment, "ATE1", Ms{3000}) == SAW_OK) {
        if (request.type == kSmsTypePdu)
            SendPduMode(s, request, status, sent);
        else
            SendTextMode(s, link, request, status, sent);
    }
    if (s.Cancelled() || !sent) {
        // "Sending......" stays only while the message is on its way.
        if (status)
            status({});
        if (s.Cancelled())
            return {SmsTaskResult::Cancelled, {}};
        return {SmsTaskResult::Failed, "Fail to send message!"};
    }
    if (status)
        status("Send finished");
    return {SmsTaskResult::Done, "Success to send a message!"};
}

// The && chain stops at the first command that does not end in OK, so nothing is deleted unless
// ATE1 succeeded. The index goes to the module as given, with no range check here.
SmsTaskReport RunSmsDelete(const SmsLink& link, const RunningFlag* running, int index)
{
    SmsSession s(link, running);
    const bool done = s.Step(kEchoComment, "ATE1", Ms{3000}) == SAW_OK &&
                      s.Step("/* Use AT+CMGD=<index> to delete a message */", "AT+CMGD=" + std::to_string(index),
                             Ms{3000}) == SAW_OK;
    return Report(s, done, "Fail to delete a message!");
}

SmsTaskReport RunSmsDeleteAll(const SmsLink& link, const RunningFlag* running)
{
    SmsSession s(link, running);
    // The module's family and subtype decide the delete command, its comment line and its time-out
    // together.
    const DeleteAllStep step = DeleteAllCommand(link.family, link.subtype);
    const bool done = s.Step(kEchoComment, "ATE1", Ms{3000}) == SAW_OK &&
                      s.Step("/* Use PDU mode */", "AT+CMGF=0", Ms{3000}) == SAW_OK &&
                      s.Step(step.comment, step.command, step.timeout) == SAW_OK;
    return Report(s, done, "Fail to delete all messages!");
}

namespace {

// Reads one message. `format` must describe the mode and character set already set on the module,
// because it decides both where the reply ends and how it is parsed. `row` is filled only after
// SAW_OK, and can stay empty even then if the reply has no "+CMGR:" header, so callers test both.
int ReadMessage(SmsSession& s, int index, const SmsReplyFormat& format, std::optional<SmsMessageRow>& row)
{
    const std::string command = "AT+CMGR=" + std::to_string(index);
    const char* comment = format.pduMode ? "/* Use AT+CMGR=<index> to read a message */"
                                         : "/* Read the message which will change the status of the message */";
    s.Note(comment);
    // Step would not do here, as its plain search for a result could end at a line "OK" inside the
    // message text.
    AtTransaction t = s.Custom(command, Ms{3000}, [&](AtTransaction& tr) {
        ReplyCheck check = CheckCmgrReply(tr.gathered, command, format);
        if (check.state == ReplyState::Incomplete)
            return false;
        tr.result = check.state == ReplyState::Ok ? SAW_OK : SAW_ERROR;
        return true;
    });
    if (t.result == SAW_OK)
        row = ParseCmgrReply(t.gathered, command, index, format);
    return t.result;
}

}  // namespace

SmsTaskReport RunSmsRead(const SmsLink& link, const RunningFlag* running, const SmsReadRequest& request, int index,
                         const SmsRowSink& show)
{
    constexpr const char* kFail = "Fail to read a new message!";
    SmsSession s(link, running);
    SmsReplyFormat format;
    format.pduMode = ReadInPduMode(request.pduChecked, request.type);
    if (s.Step(kEchoComment, "ATE1", Ms{3000}) != SAW_OK)
        return Report(s, false, kFail);
    std::optional<SmsMessageRow> row;
    int read = SAW_TIMEOUT;
    if (format.pduMode) {
        if (s.Step("/* Use PDU mode */", "AT+CMGF=0", Ms{3000}) != SAW_OK)
            return Report(s, false, kFail);
        read = ReadMessage(s, index, format, row);
    } else {
        const std::string cscs = ReadCharsetCommand(SmsReadKind::One, request.type, link.family);
        // Taken from the very command that is sent below, so decoding matches the character set
        // the module is really using.
        format.charset = CharsetOf(cscs);
        format.headerValues = ReadShowsHeaderValues(SmsReadKind::One, request.type, link.family);
        if (s.Step("/* Use text mode */", "AT+CMGF=1", Ms{3000}) != SAW_OK)
            return Report(s, false, kFail);
        if (format.headerValues &&
            s.Step("/* Use AT+CSDH=1 to show header values only in text mode */", "AT+CSDH=1", Ms{2000}) != SAW_OK)
            return Report(s, false, kFail);
        if (s.Step("/* Set character type */", cscs, Ms{3000}) != SAW_OK)
            return Report(s, false, kFail);
        read = ReadMessage(s, index, format, row);
        // Only a cancel leaves at this point. A read that failed or timed out still goes on to
        // switch the header values off again, and its result is looked at after that.
        if (s.Cancelled())
            return Report(s, false, kFail);
        if (format.headerValues &&
            s.Step("/* Use AT+CSDH=0 to hide header values only in text mode */", "AT+CSDH=0", Ms{2000}) != SAW_OK)
            return Report(s, false, kFail);
    }
    if (read != SAW_OK)
        return Report(s, false, kFail);
    // An OK reply without a message still ends as Done, with `show` not called.
    if (row) {
        // The reply gives the status from before the read, so "REC UNREAD" becomes "REC READ",
        // while stored outgoing messages keep theirs.
        if (row->status != "STO UNSENT" && row->status != "STO SENT")
            row->status = "REC READ";  // the read changed it on the module
        // Comes after the last command because `show` may block until the user has closed the
        // message; by then the header setting is already back to normal.
        if (show)
            show(*row);
    }
    return Report(s, true, kFail);
}

// Sets the mode, header values and character set once and then reads each index in the given order
// under those settings. Rows already handed to `show` stay shown if a later index ends the task.
SmsTaskReport RunSmsReadNew(const SmsLink& link, const RunningFlag* running, const SmsReadRequest& request,
                            const std::vector<int>& indexes, const SmsRowSink& show)
{
    SmsSession s(link, running);
    SmsReplyFormat format;
    format.pduMode = ReadInPduMode(request.pduChecked, request.type);
    if (s.Step(kEchoComment, "ATE1", Ms{3000}) != SAW_OK)
        return Report(s, false, "Fail to read new messages!");
    if (format.pduMode) {
        if (s.Step("/* Use PDU mode */", "AT+CMGF=0", Ms{3000}) != SAW_OK)
            return Report(s, false, "Fail to read a new message!");
    } else {
        const std::string cscs = ReadCharsetCommand(SmsReadKind::New, request.type, link.family);
        format.charset = CharsetOf(cscs);
        format.headerValues = ReadShowsHeaderValues(SmsReadKind::New, request.type, link.family);
        if (s.Step("/* Use text mode */", "AT+CMGF=1", Ms{3000}) != SAW_OK ||
            (format.headerValues &&
             s.Step("/* Use AT+CSDH=1 to show header values only in text mode */", "AT+CSDH=1", Ms{2000}) != SAW_OK) ||
            s.Step("/* Set character type */", cscs, Ms{3000}) != SAW_OK)
            return Report(s, false, "Fail to read a new message!");
    }
    for (int index : indexes) {
        std::optional<SmsMessageRow> row;
        const int read = ReadMessage(s, index, format, row);
        // A time-out ends the whole run, since the module has stopped answering. An error answer
        // only skips its index, so one unreadable message does not hold back the others.
        if (read == SAW_TIMEOUT || s.Cancelled())
            return Report(s, false, "Fail to read new messages!");
        if (read == SAW_OK && row) {
            row->status = "REC READ";
            if (show)
                show(*row);
        }
    }
    // The result is ignored because the messages have already been shown, but a cancel during this
    // step is still remembered and reported.
    if (format.headerValues)
        s.Step("/* Use AT+CSDH=0 to hide header values only in text mode */", "AT+CSDH=0", Ms{2000});
    return Report(s, true, {});
}

namespace {

// Sends a listing command and hands each entry to `append` as soon as it is whole; the transaction ends with
// the listing's final result. With `idle` the time-out counts from the last text received.
AtTransaction ListMessages(SmsSession& s, const std::string& command, const SmsReplyFormat& format, Ms timeout,
                           bool idle, const SmsRowSink& append)
{
    // Both locals are captured by reference and must keep their values between calls of the
    // predicate; Custom returns only when the exchange is over, so they live long enough.
    CmglCollector collector(command, format);
    std::size_t fed = 0;
    return s.Custom(
        command, timeout,
        [&](AtTransaction& tr) {
            // `gathered` holds everything received so far, so only the part after `fed` is new. If
            // the first call sees 120 bytes and the next 200, the second feeds the last 80.
            // Feeding the whole text again would give the collector the same entries twice.
            for (const SmsMessageRow& row : collector.Feed(std::string_view(tr.gathered).substr(fed))) {
                if (append)
                    append(row);
            }
            fed = tr.gathered.size();
            if (!collector.Finished())
                return false;
            // Entries passed to `append` earlier are not taken back when the listing ends in an
            // error or a time-out.
            tr.result = collector.Result() == ReplyState::Ok ? SAW_OK : SAW_ERROR;
            return true;
        },
        idle);
}

}  // namespace

SmsTaskReport RunSmsReadAll(const SmsLink& link, const RunningFlag* running, const SmsReadRequest& request,
                            const SmsRowSink& append, const std::function<void()>& clearList)
{
    constexpr const char* kFail = "Fail to read a message!";
    // Cleared at once, so that a task that fails early or finds no messages does not leave the
    // previous list on display.
    if (clearList)
        clearList();
    SmsSession s(link, running);
    SmsReplyFormat format;
    format.pduMode = ReadInPduMode(request.pduChecked, request.type);
    if (s.Step("/* Set ATE1 to enable echo mode */", "ATE1", Ms{3000}) != SAW_OK)
        return Report(s, false, "Fail to read messages!");
    const bool mode = format.pduMode ? s.Step("/* Use PDU mode */", "AT+CMGF=0", Ms{2000}, true) == SAW_OK
                                     : s.Step("/* Use text mode */", "AT+CMGF=1", Ms{2000}) == SAW_OK;
    if (!mode)
        return Report(s, false, kFail);
    std::string storage;
    // Selects the SIM for all three storages, which the listing depends on, and brings the used
    // count in the same reply.
    if (s.Step("/* Inquire the information of short messages */", "AT+CPMS=\"SM\",\"SM\",\"SM\"", Ms{2000}, true,
               &storage) != SAW_OK)
        return Report(s, false, kFail);
    const std::optional<int> used = ParseCpmsUsed(storage);
    // A reply without a count ends the same way as a count of 0. This comes before AT+CSDH=1, so
    // there is no header setting to put back.
    if (!used || *used == 0)
        return {SmsTaskResult::Done, "No messages in SIM card!"};
    if (!format.pduMode) {
        const std::string cscs = ReadCharsetCommand(SmsReadKind::All, request.type, link.family);
        format.charset = CharsetOf(cscs);
        format.headerValues = ReadShowsHeaderValues(SmsReadKind::All, request.type, link.family);
        if (format.headerValues &&
            s.Step("/* Use AT+CSDH=1 to show header values only in text mode */", "AT+CSDH=1", Ms{2000}) != SAW_OK)
            return Report(s, false, kFail);
        if (s.Step("/* Set character type */", cscs, Ms{3000}) != SAW_OK)
            return Report(s, false, "Fail to read a new message!");
    }
    if (clearList)
        clearList();
    const std::string command = ReadAllCommand(format.pduMode, link.family);
    s.Note("/* Read all messages */");
    // The PDU listing may take any length of time as long as no pause reaches 8 seconds, whereas
    // the text listing does not have its 15 seconds extended by arriving text.
    const AtTransaction t =
        ListMessages(s, command, format, format.pduMode ? Ms{8000} : Ms{15000}, format.pduMode, append);
    if (t.result != SAW_OK)
        return Report(s, false, kFail);
    if (format.headerValues &&
        s.Step("/* Use AT+CSDH=0 to hide header values only in text mode */", "AT+CSDH=0", Ms{2000}) != SAW_OK)
        return Report(s, false, kFail);
    return Report(s, true, kFail);
}

// In PDU mode AT+CMGL takes a status number, where 2 means stored and unsent; text mode expects a
// quoted word instead. AT+CMGF=0 must therefore succeed first, and `format` must say PDU so that
// the entries are parsed to match.
SmsTaskReport RunUnsentRead(const SmsLink& link, const RunningFlag* running, const SmsRowSink& append)
{
    SmsSession s(link, running);
    if (s.Step("/* Use PDU mode */", "AT+CMGF=0", Ms{2000}) != SAW_OK)
        return Report(s, false, kUnsentReadFailedText);
    SmsReplyFormat format;
    format.pduMode = true;
    s.Note("/* List the unsent messages */");
    const AtTransaction t = ListMessages(s, "AT+CMGL=2", format, Ms{3000}, false, append);
    return Report(s, t.result == SAW_OK, kUnsentReadFailedText);
}

// The text and its destination are already stored on the module, so there is no prompt or body and
// a plain Step is enough instead of Submit.
SmsTaskReport RunUnsentSend(const SmsLink& link, const RunningFlag* running, int index)
{
    SmsSession s(link, running);
    if (s.Step("/* Use PDU mode */", "AT+CMGF=0", Ms{2000}) != SAW_OK)
        return Report(s, false, kUnsentSendFailedText);
    const bool sent = s.Step("/* Send the stored message directly */", "AT+CMSS=" + std::to_string(index), Ms{4000}) ==
                      SAW_OK;
    return Report(s, sent, kUnsentSendFailedText);
}

}  // namespace corv
