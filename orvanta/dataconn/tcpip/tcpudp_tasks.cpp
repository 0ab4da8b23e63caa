/*
 * Drives a module's built-in TCP/IP stack through sequences of AT commands, one function per user
 * action, with a separate branch where the family-0 dialect differs. A Session made for each task
 * sends the commands, shows the comment lines and watches the cancel flag. Commands that end in
 * plain OK or ERROR go through Step; those that end in a prompt or a later result go through Await
 * and Gather, where a judge function looks at the lines received so far, and their callers hold
 * the channel's transaction lock meanwhile. Activation has to come before opening, and opening
 * before sending or the echo test. The tasks share the receive buffer and the context-active flag
 * of the link.
 */
#include "orvanta/dataconn/tcpip/tcpudp_tasks.h"

#include "orvanta/core/display_secrets.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/receive_path.h"
#include "orvanta/core/rx_buffers_sink.h"
#include "orvanta/core/send_engine.h"
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace corv {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

// What a judge makes of the text so far. Wait keeps Gather reading; Fail is also what Gather
// returns on cancel or timeout, so a caller that must know whether the module really refused looks
// for an error line in the text.
enum class Verdict { Wait, Pass, Fail };

// Numbers have to be passed as text already. Inserted values are not scanned again, so a percent
// sign inside a password or an APN stays as it is. Once the values run out, further placeholders
// are copied literally.
std::string Format(const char* pattern, std::initializer_list<std::string> values)
{
    // Fills each "%s" in turn; "%d" takes the next value too.
    std::string out;
    auto next = values.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next != values.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The complete lines of a gathered text (CR and LF as line ends, empty ones dropped), after the echo of
// `command` when it is there. A "> " prompt at the end counts as a line.
std::vector<std::string> Lines(const std::string& text, std::string_view command)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The prompt comes without a line end, so it is the one unterminated rest that counts. Other
    // partial text is left out until its line end arrives, so a judge never sees half a result.
    if (!line.empty() && line[0] == '>')
        lines.push_back(line);
    // Everything up to and including the first echo goes, which also drops late lines of an
    // earlier command. For AT+CREG? the text "AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n" leaves
    // "+CREG: 0,1" and "OK". With echo off nothing matches and all lines stay.
    if (!command.empty()) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == command) {
                lines.erase(lines.begin(), lines.begin() + static_cast<long>(i) + 1);
                break;
            }
        }
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, std::string_view wanted)
{
    for (const std::string& l : lines)
        if (l == wanted)
            return true;
    return false;
}

// The plain error must be the whole line, while the extended form is matched by its start because
// a code or text follows the colon.
bool IsError(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        if (l == "ERROR" || l.rfind("+CME ERROR:", 0) == 0)
            return true;
    return false;
}

// Reading the first character is valid because Lines drops empty lines; a judge fed from elsewhere
// would have to keep that rule. A prompt wins over an error line in the same text.
Verdict PromptJudge(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        if (l[0] == '>')
            return Verdict::Pass;
    return IsError(lines) ? Verdict::Fail : Verdict::Wait;
}

// Success is tested first, so an error line in the same text does not undo a reported "SEND OK".
// Server data may stand between these lines, which is why whole lines are compared.
Verdict SendResultJudge(const std::vector<std::string>& lines)
{
    if (HasLine(lines, "SEND OK"))
        return Verdict::Pass;
    if (HasLine(lines, "SEND FAIL") || IsError(lines))
        return Verdict::Fail;
    return Verdict::Wait;
}

// The helper a task creates on its own stack for one run. It keeps a reference to the link and a
// bare pointer to the flag, so both must outlive it.
class Session {
public:
    Session(const TcpUdpLink& link, const RunningFlag* running) : m_link(link), m_running(running) {}

    // A null flag means the task cannot be cancelled; otherwise a value of zero asks it to stop.
    bool Cancelled() const { return m_running && m_running->load() == 0; }

    void Note(const std::string& text)
    {
        if (m_link.display)
            m_link.display(DISPLAY_NOTE, text);
        else
            DisplayText(DISPLAY_NOTE, text);
    }
    void Message(const std::string& text)
    {
        if (m_link.message)
            m_link.message(text);
    }
    void SetActive(int value)
    {
        if (m_link.contextActive)
            m_link.contextActive->store(value);
    }

