#include "kestrow/engines/nbiot/download_nbiot.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

namespace fs = std::filesystem;

struct ResetRule {
    const char* phrase;
    const char* text;
    int mark;  // 0 none, 1 first, 2 again
};

// Tested in this order; the first one found ends the pass.
constexpr ResetRule kResetRules[] = {
    {"trying to reset ue using at command", "Please wait for a few minutes", 0},
    {"trying to reset ue using bootloader commands", "Trying to reset ue using BootLoader commands", 1},
    {"waiting for bootloader", "Waiting for bootloader to send info message...", 1},
    {"try resetting again", "Unable to verify bootloader connection - try resetting again...", 2},
};

enum class PhaseKind {
    Fixed,       // position as given
    CountToOne,  // counter n of d, at most 1
    CountTo99,   // counter n of d, at most 0.99, n shown in the text
    Fail,
    Pass,
};

struct PhaseRule {
    const char* phrase;
    const char* text;
    PhaseKind kind;
    int permille = 0;    // Fixed
    int divisor = 0;     // counters
    int counter = -1;    // index into the phase counters (CountToOne) or the core counters (CountTo99)
    std::initializer_list<const char*> longer{};  // longer phrases that start with this one: not this phrase
};

// All tested in this order on the same text after each chunk; each phrase found counts once and cuts the
// text after it. The shorter "programming protocol" and "programming application" skip the lines of their
// longer relatives, which are counted by their own rows.
const PhaseRule kPhaseRules[] = {
    {"initial bootinfo", "Initial bootInfo", PhaseKind::Fixed, 100},
    {"programming securitya core", "Programming SecurityA core......", PhaseKind::CountToOne, 0, 30, 0},
    {"programming protocola core", "Programming ProtocolA core......", PhaseKind::CountToOne, 0, 200, 1},
    {"programming securityb core", "Programming SecurityB core......", PhaseKind::CountToOne, 0, 15, 2},
    {"programming applicationa core", "Programming ApplicationA core......", PhaseKind::CountToOne, 0, 33, 3},
    {"setting front-end configuration", "Setting front-end configuration......", PhaseKind::Fixed, 700},
    {"setting general configuration", "Setting general configuration......", PhaseKind::CountToOne, 0, 20, 4},
    {"sorry", "Download Fail", PhaseKind::Fail},
    {"validating checksum for security core", "Validating checksum for Security core...", PhaseKind::Fixed, 100},
    {"programming security core", "Programming Security core %d(40)......", PhaseKind::CountTo99, 0, 40, 0},
    {"validating checksum for protocol core", "Validating checksum for Protocol core..", PhaseKind::Fixed, 200},
    {"programming protocol", "Programming Protocol core %d(330)......", PhaseKind::CountTo99, 0, 330, 1,
     {"programming protocola core"}},
    {"validating checksum for application core", "Validating checksum for Application core...", PhaseKind::Fixed,
     300},
    {"programming application", "Programming Application core %d(50)......", PhaseKind::CountTo99, 0, 50, 2,
     {"programming applicationupdater", "programming applicationa core"}},
    {"validating checksum for securityupdater core", "Validating checksum for SecurityUpdater core...",
     PhaseKind::Fixed, 400},
    {"programming securityupdater", "Programming SecurityUpdater core %d(50)......", PhaseKind::CountTo99, 0, 50, 3},
    {"validating checksum for applicationupdater core", "Validating checksum for ApplicationUpdater core...",
     PhaseKind::Fixed, 500},
    {"programming applicationupdater", "Programming ApplicationUpdater core %d(20)......", PhaseKind::CountTo99, 0,
     20, 4},
    {"programming frontend configuration", "Programming frontend configuration.", PhaseKind::Fixed, 700},
    {"setting general configuration", "Setting general configuration...", PhaseKind::CountTo99, 0, 30, 5},
    {"something went wrong", "DownLoad Fail", PhaseKind::Fail},
    {"cannot find", "DownLoad Fail", PhaseKind::Fail},
    {"update complete", "DownLoad PASS", PhaseKind::Pass},
};

