/*
 * Turns typed settings calls into reads and writes of the profile file at m_strPath, the only
 * state kept. GetBool goes through GetInt, while WriteInt and WriteBool go through WriteString to
 * Write, the last step that still has the reason for a failure. WriteAll and Check instead load
 * the whole file as a ProfileFile.
 */
#include "common/ini_file.h"

#include "platform/bounded_file.h"
#include "platform/profile.h"

namespace corv {

int CIniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    return ReadProfileInt(m_strPath, section, key, defaultValue);
}

std::string CIniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::string value = ReadProfileString(m_strPath, section, key, defaultValue);
    // The cut applies to whatever came back, so an overlong default is shortened too.
    if (value.size() > kMaxStringLength)
        value.resize(kMaxStringLength);
    return value;
}

bool CIniFile::GetBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default travels as 1 or 0 and the comparison turns it back; a stored 2 reads as true, -1
    // as false.
    return GetInt(section, key, defaultValue ? 1 : 0) > 0;
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, int value) const
{
    return WriteString(section, key, std::to_string(value));
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const
{
    return Write(section, key, value).ok();
}

Status CIniFile::Write(std::string_view section, std::string_view key, std::string_view value) const
{
    return WriteProfileString(m_strPath, section, key, value);
}

Status CIniFile::WriteAll(std::string_view section,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> values) const
{
    // A file that may not be replaced (a FIFO, a device, a folder, a huge file) is refused as a write: the
    // reason says that nothing was written, not that the file could not be read.
    if (Status replaceable = CheckReplaceable(m_strPath, kMaxProfileBytes, "it was not written"); !replaceable)
        return replaceable;
    auto loaded = ProfileFile::Load(m_strPath);
    if (!loaded)
        return loaded.error();
    ProfileFile file = std::move(*loaded);
    // The values are set in the loaded copy only. A refused one returns before Save, so the pairs
    // already set are dropped with it.
    for (const auto& [key, value] : values)
        if (Status set = file.Set(section, key, value); !set)
            return set;
    return file.Save();
}

Status CIniFile::Check() const
{
    auto loaded = ProfileFile::Load(m_strPath);
    if (!loaded)
        return loaded.error();
    return {};
}

bool CIniFile::WriteBool(std::string_view section, std::string_view key, bool value) const
{
    return WriteString(section, key, value ? "1" : "0");
}

}  // namespace corv
