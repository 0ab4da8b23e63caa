// Kestrow's logs that append lines, each meeting a file with only a few bytes of room: under the process's
// file-size limit (ulimit -f) and on a full file system (a small memory file system in a mount namespace of this
// process, gone with it). The single-port page's debug log, a ten-channel page's channel log and a result report
// are written with 1 byte, 10 bytes and one byte less than the line (the report) left: the line that does not fit
// is lost whole and the file keeps exactly the bytes it had, the failure is told once with the file and the
// reason; once there is room again the next line goes in whole behind the old bytes.
//
// A program of its own: the file-size limit and the mount namespace are the whole process's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
#include "kestrow/frontend/tests/test_files.h"
#include "platform/tests/own_disk.h"
#include "platform/write_signals.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;

constexpr const char* kDiskSize = "size=256k";
constexpr std::size_t kPage = 4096;  // the memory file system hands out room a page at a time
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

// One of the program's logs, written the way the program writes it: Write() adds one line (for a report, one
// report) and gives back the boxes the operator saw so far.
class Log {
public:
    virtual ~Log() = default;
    virtual fs::path File() const = 0;
    virtual void Write(const std::string& text) = 0;
    virtual std::vector<std::string> Boxes() const = 0;
};

// The single-port page's debug log (what a WM_FW_WRITE_LOG of an engine reaches).
class SinglePortLog : public Log {
public:
    explicit SinglePortLog(const fs::path& dir)
    {
        m_run.m_strLogFile = (dir / "Debug_Log_File.log").string();
    }
    fs::path File() const override { return m_run.m_strLogFile; }
    void Write(const std::string& text) override { m_run.WriteLogLine(text); }
    std::vector<std::string> Boxes() const override { return m_boxes; }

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
class MultiPageLog : public Log {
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
    std::vector<std::string> Boxes() const override { return m_boxes; }

private:
    bool m_report;
    testing::ScriptedFactory m_factory;
    CMultiPageLogic m_page{m_factory};
    ReportInput m_input;
    std::vector<std::string> m_boxes;
};

struct Writer {
    const char* name;
    std::function<std::unique_ptr<Log>(const fs::path& dir)> make;
    // What the operator is told when the file takes nothing more.
    std::function<std::string(const fs::path& file, const char* reason)> box;
};

const Writer kWriters[] = {
    {"single-port debug log", [](const fs::path& dir) { return std::make_unique<SinglePortLog>(dir); },
     [](const fs::path& file, const char* reason) {
         return "ERROR, The log file " + file.string() + " cannot be written (" + reason +
                "); its lines are lost, the run goes on.";
     }},
    {"channel log", [](const fs::path& dir) { return std::make_unique<MultiPageLog>(dir, false); },
     [](const fs::path& file, const char* reason) {
         return "ERROR, The log file " + file.string() + " cannot be written (" + reason +
                "); its lines are lost, the run goes on.";
     }},
    {"result report", [](const fs::path& dir) { return std::make_unique<MultiPageLog>(dir, true); },
     [](const fs::path& file, const char* reason) {
         return "ERROR, 打开LOG文件失败! " + file.string() + ": " + reason;
     }},
};

// The rooms left: 1 byte, 10 bytes, and one byte less than the line needs (`whole` is the line's length).
std::vector<std::pair<const char*, std::size_t>> Rooms(std::size_t whole)
{
    return {{"1 byte", 1}, {"10 bytes", 10}, {"the line less 1", whole - 1}};
}

// How many bytes one Write of `text` adds to an empty file, measured in a scratch folder with all the room there is.
std::size_t WholeLine(const Writer& writer, const std::string& text)
{
    const fs::path scratch = g_dir / "scratch";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    auto log = writer.make(scratch);
    log->Write(text);
    const std::size_t size = ReadFile(log->File()).size();
    log.reset();
    fs::remove_all(scratch);
    return size;
}

// The old lines a log holds before the failure: `size` bytes of whole lines.
std::string OldLines(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "2026-12-17_23:59:" + std::to_string(i % 60) + " <--> an earlier line of this log\r\n";
    text.resize(size - 1);
    return text + "\n";
}

void SetFileSizeLimit(rlim_t limit)
{
    rlimit r{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &r), 0);
    r.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0) << std::strerror(errno);
}

