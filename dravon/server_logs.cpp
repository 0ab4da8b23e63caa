#include "dravon/server_logs.h"
#include "platform/format.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace corv::dravon {

namespace {
std::tm LocalTime(std::time_t when)
{
    std::tm t{};
    ::localtime_r(&when, &t);
    return t;
}

// What kept a text from a file: the step that failed (opening it or writing to it) and the error number.
struct AppendFailure {
    LogStep step = LogStep::Open;
    int err = 0;
};

// A file that took only part of what was written is cut back to `size` (the end of its last whole line or
// chunk), so that it never ends in a part; it is never made longer.
void CutBackTo(const std::string& path, long size)
{
    std::error_code ec;
    const auto now = std::filesystem::file_size(path, ec);
    if (!ec && size >= 0 && now > static_cast<std::uintmax_t>(size))
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), ec);
}

std::optional<AppendFailure> AppendFile(const std::filesystem::path& path, std::string_view text)
{
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return AppendFailure{LogStep::Open, errno};
    const long before = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    const int err = errno;
    if (std::fclose(f) != 0 || !written) {
        CutBackTo(path.string(), before);
        return AppendFailure{LogStep::Write, written ? (errno ? errno : EIO) : (err ? err : EIO)};
    }
    return std::nullopt;
}

// The log a failure is about, in its text: "Open Recv LOG File Error!" when the file would not open, "Write Recv
// LOG File Error!" when it opened and a write to it (or its flush or close) failed.
const char* LogName(bool recv)
{
    return recv ? "Recv" : "Send";
}
}  // namespace

namespace {
// Every chunk's header asks for it, mostly within the same second: the text of the last second is kept.
const std::string& CachedTimeText(std::time_t when)
{
    thread_local std::time_t last = static_cast<std::time_t>(-1);
    thread_local std::string text;
    if (when != last || text.empty()) {
        std::tm t = LocalTime(when);
        text = Format("%d-%d-%d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      t.tm_sec);
        last = when;
    }
    return text;
}
}  // namespace

std::string TimeText(std::time_t when)
{
    return CachedTimeText(when);
}

void AppendChunkHeader(std::string& out, std::time_t when, std::size_t count)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out.append("[").append(CachedTimeText(when)).append("]-[").append(digits, end).append("]:");
}

