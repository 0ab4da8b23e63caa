// NB-IoT modules take their ".fwpkg" package through the chipset vendor's console updater. The engine
// hands it the package and the module's port, watches what it prints for known phrases, turns them into
// status texts and a progress position, keeps the raw output in the channel's log file, and decides pass
// or fail from the output: only "update complete" passes.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/vendor_runner.h"

namespace corv::kestrow {

struct FW_FILE_ITEM {
    std::string name;  // upper-cased file name without ".FWPKG"
    std::string path;
};

// Program file of the updater below "<toolDir>/NB-IoT/<channel>/UEUpdaterCLI/".
inline constexpr const char* kNbiotUpdaterName = "UEUpdater.exe";

class CDownload_NBIoT : public CEngineCommon {
public:
    std::string toolDir;
    FW_FILE_ITEM packageItem;
    bool packagePresent = false;
    int comPort = 0;
    int logFlag = 1;
    int outputSeen = 0;
    int autoResetFlag = 0;
    // "programming security core", "programming protocol", "programming application",
    // "programming securityupdater", "programming applicationupdater", second "setting general configuration"
    std::array<int, 6> coreCounters{};
    // "programming securitya core", "programming protocola core", "programming securityb core",
    // "programming applicationa core", first "setting general configuration"
    std::array<int, 5> phaseCounters{};
    // Silence allowed since the start or the updater's last output.
    std::chrono::milliseconds silenceTimeout{300000};
    // After "update complete", how long the updater may take to end by itself; one still running then is
    // ended, so that it cannot hold the module's port.
    std::chrono::milliseconds exitGrace{2000};

    // Takes the chosen file itself as the package; it must be a ".fwpkg" file that exists. On failure the
    // text is in statusText, sent, and the result is false.
    bool LOAD_FW_FILE(const std::string& chosenPath);

    // 0 pass, 1 fail.
    int Download_FW();

    // "<toolDir>/NB-IoT/<channel>/log.txt" and the updater's path.
    std::string Log_File_Path() const;
    std::string Updater_Path() const;

    // Zeroes the counters and the reset marks of a run.
    void Reset_Output_State();
    // The reset and phase rules over the output accumulated so far (run.text), applied after each chunk.
    // Sends the texts and positions they name; Pass after "update complete", Fail after a failure phrase.
    RunVerdict Apply_Output_Rules(CVendorRun& run);

private:
    enum class ResetMark { None, First, Again };
    ResetMark m_resetMark = ResetMark::None;
};

}  // namespace corv::kestrow
