/*
 * Moves settings between plain structs and their stores: two parameter files in a folder, the
 * registry and the secret store. Tables that pair each key with a member pointer drive both the
 * loading and the saving of the parameter files, so one new row covers both directions. A load
 * starts from the struct's defaults and replaces what the store holds; a store that cannot be read
 * leaves the defaults and adds a note if the caller wants notes. A parameter file save loads the
 * file again, sets the keys in memory and writes once at the end, so an earlier error returns
 * before anything is written.
 */
#include "orvanta/core/settings.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/secrets.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <variant>

namespace corv {
namespace {

// One row per key, in the order the keys are read. The member pointer says where the value is held and
// what type it has.
using Member = std::variant<int SysParamSettings::*, long SysParamSettings::*, std::string SysParamSettings::*>;

// The variant's alternative selects the conversion at compile time through std::visit. A setting
// of a fourth type needs a new alternative in Member and a matching branch in both LoadSysParam
// and SetSysParamKey.
struct SysParamKey {
    const char* section;
    const char* key;
    Member member;
};

// SaveSysParamKey looks a row up by its key alone, without the section, so a key name must stay
// unique across all sections here.
const SysParamKey kSysParamKeys[] = {
    {"commSRdata", "SdataColor_r", &SysParamSettings::SdataColor_r},
    {"commSRdata", "SdataColor_g", &SysParamSettings::SdataColor_g},
    {"commSRdata", "SdataColor_b", &SysParamSettings::SdataColor_b},
    {"commSRdata", "RdataColor_r", &SysParamSettings::RdataColor_r},
    {"commSRdata", "RdataColor_g", &SysParamSettings::RdataColor_g},
    {"commSRdata", "RdataColor_b", &SysParamSettings::RdataColor_b},
    {"commSRdata", "srbkColor_r", &SysParamSettings::srbkColor_r},
    {"commSRdata", "srbkColor_g", &SysParamSettings::srbkColor_g},
    {"commSRdata", "srbkColor_b", &SysParamSettings::srbkColor_b},
    {"commSRdata", "portbuffer", &SysParamSettings::portbuffer},
    {"leftcontrolbar", "leftbarColor_r", &SysParamSettings::leftbarColor_r},
    {"leftcontrolbar", "leftbarColor_g", &SysParamSettings::leftbarColor_g},
    {"leftcontrolbar", "leftbarColor_b", &SysParamSettings::leftbarColor_b},
    {"sysparam", "showmaximized", &SysParamSettings::showmaximized},
    {"sysparam", "nwidth", &SysParamSettings::nwidth},
    {"sysparam", "nheight", &SysParamSettings::nheight},
    {"commSRdata", "showsenddata", &SysParamSettings::showsenddata},
    {"commSRdata", "showreceivedata", &SysParamSettings::showreceivedata},
    {"startset", "showleftview", &SysParamSettings::showleftview},
    {"commSRdata", "showtime", &SysParamSettings::showtime},
    {"function", "useoldmcu", &SysParamSettings::useoldmcu},
    {"function", "showCRLF", &SysParamSettings::showCRLF},
    {"function", "GoogleMap", &SysParamSettings::GoogleMap},
    {"function", "WithEnter", &SysParamSettings::WithEnter},
    {"function", "nmea_filter", &SysParamSettings::nmea_filter},
    {"sysparam", "savelog", &SysParamSettings::savelog},
    {"sysparam", "logpath", &SysParamSettings::logpath},
    {"sysparam", "logname_prefix", &SysParamSettings::logname_prefix},
    {"sysparam", "logfilesize_limited", &SysParamSettings::logfilesize_limited},
    {"sysparam", "width_midview", &SysParamSettings::width_midview},
};

struct CommPortKey {
    const char* key;
    int CommPortSettings::*member;
};

const CommPortKey kCommPortKeys[] = {
    {"port", &CommPortSettings::port},           {"bautrate", &CommPortSettings::bautrate},
    {"databits", &CommPortSettings::databits},   {"stopbits", &CommPortSettings::stopbits},
    {"verifymode", &CommPortSettings::verifymode}, {"flowctrl", &CommPortSettings::flowctrl},
};

constexpr const char* kCommPortSection = "commport";

// Blanks, an optional sign and at least one digit, nothing else.
bool IsDecimalNumber(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // One sign at most, directly before the digits: "+5" passes, while "+-5", "- 5" and a lone "-"
    // do not.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where long has 64 bits, a plain cast could wrap; here 3000000000 becomes 2147483647 instead.
int ClampToInt(long v) { return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX)); }

Status SetSysParamKey(ProfileFile& file, const SysParamSettings& s, const SysParamKey& row)
{
    return std::visit(
        [&](auto member) -> Status {
            // The visitor is compiled once per member type, so the choice below must be if
            // constexpr: std::to_string has no overload for a std::string. The decay strips the
            // const reference from the type before the comparison.
            const auto& value = s.*member;
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                return file.Set(row.section, row.key, value);
            else
                return file.Set(row.section, row.key, std::to_string(value));
        },
        row.member);
}

std::string RefusedNote(const Error& error) { return RefusedSettingsNote(error); }

}  // namespace

