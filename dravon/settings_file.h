// The settings file of the server: integer and flag values by section and key, every call going to the file.
#pragma once

#include <string>
#include <string_view>

namespace corv::dravon {

class SettingsFile {
public:
    SettingsFile() = default;
    explicit SettingsFile(std::string path) : m_path(std::move(path)) {}
    void SetPath(std::string path) { m_path = std::move(path); }
    const std::string& Path() const { return m_path; }

    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // True when the number read is greater than 0.
    bool GetBool(std::string_view section, std::string_view key, bool defaultValue) const;
    bool WriteInt(std::string_view section, std::string_view key, int value) const;
    bool WriteBool(std::string_view section, std::string_view key, bool value) const;

private:
    std::string m_path;
};

}  // namespace corv::dravon