    // One command and its final result (OK or ERROR as whole lines); the reply lines after the echo.
    bool Step(const std::string& note, const std::string& command, int limitMs,
              std::vector<std::string>* lines = nullptr)
    {
        if (!note.empty())
            Note(note);
        AtTransaction t = m_link.channel->Transact(m_running, command, "OK", "ERROR", Ms(limitMs));
        // Filled whatever the result was, so after a failed step the caller's vector holds this
        // reply and not the previous one.
        if (lines)
            *lines = Lines(t.gathered, command);
        return t.result == SAW_OK;
    }

    // Sends the command and gathers what follows until the judge decides; the caller holds the transaction
    // lock. `text` gets everything gathered.
    template <class Judge>
    Verdict Await(const std::string& command, int limitMs, Judge judge, std::string* text = nullptr)
    {
        // Text left from earlier traffic would otherwise be judged as the answer to this command.
        m_link.buffers->ClearRxText();
        if (!m_link.engine->SendCommand(command, SendMode::Text, true))
            return Verdict::Fail;
        return Gather(command, limitMs, judge, text);
    }

    // Appends to the caller's text and judges the whole of it again after each read, so a line
    // split over two reads, such as "SEND" and then " OK\r\n", is still recognised. Needs the
    // transaction lock held by the caller, like Await.
    template <class Judge>
    Verdict Gather(std::string_view command, int limitMs, Judge judge, std::string* text = nullptr)
    {
        std::string local;
        std::string& gathered = text ? *text : local;
        const auto start = SteadyClock::now();
        for (;;) {
            if (Cancelled())
                return Verdict::Fail;
            std::string more = m_link.buffers->TakeRxText();
            if (!more.empty()) {
                gathered += more;
                Verdict v = judge(Lines(gathered, command));
                if (v != Verdict::Wait)
                    return v;
                continue;
            }
            // Looked at only when the buffer was empty, so an answer that has already arrived is
            // judged before the time limit can fail it.
            if (SteadyClock::now() - start > Ms(limitMs))
                return Verdict::Fail;
            std::this_thread::sleep_for(Ms(1));
        }
    }

    void Pause(int ms)
    {
        const auto end = SteadyClock::now() + Ms(ms);
        // Sleeps in slices of at most 10 ms, so a cancel during a long query interval takes effect
        // quickly.
        while (!Cancelled() && SteadyClock::now() < end)
            std::this_thread::sleep_for(std::min<SteadyClock::duration>(Ms(10), end - SteadyClock::now()));
    }

    // After the prompt: the data, a short pause and Ctrl+Z; then the module's verdict on the send. `gathered`
    // gets everything that arrived meanwhile: the server's answer may come before "SEND OK".
    bool WriteData(const std::string& data, std::string* gathered = nullptr)
    {
        // Drops the prompt and whatever came with it, so the verdict rests on text received after
        // the data went out.
        m_link.buffers->ClearRxText();
        if (!m_link.engine->SendCommandEcho(data, SendMode::Text, false, false))
            return false;
        std::this_thread::sleep_for(Ms(100));
        if (!m_link.engine->SendByte(kCtrlZ))
            return false;
        // No command is given because the data has no echo line to cut at; an echo of the data
        // therefore stays in the gathered text.
        return Gather({}, 4000, SendResultJudge, gathered) == Verdict::Pass;
    }

    // The prompt never came: an Esc ends a prompt that might still come, so no later text is taken as data.
    void CancelPrompt() { (void)m_link.engine->SendByte(kEsc); }

    const TcpUdpLink& Link() const { return m_link; }

private:
    const TcpUdpLink& m_link;
    const RunningFlag* m_running;
};

