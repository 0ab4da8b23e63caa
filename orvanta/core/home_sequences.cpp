/*
 * Runs sequences of AT commands against a module and shows the findings through a HomeSink. The
 * builder functions return lists of HomeStep, and RunHomeSequence gives such a list to a HomeRun,
 * which sends the commands, retries them and lets each step's callbacks read the reply with the
 * parsers. Steps share state through the HomeRun (settings, ipr, the registration flags, the
 * result, pendingSilent), so their order in a list matters. A failed step ends the run, except a
 * silent one, whose message waits for the next checkpoint.
 */
#include "orvanta/core/home_sequences.h"

#include <cctype>
#include <thread>

namespace corv {

namespace {

using Ms = std::chrono::milliseconds;

// Also strips CR and LF, so a value cut out up to the LF loses the CR before it. A text of blanks
// alone becomes empty.
std::string TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

bool Contains(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

const char* kInsertedNote = "/* Make sure SIM card is inserted */";
const char* kUnlockedNote = "/* Make sure SIM card is unlocked */";
const char* kAntennaNote = "/* Make sure the Antenna is connected and the network is normal */ ";

// CME error 10 is the standard code for a SIM that is not inserted. It is looked for in the reply
// text and in errorCode; other errors get the note about unlocking.
void SimErrorNote(HomeRun& run, const AtTransaction& t)
{
    run.Sink().Note(Contains(t.gathered, "+CME ERROR: 10") || t.errorCode == 10 ? kInsertedNote : kUnlockedNote);
}

}  // namespace

// ---- Parsers -------------------------------------------------------------------------------------------

std::vector<std::string> HomeReplyLines(std::string_view reply)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Running one position past the end closes a last line that has no line break. Empty lines are
    // dropped, so "ATI\r\r\nMaker\r\n" gives just "ATI" and "Maker".
    for (std::size_t i = 0; i <= reply.size(); ++i) {
        if (i == reply.size() || reply[i] == '\r' || reply[i] == '\n') {
            if (i > start)
                lines.emplace_back(reply.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// Takes the lines by position: index 0 is the echoed command, followed by manufacturer, model and
// revision. It therefore needs echo to be on; without it each value would land one field too
// early. A shorter reply fills what it can but is not marked complete.
AtiInfo ParseAtiReply(std::string_view reply)
{
    AtiInfo info;
    const auto lines = HomeReplyLines(reply);
    if (lines.size() > 1)
        info.manufacturer = lines[1];
    if (lines.size() > 2)
        info.model = lines[2];
    if (lines.size() > 3) {
        const auto colon = lines[3].find(':');
        // "Revision: R05" gives "R05". A fourth line without a colon gives "---" and still counts
        // as complete.
        info.firmware = colon == std::string::npos ? "---" : TrimBlanks(std::string_view(lines[3]).substr(colon + 1));
        info.complete = true;
    }
    return info;
}

// Returns what follows the colon untrimmed, which is enough for IdentifyModule because it only
// searches the text for markers. The result is empty when the word, a colon after it or the
// closing LF is missing.
std::string RevisionText(std::string_view reply)
{
    const auto rev = reply.find("Revision");
    if (rev == std::string_view::npos)
        return {};
    const auto colon = reply.find(':', rev);
    if (colon == std::string_view::npos)
        return {};
    const auto lf = reply.find('\n', colon);
    if (lf == std::string_view::npos)
        return {};
    return std::string(reply.substr(colon + 1, lf - colon));
}

ModuleIdentity IdentifyModule(std::string_view revision)
{
    struct Marker {
        const char* text;
        int family;
        int subtype;
    };
    // The first marker found wins, so the order matters: the single letter "H" stands last,
    // because earlier it would also claim a revision that holds "Mira" and a capital H elsewhere.
    static constexpr Marker kMarkers[] = {
        {"XA", 0, 1}, {"RZ", 2, 0}, {"Vega", 1, 0}, {"Mira", 1, 1}, {"PV", 1, 2}, {"H", 0, 0},
    };
    if (revision.empty())
        return {};
    for (const Marker& m : kMarkers) {
        if (Contains(revision, m.text))
            return {m.family, m.subtype};
    }
    return {};
}

// "+IPR: 0\r\n" gives "0", the text the baud rate steps compare with. A last line without LF is
// read to the end of the reply, and a reply without "+IPR:" gives no value.
std::optional<std::string> ParseIprValue(std::string_view reply)
{
    const auto at = reply.find("+IPR:");
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto colon = reply.find(':', at);
    auto lf = reply.find('\n', colon);
    if (lf == std::string_view::npos)
        lf = reply.size();
    return TrimBlanks(reply.substr(colon + 1, lf - colon - 1));
}

// Reads the first number after the tag: "+CSQ: 18,99" gives 18. No value comes back when something
// other than a digit follows the blanks.
std::optional<int> ParseCsqValue(std::string_view reply)
{
    const auto at = reply.find("+CSQ:");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t i = at + 5;
    while (i < reply.size() && reply[i] == ' ')
        ++i;
    if (i >= reply.size() || !std::isdigit(static_cast<unsigned char>(reply[i])))
        return std::nullopt;
    int value = 0;
    // Stops once the value has reached 1000, so a long run of digits cannot overflow the int; the
    // largest possible result is 9999.
    while (i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])) && value < 1000)
        value = value * 10 + (reply[i++] - '0');
    return value;
}

// Scales 0 to 31 down to levels 0 to 5 by integer division: 6 gives 30 / 31 = 0, 7 gives 1, 15
// gives 2, and only 31 reaches 5.
int CsqSignalLevel(int csq)
{
    if (csq < 0 || csq > 31)
        return 0;  // 99: not known or not detectable
    return csq * 5 / 31;
}

// Returns the second field of the line, the status in a query reply: "+CREG: 0,1" gives "1", and
// so does "+CREG: 2,1" followed by location fields. A line with a single field, such as "+CREG:
// 1", has no comma and gives an empty text, which counts as not registered.
std::string ParseRegStatus(std::string_view reply, std::string_view prefix)
{
    const auto at = reply.find(prefix);
    if (at == std::string_view::npos)
        return {};
    auto lf = reply.find('\n', at);
    if (lf == std::string_view::npos)
        lf = reply.size();
    const std::string_view line = reply.substr(at + prefix.size(), lf - at - prefix.size());
    const auto comma = line.find(',');
    if (comma == std::string_view::npos)
        return {};
    const auto next = line.find(',', comma + 1);
    return TrimBlanks(line.substr(comma + 1, next == std::string_view::npos ? std::string_view::npos : next - comma - 1));
}

// Status 2, still searching, is shown like 0. An empty or unlisted status gives an empty label
// text.
std::string RegistrationText(std::string_view status)
{
    if (status == "0" || status == "2")
        return "Not registered";
    if (status == "1" || status == "5")
        return "Registered";
    if (status == "3")
        return "Registration denied";
    if (status == "4")
        return "Unknow";
    return {};
}

// 1 means registered in the home network, 5 registered while roaming.
bool IsRegisteredStatus(std::string_view status) { return status == "1" || status == "5"; }

// Looks for the quotes only within the "+COPS:" line, so a quoted text further down is not taken
// for the operator. A line without a name, such as "+COPS: 0", gives an empty text.
std::string ParseCopsOperator(std::string_view reply)
{
    const auto at = reply.find("+COPS:");
    if (at == std::string_view::npos)
        return {};
    auto lf = reply.find('\n', at);
    if (lf == std::string_view::npos)
        lf = reply.size();
    const std::string_view line = reply.substr(at, lf - at);
    const auto q1 = line.find('"');
    if (q1 == std::string_view::npos)
        return {};
    const auto q2 = line.find('"', q1 + 1);
    if (q2 == std::string_view::npos)
        return {};
    return std::string(line.substr(q1 + 1, q2 - q1 - 1));
}

std::string ParseIccidReply(std::string_view reply)
{
    const auto lines = HomeReplyLines(reply);
    if (lines.size() < 2)
        return {};
    // Index 1 is the line after the echo. It may be the bare number, returned as it is, or
    // "+JCCID: 8901", of which the part after the last colon is kept.
    const std::string& line = lines[1];
    if (Contains(line, "+") && Contains(line, ":"))
        return TrimBlanks(std::string_view(line).substr(line.rfind(':') + 1));
    return line;
}

// The reply has no tag to search for, so the line after the echo is taken as the IMSI; fewer than
// two lines give an empty text.
std::string ParseImsiReply(std::string_view reply)
{
    const auto lines = HomeReplyLines(reply);
    return lines.size() < 2 ? std::string() : TrimBlanks(lines[1]);
}

// Picks the command that routes unsolicited result codes to the port in use. An empty text means
// there is nothing to send, and RunStep then skips the step as passed.
std::string UrcPortCommand(int family, int family1Subtype, int portKind, int interfaceIndex)
{
    if (family != 1 && family != 2)
        return {};
    // This one module type uses AT+JCFG and tells its two AT interfaces apart by index; the
    // commands further down ignore interfaceIndex.
    if (family == 1 && family1Subtype == 2) {
        if (portKind == kPortKindModem)
            return "AT+JCFG=\"URC/PORT\",1,\"usbmodem\"";
        if (portKind == kPortKindAt && interfaceIndex == 1)
            return "AT+JCFG=\"URC/PORT\",1,\"usbat1\"";
        if (portKind == kPortKindAt && interfaceIndex == 2)
            return "AT+JCFG=\"URC/PORT\",1,\"usbat2\"";
        if (portKind == kPortKindSerial)
            return "AT+JCFG=\"URC/PORT\",1,\"uart1\"";
        return {};
    }
    if (portKind == kPortKindAt)
        return "AT+JURCCFG=\"URCPORT\",\"usbat\"";
    if (portKind == kPortKindModem)
        return "AT+JURCCFG=\"URCPORT\",\"usbmodem\"";
    if (portKind == kPortKindSerial)
        return "AT+JURCCFG=\"URCPORT\",\"uart1\"";
    return {};
}

// Port 3 at 115200 with 8 data bits, 1 stop bit, parity 0 and flow 1 gives
// "COM3,115200,8,1,None,HW". A port of 0 or less shows as "COM[?]".
std::string FormatPortSummary(int port, int baud, int dataBits, int stopBits, int parity, int flow)
{
    std::string text = port > 0 ? "COM" + std::to_string(port) : std::string("COM[?]");
    text += "," + std::to_string(baud) + "," + std::to_string(dataBits) + "," + std::to_string(stopBits);
    static const char* const kParity[] = {",None", ",Odd", ",Even", ",CRC"};
    static const char* const kFlow[] = {",None", ",HW", ",SW"};
    // A value outside the table leaves its field out instead of reading past the array.
    if (parity >= 0 && parity <= 3)
        text += kParity[parity];
    if (flow >= 0 && flow <= 2)
        text += kFlow[flow];
    return text;
}

// ---- The step engine ------------------------------------------------------------------------------------

HomeRun::HomeRun(AtChannel& channel, const RunningFlag* running, HomeSink& sink, HomeSettings settings)
    : m_channel(channel), m_running(running), m_sink(sink), m_settings(settings)
{
}

// The flag means running while it is not zero. Without a flag a run cannot be cancelled.
bool HomeRun::Cancelled() const { return m_running && m_running->load() == 0; }

bool HomeRun::Pause(Ms pause)
{
    // Short slices so that a cancel ends the pause at once.
    const auto end = std::chrono::steady_clock::now() + pause;
    // The last slice is cut to the time left, so the pause does not overrun by a whole slice. A
    // pause of 0 skips the loop and only reports whether the run was cancelled.
    while (std::chrono::steady_clock::now() < end) {
        if (Cancelled())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            Ms{10}, end - std::chrono::steady_clock::now()));
    }
    return !Cancelled();
}