// The first occurrence of the rule's phrase that is not the start of one of its longer relatives.
std::size_t FindPhrase(const CRunnerText& text, const PhaseRule& rule)
{
    std::size_t at = text.Find(rule.phrase);
    while (at != std::string::npos) {
        bool longer = std::any_of(rule.longer.begin(), rule.longer.end(),
                                  [&](const char* l) { return text.Text().compare(at, std::strlen(l), l) == 0; });
        if (!longer)
            return at;
        at = text.Find(rule.phrase, at + 1);
    }
    return at;
}

int CountPosition(int n, int divisor, int cap)
{
    long long p = static_cast<long long>(n) * 1000 / divisor;
    return static_cast<int>(std::min<long long>(p, cap));
}

}  // namespace

std::string CDownload_NBIoT::Log_File_Path() const
{
    return toolDir + "/NB-IoT/" + std::to_string(channel) + "/log.txt";
}

std::string CDownload_NBIoT::Updater_Path() const
{
    return toolDir + "/NB-IoT/" + std::to_string(channel) + "/UEUpdaterCLI/" + kNbiotUpdaterName;
}

bool CDownload_NBIoT::LOAD_FW_FILE(const std::string& chosenPath)
{
    packageItem = {};
    packagePresent = false;
    std::string folder;
    if (!Get_File_Directory(chosenPath, &folder)) {
        statusText = "ERROR, Get fls file directory fail!";
        Send_Status();
        return false;
    }
    // The chosen file itself is the package; another package in the folder whose name happens to be part
    // of the chosen path is never taken in its place.
    std::string name = To_Upper(fs::path(chosenPath).filename().string());
    const std::string suffix = ".FWPKG";
    std::error_code ec;
    bool isPackage = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!isPackage || !fs::is_regular_file(chosenPath, ec)) {
        statusText = Format_Text("ERROR, LOAD_FW_FILE, There is no %s.file!", "FWPKG");
        Send_Status();
        return false;
    }
    packageItem.name = name.substr(0, name.size() - suffix.size());
    packageItem.path = chosenPath;
    packagePresent = true;
    return true;
}

void CDownload_NBIoT::Reset_Output_State()
{
    coreCounters.fill(0);
    phaseCounters.fill(0);
    m_resetMark = ResetMark::None;
}

RunVerdict CDownload_NBIoT::Apply_Output_Rules(CVendorRun& run)
{
    CRunnerText& text = run.text;
    for (const ResetRule& rule : kResetRules) {
        std::size_t at = text.Find(rule.phrase);
        if (at == std::string::npos)
            continue;
        Send_Status(rule.text);
        if (ownerWnd)
            ownerWnd->ProgressPos(channel, 100);
        text.EraseTo(at + 20);
        m_resetMark = rule.mark == 1 ? ResetMark::First : rule.mark == 2 ? ResetMark::Again : ResetMark::None;
        if (m_resetMark == ResetMark::First) {
            Send_Status("Module Reset");
            if (autoResetFlag != 1)
                Send_Status("Module Reset By Hand");
        } else if (m_resetMark == ResetMark::Again) {
            Send_Status("Module Reset Again");
            if (autoResetFlag != 1)
                Send_Status("Module Reset By Hand Again");
        }
        m_resetMark = ResetMark::None;
        run.Milestone();
        break;
    }

    for (const PhaseRule& rule : kPhaseRules) {
        std::size_t at = FindPhrase(text, rule);
        if (at == std::string::npos)
            continue;
        text.EraseTo(at + std::strlen(rule.phrase));
        int position = 0;
        std::string status = rule.text;
        switch (rule.kind) {
        case PhaseKind::Fixed:
            position = rule.permille;
            break;
        case PhaseKind::CountToOne:
            position = CountPosition(++phaseCounters[rule.counter], rule.divisor, 1000);
            break;
        case PhaseKind::CountTo99: {
            int n = ++coreCounters[rule.counter];
            status = Format_Text(rule.text, n);
            position = CountPosition(n, rule.divisor, 990);
            break;
        }
        case PhaseKind::Fail:
        case PhaseKind::Pass:
            position = 1000;
            break;
        }
        statusText = status;
        Send_Status();
        if (ownerWnd)
            ownerWnd->ProgressPos(channel, position);
        if (rule.kind == PhaseKind::Fail)
            return RunVerdict::Fail;
        if (rule.kind == PhaseKind::Pass)
            return RunVerdict::Pass;
    }
    return RunVerdict::Continue;
}

