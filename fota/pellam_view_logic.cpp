/*
 * Works out from plain values what the downloader's window shows and starts; only the log append
 * and the load step reach files. A COM number of 0 stands for no port throughout: ComFromSelection
 * yields it and RowsToStart skips it. AppendLogFile takes its path and line from LogFilePath and
 * LogFileLine, and RunLoadStep gets its settings from LoadSettings unless the caller hands some
 * in. No function keeps state between calls.
 */
#include "fota/pellam_view_logic.h"

#include "fota/upgrade_worker.h"
#include "platform/append_whole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace corv::fota {

std::vector<std::string> ComListEntries(const std::vector<int>& ports)
{
    std::vector<std::string> entries{kNoUse};
    for (int port : ports)
        entries.push_back(std::to_string(port));
    return entries;
}

int ComFromSelection(int index, const std::string& text)
{
    if (index <= 0)
        return 0;
    // Text without a leading number gives 0, the same as no selection.
    return std::atoi(text.c_str());
}

std::vector<RowStart> RowsToStart(const RowFlags& idle, const std::array<int, kRowCount>& com)
{
    std::vector<RowStart> rows;
    // The arrays count from 0 and rows from 1: with rows 1, 3 and 4 idle and ports 3, 4, 0, 7 the
    // result is row 1 on 3 and row 4 on 7.
    for (int i = 0; i < kRowCount; ++i)
        if (idle[static_cast<std::size_t>(i)] && com[static_cast<std::size_t>(i)] >= 1)
            rows.push_back({i + 1, com[static_cast<std::size_t>(i)]});
    return rows;
}

ButtonStates ButtonStatesFor(const RowFlags& idle)
{
    // These starting values let a single idle row switch start on and a single busy row switch
    // selectBinFile off.
    ButtonStates states{false, true};
    for (bool rowIdle : idle) {
        states.start = states.start || rowIdle;
        states.selectBinFile = states.selectBinFile && rowIdle;
    }
    return states;
}

std::string CutText(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // The text is longer than the limit here, so text[end] is a valid byte, the first one to be
    // cut. For "abc" plus a two-byte character and limit 4, that byte is a continuation byte, so
    // the cut moves back to 3.
    std::size_t end = limit;
    // Back off continuation bytes so the cut falls between characters.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string LogPaneLine(long row, int comNumber, const std::string& text)
{
    std::string prefix;
    if (row == 0) {
        prefix = "Sys Info:";
    } else if (row >= 1 && row <= kRowCount) {
        char buffer[32];
        // Port 3 gives "COM03:" and port 12 "COM12:"; the buffer has room for any int.
        std::snprintf(buffer, sizeof buffer, "COM%02d:", comNumber);
        prefix = buffer;
    }
    // The prefix counts towards the limit, so a long line loses the end of its text.
    return CutText(prefix + text, kLogLineLimit);
}

StatusLook StatusLookOf(const std::string& text)
{
    // Pass is looked for first, so a text holding both words counts as Pass. Case matters: "pass"
    // is Normal.
    if (text.find("Pass") != std::string::npos || text.find("PASS") != std::string::npos)
        return StatusLook::Pass;
    if (text.find("Fail") != std::string::npos || text.find("FAIL") != std::string::npos)
        return StatusLook::Fail;
    return StatusLook::Normal;
}

std::string LogFilePath(const std::string& folder, long kind)
{
    return (std::filesystem::path(folder) / ("Log_" + std::to_string(kind) + ".log")).string();
}

std::string LogFileLine(long kind, const std::tm& local, const std::string& text)
{
    char stamp[80] = "";
    const char* arrow = kind == 1 ? "-->" : "<--";
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Fields are not padded, so
    // five past nine starts "9:5:".
    if (kind == 1 || kind == 2)
        std::snprintf(stamp, sizeof stamp, "%d-%d-%d; %d:%d:%d %s ", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, arrow);
    switch (kind) {
    case 0: return "======================< " + text + " >======================\n";
    case 1:
    case 2: return stamp + text + "\n";
    case 3: return "Info ===> " + text + "\n";
    default: return text + "\n";
    }
}

std::string NothingToStartText(bool anyPort, bool anyRowRunning)
{
    // This test comes first because running rows make an empty text right whatever the ports are.
    if (anyRowRunning)
        return {};
    if (!anyPort)
        return "No serial port found: Start needs a COM port in a row's list!";
    return "No COM port chosen: choose one in a row's COM list, then Start!";
}

bool AppendLogFile(const std::string& folder, long kind, const std::tm& local, const std::string& text,
                   std::string* why)
{
    const std::string path = LogFilePath(folder, kind);
    const auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Opened without waiting (a FIFO at the path has no reader) and judged before anything is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("open " + path + ": " + std::strerror(errno));
    struct stat st {};
    // The check uses the open descriptor, so it judges the very file the line would go to, not
    // whatever the path names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path + " is not a file");
    }
    // Whole or not at all: a line the disk or the file-size limit stops part way is cut off again.
    if (const int err = AppendWhole(fd, LogFileLine(kind, local, text))) {
        ::close(fd);
        return fail("write " + path + ": " + std::strerror(err));
    }
    // A write error may surface only at close, so its result counts as well.
    if (::close(fd) != 0)
        return fail("close " + path + ": " + std::strerror(errno));
    return true;
}

LoadStepResult RunLoadStep(const CIniFile& ini, const PellamSettings* held)
{
    LoadStepResult result;
    // Held settings replace the file entirely: neither Check nor LoadSettings runs.
    if (held) {
        result.settings = *held;
    } else {
        if (auto usable = ini.Check(); !usable)
            result.log.push_back("Config.ini not used: " + usable.error().text);
        result.settings = LoadSettings(ini);
    }
    if (result.settings.binFilePath.empty())
        return result;  // no firmware chosen yet: nothing failed
    auto version = ReadVersionInfo(result.settings.binFilePath);
    if (!version) {
        // A Malformed result is left out of the log; either way the settings read so far are
        // returned.
        if (version.error().kind != ErrorKind::Malformed)
            result.log.push_back("Open Bin File to Get Ver Info Fail! " + version.error().text);
        return result;
    }
    if (result.settings.showDebug) {
        std::string hex;
        CUpgradeWorker::HexDump(version->data(), static_cast<int>(version->size()), hex);
        result.log.push_back(hex);
    }
    return result;
}

}  // namespace corv::fota