// Every command of a run goes through here, also those of custom steps, so all share the same
// final words and the same running flag.
AtTransaction HomeRun::Exchange(const std::string& command, Ms timeout)
{
    return m_channel.Transact(m_running, command, "OK", "ERROR", timeout);
}

// Carries out one step and tells Run how it ended. A custom step handles everything itself; the
// note, attempts, timeout and silent fields then have no effect. Otherwise the command is sent up
// to `attempts` times, and a timeout, an error or a refused reply uses up one attempt.
StepOutcome HomeRun::RunStep(const HomeStep& step)
{
    if (step.custom)
        return step.custom(*this);
    // Built when the step is reached, not when the list is made, so it can depend on what earlier
    // steps found. An empty command skips the step without a note.
    const std::string command = step.commandFrom ? step.commandFrom(*this) : step.command;
    if (command.empty())
        return StepOutcome::Pass;
    for (int attempt = 0; attempt < step.attempts; ++attempt) {
        if (!step.note.empty() && (attempt == 0 || step.noteEachAttempt))
            m_sink.Note(step.note);
        const AtTransaction t = Exchange(command, step.timeout);
        if (t.result == SAW_CANCELLED || Cancelled())
            return StepOutcome::Cancelled;
        if (t.result == SAW_OK) {
            // "OK" alone is not enough: a missing echo, where one is required, or an onOk that
            // returns false makes this a failed attempt, and the command is sent again.
            const bool echoed = !step.needEcho || Contains(t.gathered, command);
            if (echoed && (!step.onOk || step.onOk(*this, t.gathered)))
                return StepOutcome::Pass;
        } else if (t.result == SAW_ERROR) {
            if (step.onError)
                step.onError(*this, t);
            // Such a step takes the module's refusal as final and passes without a retry. A
            // timeout does not come here and still uses up the attempts.
            if (step.errorGoesOn)
                return StepOutcome::Pass;
        }
        // There is no pause after the last attempt, as nothing follows it.
        if (attempt + 1 < step.attempts && !Pause(step.retryPause))
            return StepOutcome::Cancelled;
    }
    if (!step.exhaustedNote.empty())
        m_sink.Note(step.exhaustedNote);
    return step.silent ? StepOutcome::Silent : StepOutcome::Fail;
}

