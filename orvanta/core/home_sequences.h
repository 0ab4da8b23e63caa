// The Home page's module conversations: synchronisation and automatic initialisation, the three information
// queries and the check sequence run before the pages that need a ready module.
//
// Each sequence is a table of steps (note, command, time-out, attempts, what passes, what a failure says)
// run by one step engine over the AT channel. The replies are read by the plain parsers below. What a
// sequence finds goes to a HomeSink; the Home page carries it to its window on the user-interface thread.
#pragma once

#include "orvanta/core/send_and_wait.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Result labels of the Home page.
inline constexpr int kHomeLabelManufacturer = 1207;
inline constexpr int kHomeLabelModule = 1208;
inline constexpr int kHomeLabelFirmware = 1209;
inline constexpr int kHomeLabelOperator = 1210;
inline constexpr int kHomeLabelNetwork = 1212;
inline constexpr int kHomeLabelGprs = 1213;
inline constexpr int kHomeLabelIccid = 1217;
inline constexpr int kHomeLabelImsi = 1218;
inline constexpr const char* kHomeLabelIdle = "... ...";

// ---- Parsers -------------------------------------------------------------------------------------------

// Lines of a reply split at CR and LF, empty ones dropped.
std::vector<std::string> HomeReplyLines(std::string_view reply);

// The ATI reply: line 1 the echo, then manufacturer, model and "Revision: <text>".
struct AtiInfo {
    std::string manufacturer;
    std::string model;
    std::string firmware;  // after the first ':' of line 4, "---" when it has none
    bool complete = false; // the reply held all four lines
};
AtiInfo ParseAtiReply(std::string_view reply);

// The text after the first ':' following "Revision", up to and including the next LF; empty when any of
// them is missing.
std::string RevisionText(std::string_view reply);

struct ModuleIdentity {
    int family = -1;   // -1: the text matched no known module
    int subtype = -1;
    bool operator==(const ModuleIdentity&) const = default;
};
// Family and subtype from the Revision text; the first marker of the table that occurs wins.
ModuleIdentity IdentifyModule(std::string_view revision);

// The value of "+IPR: <v>"; nullopt when the reply has no "+IPR:".
std::optional<std::string> ParseIprValue(std::string_view reply);

// The RSSI of "+CSQ: <rssi>,<ber>"; nullopt without "+CSQ:" or a number.
std::optional<int> ParseCsqValue(std::string_view reply);
// Signal level 0..5 of the caption strip; 99 ("not known") and values out of range give 0.
int CsqSignalLevel(int csq);

// The <stat> of "+CREG: <n>,<stat>[,...]" (prefix "+CREG:", "+CGREG:" or "+CEREG:"), blanks removed;
// empty without the prefix.
std::string ParseRegStatus(std::string_view reply, std::string_view prefix);
std::string RegistrationText(std::string_view status);
bool IsRegisteredStatus(std::string_view status);

// The operator name between the first two double quotes after "+COPS:"; empty without a name.
std::string ParseCopsOperator(std::string_view reply);

// Line 2 of the AT+JCCID reply; the value after the last ": " when the line holds '+' and ':'.
std::string ParseIccidReply(std::string_view reply);
// Line 2 of the AT+CIMI reply (the IMSI).
std::string ParseImsiReply(std::string_view reply);

// Port kinds of the module's ports.
inline constexpr int kPortKindSerial = 0;
inline constexpr int kPortKindAt = 1;
inline constexpr int kPortKindModem = 4;

// The command that routes unsolicited result codes to the port in use; empty for family 0 and for a port
// kind that has no such command.
std::string UrcPortCommand(int family, int family1Subtype, int portKind, int interfaceIndex);

// "COM%d,%d,%d,%d" (or "COM[?],%d,%d,%d" without a port number above 0) with the parity text (",None",
// ",Odd", ",Even", ",CRC") and the flow-control text (",None", ",HW", ",SW"); unknown values add nothing.
std::string FormatPortSummary(int port, int baud, int dataBits, int stopBits, int parity, int flow);

// ---- What the sequences report --------------------------------------------------------------------------

class HomeSink {
public:
    virtual ~HomeSink() = default;
    virtual void Note(const std::string& text) = 0;             // a comment line for the data view
    virtual void SetLabel(int id, const std::string& text) = 0; // a result label
    virtual void Message(const std::string& text) = 0;          // a message box the user closes
    virtual void SignalFromCsq(int /*family*/, int /*csq*/) {}
    virtual void SetSignalLevel(int /*level*/) {}
    // Identification done (identity.family -1 when the module was not recognised).
    virtual void ModuleIdentified(const ModuleIdentity& /*identity*/) {}
    // The module belongs to another family than the one chosen at start.
    virtual void ModelMismatch() {}
    // Check sequence only.
    virtual void SetPrompt(const std::string& /*text*/) {}
    virtual void SetProgress(int /*percent*/) {}
};

