#include "fota/pellam_config.h"

#include <filesystem>

namespace corv::fota {

namespace {

constexpr const char* kSection = "Main";

int ClampIndex(int index, std::size_t size, int fallback)
{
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
    s.baudIndex = ClampIndex(ini.GetInt(kSection, "Baudrate", kDefaultBaudIndex), kBaudRates.size(), kDefaultBaudIndex);
    s.blockSizeIndex = ClampIndex(ini.GetInt(kSection, "Block_Size", kDefaultBlockSizeIndex), kBlockSizes.size(),
                                  kDefaultBlockSizeIndex);
    s.showDebug = ini.GetBool(kSection, "Show_Debug", false);
    s.runNewSw = ini.GetBool(kSection, "Run_New_SW", false);
    s.binFilePath = ini.GetString(kSection, "BinFilePath", "");
    return s;
}

bool SaveSettings(const CIniFile& ini, const PellamSettings& s)
{
    bool ok = ini.WriteInt(kSection, "Baudrate", s.baudIndex);
    ok = ini.WriteInt(kSection, "Block_Size", s.blockSizeIndex) && ok;
    ok = ini.WriteBool(kSection, "Show_Debug", s.showDebug) && ok;
    ok = ini.WriteBool(kSection, "Run_New_SW", s.runNewSw) && ok;
    ok = ini.WriteString(kSection, "BinFilePath", s.binFilePath) && ok;
    return ok;
}

}  // namespace corv::fota
