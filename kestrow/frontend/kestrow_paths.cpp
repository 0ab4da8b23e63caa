/*
 * Builds the tool's file paths by appending fixed names to the working folder, without touching
 * the disk.
 */
#include "kestrow/frontend/kestrow_paths.h"

namespace corv::kestrow {

KestrowPaths MakeKestrowPaths(const std::string& workingDir)
{
    KestrowPaths p;
    p.curDir = workingDir;
    // The empty test must come first, since back() on an empty string is undefined. Only one '/'
    // goes: "/opt/t//" becomes "/opt/t/".
    if (!p.curDir.empty() && p.curDir.back() == '/')
        p.curDir.pop_back();
    p.singleMainIni = p.curDir + "/MainConfig.ini";
    p.singleParamsIni = p.curDir + "/Params_Main.ini";
    p.singleLogFile = p.curDir + "/Debug_Log_File.log";
    p.multiConfigIni = p.curDir + "/Multi_Config.ini";
    p.multiParamsIni = p.curDir + "/Params_Main.ini";
    for (std::size_t i = 0; i < p.channelLogs.size(); ++i)
        p.channelLogs[i] = p.curDir + "/log/Debug_Log_File_" + std::to_string(i + 1) + ".log";
    return p;
}

}  // namespace corv::kestrow