// Works through the steps in order until one fails, the run is cancelled or the list ends. Only
// reaching the end sets ok; a cancelled run shows no message.
HomeRunResult HomeRun::Run(const std::vector<HomeStep>& steps)
{
    m_result = {};
    for (const HomeStep& step : steps) {
        const StepOutcome outcome = RunStep(step);
        if (outcome == StepOutcome::Cancelled || Cancelled()) {
            m_result.cancelled = true;
            return m_result;
        }
        if (outcome == StepOutcome::Silent) {
            // Only the first silent failure is kept, as later ones may just follow from it.
            if (pendingSilent.empty())
                pendingSilent = step.failMessage;
            continue;
        }
        if (outcome == StepOutcome::Fail) {
            m_result.message = step.failMessage;
            // A step without a failMessage ends the run quietly; the caller sees only that ok is
            // not set.
            if (!m_result.message.empty())
                m_sink.Message(m_result.message);
            return m_result;
        }
        // Reached only when the checkpoint step itself passed; if it fails, its own message is
        // shown. A pending message that meets no later checkpoint is not shown, and the run can
        // still end with ok.
        if (step.checkpoint && !pendingSilent.empty()) {
            // An earlier step failed without stopping the run: report that step, not this one.
            m_result.message = pendingSilent;
            m_sink.Message(m_result.message);
            return m_result;
        }
    }
    m_result.ok = true;
    return m_result;
}

