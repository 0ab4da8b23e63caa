// Per-user secrets (passwords, keys, logins) in "secrets.ini" in the user's config folder. The file is
// created with mode 0600 in a 0700 folder; a file found readable by others is narrowed back to 0600 before
// anything is read from it, and one that cannot be narrowed (or is not a plain file) is not used.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

class SecretStore {
public:
    // $XDG_CONFIG_HOME/<program>/secrets.ini
    static SecretStore ForProgram(std::string_view program);
    explicit SecretStore(std::filesystem::path file) : m_file(std::move(file)) {}

    // The stored value; nullopt when it is missing or the file may not be used (CheckFile says why).
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    Status Set(std::string_view section, std::string_view key, std::string_view value);

    // Ok when the file is missing or a plain file of mode 0600 (after narrowing a wider mode).
    Status CheckFile() const;
    const std::filesystem::path& Path() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// A prompt's entry against the password it asks for: the entry upper-cased (its ASCII letters), then compared
// in a time that does not tell where the first difference lies. An empty expected password (one never set)
// accepts nothing.
bool PasswordMatches(std::string_view entry, std::string_view expected);

}  // namespace corv
