/*
 * Passes integer and flag values by section and key to and from the profile functions, keeping
 * nothing but the path between calls.
 */
#include "dravon/settings_file.h"

#include "platform/profile.h"

namespace corv::dravon {

int SettingsFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    return ReadProfileInt(m_path, section, key, defaultValue);
}

bool SettingsFile::GetBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default passes through the same test as 1 or 0; a stored 2 gives true, -1 false.
    return GetInt(section, key, defaultValue ? 1 : 0) > 0;
}

bool SettingsFile::WriteInt(std::string_view section, std::string_view key, int value) const
{
    return WriteProfileString(m_path, section, key, std::to_string(value)).ok();
}

bool SettingsFile::WriteBool(std::string_view section, std::string_view key, bool value) const
{
    return WriteProfileString(m_path, section, key, value ? "1" : "0").ok();
}

}  // namespace corv::dravon