// Makes a new HomeRun for each call, so no pending message, baud rate or registration flag carries
// over. The settings go in as a copy, and a subtype found on the way does not change the caller's.
HomeRunResult RunHomeSequence(AtChannel& channel, const RunningFlag* running, HomeSink& sink,
                              const HomeSettings& settings, const std::vector<HomeStep>& steps)
{
    HomeRun run(channel, running, sink, settings);
    return run.Run(steps);
}

// ---- The sequences --------------------------------------------------------------------------------------

namespace {

// Stands first in a list, so that after a failure the labels not yet reached show the idle text
// instead of values from an earlier run.
HomeStep ClearLabels(std::vector<int> ids)
{
    HomeStep s;
    s.name = "labels";
    s.custom = [ids = std::move(ids)](HomeRun& run) {
        for (int id : ids)
            run.Sink().SetLabel(id, kHomeLabelIdle);
        return StepOutcome::Pass;
    };
    return s;
}

// Returning false for a reply without a number makes RunStep try again. A value of 99 is a number
// too, so it passes and goes to the sink as it is.
bool ReadCsq(HomeRun& run, const std::string& reply)
{
    const auto value = ParseCsqValue(reply);
    if (!value)
        return false;
    run.Result().csq = *value;
    run.Sink().SignalFromCsq(run.Settings().family, *value);
    return true;
}

bool ReadAti(HomeRun& run, const std::string& reply)
{
    const AtiInfo info = ParseAtiReply(reply);
    // Checked before any label is set, so an incomplete reply leaves all three untouched.
    if (!info.complete)
        return false;  // a reply without the four lines is not the module information
    run.Sink().SetLabel(kHomeLabelManufacturer, info.manufacturer);
    run.Sink().SetLabel(kHomeLabelModule, info.model);
    run.Sink().SetLabel(kHomeLabelFirmware, info.firmware);
    return true;
}

// Up to `cycles` rounds of AT+CREG? and AT+CGREG?; both registered ends them.
HomeStep RegistrationCycles(int cycles, Ms timeout, std::string note, bool labels, bool loud)
{
    HomeStep s;
    s.name = "registration";
    // Two callers use this step differently. With `loud`, running out of cycles fails the step
    // with this message; without it the step passes and leaves the verdict to the flags.
    s.failMessage = loud ? "Fail to register the network !" : "";
    // Captures by value because the step runs long after this function has returned.
    s.custom = [=](HomeRun& run) {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            bool timedOut = false;
            // Asks for one registration and returns whether it is in place. An error or a timeout
            // counts as not registered and leaves the label as it was; a timeout is also
            // remembered for the message below.
            auto query = [&](const char* command, const char* prefix, int label) {
                const AtTransaction t = run.Exchange(command, timeout);
                if (t.result == SAW_TIMEOUT)
                    timedOut = true;
                if (t.result != SAW_OK)
                    return false;
                const std::string status = ParseRegStatus(t.gathered, prefix);
                if (labels)
                    run.Sink().SetLabel(label, RegistrationText(status));
                return IsRegisteredStatus(status);
            };
            if (!note.empty())
                run.Sink().Note(note);
            // Both flags are set anew in each cycle, so they hold the state of the last one and
            // both registrations must be seen in the same cycle.
            run.circuitRegistered = query("AT+CREG?", "+CREG:", kHomeLabelNetwork);
            if (run.Cancelled())
                return StepOutcome::Cancelled;
            run.packetRegistered = query("AT+CGREG?", "+CGREG:", kHomeLabelGprs);
            if (run.Cancelled())
                return StepOutcome::Cancelled;
            // Does not end the cycles; the message is left for the next checkpoint in the list.
            if (timedOut && run.pendingSilent.empty())
                run.pendingSilent = "Fail to get network information!";
            if (run.circuitRegistered && run.packetRegistered)
                return StepOutcome::Pass;
            // Continues from the 50 that the signal step of the check sequence sets: 60 after the
            // first cycle, 70 after the second.
            if (!loud)
                run.Sink().SetProgress(50 + 10 * (cycle + 1));
            if (cycle + 1 < cycles && !run.Pause(Ms{1000}))
                return StepOutcome::Cancelled;
        }
        if (!loud)
            return StepOutcome::Pass;  // the check sequence judges the flags at its end
        run.Sink().Note(kAntennaNote);
        return StepOutcome::Fail;
    };
    return s;
}