// Removes inner spaces as well as outer ones, so "my net" becomes "mynet". Tabs and other white
// space are kept.
std::string RemoveBlanks(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

const char* const kStatusComment =
    "/* Use AT+CPIN?/AT+CREG?/AT+CGREG? to query the SIM status and network registration status */";

constexpr const char* kJisackComment = "/* Use AT+JISACK to query whether all the data has been sent out */";

// Rows 1 to 3 of both dialects: SIM and registration. False when one of them failed.
bool CheckSimAndNetwork(Session& s, bool* pinAnswered)
{
    std::vector<std::string> lines;
    bool ok = true;
    bool pin = s.Step(kStatusComment, "AT+CPIN?", 4000, &lines);
    // A non-null pointer does two things: it reports whether the query got its OK, and it selects
    // the early return below. With null the registration queries are still sent after a failed PIN
    // query, and the failure is only remembered.
    if (pinAnswered)
        *pinAnswered = pin;
    if (!pin || !CpinReady(lines))
        ok = false;
    // Family 0 ends its task as soon as the PIN query is refused or unanswered.
    if (pinAnswered && !pin)
        return false;
    // The module's echo of the command is no success criterion: a module with echo off answers just as well.
    if (!s.Step({}, "AT+CREG?", 4000))
        ok = false;
    // Only an explicit NotRegistered counts against the result here, and AT+CREG? above needs no
    // more than its OK.
    if (!s.Step({}, "AT+CGREG?", 4000, &lines) || CheckCgregRead(lines) == CgregState::NotRegistered)
        ok = false;
    return ok;
}

// Common end of a failed activation, which also covers a context found already active. The flag is
// cleared before the message because the message box blocks until the user closes it; the
// deactivation is sent after that. The returned outcome is the default one, inactive and without
// an address.
ActivateOutcome FailActivation(Session& s, int family, const std::string& message)
{
    s.SetActive(0);
    s.Message(message);
    s.Note("/* Close the context */");
    // Waited for, so its answer is never taken for the next command's.
    s.Step({}, UsesFamily0Dialect(family) ? "AT+JIDEACT" : "AT+JIDEACT=1", 15000);
    return {};
}

}  // namespace

