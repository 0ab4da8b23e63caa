// Pellam's "Log_<n>.log" meeting a file with a few bytes of room, under the file-size limit and on a full file
// system, each in a child process of its own: a line that does not fit is lost whole, the writer gives back the
// file and the reason each time (the window tells it once per outage), and the next line, once there is room,
// starts a line of its own.
#include "fota/pellam_view_logic.h"
#include "platform/tests/log_room.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corv::fota {
namespace {

namespace fs = std::filesystem;

// Row 1's log, the lines sent to the module: "2026-12-17; 23:59:58 --> <text>".
class RowLog : public test::RoomLog {
public:
    explicit RowLog(const fs::path& dir) : m_dir(dir) {}
    fs::path File() const override { return LogFilePath(m_dir.string(), 1); }
    void Write(const std::string& text) override
    {
        std::tm when{};
        when.tm_year = 2026 - 1900;
        when.tm_mon = 11;
        when.tm_mday = 17;
        when.tm_hour = 23;
        when.tm_min = 59;
        when.tm_sec = 58;
        std::string why;
        if (!AppendLogFile(m_dir.string(), 1, when, text, &why))
            m_told.push_back(why);
    }
    std::vector<std::string> Told() const override { return m_told; }

private:
    fs::path m_dir;
    std::vector<std::string> m_told;
};

const test::RoomWriter kWriters[] = {
    {"row log", [](const fs::path& dir) { return std::make_unique<RowLog>(dir); },
     [](const fs::path& file, const char* reason) {
         const std::string why = "write " + file.string() + ": " + reason;
         return std::vector<std::string>{why, why};
     },
     {}},
};

TEST(PellamLogRoom, ALineThatDoesNotFitUnderTheFileSizeLimitLeavesTheLogAsItWas)
{
    test::TempDir dir;
    test::CheckUnderFileSizeLimitInChild(dir.Path(), kWriters);
}

TEST(PellamLogRoom, ALineThatDoesNotFitOnAFullDiskLeavesTheLogAsItWas)
{
    test::TempDir dir;
    test::CheckOnFullDiskInChild(dir.Path(), kWriters);
}

}  // namespace
}  // namespace corv::fota