// The SIM's ICCID into its label.
HomeStep IccidStep()
{
    HomeStep s;
    s.name = "JCCID";
    s.note = "/* Use AT+JCCID to query ICCID number of SIM card */";
    s.command = "AT+JCCID";
    // ParseIccidReply counts lines from the echo, so a reply without it must not be accepted.
    s.needEcho = true;
    s.onOk = [](HomeRun& run, const std::string& reply) {
        run.Sink().SetLabel(kHomeLabelIccid, ParseIccidReply(reply));
        return true;
    };
    s.failMessage = "Fail to query ICCID number of SIM card!";
    return s;
}

// The SIM's IMSI into its label and the result; with a resolver, also the network it belongs to.
HomeStep ImsiStep(ImsiResolver resolver)
{
    HomeStep s;
    s.name = "CIMI";
    s.note = "/* Use AT+CIMI to query the IMSI of SIM card */";
    s.command = "AT+CIMI";
    s.needEcho = true;
    s.onOk = [resolver](HomeRun& run, const std::string& reply) {
        run.Result().imsi = ParseImsiReply(reply);
        run.Sink().SetLabel(kHomeLabelImsi, run.Result().imsi);
        // The resolver is optional; without one the network in the result is not set here.
        if (resolver)
            run.Result().network = resolver(run.Result().imsi);
        return true;
    };
    s.failMessage = "Fail to query the IMSI of SIM card!";
    return s;
}

}  // namespace

namespace {

// The steps that more than one sequence asks in the same way; only their texts and whether they are a
// checkpoint differ.
HomeStep AtiStep(const char* note, bool checkpoint)
{
    HomeStep s;
    s.name = "ATI";
    s.note = note;
    s.command = "ATI";
    s.needEcho = true;
    // The echo required above keeps the line positions right for ParseAtiReply.
    s.onOk = ReadAti;
    s.failMessage = "Fail to get module information!";
    s.checkpoint = checkpoint;
    return s;
}

HomeStep CpinStep(const char* failMessage, bool checkpoint)
{
    HomeStep s;
    s.name = "CPIN";
    s.note = "/* Use AT+CPIN? to query the SIM card status : SIM card inserted or not, locked or unlocked */";
    s.command = "AT+CPIN?";
    // A locked SIM also answers with "OK" but names another state, such as "SIM PIN". That counts
    // as a failed attempt, and since it is no error, SimErrorNote is not called for it.
    s.onOk = [](HomeRun&, const std::string& reply) { return Contains(reply, "+CPIN: READY"); };
    s.onError = SimErrorNote;
    s.failMessage = failMessage;
    s.checkpoint = checkpoint;
    return s;
}

HomeStep CsqStep(int attempts, Ms retryPause)
{
    HomeStep s;
    s.name = "CSQ";
    s.note = "/* Use AT+CSQ to query current signal quality */";
    s.command = "AT+CSQ";
    s.timeout = Ms{1000};
    // Attempts are also used up by an "OK" without a readable value, not only by errors and
    // timeouts.
    s.attempts = attempts;
    s.retryPause = retryPause;
    s.onOk = ReadCsq;
    s.failMessage = "Fail to query current signal quality!";
    return s;
}

HomeStep CopsStep(const char* failMessage, bool checkpoint)
{
    HomeStep s;
    s.name = "COPS";
    s.note = "/* Use AT+COPS? to query current Network Operator */";
    s.command = "AT+COPS?";
    s.timeout = Ms{5000};
    s.onOk = [](HomeRun& run, const std::string& reply) {
        // Only a missing line fails the step. A line without an operator name passes and sets the
        // label to an empty text.
        if (!Contains(reply, "+COPS:"))
            return false;
        run.Sink().SetLabel(kHomeLabelOperator, ParseCopsOperator(reply));
        return true;
    };
    s.failMessage = failMessage;
    s.checkpoint = checkpoint;
    return s;
}

// Asked of family 2 only; skipped for the others.
HomeStep CeregStep()
{
    HomeStep s;
    s.name = "CEREG";
    s.note = "/*Use AT+CEREG? to query current EPS Network Registration Status*/";
    // The family is read when the step runs. With no onOk set, any "OK" passes; the status in the
    // reply is not looked at.
    s.commandFrom = [](HomeRun& run) { return run.Settings().family == 2 ? std::string("AT+CEREG?") : std::string(); };
    s.timeout = Ms{5000};
    s.failMessage = "Fail to query current EPS Network Registration Status!";
    return s;
}

}  // namespace