// Most failed steps only clear `ok`, so the sequence runs on and the user sees the module's answer
// to each command. The verdict falls at the end, where the context must be up and `ok` still true.
ActivateOutcome RunActivate(const TcpUdpLink& link, const RunningFlag* running, const ActivateRequest& r)
{
    // The password goes to the module in the context command and comes back in its echo: both show masked.
    DisplaySecret hidePassword(r.password);
    Session s(link, running);
    const std::string apn = RemoveBlanks(r.apn);
    const std::string auth = std::to_string(r.auth);
    // Used in the comment lines only; the command itself carries the real password.
    const std::string masked(r.password.size(), '*');
    std::vector<std::string> lines;

    if (!UsesFamily0Dialect(r.family)) {
        bool ok = CheckSimAndNetwork(s, nullptr);
        // A context that is already active is found before anything is set up, so a context activated by
        // this task is never taken for an old one.
        if (s.Step("/* Query the status of the context profile */", "AT+JIACT?", 4000, &lines)) {
            // Only a state of 1 stops the task. A refused query or a reply that does not parse is
            // not held against the activation, since the query after AT+JIACT=1 decides.
            auto status = ParseJiactRead(lines);
            if (status && status->state == 1)
                return FailActivation(s, r.family, "The context is already activated!");
        }
        if (!s.Step(Format("/* Use AT+JICSGP=1,1,\"%s\",\"%s\",\"%s\",%d to set APN as \"%s\",user name as "
                           "\"%s\",password as \"%s\"*/",
                           {apn, r.user, masked, auth, apn, r.user, masked}),
                    Format("AT+JICSGP=1,1,\"%s\",\"%s\",\"%s\",%d", {apn, r.user, r.password, auth}), 4000))
            ok = false;
        // The flag goes up as soon as the module accepts the activation; if a later check fails,
        // FailActivation takes it down again.
        if (s.Step("/* Activate context profile */", "AT+JIACT=1", 8000))
            s.SetActive(1);
        else
            ok = false;
        if (!s.Step("/* Query the status of the context profile */", "AT+JIACT?", 4000, &lines))
            return FailActivation(s, r.family, "Fail to activate the context!");
        auto status = ParseJiactRead(lines);
        // An earlier failure counts even when the context did come up, and the context is then
        // closed again.
        if (!status || status->state != 1 || !ok)
            return FailActivation(s, r.family, "Fail to activate the context!");
        s.SetActive(1);
        return {true, status->address};
    }

    bool pinAnswered = false;
    bool ok = CheckSimAndNetwork(s, &pinAnswered);
    // Nothing has been set up yet, so this path clears the flag and reports without sending a
    // deactivation.
    if (!pinAnswered) {
        s.SetActive(0);
        s.Message("Fail to query PIN status,please check the module.");
        return {};
    }
    if (!s.Step("/* Use AT+JIMODE command to select TCPIP Stack mode, it is non-transparent mode when AT+JIMODE=0, "
                "and AT+JIMODE=1 is transparent (This tool only support non-transparent mode) */",
                "AT+JIMODE=0", 2000))
        ok = false;
    bool stepOk;
    // Without authentication this dialect gets the short form that carries just the APN; user and
    // password are then not sent.
    if (r.auth == 0) {
        stepOk = s.Step(Format("/* Use AT+JICSGP=1,\"%s\" to set APN as \"%s\" */", {apn, apn}),
                        Format("AT+JICSGP=1,\"%s\"", {apn}), 4000);
    } else {
        // The numbering differs from ActivateRequest: auth 1 is sent as 0, and 2 or 3 as 1.
        const std::string code = r.auth == 1 ? "0" : "1";  // PAP 0, CHAP 1
        stepOk = s.Step(Format("/* Use AT+JICSGP=1,\"%s\",\"%s\",\"%s\",%d to set APN as \"%s\",user name as "
                               "\"%s\",password as \"%s\" */",
                               {apn, r.user, masked, code, apn, r.user, masked}),
                        Format("AT+JICSGP=1,\"%s\",\"%s\",\"%s\",%d", {apn, r.user, r.password, code}), 4000);
    }
    // The step stands on its own above, so the command is sent even when `ok` is already false;
    // this line then keeps the earlier failure.
    ok = stepOk && ok;
    if (!s.Step("/* (4) Start TCPIP task */", "AT+JIREGAPP", 4000))
        ok = false;
    // The mode is only told: a module that refuses the query or leaves it unanswered still activates.
    if (s.Step("/* Check the current connecting mode(1: GPRS connecting mode\xEF\xBC\x8C"
               "0: CSD connecting mode) */",
               "AT+JICSGP?", 4000, &lines)) {
        std::string mode = ParseJicsgpRead(lines);
        if (mode == "0")
            s.Note("/* The current connecting mode is CSD connecting mode */");
        else if (mode == "1")
            s.Note("/* The current connecting mode is GPRS connecting mode */");
    }
    if (s.Step("/* Active the GPRS context */", "AT+JIACT", 5000))
        s.SetActive(1);
    else
        ok = false;
    if (!s.Step("/* Get the local IP address */", "AT+JILOCIP", 4000, &lines))
        return FailActivation(s, r.family, "Fail to activate the context!");
    // This dialect has no status query in the sequence, so a local address that parses serves as
    // the proof that the context is up.
    auto address = ParseJilocipExec(lines);
    if (!address || !ok)
        return FailActivation(s, r.family, "Fail to activate the context!");
    s.SetActive(1);
    return {true, *address};
}

