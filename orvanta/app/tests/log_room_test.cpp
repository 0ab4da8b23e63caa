// Orvanta's line logs meeting a file with a few bytes of room, under the file-size limit and on a full file
// system, each in a child process of its own: the debug log "corvane_log.txt" (its narrow and its wide lines),
// the temporary log "Orvanta_Temp_log.txt" as start-up opens it, and the PPP dial log. A line that does not fit
// is lost whole and the next one, once there is room, starts a line of its own. None of them tells the user: the
// dial log's writer gives back false, the others nothing. A FIFO at any of their paths takes nothing and holds
// no writer (start-up does not open it as the temporary log).
#include "orvanta/app/startup.h"
#include "orvanta/core/debug_log.h"
#include "orvanta/databases/db_session.h"
#include "orvanta/dataconn/ppp/ppp_dial.h"
#include "platform/tests/log_room.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corv {
namespace {

namespace fs = std::filesystem;
using test::RoomLog;
using test::RoomWriter;

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// ASCII text as the wide log writes it: UTF-16, low byte first.
std::string Utf16Le(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

class DebugLog : public RoomLog {
public:
    DebugLog(const fs::path& dir, bool wide) : m_wide(wide) { m_writer.file = dir / "corvane_log.txt"; }
    fs::path File() const override { return m_writer.file; }
    void Write(const std::string& text) override
    {
        if (m_wide)
            LogMessageW(&m_writer, L"%ls\n", Wide(text).c_str());
        else
            LogMessage(&m_writer, "%s\n", text.c_str());
    }
    std::vector<std::string> Told() const override { return {}; }

private:
    bool m_wide;
    LogWriter m_writer;
};

// The temporary log as start-up leaves it open for the catalogues, found with its old lines (or new) at the
// first line written.
class TempLog : public RoomLog {
public:
    explicit TempLog(const fs::path& dir) : m_dir(dir) {}
    ~TempLog() override
    {
        if (m_file)
            std::fclose(m_file);
    }
    fs::path File() const override { return m_dir / "Orvanta_Temp_log.txt"; }
    void Write(const std::string& text) override
    {
        if (!m_file)
            m_file = OpenTempLog(m_dir);
        if (!m_file)
            m_told.push_back("not opened");
        LogOpenFailure(m_file, "orvanta/databases/apn_table.cpp", 17, text);
    }
    std::vector<std::string> Told() const override { return m_told; }

private:
    fs::path m_dir;
    std::FILE* m_file = nullptr;
    std::vector<std::string> m_told;
};

class PppLog : public RoomLog {
public:
    explicit PppLog(const fs::path& dir) : m_file(dir / "orvatna.log") {}
    fs::path File() const override { return m_file; }
    void Write(const std::string& text) override
    {
        if (!CPppLogFile(m_file.string()).Append(FormatPppLogLine(315, text)))
            m_told.push_back("not appended");
    }
    std::vector<std::string> Told() const override { return m_told; }

private:
    fs::path m_file;
    std::vector<std::string> m_told;
};

std::vector<std::string> NothingTold(const fs::path&, const char*) { return {}; }

const RoomWriter kWriters[] = {
    {"debug log", [](const fs::path& dir) { return std::make_unique<DebugLog>(dir, false); }, NothingTold, {}},
    {"debug log, wide line", [](const fs::path& dir) { return std::make_unique<DebugLog>(dir, true); }, NothingTold,
     Utf16Le},
    {"temporary log", [](const fs::path& dir) { return std::make_unique<TempLog>(dir); }, NothingTold, {}},
    {"PPP dial log", [](const fs::path& dir) { return std::make_unique<PppLog>(dir); },
     [](const fs::path&, const char*) { return std::vector<std::string>{"not appended", "not appended"}; }, {}},
};

TEST(OrvantaLogRoom, ALineThatDoesNotFitUnderTheFileSizeLimitLeavesTheLogAsItWas)
{
    test::TempDir dir;
    test::CheckUnderFileSizeLimitInChild(dir.Path(), kWriters);
}

TEST(OrvantaLogRoom, ALineThatDoesNotFitOnAFullDiskLeavesTheLogAsItWas)
{
    test::TempDir dir;
    test::CheckOnFullDiskInChild(dir.Path(), kWriters);
}

// A FIFO at the path, with no reader (a blocking open would wait for one for good) and with one (the bytes
// would reach it): the writer goes on at once, nothing arrives, and the FIFO stays.
TEST(OrvantaLogRoom, AFifoAtTheLogsPathTakesNothingAndHoldsNoWriter)
{
    const struct {
        const RoomWriter& writer;
        std::vector<std::string> told;
    } rows[] = {{kWriters[0], {}}, {kWriters[1], {}}, {kWriters[2], {"not opened"}}, {kWriters[3], {"not appended"}}};
    for (const auto& [writer, told] : rows) {
        SCOPED_TRACE(writer.name);
        for (const bool reader : {false, true}) {
            SCOPED_TRACE(reader ? "a reader waits" : "no reader");
            test::TempDir dir;
            auto log = writer.make(dir.Path());
            ASSERT_EQ(::mkfifo(log->File().c_str(), 0600), 0) << std::strerror(errno);
            const int in = reader ? ::open(log->File().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            ASSERT_EQ(in >= 0, reader) << std::strerror(errno);
            log->Write("FAIL, Write Flash Failed");
            if (reader) {
                char byte = 0;
                EXPECT_LE(::read(in, &byte, 1), 0) << "a line went into the FIFO";
                ::close(in);
            }
            EXPECT_TRUE(fs::is_fifo(log->File()));
            EXPECT_EQ(log->Told(), told);
        }
    }
}

}  // namespace
}  // namespace corv
