// The program's settings: every key of sysparam.ini and commport.ini in the param folder, the four values
// kept in the per-user registry file, and the two database keys. Each value is held in a member named after
// its key; a missing file, section or key gives the member's default.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

namespace corv {

class Registry;
class SecretStore;

// sysparam.ini
struct SysParamSettings {
    // [commSRdata]
    int SdataColor_r = 255, SdataColor_g = 0, SdataColor_b = 0;
    int RdataColor_r = 0, RdataColor_g = 0, RdataColor_b = 255;
    int srbkColor_r = 255, srbkColor_g = 255, srbkColor_b = 255;
    int portbuffer = 2048;  // 0 or below reads as 2048
    // [leftcontrolbar]
    int leftbarColor_r = 66, leftbarColor_g = 92, leftbarColor_b = 132;
    // [sysparam]
    int showmaximized = 0;
    int nwidth = 950, nheight = 800;
    // [commSRdata]
    int showsenddata = 0;
    int showreceivedata = 0;
    // [startset]
    int showleftview = 0;
    // [commSRdata]
    int showtime = 0;
    // [function]
    int useoldmcu = 0;
    int showCRLF = 0;
    int GoogleMap = 0;
    int WithEnter = 1;
    std::string nmea_filter = "NMEA";  // an empty value reads as "NMEA"
    // [sysparam]
    int savelog = 0;
    std::string logpath;
    std::string logname_prefix = "moduletest";
    long logfilesize_limited = 50000;
    int width_midview = 440;

    bool operator==(const SysParamSettings&) const = default;
};

// commport.ini, section [commport]. The six values lie together so they can be copied as one block.
struct CommPortSettings {
    int port = -1;          // COM number of the module's AT port; below 1 means none chosen
    int bautrate = 115200;  // key spelt as stored files have it
    int databits = 8;
    int stopbits = 1;
    int verifymode = 0;     // parity: 0 None, 1 Odd, 2 Even, 3 CRC
    int flowctrl = 0;       // 0 None, 1 hardware, 2 software

    bool operator==(const CommPortSettings&) const = default;
};

// Values of the per-user profile, each in a section of its own.
struct RegistryValues {
    int m_nSkinIndex = 0;           // [skinset] skinindex
    int m_nLeftBarShow = 0;         // [leftbar] showhide
    std::string m_strSendFilePath;  // [filepath] sendfilepath; default: the user's home folder
    int moduletype = 0;             // [sysparam] moduletype (the module family)
    // The file was refused when it was read (not a regular file, or far too large): the values are the
    // defaults, and the file is never written.
    bool refused = false;

    bool operator==(const RegistryValues&) const = default;
};

// Keys of the AT-command and APN databases, and the password that unlocks the AT commands manager's
// editing. Kept in the private secrets file, never in a shared settings file, never written to a log or shown.
struct DatabaseKeys {
    std::string m_strAtcDbKey = "Dunmere_RQX";
    std::string m_strApnDbKey = "Halbrin_VZK";
    std::string m_strAtcEditPassword = "Velmark";
};

inline constexpr const char* kSysParamFile = "sysparam.ini";
inline constexpr const char* kCommPortFile = "commport.ini";

// The C library's text-to-integer reading the stored values get: leading blanks, a sign, decimal digits up to
// the first other character; text without digits reads as 0. Values past the range are clamped.
long SettingTextToLong(std::string_view text);

// A value that cannot stand (a data log size limit that is no number, 0 or negative, which would start a
// new file for every text) is replaced by its default, and a line saying so goes to `notes`. A file that
// cannot be read or is refused (not a regular file, or far too large) gives every default and a line in
// `notes` with the reason; the savers below then leave it as it is.
SysParamSettings LoadSysParam(const std::filesystem::path& paramDir, std::vector<std::string>* notes = nullptr);
CommPortSettings LoadCommPortSettings(const std::filesystem::path& paramDir,
                                      std::vector<std::string>* notes = nullptr);
// Write every key of the file at once, keeping anything else in it.
Status SaveSysParam(const std::filesystem::path& paramDir, const SysParamSettings& settings);
Status SaveCommPortSettings(const std::filesystem::path& paramDir, const CommPortSettings& settings);
// Writes one key of sysparam.ini (e.g. "GoogleMap", "width_midview") from the settings.
Status SaveSysParamKey(const std::filesystem::path& paramDir, const SysParamSettings& settings, std::string_view key);

// A refused file (see LoadSysParam) gives every default and a line in `notes` naming it with the reason.
RegistryValues LoadRegistryValues(const Registry& registry, std::vector<std::string>* notes = nullptr);
// Writes nothing for values read from a refused file.
Status SaveRegistryValues(Registry& registry, const RegistryValues& values);

// A secrets file that may not be used (see SecretStore::CheckFile) or is refused gives no keys and a line in
// `notes` naming it with the reason.
DatabaseKeys LoadDatabaseKeys(const SecretStore& secrets, std::vector<std::string>* notes = nullptr);

// Moves a password that an earlier version kept in clear ("password" in `section` of the settings file `file`)
// into the secrets file under `secretSection`, then takes that line out of `file`; every other byte of it
// stays. A missing file, key or an empty value changes nothing. When the secret cannot be stored, or the file
// not rewritten, the file keeps the password and the error says why.
Status MoveClearPassword(const std::filesystem::path& file, std::string_view section, SecretStore& secrets,
                         std::string_view secretSection);

// The line in `notes` for a settings file that is not used.
std::string RefusedSettingsNote(const Error& error);

}  // namespace corv