bool RunOpen(const TcpUdpLink& link, const RunningFlag* running, const OpenRequest& r)
{
    Session s(link, running);
    const bool f0 = UsesFamily0Dialect(r.family);
    const std::string protocol = r.udp ? "UDP" : "TCP";
    // The judges below compare words such as "OK" and "CONNECT OK", which the module sends only in
    // its verbose format. The result of the step is not checked, since the open itself decides.
    s.Step("/* Use ATV1 to set the response format */", "ATV1", 3000);
    Verdict v;
    if (!f0) {
        // The access mode chosen here decides how received data is announced later, and
        // TcpEchoTest handles both the pushed and the buffered form.
        const std::string mode = std::to_string(r.accessMode);
        s.Note(Format("/* Use AT+JIOPEN=1,0,\"%s\",\"%s\",%s,0,%d to connect to a TCP server (IP address: %s:%s). */",
                      {protocol, r.address, r.port, mode, r.address, r.port}));
        const std::string command =
            Format("AT+JIOPEN=%d,%d,\"%s\",\"%s\",%s,0,%d", {"1", "0", protocol, r.address, r.port, mode});
        // Taken after the setup steps and held until the verdict, so no other holder of the lock
        // can clear or take the receive text during the wait of up to 150 seconds.
        CriticalSectionLock hold(link.channel->TransactionLock());
        // "OK" first, then the result of the open as "+JIOPEN: <conn>,<err>"; an "ERROR" before the result
        // fails it.
        v = s.Await(command, 150000, [](const std::vector<std::string>& lines) {
            // The result line is looked for before errors. A lone "OK" gives Wait, because it says
            // only that the command was accepted.
            if (auto code = ParseJiopenResult(lines))
                return JiopenOpened(*code) ? Verdict::Pass : Verdict::Fail;
            return IsError(lines) ? Verdict::Fail : Verdict::Wait;
        });
    } else {
        // TcpEchoTest relies on this header in family 0: it finds the received data by "IPD" and
        // by the payload length that the header carries.
        s.Step("/* Use AT+JIHEAD=1 to add the header information when receive data */", "AT+JIHEAD=1", 2000);
        s.Step("/* Use AT+JIDNSIP=0 to use the IP address to establish TCP/UDP session, while AT+JIDNSIP=1 is use "
               "the domain name to establish TCP/UDP session */",
               r.byIp ? "AT+JIDNSIP=0" : "AT+JIDNSIP=1", 2000);
        s.Note(Format("/* Use AT+JIOPEN=\"TCP\",\"%s\",\"%s\" to connect to a TCP server (IP address: %s:%s). If "
                      "return \"CONNECT OK\" means successfully connected to the remote server */",
                      {r.address, r.port, r.address, r.port}));
        const std::string command = Format("AT+JIOPEN=\"%s\",\"%s\",\"%s\"", {protocol, r.address, r.port});
        CriticalSectionLock hold(link.channel->TransactionLock());
        v = s.Await(command, 10000, [](const std::vector<std::string>& lines) {
            // A connection that is already open counts as success. The plain "OK" that may come
            // first matches neither list and keeps the wait going.
            if (HasLine(lines, "CONNECT OK") || HasLine(lines, "ALREADY CONNECT"))
                return Verdict::Pass;
            if (HasLine(lines, "CONNECT FAIL") || IsError(lines))
                return Verdict::Fail;
            return Verdict::Wait;
        });
    }
    if (v != Verdict::Pass) {
        s.Message("Fail to connect to server!");
        return false;
    }
    return true;
}

// Leaves the context-active flag alone, because the context outlives its connection and is ended
// by RunDeact.
bool RunClose(const TcpUdpLink& link, const RunningFlag* running, int family)
{
    Session s(link, running);
    s.Step("/* Use ATE1 to enable echo mode */", "ATE1", 3000);
    // Only the close command's own answer tells whether the connection was closed.
    bool closed = UsesFamily0Dialect(family)
                      ? s.Step("/* Use AT+JICLOSE to close the connecting of TCP/UDP */", "AT+JICLOSE", 15000)
                      : s.Step("/* Use AT+JICLOSE=0 to close the connection of TCP/UDP */", "AT+JICLOSE=0", 15000);
    if (!closed)
        s.Message("Fail to close the connection!");
    return closed;
}

bool RunDeact(const TcpUdpLink& link, const RunningFlag* running, int family)
{
    Session s(link, running);
    // Waited for: an answer still on its way would otherwise be taken for the deactivation's.
    s.Step("/* Use ATE1 to enable echo mode */", "ATE1", 3000);
    bool done = UsesFamily0Dialect(family)
                    ? s.Step("/* Use AT+JIDEACT to deactivate GPRS context */", "AT+JIDEACT", 15000)
                    : s.Step("/* Use AT+JIDEACT=1 to deactivate GPRS context */", "AT+JIDEACT=1", 15000);
    if (!done)
        s.Message("Fail to deact!");
    // Cleared whether or not the module confirmed; the return value alone tells the two cases
    // apart.
    s.SetActive(0);
    return done;
}

// Both bounds are included. RunSend uses its interval as given, so the check has to come before
// the request is built.
bool ValidQueryInterval(long interval) { return interval >= 1 && interval <= 15000; }

