// The framework's per-user profile values (what a Windows program keeps under its registry key), kept as
// sections and keys of $XDG_CONFIG_HOME/<program>/registry.ini in the ordinary ini format.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace corv {

class Registry {
public:
    explicit Registry(std::string_view program);
    // Keeps the values in the given file instead (tests, a second profile).
    static Registry AtPath(std::filesystem::path file);

    std::string GetString(std::string_view section, std::string_view entry, std::string_view defaultValue = {}) const;
    int GetInt(std::string_view section, std::string_view entry, int defaultValue) const;
    Status WriteString(std::string_view section, std::string_view entry, std::string_view value);
    Status WriteInt(std::string_view section, std::string_view entry, int value);

    const std::filesystem::path& Path() const { return m_file; }

private:
    Registry() = default;
    std::filesystem::path m_file;
};

}  // namespace corv
