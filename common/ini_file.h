// A settings file bound to one path, read and written through the platform's profile routines: every
// call goes to the file at once and nothing is cached. Integers are read from their leading digits ("12x"
// is 12, "abc" is 0), strings are cut to 1023 characters like the fixed buffer the settings were
// written for.
#pragma once

#include "platform/result.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>

namespace corv {

class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(std::string path) : m_strPath(std::move(path)) {}

    void SetPath(std::string path) { m_strPath = std::move(path); }
    const std::string& Path() const { return m_strPath; }

    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // True when the number read is greater than 0; a missing key gives the default.
    bool GetBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // The writes return whether the file took the value; callers that have no way to report it may ignore it.
    bool WriteInt(std::string_view section, std::string_view key, int value) const;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
    // "1" for true, "0" for false.
    bool WriteBool(std::string_view section, std::string_view key, bool value) const;
    // WriteString for callers that tell the user why a value was not stored.
    Status Write(std::string_view section, std::string_view key, std::string_view value) const;
    // Writes every key of the section in one replace of the file: it holds either all the new values or,
    // when the save fails or is cut short, all the old ones.
    Status WriteAll(std::string_view section,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values) const;

    // Whether the file can be read: missing or a readable regular file of a sane size. A refused file (a
    // FIFO, a device, a folder, one of many megabytes) reads as all defaults and takes no writes; the error
    // says why, for the program to show.
    Status Check() const;

    static constexpr std::size_t kMaxStringLength = 1023;

private:
    std::string m_strPath;
};

}  // namespace corv
