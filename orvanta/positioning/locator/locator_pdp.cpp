/*
 * Brings a module's PDP context up or down by a fixed series of AT exchanges and reports the
 * result through the buttons, pdpActive and a PdpOutcome. LocActivate checks the inputs, masks the
 * password and hands over to the flow of the module's family, while LocDeact is a single exchange.
 * The flows send through PdpRun, which shows the note, waits for the answer and remembers a
 * cancellation. The starter must have taken the busy flag with TakeBusy first. Each path clears
 * that flag as its last act, after the buttons and pdpActive are settled, so the next task starts
 * from a finished state.
 */
#include "orvanta/positioning/locator/locator_pdp.h"

#include "orvanta/core/display_secrets.h"
#include "orvanta/positioning/locator/cell_locator.h"

#include <algorithm>

namespace corv {

namespace {

using Ms = std::chrono::milliseconds;

constexpr std::size_t kMaxApn = 100;
constexpr std::size_t kMaxLogin = 64;

bool Has(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

std::string Stars(std::string_view text) { return std::string(text.size(), '*'); }

// Carries one flow's exchanges and its cancellation state. It holds references only, so the link
// and the busy flag must outlive it.
class PdpRun {
public:
    PdpRun(const LocatorPdpLink& link, RunningFlag& busy) : m_link(link), m_busy(busy) {}

    // One exchange; the note first. SAW_OK, SAW_ERROR, SAW_TIMEOUT or SAW_CANCELLED, with the reply.
    AtTransaction Step(const std::string& note, const std::string& command, Ms timeout)
    {
        if (!note.empty() && m_link.note)
            m_link.note(note);
        AtTransaction t = m_link.channel->Transact(&m_busy, command, "OK", "ERROR", timeout);
        // The flows overwrite their reply at each step, so a cancellation is latched here and
        // later steps stay skipped.
        if (t.result == SAW_CANCELLED)
            m_cancelled = true;
        return t;
    }
    void Enable(int button, bool on) const
    {
        if (m_link.enableButton)
            m_link.enableButton(button, on);
    }
    void Message(const std::string& text) const
    {
        if (m_link.messageBox)
            m_link.messageBox(text);
    }
    // Besides the latched result this reads the flag itself, which catches a clear that falls
    // between two exchanges, for instance after the last answer has come in.
    bool Cancelled() const { return m_cancelled || m_busy.load() == 0; }

private:
    const LocatorPdpLink& m_link;
    RunningFlag& m_busy;
    bool m_cancelled = false;
};

// Sends the closing command after an activation that may have left the context up. Its answer is taken here,
// so it does not reach the next exchange; what it says changes nothing.
void CloseContext(const LocatorPdpLink& link, const char* command)
{
    if (link.note)
        link.note("/* Close the context */");
    // After a cancellation the shared busy flag may already be 0, and Transact watches the flag it
    // is given. The closing command therefore gets a local one that stays 1.
    RunningFlag always{1};
    (void)link.channel->Transact(&always, command, "OK", "ERROR", link.stepTimeout);
}

// Stops at the first input with a non-empty reason, in the order APN, user name, password. Nothing
// has been sent by then, so DEACT goes back to its earlier state. Done here means only that the
// inputs may be used; the busy flag is then still held for the flow.
PdpOutcome Refuse(const LocatorPdpLink& link, const PdpInputs& in, RunningFlag& busy)
{
    for (const std::string& reason : {CheckAtStringField("The APN", in.apn, kMaxApn),
                                      CheckAtStringField("The user name", in.username, kMaxLogin),
                                      CheckAtStringField("The password", in.password, kMaxLogin)}) {
        if (!reason.empty()) {
            if (link.messageBox)
                link.messageBox(reason + "!");
            if (link.enableButton) {
                link.enableButton(kPdpActButton, true);
                link.enableButton(kDeactButton, link.deactWasEnabled);
            }
            busy = 0;
            return PdpOutcome::Refused;
        }
    }
    return PdpOutcome::Done;
}

// A failed step only turns ok false, and the later steps are still sent; cancellation alone skips
// them. A missing SIM answer followed by a good activation therefore reaches the end with ok false
// and up true, and that context is closed again and reported as Failed.
PdpOutcome ActivateFamily12(const LocatorPdpLink& link, const PdpInputs& in, RunningFlag& busy,
                            std::atomic<int>& pdpActive)
{
    PdpRun run(link, busy);
    bool ok = true;
    bool up = false;
    bool answeredActive = false;
    auto t = run.Step("/* Use AT+CPIN?/AT+CREG?/AT+CGREG? to query the SIM status and network registration status */",
                      "AT+CPIN?", link.stepTimeout);
    ok = ok && t.result == SAW_OK && Has(t.gathered, "+CPIN: READY");
    if (!run.Cancelled()) {
        // The module's echo and its "OK" pass this step; the packet registration that the context needs is
        // judged by the next one.
        t = run.Step("", "AT+CREG?", link.stepTimeout);
        ok = ok && t.result == SAW_OK && Has(t.gathered, "AT+CREG?");
    }
    if (!run.Cancelled()) {
        t = run.Step("", "AT+CGREG?", link.stepTimeout);
        const int stat = RegistrationStatus(t.gathered, "+CGREG:");
        // A reply without a "+CGREG:" line passes on its OK alone. With the line, only 1 (home
        // network) and 5 (roaming) count as registered: "+CGREG: 0,5" passes, "+CGREG: 0,2" does
        // not, and an unreadable status gives -1 and fails.
        ok = ok && t.result == SAW_OK && (!Has(t.gathered, "+CGREG:") || stat == 1 || stat == 5);
    }
    if (!run.Cancelled()) {
        // The text stops right before the password so that the command and the note can share it:
        // the command continues with the real password, the note with asterisks.
        const std::string format = "AT+JICSGP=1,1,\"" + in.apn + "\",\"" + in.username + "\",\"";
        const std::string command = format + in.password + "\",0";
        const std::string note = "/* Use " + format + Stars(in.password) + "\",0 to set APN as \"" + in.apn +
                                 "\",user name as \"" + in.username + "\",password as \"" + Stars(in.password) +
                                 "\" */";
        t = run.Step(note, command, link.stepTimeout);
        ok = ok && t.result == SAW_OK;
    }
    if (!run.Cancelled()) {
        t = run.Step("/* Activate context profile */", "AT+JIACT=1", link.activateTimeout);
        // pdpActive follows the module's answer at once, before the query confirms it.
        // answeredActive records that this run did it, which the cancel path needs in order to
        // know whether there is a context to close.
        if (t.result == SAW_OK) {
            answeredActive = true;
            pdpActive = 1;
        } else {
            ok = false;
        }
    }
    if (!run.Cancelled()) {
        t = run.Step("/* Query the status of the context profile */", "AT+JIACT?", link.stepTimeout);
        // Kept apart from ok, because a context that is up has to be closed even when an earlier
        // step spoiled the run.
        up = t.result == SAW_OK && ContextUp(t.gathered);
    }
    // Tested after the last exchange too, so a cancellation during the query wins over a good
    // result. If this run activated nothing, pdpActive keeps its earlier value and decides whether
    // DEACT is offered.
    if (run.Cancelled()) {
        if (answeredActive) {
            CloseContext(link, "AT+JIDEACT=1");
            pdpActive = 0;
        }
        run.Enable(kPdpActButton, true);
        run.Enable(kDeactButton, pdpActive.load() != 0);
        busy = 0;
        return PdpOutcome::Cancelled;
    }
    if (up && ok) {
        run.Enable(kPdpActButton, false);
        run.Enable(kDeactButton, true);
        pdpActive = 1;
        busy = 0;
        return PdpOutcome::Done;
    }
    // A context the query found up is closed; the flag keeps what the activation's answer left, so DEACT (enabled
    // with ACT) clears it.
    run.Message("Fail to activate PDP context!");
    if (up)
        CloseContext(link, "AT+JIDEACT=1");
    run.Enable(kPdpActButton, true);
    run.Enable(kDeactButton, true);
    busy = 0;
    return PdpOutcome::Failed;
}

// Works like the other flow, with ok gathering failures and only cancellation skipping steps, but
// it has no status query: the OK to AT+JIACT is the proof of activation. It also switches the
// get-position button, which the other flow leaves alone.
PdpOutcome ActivateFamily0(const LocatorPdpLink& link, const PdpInputs& in, RunningFlag& busy,
                           std::atomic<int>& pdpActive)
{
    PdpRun run(link, busy);
    bool ok = true;
    auto t = run.Step("/* (1) Use AT+JIFGCNT=0 to choose the context 0 to activate GPRS/CSD context */",
                      "AT+JIFGCNT=0", link.stepTimeout);
    ok = ok && t.result == SAW_OK;
    if (!run.Cancelled()) {
        const std::string args = "\"" + in.apn + "\",\"" + in.username + "\",\"";
        t = run.Step("/* (2) Use AT+JICSGP=1," + args + Stars(in.password) +
                         "\" to choose GPRS mode and set the APN */",
                     "AT+JICSGP=1," + args + in.password + "\"", link.stepTimeout);
        ok = ok && t.result == SAW_OK;
    }
    if (!run.Cancelled()) {
        t = run.Step("/* (3) Use AT+JIREGAPP to register to the TCP/IP stack */", "AT+JIREGAPP", link.stepTimeout);
        ok = ok && t.result == SAW_OK;
    }
    bool answeredActive = false;
    if (!run.Cancelled()) {
        t = run.Step("/* (4) Use AT+JIACT to activate PDP context */", "AT+JIACT", link.stepTimeout);
        answeredActive = t.result == SAW_OK;
        ok = ok && answeredActive;
    }
    if (run.Cancelled() || !ok) {
        // Read once, because the flag can still drop to 0 while the message box is open. The
        // message, the closing command and the outcome must all follow the same decision.
        const bool cancelled = run.Cancelled();
        if (!cancelled)
            run.Message("Fail to activate PDP context!");
        // A failed activation leaves the context to DEACT, which stays enabled; a cancelled one closes it.
        if (cancelled && answeredActive) {
            CloseContext(link, "AT+JIDEACT");
            pdpActive = 0;
        }
        run.Enable(kPdpActButton, true);
        run.Enable(kDeactButton, true);
        run.Enable(kGetPositionButton, false);
        busy = 0;
        return cancelled ? PdpOutcome::Cancelled : PdpOutcome::Failed;
    }
    run.Enable(kPdpActButton, false);
    run.Enable(kDeactButton, true);
    run.Enable(kGetPositionButton, true);
    pdpActive = 1;
    busy = 0;
    return PdpOutcome::Done;
}

}  // namespace

// Test and set are one atomic operation. With a separate load and store, two starters could both
// see 0 and both run.
bool TakeBusy(RunningFlag& busy)
{
    int idle = 0;
    return busy.compare_exchange_strong(idle, 1);
}

// For "+CREG: 0,5" the result is 5. The colon in the tag keeps the echoed command "AT+CREG?" from
// matching.
int RegistrationStatus(std::string_view reply, std::string_view tag)
{
    const std::size_t at = reply.find(tag);
    if (at == std::string_view::npos)
        return -1;
    const std::size_t comma = reply.find(',', at);
    const std::size_t eol = reply.find_first_of("\r\n", at);
    // A comma beyond the end of the tag's line belongs to other text. "+CREG: 1" followed by a
    // line holding a comma therefore gives -1.
    if (comma == std::string_view::npos || (eol != std::string_view::npos && comma > eol))
        return -1;
    // The status is the one character right behind the comma.
    const std::size_t i = comma + 1;
    if (i >= reply.size() || reply[i] < '0' || reply[i] > '9')
        return -1;
    return reply[i] - '0';
}

bool ContextUp(std::string_view reply)
{
    const std::size_t at = reply.find("+JIACT:");
    if (at == std::string_view::npos)
        return false;
    std::string_view line = reply.substr(at);
    // Cutting at the line end keeps commas and quotes of later lines out of the search; without a
    // line end the whole rest is used.
    line = line.substr(0, line.find_first_of("\r\n"));
    std::size_t commas[3];
    std::size_t from = 0;
    for (std::size_t& c : commas) {
        c = line.find(',', from);
        if (c == std::string_view::npos)
            return false;
        from = c + 1;
    }
    // The search starts at the third comma, so a quoted field before it is not taken for the
    // address.
    const std::size_t open = line.find('"', commas[2]);
    // A missing opening quote passes its npos on to close, so the one test below covers both
    // quotes.
    const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos)
        return false;
    if (commas[0] + 1 >= line.size() || line[commas[0] + 1] != '1')
        return false;
    const std::string_view address = line.substr(open + 1, close - open - 1);
    return std::count(address.begin(), address.end(), '.') == 3;
}

// Takes the inputs by value because the APN may be edited here. Any family other than 0 uses the
// dialect of families 1 and 2.
PdpOutcome LocActivate(const LocatorPdpLink& link, int family, PdpInputs inputs, RunningFlag& busy,
                       std::atomic<int>& pdpActive)
{
    if (link.enableButton) {
        link.enableButton(kPdpActButton, false);
        link.enableButton(kDeactButton, false);
    }
    // Done before the check, so that the length limit and the notes apply to the APN as it is
    // sent: "my apn" becomes "myapn".
    if (family != 0)
        inputs.apn.erase(std::remove(inputs.apn.begin(), inputs.apn.end(), ' '), inputs.apn.end());
    if (Refuse(link, inputs, busy) == PdpOutcome::Refused)
        return PdpOutcome::Refused;
    // The password shows as asterisks wherever a text is shown while the flow runs: notes, the echo of the
    // sent command, the module's own echo and the data logs written from the view.
    DisplaySecret hidePassword(inputs.password);
    // hidePassword is destroyed only after the chosen flow has returned, so the masking also spans
    // a closing command.
    return family == 0 ? ActivateFamily0(link, inputs, busy, pdpActive)
                       : ActivateFamily12(link, inputs, busy, pdpActive);
}

// pdpActive is cleared whatever the module answered. Afterwards DEACT stays enabled for family 0
// only, and get-position is disabled there, since it depends on the context.
PdpOutcome LocDeact(const LocatorPdpLink& link, int family, RunningFlag& busy, std::atomic<int>& pdpActive)
{
    PdpRun run(link, busy);
    run.Enable(kPdpActButton, false);
    run.Enable(kDeactButton, false);
    const bool f0 = family == 0;
    const auto t = run.Step(f0 ? "/* Use AT+JIDEACT to deactivate PDP context */"
                               : "/* Use AT+JIDEACT=1 to deactivate PDP context */",
                            f0 ? "AT+JIDEACT" : "AT+JIDEACT=1", link.stepTimeout);
    const bool cancelled = t.result == SAW_CANCELLED;
    if (t.result != SAW_OK && !cancelled)
        run.Message("Fail to deactivate PDP context!");
    pdpActive = 0;
    run.Enable(kPdpActButton, true);
    run.Enable(kDeactButton, f0);
    if (f0)
        run.Enable(kGetPositionButton, false);
    busy = 0;
    if (cancelled)
        return PdpOutcome::Cancelled;
    return t.result == SAW_OK ? PdpOutcome::Done : PdpOutcome::Failed;
}

}  // namespace corv