// Room left on the small file system.
std::uint64_t FreeBytes()
{
    struct statvfs st {};
    return ::statvfs(g_disk.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize : 0;
}

// Takes every byte of room the small file system has left into `filler`.
void FillDisk(const fs::path& filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(kPage, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    ASSERT_EQ(FreeBytes(), 0u);
}

// A way for a log to run out of room: where its folder lies, how many old bytes it holds for `room` bytes to be
// left, how the room is then taken and given back, and the reason the system names.
struct Outage {
    fs::path dir;
    std::function<std::size_t(std::size_t room)> oldSize;
    std::function<void(std::size_t oldSize, std::size_t room)> takeRoom;
    std::function<void()> giveRoom;
    const char* reason;
};

// Each writer, each room: the first line does not fit, nor does the second (longer) one; the file keeps its
// bytes and the operator is told once. Once there is room again the first line goes in whole.
void CheckEachLogLosesWholeLines(const Outage& outage)
{
    const std::string first = "FAIL, Write Flash Failed";
    const std::string second = "FAIL, Write Flash Failed, the module stopped answering";
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::size_t whole = WholeLine(writer, first);
        ASSERT_GT(whole, 10u);
        ASSERT_LT(whole, kPage);
        for (const auto& [roomName, room] : Rooms(whole)) {
            SCOPED_TRACE(roomName);
            fs::remove_all(outage.dir);
            auto log = writer.make(outage.dir);
            const std::string old = OldLines(outage.oldSize(room));
            WriteFile(log->File(), old);
            ASSERT_NO_FATAL_FAILURE(outage.takeRoom(old.size(), room));
            log->Write(first);
            log->Write(second);
            ASSERT_NO_FATAL_FAILURE(outage.giveRoom());
            EXPECT_EQ(ReadFile(log->File()), old);
            EXPECT_EQ(log->Boxes(), std::vector<std::string>{writer.box(log->File(), outage.reason)});

            log->Write(first);
            const std::string after = ReadFile(log->File());
            ASSERT_EQ(after.size(), old.size() + whole);
            EXPECT_EQ(after.substr(0, old.size()), old);
            EXPECT_NE(after.substr(old.size()).find(first), std::string::npos);
            EXPECT_EQ(after.back(), '\n');
            EXPECT_EQ(log->Boxes().size(), 1u);
        }
    }
}

TEST(LogRoom, ALineThatDoesNotFitUnderTheFileSizeLimitLeavesTheLogAsItWas)
{
    Outage limit;
    limit.dir = g_dir / "limit";
    limit.oldSize = [](std::size_t) { return std::size_t{700}; };
    limit.takeRoom = [](std::size_t oldSize, std::size_t room) { SetFileSizeLimit(oldSize + room); };
    limit.giveRoom = [] { SetFileSizeLimit(RLIM_INFINITY); };
    limit.reason = "File too large";
    CheckEachLogLosesWholeLines(limit);
}

TEST(LogRoom, ALineThatDoesNotFitOnAFullDiskLeavesTheLogAsItWas)
{
    if (g_disk.empty())
        GTEST_SKIP() << "no file system of this test's own: " << g_noDisk;
    Outage full;
    full.dir = g_disk / "logs";
    // The log's last page has `room` bytes free, and the disk has no other.
    full.oldSize = [](std::size_t room) { return 2 * kPage - room; };
    full.takeRoom = [](std::size_t, std::size_t) { FillDisk(g_disk / "filler"); };
    full.giveRoom = [] { fs::remove(g_disk / "filler"); };
    full.reason = "No space left on device";
    CheckEachLogLosesWholeLines(full);
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    // As the program does from its start: a write past the limit fails with EFBIG instead of ending the process.
    corv::KeepWriteSignalsFromEndingTheProgram();
    k::g_disk = corv::test::MakeOwnDisk("kestrow-full-disk", k::kDiskSize, &k::g_noDisk);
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
