/*
 * Converts section Main of the settings file to a PellamSettings and back, and turns the stored
 * indexes into actual rates and sizes. An index is checked both on loading and on each lookup,
 * because the fields are public and can change in between. Saving writes the indexes as they
 * stand, so a bad one is replaced only when it is loaded again.
 */
#include "fota/pellam_config.h"

#include <filesystem>

namespace corv::fota {

namespace {

constexpr const char* kSection = "Main";

int ClampIndex(int index, std::size_t size, int fallback)
{
    // With the nine baud rates and fallback 5, index 8 stays 8, while 9 and -1 both become 5.
    return index >= 0 && static_cast<std::size_t>(index) < size ? index : fallback;
}

}  // namespace

int PellamSettings::BaudRate() const
{
    return kBaudRates[static_cast<std::size_t>(ClampIndex(baudIndex, kBaudRates.size(), kDefaultBaudIndex))];
}

int PellamSettings::BlockSize() const
{
    return kBlockSizes[static_cast<std::size_t>(ClampIndex(blockSizeIndex, kBlockSizes.size(), kDefaultBlockSizeIndex))];
}

std::string PellamConfigPath(const std::string& folder)
{
    return (std::filesystem::path(folder) / "Config.ini").string();
}

PellamSettings LoadSettings(const CIniFile& ini)
{
    PellamSettings s;
    // The default serves twice: as GetInt's own fallback and as the replacement for a number
    // outside the table.
    s.baudIndex = ClampIndex(ini.GetInt(kSection, "Baudrate", kDefaultBaudIndex), kBaudRates.size(), kDefaultBaudIndex);
    s.blockSizeIndex = ClampIndex(ini.GetInt(kSection, "Block_Size", kDefaultBlockSizeIndex), kBlockSizes.size(),
                                  kDefaultBlockSizeIndex);
    s.showDebug = ini.GetBool(kSection, "Show_Debug", false);
    s.runNewSw = ini.GetBool(kSection, "Run_New_SW", false);
    s.binFilePath = ini.GetString(kSection, "BinFilePath", "");
    return s;
}

Status SaveSettings(const CIniFile& ini, const PellamSettings& s)
{
    const std::string baud = std::to_string(s.baudIndex);
    const std::string block = std::to_string(s.blockSizeIndex);
    return ini.WriteAll(kSection, {
                                      {"Baudrate", baud},
                                      {"Block_Size", block},
                                      {"Show_Debug", s.showDebug ? "1" : "0"},
                                      {"Run_New_SW", s.runNewSw ? "1" : "0"},
                                      {"BinFilePath", s.binFilePath},
                                  });
}

}  // namespace corv::fota