// Builds the full sequence after connecting. Its order carries dependencies: the sync proves that
// the module answers, ATE1 switches on the echo that later steps require, the baud rate query
// decides whether the two steps after it send anything, and identification comes before the URC
// port command that depends on the subtype. The checkpoints at ATI, CPIN and COPS report silent
// failures collected up to there.
std::vector<HomeStep> HomeInitSteps()
{
    std::vector<HomeStep> steps;
    steps.push_back(ClearLabels({kHomeLabelOperator, kHomeLabelNetwork, kHomeLabelGprs, kHomeLabelManufacturer,
                                 kHomeLabelModule, kHomeLabelFirmware, kHomeLabelIccid, kHomeLabelImsi}));
    {
        HomeStep s;
        s.name = "sync";
        s.note = "/* Start AT SYNC: Send AT every 500ms, if receive OK, SYNC success, if no OK return after sending AT "
                 "10 times, SYNC fail */";
        s.command = "AT";
        s.timeout = Ms{500};
        // Ten attempts of at most 500 ms each; the long note below goes out once, after the last
        // of them.
        s.attempts = 10;
        s.exhaustedNote = "/* No OK return after 10 times, will pop out error message of SYNC fail, you may check below "
                          "settings are correct and then connect to module again: \r\n 1.the module power on normally "
                          "\r\n 2.serial port cable is connected\r\n 3.the baudrate in serial port parameter set is the "
                          "same with module */";
        s.failMessage = "Fail to AT SYNC!";
        steps.push_back(s);
    }
    // Appends a step that needs nothing but "OK", so the order of the calls is the order of
    // sending.
    auto simple = [&](const char* name, const char* note, const char* command, const char* fail) {
        HomeStep s;
        s.name = name;
        s.note = note;
        s.command = command;
        s.failMessage = fail;
        steps.push_back(s);
    };
    simple("ATV1", "/* Use ATV1 to set the response format */", "ATV1", "Fail to set the response format!");
    // Must come before ATI, GSN, CIMI and JCCID, which fail when their command is not echoed.
    simple("ATE1", "/* Use ATE1 to enable echo mode */", "ATE1", "Fail to enable echo mode!");
    simple("CMEE", "/* Use AT+CMEE=2 to enable result code and use verbose values */", "AT+CMEE=2",
           "Fail to enable result code and use verbose values!");
    {
        HomeStep s;
        s.name = "IPR?";
        s.note = "/* Get the baudrate, if the value is 0 (auto baudrate), then it will be set to 115200 (fixed "
                 "baudrate) to assure reliable communication and avoid any problems caused by undetermined baudrate "
                 "between DCE and DTE, value of IPR should be saved with AT&W */";
        s.command = "AT+IPR?";
        s.onOk = [](HomeRun& run, const std::string& reply) {
            // Stored for the next two steps. A reply without the value becomes an empty text,
            // which makes both skip, as does any fixed rate.
            run.ipr = ParseIprValue(reply).value_or("");
            return true;
        };
        s.failMessage = "Fail to get the module baudrate mode!";
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "IPR=";
        s.commandFrom = [](HomeRun& run) {
            // The rate sent is the one in the settings of this run, whatever number the note above
            // names.
            return run.ipr == "0" ? "AT+IPR=" + std::to_string(run.Settings().baudRate) : std::string();
        };
        s.failMessage = "Fail to set the module baudrate!";
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "AT&W";
        // Tests the same value as the step before, so the module's parameters are saved only after
        // the rate was set here.
        s.commandFrom = [](HomeRun& run) { return run.ipr == "0" ? std::string("AT&W") : std::string(); };
        s.onError = [](HomeRun& run, const AtTransaction&) { run.Sink().Note("/* Fail to save baudrate parameter */ "); };
        // An error is only noted and the run goes on with nothing pending. If no answer comes at
        // all, the step ends silently and the ATI checkpoint reports it.
        s.errorGoesOn = true;
        s.silent = true;
        s.failMessage = "Fail to save the module baudrate!";
        steps.push_back(s);
    }
    steps.push_back(
        AtiStep("/* Use ATI to get module information of Manufacturer ID, Device module and Firmware version */", true));
    {
        HomeStep s;
        s.name = "GSN";
        s.note = "/* Use AT+GSN to query the IMEI of module */";
        s.command = "AT+GSN";
        s.needEcho = true;
        s.failMessage = "Fail to query the IMEI of SIM card!";
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "identify";
        s.failMessage = "Fail to identify the module!";
        s.custom = [](HomeRun& run) {
            // ATI is sent a second time because ReadAti only fills the labels and does not keep
            // the reply.
            const AtTransaction t = run.Exchange("ATI", Ms{3000});
            if (t.result == SAW_CANCELLED || run.Cancelled())
                return StepOutcome::Cancelled;
            const std::string revision = t.result == SAW_OK ? RevisionText(t.gathered) : std::string();
            const ModuleIdentity identity = IdentifyModule(revision);
            run.Result().identity = identity;
            // The URC port step further on reads this subtype to choose its command. Only the
            // subtype is taken over; the family in the settings stays as configured.
            if (identity.family == 1)
                run.Settings().family1Subtype = identity.subtype;
            // A different family is reported to the sink but does not stop the run.
            if (identity.family >= 0 && identity.family != run.Settings().family)
                run.Sink().ModelMismatch();
            run.Sink().ModuleIdentified(identity);
            // An unreadable revision does not end the run here; CPIN, the next checkpoint, reports
            // it.
            return revision.empty() ? StepOutcome::Silent : StepOutcome::Pass;
        };
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "URC port";
        s.commandFrom = [](HomeRun& run) {
            const HomeSettings& h = run.Settings();
            return UrcPortCommand(h.family, h.family1Subtype, h.portKind, h.interfaceIndex);
        };
        // A refused port setting lets the run go on to CPIN, which reports it once the SIM is
        // known to be ready.
        s.silent = true;
        s.failMessage = "Fail to set the URC port!";
        steps.push_back(s);
    }
    steps.push_back(CpinStep("SIM is not ready!", true));
    // No resolver is passed, so this sequence reads the IMSI without looking up its network.
    steps.push_back(ImsiStep({}));
    steps.push_back(IccidStep());
    steps.push_back(CsqStep(5, Ms{1000}));
    steps.push_back(RegistrationCycles(5, Ms{3000},
                                       "/* Use AT+CREG? /AT+CGREG? to query the network registration status. */",
                                       true, true));
    // As the checkpoint after the registration step, it also reports a query there that timed out.
    steps.push_back(CopsStep("Fail to query current network operator!", true));
    steps.push_back(CeregStep());
    return steps;
}