struct HomeSettings {
    int family = 0;        // the module family chosen at start
    int baudRate = 115200; // "bautrate" of the serial settings
    int portKind = kPortKindSerial;
    int interfaceIndex = 0;
    int family1Subtype = 0; // as known before identification
};

struct SimNetworkCodes {
    std::string mcc;
    std::string mnc;
};
// Resolves an IMSI to its network (the length of the MNC comes from the network, not from the IMSI).
using ImsiResolver = std::function<SimNetworkCodes(std::string_view imsi)>;

// What a run found, for the caller.
struct HomeRunResult {
    bool ok = false;        // every step passed
    bool cancelled = false; // the running flag dropped
    std::string message;    // the failure message shown, empty when none
    ModuleIdentity identity;
    std::string imsi;
    SimNetworkCodes network;
    int csq = -1;
    std::string serviceCentre;  // the SMS centre number of the AT+CSCA? answer, as the module gave it
};

// ---- The step engine ------------------------------------------------------------------------------------

class HomeRun;

enum class StepOutcome { Pass, Fail, Silent, Cancelled };

struct HomeStep {
    std::string name;    // for traces and tests
    std::string note;    // written before the first attempt ("" none)
    bool noteEachAttempt = false;
    std::string command; // fixed command
    // Builds the command from what the run knows; an empty command skips the step.
    std::function<std::string(HomeRun&)> commandFrom;
    std::chrono::milliseconds timeout{3000};
    int attempts = 1;
    std::chrono::milliseconds retryPause{0};
    bool needEcho = false; // "OK" without the command's echo fails the attempt
    // On "OK": reads the reply; false fails the attempt.
    std::function<bool(HomeRun&, const std::string& reply)> onOk;
    // On "ERROR" (before the failure): notes about the error.
    std::function<void(HomeRun&, const AtTransaction&)> onError;
    bool errorGoesOn = false; // "ERROR" passes the step (after onError)
    // A whole step of its own (registration cycles); replaces the command exchange.
    std::function<StepOutcome(HomeRun&)> custom;
    std::string failMessage;   // shown when the step fails
    std::string exhaustedNote; // written before the failure message
    // A silent failure lets the sequence go on; the failure is reported at the next checkpoint.
    bool silent = false;
    bool checkpoint = false; // after a pass: an earlier silent failure ends the run with its own message
};

class HomeRun {
public:
    HomeRun(AtChannel& channel, const RunningFlag* running, HomeSink& sink, HomeSettings settings);

    // Runs the steps in order; the first loud failure shows its message and ends the run.
    HomeRunResult Run(const std::vector<HomeStep>& steps);

    // One exchange: the transaction's result, with "OK without the echo" counted as an error.
    AtTransaction Exchange(const std::string& command, std::chrono::milliseconds timeout);
    // Waits unless the run was cancelled; false when it was.
    bool Pause(std::chrono::milliseconds pause);
    bool Cancelled() const;

    HomeSink& Sink() { return m_sink; }
    HomeSettings& Settings() { return m_settings; }
    HomeRunResult& Result() { return m_result; }
    // Set by the sequences while they run.
    std::string ipr;             // the +IPR value read
    bool circuitRegistered = true;
    bool packetRegistered = true;
    std::string pendingSilent;   // message of the first silent failure not yet reported

private:
    StepOutcome RunStep(const HomeStep& step);

    AtChannel& m_channel;
    const RunningFlag* m_running;
    HomeSink& m_sink;
    HomeSettings m_settings;
    HomeRunResult m_result;
};

// ---- The sequences --------------------------------------------------------------------------------------

// Synchronisation, automatic initialisation and identification, run after Connect.
std::vector<HomeStep> HomeInitSteps();
// The Home page's information buttons.
std::vector<HomeStep> ModuleInfoSteps();
std::vector<HomeStep> RegistrationInfoSteps();
std::vector<HomeStep> SimInfoSteps(ImsiResolver resolver);
// The check sequence before a page; with the service-centre check for the SMS page.
std::vector<HomeStep> CheckSequenceSteps(bool withServiceCentre);
// Which check a page kind runs: 1 with the service centre, 0 without, -1 none.
int CheckSequenceMode(int checkKind);

// Convenience: runs a sequence. The busy flag is the caller's (taken before the worker starts).
HomeRunResult RunHomeSequence(AtChannel& channel, const RunningFlag* running, HomeSink& sink,
                              const HomeSettings& settings, const std::vector<HomeStep>& steps);

}  // namespace corv
