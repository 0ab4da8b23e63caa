#include "dravon/server_logs.h"
#include "platform/format.h"

#include <charconv>
#include <cstdio>

namespace corv::dravon {

namespace {
std::tm LocalTime(std::time_t when)
{
    std::tm t{};
    ::localtime_r(&when, &t);
    return t;
}

bool AppendFile(const std::filesystem::path& path, std::string_view text)
{
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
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
    return AppendFile(m_userLogPath, line);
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
    std::FILE*& file = recv ? m_recv[static_cast<std::size_t>(index)] : m_send[static_cast<std::size_t>(index)];
    bool& open = recv ? e.recvLogOpen : e.sendLogOpen;
    if (!open || !file) {
        if (file)
            std::fclose(file);
        file = std::fopen((recv ? e.recvLogPath : e.sendLogPath).c_str(), "ab");
        if (!file) {
            open = false;
            return false;
        }
        open = true;
    }
    std::fwrite(data.data(), 1, data.size(), file);
    // A header and its data form one line: the line reaches the file once it is complete.
    if (lineBreak) {
        std::fwrite("\r\n", 1, 2, file);
        const int slot = index + (recv ? 0 : kMaxConnections);
        if (!m_holdFlushes) {
            std::fflush(file);
        } else if (!m_isHeld[static_cast<std::size_t>(slot)]) {
            m_isHeld[static_cast<std::size_t>(slot)] = true;
            m_held.push_back(slot);
        }
    }
    return true;
}

void ServerLogs::FlushHeld()
{
    for (int slot : m_held) {
        m_isHeld[static_cast<std::size_t>(slot)] = false;
        // A slot closed in the meantime was written out by its closing.
        std::FILE* file = slot < kMaxConnections ? m_recv[static_cast<std::size_t>(slot)]
                                                 : m_send[static_cast<std::size_t>(slot - kMaxConnections)];
        if (file)
            std::fflush(file);
    }
    m_held.clear();
}

void ServerLogs::CloseConnectionLogs(SOCKET_HANDLE_INFO& e, int index)
{
    if (index < 0 || index >= kMaxConnections)
        return;
    for (std::FILE** file : {&m_recv[static_cast<std::size_t>(index)], &m_send[static_cast<std::size_t>(index)]}) {
        if (*file)
            std::fclose(*file);
        *file = nullptr;
    }
    e.recvLogOpen = false;
    e.sendLogOpen = false;
}

void ServerLogs::CloseAll()
{
    for (auto* files : {&m_recv, &m_send})
        for (std::FILE*& f : *files) {
            if (f)
                std::fclose(f);
            f = nullptr;
        }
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
    return AppendFile(m_folder / "Log.log", line);
}

}  // namespace corv::dravon
