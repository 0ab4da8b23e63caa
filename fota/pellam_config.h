// The downloader's settings in section [Main] of its Config.ini.
//
//   Baudrate     index 0..8 into 4800 .. 921600, default 5 (115200)
//   Block_Size   index 0..3 into 1, 2, 4, 8 KB, default 2 (4 KB)
//   Show_Debug   "1"/"0", default 0
//   Run_New_SW   "1"/"0", default 0
//   BinFilePath  text, default empty
//
// An index outside its table (a hand-edited or damaged file) reads as the default.
#pragma once

#include "common/ini_file.h"

#include <array>
#include <string>

namespace corv::fota {

inline constexpr std::array<int, 9> kBaudRates = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
inline constexpr std::array<int, 4> kBlockSizes = {1024, 2048, 4096, 8192};
inline constexpr int kDefaultBaudIndex = 5;
inline constexpr int kDefaultBlockSizeIndex = 2;

struct PellamSettings {
    int baudIndex = kDefaultBaudIndex;
    int blockSizeIndex = kDefaultBlockSizeIndex;
    bool showDebug = false;
    bool runNewSw = false;
    std::string binFilePath;

    int BaudRate() const;
    int BlockSize() const;
};

// "Config.ini" in the given folder.
std::string PellamConfigPath(const std::string& folder);

PellamSettings LoadSettings(const CIniFile& ini);
// Writes all five keys in one replace of the file (all new or, on failure, all old); the error if it failed.
Status SaveSettings(const CIniFile& ini, const PellamSettings& settings);

}  // namespace corv::fota