// Works in two phases. The first, under the transaction lock, gets the prompt, writes the data and
// waits for the send result, which sets the return value. The optional second phase asks for
// acknowledgements through Step, with the lock released, and can only add a message.
bool RunSend(const TcpUdpLink& link, const RunningFlag* running, const SendRequest& r)
{
    Session s(link, running);
    const bool f0 = UsesFamily0Dialect(r.family);
    std::string data = r.data;
    bool sent = false;
    {
        CriticalSectionLock hold(link.channel->TransactionLock());
        if (f0)
            s.Note("/* AT+JISEND, send data to server, \">\" from the UART indicates the following input data is "
                   "considered as data to be send. After receiving \">\", input data (TEST), the maximum length of "
                   "the data is 1460, the data beyond 1460 will be omitted. Then use <CTRL+Z> to send data. When "
                   "receive SEND OK means the data has been sent */");
        else
            s.Note("/* Use AT+JISEND=0 to send data to server, \">\" from the UART or USB port indicates the "
                   "following input data is considered as data to be sent. After receiving \">\", input data "
                   "(TEST), the maximum length of the data is 1460, the data beyond 1460 will be omitted. Then use "
                   "<CTRL+Z> to send data. When receive SEND OK means the data has been sent */");
        const char* command = f0 ? "AT+JISEND" : "AT+JISEND=0";
        std::string text;
        Verdict prompt = s.Await(command, 4000, PromptJudge, &text);
        if (prompt == Verdict::Pass) {
            // Echo mode leaves room for the CR LF added below: 1500 bytes are cut to 1458, and the
            // two extra bytes bring them to the 1460 of a plain send.
            const std::size_t limit = r.echoMode ? kMaxEchoSendLength : kMaxSendLength;
            if (data.size() > limit) {
                char message[128];
                std::snprintf(message, sizeof message,
                              "The maximum length of the data is %zu, the data beyond %zu will be omitted!", limit,
                              limit);
                s.Message(message);
                data.resize(limit);
            }
            if (r.echoMode)
                data += "\r\n";
            sent = s.WriteData(data);
        } else if (!IsError(Lines(text, command))) {
            // Reached on a timeout, a cancel or a command that could not be sent. After an error
            // line the module is not going to prompt, so no Esc is needed there.
            s.CancelPrompt();
        }
    }
    if (!sent) {
        s.Message("Fail to send data!");
        return false;
    }
    if (!r.autoQuery)
        return true;

    bool acked = false;
    if (!f0) {
        s.Note("/* Use AT+JISEND=0,0 to query whether all the data have been sent out */");
        // Asks at once and pauses after each reply that does not report zero, up to 11 queries; at
        // an interval of 1000 ms that is about 11 seconds plus the reply times. A refused or
        // unanswered query ends the loop.
        for (int attempt = 0; attempt < 11 && !s.Cancelled(); ++attempt) {
            std::vector<std::string> lines;
            if (!s.Step({}, "AT+JISEND=0,0", 3000, &lines))
                break;
            auto unacked = ParseAckRead(lines, "+JISEND:");
            if (unacked && *unacked == 0) {
                acked = true;
                break;
            }
            s.Pause(r.intervalMs);
        }
    } else if (r.tcp) {
        s.Note(kJisackComment);
        // Unlike the loop above, this one pauses before each query, and a failed query uses up one
        // of the 11 attempts instead of ending them.
        for (int attempt = 0; attempt < 11 && !s.Cancelled(); ++attempt) {
            s.Pause(r.intervalMs);
            std::vector<std::string> lines;
            if (!s.Step({}, "AT+JISACK", 3000, &lines))
                continue;
            auto unacked = ParseAckRead(lines, "+JISACK:");
            if (unacked && *unacked == 0) {
                acked = true;
                break;
            }
        }
    } else {
        // UDP has no acknowledgements to ask for, so a fixed short pause takes the place of the
        // queries.
        s.Note(kJisackComment);
        s.Pause(400);
        return true;
    }
    // A missing acknowledgement is told to the user but leaves the result true, because the module
    // did report the data sent. A cancelled task stays silent.
    if (!acked && !s.Cancelled())
        s.Message("All the data have not been sent out!");
    return true;
}

