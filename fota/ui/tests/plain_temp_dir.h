// A folder for one test whose path holds only characters typed without Shift: the tools' tests type paths
// into the file dialogs.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace corv::fota::test {

// A folder for one test whose path holds only characters typed without Shift.
class PlainTempDir {
public:
    explicit PlainTempDir(const std::string& stem)
    {
        m_path = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~PlainTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace corv::fota::test
