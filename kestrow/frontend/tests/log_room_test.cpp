// Kestrow's logs that append lines, each meeting a file with only a few bytes of room: under the process's
// file-size limit (ulimit -f) and on a full file system (a small memory file system in a mount namespace of this
// process, gone with it). The single-port page's debug log, a ten-channel page's channel log and a result report
// are written with 1 byte, 10 bytes and one byte less than the line (the report) left: the line that does not fit
// is lost whole and the file keeps exactly the bytes it had, the failure is told once with the file and the
// reason; once there is room again the next line goes in whole behind the old bytes.
//
// A program of its own: the file-size limit and the mount namespace are the whole process's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/example_page_logic.h"
#include "kestrow/frontend/example_page_run.h"
#include "kestrow/frontend/factory_rules.h"
#include "kestrow/frontend/multi_page_logic.h"
#include "kestrow/frontend/tests/fake_engines.h"
#include "platform/tests/log_room.h"
#include "platform/tests/own_disk.h"
#include "platform/write_signals.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using corv::test::RoomLog;
using corv::test::RoomWriter;

// 2026-12-17 23:59:58 local time: the last seconds of a day, whose line is as long as a line gets.
const std::tm kWhen = [] {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    t.tm_isdst = -1;
    return t;
}();

fs::path g_disk;      // the small file system's mount point; empty when none could be made
std::string g_noDisk; // why not
fs::path g_dir;       // the folder under the file-size limit

// The single-port page's debug log (what a WM_FW_WRITE_LOG of an engine reaches); what is told are the boxes the
// operator saw.
class SinglePortLog : public RoomLog {
public:
    explicit SinglePortLog(const fs::path& dir)
    {
        m_run.m_strLogFile = (dir / "Debug_Log_File.log").string();
    }
    fs::path File() const override { return m_run.m_strLogFile; }
    void Write(const std::string& text) override { m_run.WriteLogLine(text); }
    std::vector<std::string> Told() const override { return m_boxes; }

private:
    ExampleDisplay m_display;
    std::vector<std::string> m_boxes;
    std::function<std::time_t()> m_now = [] {
        std::tm t = kWhen;
        return std::mktime(&t);
    };
    std::function<void(const std::string&)> m_box = [this](const std::string& text) { m_boxes.push_back(text); };
    std::function<void(const std::string&)> m_none;
    ExampleRun m_run{m_display, m_now, m_box, m_none};
};

// A ten-channel page: channel 3's log (with channel logs on), or the result report of channel 3's download.
class MultiPageLog : public RoomLog {
public:
    MultiPageLog(const fs::path& dir, bool report) : m_report(report)
    {
        m_page.m_strToolDir = dir.string();
        m_page.reports.m_strChannelLogs[2] = (dir / "log" / "Debug_Log_File_3.log").string();
        m_page.settings.m_nAutoSaveFlag = 1;
        m_page.now = [] {
            std::tm t = kWhen;
            return std::mktime(&t);
        };
        m_page.messageBox = [this](const std::string& text) { m_boxes.push_back(text); };
        m_input.channel = 3;
        m_input.when = kWhen;
        m_input.pass = true;
        m_input.mo = "MO1";
        m_input.oc = "EC20-OC";
        m_input.passCount = 1;
        m_input.fpy = 100;
        fs::create_directories(dir / "log");
        fs::create_directories(dir / "MO1");
    }
    fs::path File() const override
    {
        if (m_report)
            return fs::path(m_page.m_strToolDir) / "MO1" / "CH3_2026_12_17_23_59_58_PASS.txt";
        return m_page.reports.m_strChannelLogs[2];
    }
    void Write(const std::string& text) override
    {
        if (m_report) {
            m_input.note = text;
            m_page.reports.WriteResultReport(m_input);
        } else {
            m_page.WriteLog(3, text);
        }
    }
    std::vector<std::string> Told() const override { return m_boxes; }

private:
    bool m_report;
    testing::ScriptedFactory m_factory;
    CMultiPageLogic m_page{m_factory};
    ReportInput m_input;
    std::vector<std::string> m_boxes;
};

// The box the operator sees, once, when the file takes nothing more.
std::vector<std::string> LogBox(const fs::path& file, const char* reason)
{
    return {"ERROR, The log file " + file.string() + " cannot be written (" + reason +
            "); its lines are lost, the run goes on."};
}

const RoomWriter kWriters[] = {
    {"single-port debug log", [](const fs::path& dir) { return std::make_unique<SinglePortLog>(dir); }, LogBox, {}},
    {"channel log", [](const fs::path& dir) { return std::make_unique<MultiPageLog>(dir, false); }, LogBox, {}},
    {"result report", [](const fs::path& dir) { return std::make_unique<MultiPageLog>(dir, true); },
     [](const fs::path& file, const char* reason) {
         return std::vector<std::string>{"ERROR, 打开LOG文件失败! " + file.string() + ": " + reason};
     },
     {}},
};

TEST(LogRoom, ALineThatDoesNotFitUnderTheFileSizeLimitLeavesTheLogAsItWas)
{
    corv::test::CheckEachLogLosesWholeLines(corv::test::FileSizeLimit(g_dir), kWriters);
}

TEST(LogRoom, ALineThatDoesNotFitOnAFullDiskLeavesTheLogAsItWas)
{
    if (g_disk.empty())
        GTEST_SKIP() << "no file system of this test's own: " << g_noDisk;
    corv::test::CheckEachLogLosesWholeLines(corv::test::FullDisk(g_disk, g_dir / "scratch"), kWriters);
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    // As the program does from its start: a write past the limit fails with EFBIG instead of ending the process.
    corv::KeepWriteSignalsFromEndingTheProgram();
    k::g_disk = corv::test::MakeOwnDisk("kestrow-full-disk", corv::test::kRoomDiskSize, &k::g_noDisk);
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (fs::temp_directory_path() / "kestrow-log-room-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(k::g_dir, ec);
    corv::test::RemoveOwnDisk(k::g_disk);
    return result;
}