int TcpEchoTest(const TcpUdpLink& link, const RunningFlag* running, int family)
{
    Session s(link, running);
    const bool f0 = UsesFamily0Dialect(family);
    std::vector<std::string> lines;
    std::string imei;
    // A failed query leaves the IMEI empty and the test goes on with it.
    if (s.Step("/* Use AT+GSN to query the IMEI of module */", "AT+GSN", 3000, &lines))
        imei = ImeiFromGsn(lines);
    const std::string request = EchoRequest(imei);

    // Held until the function returns, because the server's answer is picked out of the same
    // receive buffer that other transactions use.
    CriticalSectionLock hold(link.channel->TransactionLock());
    s.Note("/* Send echo request command */");
    const char* command = f0 ? "AT+JISEND" : "AT+JISEND=0";
    std::string text;
    if (s.Await(command, 4000, PromptJudge, &text) != Verdict::Pass) {
        if (!IsError(Lines(text, command)))
            s.CancelPrompt();
        return 0;
    }
    // Collects from the moment the data goes out. An answer that overtakes "SEND OK" is already in
    // here, and the loop below would wait in vain if it were dropped.
    std::string answer;
    if (!s.WriteData(request, &answer))
        return 0;

    // The server's answer: the request behind the server's header.
    auto holdsRequest = [&](const std::string& data) { return data.find(request) != std::string::npos ? 1 : 0; };
    // Start of the 10 second wait for the answer; it is set anew when buffered data has to be
    // fetched.
    auto start = SteadyClock::now();
    for (;;) {
        if (s.Cancelled())
            return 0;
        answer += link.buffers->TakeRxText();
        if (f0) {
            for (std::size_t at = answer.find("IPD"); at != std::string::npos; at = answer.find("IPD", at + 1)) {
                IpdHeader header;
                // A header counts only at the very start or right after a line feed, so the same
                // letters inside other text are passed over, as is a header that does not parse.
                if ((at > 0 && answer[at - 1] != '\n') || !ParseIpdHeader(answer, at, header))
                    continue;
                std::string data = answer.substr(at + header.headerLength);
                // A payload that is still short is left alone; the next pass searches the longer
                // text again from its beginning.
                if (data.size() >= header.payloadLength)
                    return holdsRequest(data.substr(0, header.payloadLength));
            }
        } else if (auto data = CutJirdReply(answer)) {
            // The first complete reply settles the test: data without the request gives 0 at once,
            // with no wait for another.
            return holdsRequest(*data);
        } else {
            // Notices are whole lines; the data of a pushed notice follows its line feed.
            std::size_t lineStart = 0;
            bool readSent = false;
            while (lineStart < answer.size()) {
                std::size_t lf = answer.find('\n', lineStart);
                // The last line is still incomplete. Each pass starts again at the front of the
                // text, so the line is classified once its end has arrived.
                if (lf == std::string::npos)
                    break;
                RecvNotice n = ClassifyRecvNotice(answer.substr(lineStart, lf - lineStart));
                if (n.kind == RecvNotice::Push) {
                    std::string data = answer.substr(lf + 1);
                    // The data is measured by the announced length and not by line ends, as the
                    // request itself ends in CR LF. With 40 announced and 25 received, the scan
                    // stops here and waits for more.
                    if (data.size() < static_cast<std::size_t>(n.length))
                        break;
                    return holdsRequest(data.substr(0, static_cast<std::size_t>(n.length)));
                }
                if (n.kind == RecvNotice::Buffer) {
                    s.Note("/* Send AT+JIRD=0,1500 to read messages in module buffer */");
                    // Both the gathered text and the receive buffer are emptied before the read
                    // command goes out, otherwise the same notice would be found again and trigger
                    // another read.
                    answer.clear();
                    link.buffers->ClearRxText();
                    (void)link.engine->SendCommand("AT+JIRD=0,1500", SendMode::Text, true);
                    start = SteadyClock::now();
                    readSent = true;
                    break;
                }
                lineStart = lf + 1;
            }
            // The text was just emptied and the clock restarted, so the loop goes straight back to
            // reading.
            if (readSent)
                continue;
        }
        if (SteadyClock::now() - start > Ms(10000))
            return 0;
        std::this_thread::sleep_for(Ms(1));
    }
}

}  // namespace corv