std::string FileTimeText(std::time_t when)
{
    std::tm t = LocalTime(when);
    return Format("%d-%d-%d_%d-%d-%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

ServerLogs::~ServerLogs()
{
    CloseAll();
}

void ServerLogs::SetFolder(const std::filesystem::path& folder, std::time_t start)
{
    m_folder = folder;
    m_logFolder = folder / "Server_Log";
    std::error_code ec;
    std::filesystem::create_directories(m_logFolder, ec);
    // Why the folder is not there, for the failures of the files it should hold (whose own open can only say
    // that they have no folder).
    m_folderReason.clear();
    if (ec)
        m_folderReason = "its folder cannot be made: " + ec.message();
    else if (!std::filesystem::is_directory(m_logFolder, ec))
        m_folderReason = "its folder is not a folder";
    m_userLogPath = m_logFolder / (FileTimeText(start) + "_User_Log.txt");
}

// The user log was written in text mode on the system the tool comes from, so its lines end in CR LF.
bool ServerLogs::WriteUserLog(const SOCKET_HANDLE_INFO& e, int operation, std::time_t now)
{
    std::string time = TimeText(now);
    const char* protocol = ProtocolName(e.type);
    std::string line;
    switch (operation) {
    case kLogHeader:
        line = "Time\t\t\tIP\t\t\tPort\t\tProtocal\tID\tOperation\tRecv(Bytes)\tSend(Bytes)\r\n";
        break;
    case kLogLogin:
        line = Format("%s\t%s\t\t%s\t\t%s\t\t%d\tLogin\r\n", time.c_str(), e.addressText.c_str(),
                      e.portText.c_str(), protocol, e.id);
        break;
    case kLogLogout:
    case kLogReset:
        line = Format("%s\t%s\t\t%s\t\t%s\t\t%d\t%s\t\t%lld\t\t%lld\r\n", time.c_str(), e.addressText.c_str(),
                      e.portText.c_str(), protocol, e.id, operation == kLogLogout ? "Logout" : "Reset",
                      static_cast<long long>(e.bytesReceived), static_cast<long long>(e.bytesSent));
        break;
    default:
        break;
    }
    if (std::optional<AppendFailure> failed = AppendFile(m_userLogPath, line)) {
        Failed("User", m_userLogPath.string(), failed->step, failed->err);
        return false;
    }
    Recovered(m_userLogPath.string());
    return true;
}

void ServerLogs::Recovered(const std::string& path)
{
    // The folder took data again: the next outage in it is a new one, told again.
    if (m_told.empty())
        return;
    for (const std::string& where : {std::filesystem::path(path).parent_path().string(), path}) {
        const std::string prefix = where + '\n';
        for (auto it = m_told.lower_bound(prefix); it != m_told.end() && it->starts_with(prefix);)
            it = m_told.erase(it);
    }
}

void ServerLogs::Failed(const char* log, const std::string& path, LogStep step, int err)
{
    // A log that cannot be opened is told once for each folder and reason: a folder that is missing fails every
    // peer's logs alike, and the user needs to hear it once an outage, not once for each file; the line names the
    // file that met it first. A log that opened and did not take its data is named itself, once an outage of
    // that file: on a disk that fills, each log stops at its own point, whatever the others write meanwhile.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::string reason = std::strerror(err);
    if (step == LogStep::Open && (err == ENOENT || err == ENOTDIR) && folder == m_logFolder) {
        std::error_code ec;
        const auto kind = std::filesystem::status(folder, ec);
        if (std::filesystem::exists(kind) && !std::filesystem::is_directory(kind))
            reason = "its folder is not a folder";
        else if (!std::filesystem::exists(kind))
            reason = m_folderReason.empty() ? "its folder is missing" : m_folderReason;
    }
    const std::string where = step == LogStep::Write || err == EFBIG ? path : folder.string();
    if (!m_told.insert(where + '\n' + reason).second)
        return;
    m_failures.push_back((step == LogStep::Open ? "Open " : "Write ") + std::string(log) + " LOG File Error! " + path +
                         (step == LogStep::Open ? ": cannot open: " : ": cannot write: ") + reason);
    m_toldTexts.push_back(m_failures.back());
}

bool ServerLogs::Flush(int slot)
{
    std::FILE*& file = slot < kMaxConnections ? m_recv[static_cast<std::size_t>(slot)]
                                              : m_send[static_cast<std::size_t>(slot - kMaxConnections)];
    if (!file)
        return true;
    errno = 0;
    const std::string& path = m_slotPath[static_cast<std::size_t>(slot)];
    std::vector<long>& ends = m_lineEnds[static_cast<std::size_t>(slot)];
    if (std::fflush(file) == 0 && !std::ferror(file)) {
        if (!ends.empty()) {
            m_wholeEnd[static_cast<std::size_t>(slot)] = ends.back();
            ends.clear();
            Recovered(path);
        }
        return true;
    }
    const int err = errno ? errno : EIO;
    std::fclose(file);
    file = nullptr;
    CutBackToWhole(slot);
    Failed(LogName(slot < kMaxConnections), path, LogStep::Write, err);
    return false;
}

void ServerLogs::CutBackToWhole(int slot)
{
    // The file ends with the last line or chunk that reached it whole: those buffered after it that reached
    // it only in part are cut off.
    const std::string& path = m_slotPath[static_cast<std::size_t>(slot)];
    std::vector<long>& ends = m_lineEnds[static_cast<std::size_t>(slot)];
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    long cut = m_wholeEnd[static_cast<std::size_t>(slot)];
    if (!ec)
        for (long end : ends)
            if (end >= 0 && static_cast<std::uintmax_t>(end) <= size)
                cut = end;
    ends.clear();
    CutBackTo(path, cut);
}

bool ServerLogs::OpenConnectionLogs(SOCKET_HANDLE_INFO& e, std::time_t now) const
{
    if (e.type != 1 && e.type != 2)
        return false;
    std::string stem = Format("%s_%s_%s_[%s]", ProtocolName(e.type), e.addressText.c_str(), e.portText.c_str(),
                              FileTimeText(now).c_str());
    e.recvLogPath = (m_logFolder / (stem + "_Recv.log")).string();
    e.sendLogPath = (m_logFolder / (stem + "_Send.log")).string();
    return true;
}

bool ServerLogs::WriteConnectionLog(SOCKET_HANDLE_INFO& e, int index, int kind, std::string_view data,
                                    bool lineBreak)
{
    if (!m_saveAllLog || index < 0 || index >= kMaxConnections)
        return true;
    const bool recv = kind == kRecvLog;
    const int slot = index + (recv ? 0 : kMaxConnections);
    std::FILE*& file = recv ? m_recv[static_cast<std::size_t>(index)] : m_send[static_cast<std::size_t>(index)];
    bool& open = recv ? e.recvLogOpen : e.sendLogOpen;
    const std::string& path = recv ? e.recvLogPath : e.sendLogPath;
    if (!open || !file) {
        if (file)
            std::fclose(file);
        file = std::fopen(path.c_str(), "ab");
        if (!file) {
            open = false;
            Failed(LogName(recv), path, LogStep::Open, errno);
            return false;
        }
        open = true;
        m_slotPath[static_cast<std::size_t>(slot)] = path;
        m_wholeEnd[static_cast<std::size_t>(slot)] = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        m_lineEnds[static_cast<std::size_t>(slot)].clear();
    }
    errno = 0;
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // A header and its data form one line: the line reaches the file once it is complete.
    if (written && lineBreak) {
        written = std::fwrite("\r\n", 1, 2, file) == 2;
        if (written)
            m_lineEnds[static_cast<std::size_t>(slot)].push_back(std::ftell(file));
        if (written && !m_holdFlushes) {
            written = Flush(slot);
            if (!written)
                open = false;
            return written;
        }
        if (written && !m_isHeld[static_cast<std::size_t>(slot)]) {
            m_isHeld[static_cast<std::size_t>(slot)] = true;
            m_held.push_back(slot);
        }
    }
    if (!written) {
        const int err = errno ? errno : EIO;
        std::fclose(file);
        file = nullptr;
        open = false;
        CutBackToWhole(slot);
        Failed(LogName(recv), path, LogStep::Write, err);
    }
    return written;
}

void ServerLogs::FlushHeld()
{
    for (int slot : m_held) {
        m_isHeld[static_cast<std::size_t>(slot)] = false;
        // A slot closed in the meantime was written out by its closing; one that fails is closed, and its
        // entry's next write opens it again.
        Flush(slot);
    }
    m_held.clear();
}

void ServerLogs::CloseConnectionLogs(SOCKET_HANDLE_INFO& e, int index)
{
    if (index < 0 || index >= kMaxConnections)
        return;
    Close(index);
    Close(index + kMaxConnections);
    e.recvLogOpen = false;
    e.sendLogOpen = false;
}

void ServerLogs::Close(int slot)
{
    std::FILE*& file = slot < kMaxConnections ? m_recv[static_cast<std::size_t>(slot)]
                                              : m_send[static_cast<std::size_t>(slot - kMaxConnections)];
    if (!file)
        return;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int err = errno ? errno : EIO;
    file = nullptr;
    const std::string& path = m_slotPath[static_cast<std::size_t>(slot)];
    if (!closed) {
        CutBackToWhole(slot);
        Failed(LogName(slot < kMaxConnections), path, LogStep::Write, err);
    } else if (!m_lineEnds[static_cast<std::size_t>(slot)].empty()) {
        m_lineEnds[static_cast<std::size_t>(slot)].clear();
        Recovered(path);
    }
}

void ServerLogs::CloseAll()
{
    for (int slot = 0; slot < 2 * kMaxConnections; ++slot)
        Close(slot);
}

bool ServerLogs::WriteGeneralLog(std::string_view text, int kind, std::time_t now)
{
    std::tm t = LocalTime(now);
    std::string line;
    switch (kind) {
    case 0:
        line = "======================< ";
        break;
    case 1:
    case 2:
        line = Format(kind == 1 ? "%d-%d-%d; %d:%d:%d --> " : "%d-%d-%d; %d:%d:%d <-- ", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        break;
    case 3:
        line = "Info ===> ";
        break;
    default:
        break;
    }
    line += text;
    if (kind == 0)
        line += " >======================";
    line += "\r\n";
    return !AppendFile(m_folder / "Log.log", line);
}

}  // namespace corv::dravon