std::vector<HomeStep> ModuleInfoSteps()
{
    std::vector<HomeStep> steps;
    steps.push_back(ClearLabels({kHomeLabelManufacturer, kHomeLabelModule, kHomeLabelFirmware}));
    steps.push_back(
        AtiStep("/* Use ATI to get module information of Manufacturer ID, Device modle and Firmware version */", false));
    return steps;
}

std::vector<HomeStep> RegistrationInfoSteps()
{
    std::vector<HomeStep> steps;
    steps.push_back(ClearLabels({kHomeLabelOperator, kHomeLabelNetwork, kHomeLabelGprs}));
    steps.push_back(CpinStep("SIM card is not ready!", false));
    // Up to ten attempts with no pause between them.
    steps.push_back(CsqStep(10, Ms{0}));
    // Adds a single status query. Unlike RegistrationCycles it only displays: "+CREG: 0,2" sets
    // the label to "Not registered" and the step passes.
    auto reg = [&](const char* note, const char* command, const char* prefix, int label, const char* fail) {
        HomeStep s;
        s.name = command;
        s.note = note;
        s.command = command;
        s.onOk = [prefix, label](HomeRun& run, const std::string& reply) {
            if (!Contains(reply, prefix))
                return false;
            run.Sink().SetLabel(label, RegistrationText(ParseRegStatus(reply, prefix)));
            return true;
        };
        s.failMessage = fail;
        steps.push_back(s);
    };
    reg("/* Use AT+CREG? /AT+CGREG? to query the network registration status. */", "AT+CREG?", "+CREG:",
        kHomeLabelNetwork, "Fail to get network information!");
    // No note here, as the one for CREG already names both commands.
    reg("", "AT+CGREG?", "+CGREG:", kHomeLabelGprs, "Fail to register the network !");
    steps.push_back(CopsStep("Fail to query current Network Operator!", false));
    return steps;
}

std::vector<HomeStep> SimInfoSteps(ImsiResolver resolver)
{
    std::vector<HomeStep> steps;
    steps.push_back(ClearLabels({kHomeLabelIccid, kHomeLabelImsi}));
    steps.push_back(IccidStep());
    // With a resolver given, this step also puts the SIM's network into the result.
    steps.push_back(ImsiStep(resolver));
    return steps;
}

