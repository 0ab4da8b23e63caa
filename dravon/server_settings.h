// The server's settings in section SET of "Config.ini" in its folder, and this machine's IPv4 addresses
// for the case that the settings name none.
#pragma once

#include "common/ini_file.h"

#include <array>
#include <string>
#include <vector>

namespace corv::dravon {

using corv::CIniFile;

inline constexpr const char* kSettingsSection = "SET";

// The values of the Option dialog.
struct OptionSettings {
    std::array<int, 4> ip{0, 0, 0, 0};  // IP1..IP4; all 0: this machine's first address
    bool tcpEnable = false;
    bool udpEnable = false;
    int tcpPort = 0;
    int udpPort = 0;
    int udpTimeOut = 60;  // seconds of silence after which a UDP peer is dropped
};

// The view's own two keys.
struct ViewSettings {
    int showFormat = 0;  // REdit_Format: 0 characters, 1 hex
    bool saveAllLog = false;
};

OptionSettings LoadSettings(const CIniFile& file);
// Writes the nine keys in one replace of the file (all new or, on failure, all old); the error if it failed.
Status SaveSettings(const CIniFile& file, const OptionSettings& settings);
ViewSettings LoadViewSettings(const CIniFile& file);
// Both keys in one replace of the file; the error if it failed.
Status SaveViewSettings(const CIniFile& file, const ViewSettings& settings);

// The IPv4 addresses of the interfaces that are up, those of real interfaces before loopback ones, in
// dotted form. The host name is not used: on many systems it resolves to a loopback alias.
std::vector<std::string> LocalIpv4Addresses();

}  // namespace corv::dravon
