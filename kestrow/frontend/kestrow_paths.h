// The files of the upgrade tool, all in its working folder, as the main view hands them to the pages.
#pragma once

#include <array>
#include <string>

namespace corv::kestrow {

inline constexpr const char* kKestrowTitle = "Kestrow_V4.6";
inline constexpr const char* kKestrowLatestUpdate = "Latest Update 12/26/2017";

struct KestrowPaths {
    std::string curDir;             // the working folder without a trailing '/'
    std::string singleMainIni;      // "<dir>/MainConfig.ini"
    std::string singleParamsIni;    // "<dir>/Params_Main.ini"
    std::string singleLogFile;      // "<dir>/Debug_Log_File.log"
    std::string multiConfigIni;     // "<dir>/Multi_Config.ini"
    std::string multiParamsIni;     // "<dir>/Params_Main.ini"
    std::array<std::string, 10> channelLogs;  // "<dir>/log/Debug_Log_File_<n>.log"
};

// The paths below the folder; one trailing '/' is removed first (the root "/" gives "/MainConfig.ini").
KestrowPaths MakeKestrowPaths(const std::string& workingDir);

}  // namespace corv::kestrow