int CDownload_NBIoT::Download_FW()
{
    UniqueFile log;
    // A log that cannot be written loses its lines, not the download: the updater goes on writing the module,
    // and the operator is told once, when the run ends, which file lost them and why.
    std::string logLost;
    auto writeLog = [&](std::string_view bytes) {
        if (!log || !logLost.empty())
            return;
        if (const int error = Write_Log_Bytes(log.get(), bytes))
            logLost = Log_Write_Failure_Text(Log_File_Path(), error);
    };
    auto tellLogLost = [&]() {
        if (!logLost.empty())
            RaiseNotice(logLost);
    };
    auto fail = [&]() {
        log.reset();
        outputSeen = 0;
        stopRequest.store(-1);
        busy.store(false);
        tellLogLost();
        return 1;
    };

    if (logFlag == 1) {
        std::error_code ec;
        fs::create_directories(fs::path(Log_File_Path()).parent_path(), ec);
        // Created without waiting: a FIFO, a device or a folder in the log's place is refused with what it is.
        auto opened = CreateRegularFileForWriting(Log_File_Path());
        if (!opened) {
            // The reason without the path, which the text names first.
            std::string reason = opened.error().text;
            const std::string path = Log_File_Path();
            if (reason.rfind(path + " ", 0) == 0)
                reason = "it" + reason.substr(path.size());
            else if (const std::size_t at = reason.find(path + ": "); at != std::string::npos)
                reason = reason.substr(at + path.size() + 2);
            statusText = path + " open failure: " + reason;
            Send_Status();
            RaiseNotice(statusText);
            return fail();
        }
        log.reset(*opened);
    }

    Send_Status(kTextWaiting);
    stopRequest.store(-1);
    busy.store(true);
    statusText.clear();
    Reset_Output_State();
    outputSeen = 0;

    auto device = Com_Port_Path(comPort);
    if (!device || !Is_Com_Port_Exist(comPort)) {
        statusText = Format_Text("FAIL, Confirm com port %d fail! ", comPort) + Com_Port_Absence(comPort);
        Send_Status();
        return fail();
    }

    VendorProgramCall call;
    call.argv = {Updater_Path(), "updateall", "--in", packageItem.path, "--port", *device, "--noBaudSwitch",
                 "--passive"};
    call.workingDir = fs::path(Updater_Path()).parent_path();
    call.readSize = 4095;
    call.timeout = silenceTimeout;
    call.startFailText = "Create process fail!";
    call.timeoutText = "Timeout!";
    call.exitGrace = exitGrace;

    if (log) {
        std::string line;
        for (const std::string& arg : call.argv) {
            if (!line.empty())
                line += ' ';
            line += arg.find_first_of(" \t\"") == std::string::npos ? arg : "\"" + arg + "\"";
        }
        line += "\r\n";
        writeLog(line);
    }

    call.onChunk = [&](CVendorRun& run, std::string_view chunk) {
        // An updater that still prints is still working: only silence counts towards the time-out.
        run.Milestone();
        writeLog(chunk);
        outputSeen = 1;
        return Apply_Output_Rules(run);
    };
    // The output ended without "update complete": a failure, whether the updater printed something first
    // or nothing at all.
    call.onEnd = [&](CVendorRun&) {
        if (outputSeen == 0) {
            statusText = "FAIL, UEUpdater ended without output!";
            Send_Status();
        }
        return RunVerdict::Fail;
    };

    Send_Status("DL Start!");
    if (ownerWnd)
        ownerWnd->ProgressPos(channel, 0);

    bool passed = Run_Vendor_Program(*this, call);
    if (!passed) {
        if (statusText.rfind(call.startFailText, 0) == 0 || statusText == call.timeoutText) {
            // The status first: the window shows the reason while the box waits for the operator.
            Send_Status();
            RaiseNotice(statusText);
        }
        return fail();
    }
    log.reset();
    outputSeen = 0;
    stopRequest.store(-1);
    busy.store(false);
    tellLogLost();
    return 0;
}

}  // namespace corv::kestrow