// Kind 0 maps to mode 1 and the listed kinds to mode 0. The others, 1 and 5 among them, give -1.
int CheckSequenceMode(int checkKind)
{
    if (checkKind == 0)
        return 1;
    switch (checkKind) {
    case 2: case 3: case 4: case 6: case 7: case 8:
        return 0;
    default:
        return -1;
    }
}

// Builds the check with a progress bar: 0 at the start, 25 after the SIM, 50 after the signal, 60
// and 70 during registration and 100 at the end. Apart from the CEREG step, the steps have no
// failMessage, so a failure ends the run without a message.
std::vector<HomeStep> CheckSequenceSteps(bool withServiceCentre)
{
    constexpr Ms kTimeout{5000};
    std::vector<HomeStep> steps;
    {
        HomeStep s;
        s.name = "start";
        s.custom = [](HomeRun& run) {
            // The registration step overwrites both flags in its first cycle; the last step reads
            // them.
            run.circuitRegistered = run.packetRegistered = true;
            run.Sink().SetPrompt("Use AT+CPIN? to query the SIM card status");
            run.Sink().SetProgress(0);
            return StepOutcome::Pass;
        };
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "CPIN";
        s.note = "/* use AT+CPIN? to query the SIM card status : SIM card inserted or not, locked or unlocked */";
        s.command = "AT+CPIN?";
        s.timeout = kTimeout;
        s.onOk = [](HomeRun& run, const std::string& reply) {
            if (!Contains(reply, "+CPIN: READY"))
                return false;
            run.Sink().SetProgress(25);
            return true;
        };
        s.onError = SimErrorNote;
        steps.push_back(s);
    }
    steps.push_back(CeregStep());
    {
        HomeStep s;
        s.name = "CSQ";
        // A custom step, because it moves the progress and sets the signal level itself. An "OK"
        // without a readable value is retried like an error, and after two attempts the check
        // fails.
        s.custom = [kTimeout](HomeRun& run) {
            run.Sink().SetPrompt("use AT+CSQ to query current signal quality");
            run.Sink().Note("/* use AT+CSQ to query current signal quality */");
            for (int attempt = 0; attempt < 2; ++attempt) {
                const AtTransaction t = run.Exchange("AT+CSQ", kTimeout);
                if (t.result == SAW_CANCELLED || run.Cancelled())
                    return StepOutcome::Cancelled;
                const auto value = t.result == SAW_OK ? ParseCsqValue(t.gathered) : std::nullopt;
                if (value) {
                    run.Result().csq = *value;
                    run.Sink().SetProgress(50);
                    run.Sink().SetSignalLevel(CsqSignalLevel(*value));
                    return StepOutcome::Pass;
                }
                if (!run.Pause(Ms{1000}))
                    return StepOutcome::Cancelled;
                run.Sink().SetProgress(25 + attempt);
            }
            return StepOutcome::Fail;
        };
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "prompt";
        s.custom = [](HomeRun& run) {
            run.Sink().SetPrompt("use AT+CREG? /AT+CGREG? to query the network registration states");
            return StepOutcome::Pass;
        };
        steps.push_back(s);
    }
    // Passes even when not registered, so the service centre can still be asked for before the
    // last step gives the verdict.
    steps.push_back(RegistrationCycles(2, kTimeout,
                                       "/* use AT+CREG? /AT+CGREG? to query the network registration status, if the "
                                       "return value is [0,1] or [0,5], it is successfully registered, other value "
                                       "is fail to register */",
                                       false, false));
    if (withServiceCentre) {
        HomeStep s;
        s.name = "CSCA";
        s.note = "/*Use AT+CSCA? to query Service Center Address*/";
        s.command = "AT+CSCA?";
        s.timeout = kTimeout;
        // The number between the quotes of the +CSCA: line; the step passes on "OK" whatever it holds.
        s.onOk = [](HomeRun& run, const std::string& reply) {
            const std::size_t tag = reply.find("+CSCA:");
            if (tag == std::string::npos)
                return true;
            const std::size_t end = reply.find('\n', tag);
            const std::string line = reply.substr(tag, end == std::string::npos ? end : end - tag);
            const std::size_t open = line.find('"');
            // Without an opening quote this stays npos, so a line with no quote or only one leaves
            // the service centre unset.
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close != std::string::npos)
                run.Result().serviceCentre = line.substr(open + 1, close - open - 1);
            return true;
        };
        steps.push_back(s);
    }
    {
        HomeStep s;
        s.name = "registered";
        s.custom = [](HomeRun& run) {
            // Set before the verdict, so the progress reaches 100 even when the module is not
            // registered and the check fails.
            run.Sink().SetProgress(100);
            if (run.circuitRegistered && run.packetRegistered)
                return StepOutcome::Pass;
            run.Sink().Note(kAntennaNote);
            return StepOutcome::Fail;
        };
        steps.push_back(s);
    }
    return steps;
}

}  // namespace corv