std::string RefusedSettingsNote(const Error& error)
{
    return "Settings file not used (its defaults apply and the file is left as it is): " + error.text;
}

// Reads the leading number and ignores what follows: "12abc" gives 12, "abc" and an empty text
// give 0. It reports no error, so a caller that must tell a bad text from a real 0 has to check
// the text itself, as LoadSysParam does with IsDecimalNumber.
long SettingTextToLong(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With a 64-bit long and
        // value 922337203685477580, a next digit of 7 still fits and gives LONG_MAX exactly, while
        // 8 lowers the bound to 922337203685477579 and the result saturates.
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

SysParamSettings LoadSysParam(const std::filesystem::path& paramDir, std::vector<std::string>* notes)
{
    SysParamSettings s;
    auto file = ProfileFile::Load(paramDir / kSysParamFile);
    if (!file) {
        if (notes)
            notes->push_back(RefusedNote(file.error()));
        return s;
    }
    for (const SysParamKey& row : kSysParamKeys) {
        auto text = file->Get(row.section, row.key);
        // An absent key keeps the default the struct was built with; a key that is present but
        // empty does not, and sets a number to 0 or a text to empty.
        if (!text)
            continue;
        std::visit(
            [&](auto member) {
                auto& value = s.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>)
                    value = *text;
                else if constexpr (std::is_same_v<T, long>)
                    value = SettingTextToLong(*text);
                else
                    value = ClampToInt(SettingTextToLong(*text));
            },
            row.member);
    }
    // Looks at the raw text again because the loop has already reduced it to a number: "10MB" was
    // read as 10 and would pass the size test alone. A missing key skips this, as the member then
    // still holds its default.
    if (auto limit = file->Get("sysparam", "logfilesize_limited")) {
        if (!IsDecimalNumber(*limit) || s.logfilesize_limited <= 0) {
            s.logfilesize_limited = SysParamSettings{}.logfilesize_limited;
            if (notes)
                notes->push_back("sysparam.ini: logfilesize_limited=\"" + *limit + "\" is not a size above 0; using " +
                                 std::to_string(s.logfilesize_limited));
        }
    }
    // Text that is no number was read as 0 and ends here too. Unlike the log size, this
    // replacement leaves no note.
    if (s.portbuffer <= 0)
        s.portbuffer = 2048;
    // Catches a key that is present but empty, which replaced the default in the loop.
    if (s.nmea_filter.empty())
        s.nmea_filter = "NMEA";
    return s;
}

CommPortSettings LoadCommPortSettings(const std::filesystem::path& paramDir, std::vector<std::string>* notes)
{
    CommPortSettings s;
    auto file = ProfileFile::Load(paramDir / kCommPortFile);
    if (!file) {
        if (notes)
            notes->push_back(RefusedNote(file.error()));
        return s;
    }
    // Values are only clamped to int. A text without a leading number gives 0, not the default,
    // which stays just for an absent key.
    for (const CommPortKey& row : kCommPortKeys)
        if (auto text = file->Get(kCommPortSection, row.key))
            s.*row.member = ClampToInt(SettingTextToLong(*text));
    return s;
}

Status SaveSysParam(const std::filesystem::path& paramDir, const SysParamSettings& settings)
{
    // The table's keys are set on top of the loaded content. A file that cannot be loaded ends the
    // save here, so it is not overwritten.
    auto file = ProfileFile::Load(paramDir / kSysParamFile);
    if (!file)
        return file.error();
    for (const SysParamKey& row : kSysParamKeys)
        if (auto ok = SetSysParamKey(*file, settings, row); !ok)
            return ok;
    return file->Save();
}

Status SaveSysParamKey(const std::filesystem::path& paramDir, const SysParamSettings& settings, std::string_view key)
{
    for (const SysParamKey& row : kSysParamKeys) {
        // Only the named key is taken from the settings; other members that differ from the file
        // are not written. The match is exact, including case, and an unknown key is an error that
        // touches no file.
        if (key != row.key)
            continue;
        auto file = ProfileFile::Load(paramDir / kSysParamFile);
        if (!file)
            return file.error();
        if (auto ok = SetSysParamKey(*file, settings, row); !ok)
            return ok;
        return file->Save();
    }
    return Error::Make(ErrorKind::InvalidArgument, "no sysparam.ini key \"" + std::string(key) + "\"");
}

