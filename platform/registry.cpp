/*
 * Serves string and integer settings from one ini file through the profile functions. The object
 * holds only the path, so each read loads the file again and each write is saved before it
 * returns.
 */
#include "platform/registry.h"

#include "platform/paths.h"
#include "platform/profile.h"

namespace corv {

Registry::Registry(std::string_view program) : m_file(ConfigDir(program) / "registry.ini") {}

Registry Registry::AtPath(std::filesystem::path file)
{
    Registry r;
    r.m_file = std::move(file);
    return r;
}

std::string Registry::GetString(std::string_view section, std::string_view entry, std::string_view defaultValue) const
{
    return ReadProfileString(m_file, section, entry, defaultValue);
}

int Registry::GetInt(std::string_view section, std::string_view entry, int defaultValue) const
{
    return ReadProfileInt(m_file, section, entry, defaultValue);
}

Status Registry::WriteString(std::string_view section, std::string_view entry, std::string_view value)
{
    return WriteProfileString(m_file, section, entry, value);
}

Status Registry::WriteInt(std::string_view section, std::string_view entry, int value)
{
    // Stored as decimal text, which GetInt reads back to the same value, the lowest int included.
    return WriteProfileString(m_file, section, entry, std::to_string(value));
}

}  // namespace corv