Status SaveCommPortSettings(const std::filesystem::path& paramDir, const CommPortSettings& settings)
{
    auto file = ProfileFile::Load(paramDir / kCommPortFile);
    if (!file)
        return file.error();
    for (const CommPortKey& row : kCommPortKeys)
        if (auto ok = file->SetInt(kCommPortSection, row.key, settings.*row.member); !ok)
            return ok;
    return file->Save();
}

RegistryValues LoadRegistryValues(const Registry& registry, std::vector<std::string>* notes)
{
    RegistryValues v;
    // This load only tests whether the file can be read; the values themselves come through the
    // registry's getters, which take a default and hand back no error. The refused flag carries
    // the outcome to SaveRegistryValues.
    if (auto file = ProfileFile::Load(registry.Path()); !file) {
        v.refused = true;
        v.m_strSendFilePath = HomeDir().string();
        if (notes)
            notes->push_back(RefusedNote(file.error()));
        return v;
    }
    v.m_nSkinIndex = registry.GetInt("skinset", "skinindex", 0);
    v.m_nLeftBarShow = registry.GetInt("leftbar", "showhide", 0);
    // A drive root means nothing here; the file chooser starts in the home folder instead.
    v.m_strSendFilePath = registry.GetString("filepath", "sendfilepath", HomeDir().string());
    v.moduletype = registry.GetInt("sysparam", "moduletype", 0);
    return v;
}

Status SaveRegistryValues(Registry& registry, const RegistryValues& values)
{
    // After a refused load the values are mere defaults, so writing them would replace stored
    // settings the program never saw. Skipping the write counts as success.
    if (values.refused)
        return {};
    // The first failing write ends the call, and the keys after it are not attempted.
    if (auto ok = registry.WriteString("filepath", "sendfilepath", values.m_strSendFilePath); !ok)
        return ok;
    if (auto ok = registry.WriteInt("skinset", "skinindex", values.m_nSkinIndex); !ok)
        return ok;
    if (auto ok = registry.WriteInt("leftbar", "showhide", values.m_nLeftBarShow); !ok)
        return ok;
    return registry.WriteInt("sysparam", "moduletype", values.moduletype);
}

DatabaseKeys LoadDatabaseKeys(const SecretStore& secrets, std::vector<std::string>* notes)
{
    DatabaseKeys keys;
    // Two checks feed one status: the store's own check of its file, then a trial load. The load
    // runs only if the first check passed, so the first error is the one reported, in a single
    // note.
    Status usable = secrets.CheckFile();
    if (usable) {
        if (auto file = ProfileFile::Load(secrets.Path()); !file)
            usable = file.error();
    }
    if (!usable) {
        if (notes)
            notes->push_back(RefusedNote(usable.error()));
        return keys;
    }
    // A secret that is absent or empty leaves the member as DatabaseKeys sets it; each of the
    // three is decided on its own.
    if (auto atc = secrets.Get("databases", "atc_key"); atc && !atc->empty())
        keys.m_strAtcDbKey = *atc;
    if (auto apn = secrets.Get("databases", "apn_key"); apn && !apn->empty())
        keys.m_strApnDbKey = *apn;
    if (auto password = secrets.Get("databases", "atc_edit_password"); password && !password->empty())
        keys.m_strAtcEditPassword = *password;
    return keys;
}

Status MoveClearPassword(const std::filesystem::path& file, std::string_view section, SecretStore& secrets,
                         std::string_view secretSection)
{
    std::error_code ec;
    // No file means no password to move, which is success; the error_code overload keeps a failing
    // lookup from throwing.
    if (!std::filesystem::exists(file, ec))
        return {};
    auto profile = ProfileFile::Load(file);
    if (!profile)
        return profile.error();
    const auto password = profile->Get(section, "password");
    // Once the password has been moved its key is gone, so a repeated call ends here without
    // touching either store.
    if (!password || password->empty())
        return {};
    // The secret first: a file rewritten before it is kept would lose the password.
    if (Status stored = secrets.Set(secretSection, "password", *password); !stored)
        return stored;
    // If this save fails, the password is in both places and the error is returned; a later call
    // finds the key again, stores the same secret and retries the removal.
    profile->DeleteKey(section, "password");
    return profile->Save();
}

}  // namespace corv
