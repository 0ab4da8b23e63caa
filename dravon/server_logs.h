// The server's files below its folder: the user log (one per run, a line for each Login, Logout and Reset),
// the per-connection receive and send logs (each chunk with its header, while Save All Log is on) and the
// general log. Entry i of the connection table always writes through the file slots of index i.
#pragma once

#include "dravon/connection_table.h"
#include "platform/result.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corv::dravon {

enum UserLogOperation : int { kLogHeader = 0, kLogLogin = 1, kLogLogout = 2, kLogReset = 3 };
enum ConnectionLogKind : int { kSendLog = 1, kRecvLog = 2 };
// The step at which a log failed: its file would not open, or did not take what was written.
enum class LogStep { Open, Write };

// "2024-1-5 09:03:07": the time text of headers and user-log lines.
std::string TimeText(std::time_t when);
// Appends "[<time text>]-[<count>]:", the header of a received or sent chunk.
void AppendChunkHeader(std::string& out, std::time_t when, std::size_t count);
// "2024-1-5_9-3-7": the time in file names.
std::string FileTimeText(std::time_t when);

class ServerLogs {
public:
    ServerLogs() = default;
    ~ServerLogs();
    ServerLogs(const ServerLogs&) = delete;
    ServerLogs& operator=(const ServerLogs&) = delete;

    // Creates "Server_Log" in the folder (an error shows later, when a log cannot be opened) and names the
    // user log after the start time.
    void SetFolder(const std::filesystem::path& folder, std::time_t start);
    const std::filesystem::path& UserLogPath() const { return m_userLogPath; }
    const std::filesystem::path& LogFolder() const { return m_logFolder; }

    // False when the line did not reach the file ("Open User LOG File Error!" when it would not open, "Write
    // User LOG File Error!" when a write to it failed; kept for TakeFailures).
    bool WriteUserLog(const SOCKET_HANDLE_INFO& entry, int operation, std::time_t now);
    // Sets the entry's log paths: "<kind>_<address>_<port>_[<time>]_Recv.log" and "..._Send.log". False for
    // an entry of neither type ("Socket Type Error").
    bool OpenConnectionLogs(SOCKET_HANDLE_INFO& entry, std::time_t now) const;
    // Appends to the entry's log while Save All Log is on; false when the file could not be opened ("Open Recv
    // LOG File Error!" or "Open Send LOG File Error!") or did not take the data ("Write Recv LOG File Error!" or
    // "Write Send LOG File Error!"), kept for TakeFailures. A file
    // that failed is closed; the next write opens it again.
    bool WriteConnectionLog(SOCKET_HANDLE_INFO& entry, int index, int kind, std::string_view data, bool lineBreak);
    void CloseConnectionLogs(SOCKET_HANDLE_INFO& entry, int index);
    // A completed line is written out at once, except while flushes are held: then its file waits for
    // FlushHeld (or its next line written without the hold, or its closing).
    void HoldFlushes(bool hold) { m_holdFlushes = hold; }
    void FlushHeld();
    void CloseAll();

    // The logs that could not be written since the last call, each as its text followed by the file, the step
    // and the reason ("Open Recv LOG File Error! <file>: cannot open: Permission denied", "Write Recv LOG File
    // Error! <file>: cannot write: No space left on device"). A file that does not open is told once for each
    // folder and reason, naming the file that met it first: a folder that cannot be made is not told again for
    // every file, but once the folder has taken data again, its next failure is told. Files in a log folder
    // that is missing get the reason it is missing. A file that does not take its data is named itself, once
    // until it takes data again, whatever the folder's other files do meanwhile. A chunk that a receive or send
    // log did not take is cut off whole; later chunks that the file takes are appended after the last whole one.
    std::vector<std::string> TakeFailures() { return std::exchange(m_failures, {}); }
    // Every failure told so far, oldest first.
    const std::vector<std::string>& ToldFailures() const { return m_toldTexts; }

    bool SaveAllLog() const { return m_saveAllLog; }
    void SetSaveAllLog(bool on) { m_saveAllLog = on; }

    // The general log "Log.log" in the folder, with its prefix by kind.
    bool WriteGeneralLog(std::string_view text, int kind, std::time_t now);

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_logFolder;
    std::filesystem::path m_userLogPath;
    bool m_saveAllLog = false;
    std::array<std::FILE*, kMaxConnections> m_recv{};
    std::array<std::FILE*, kMaxConnections> m_send{};
    bool m_holdFlushes = false;
    // Slots with lines not yet written out: the index, plus kMaxConnections for a send log.
    std::vector<int> m_held;
    std::array<bool, 2 * kMaxConnections> m_isHeld{};
    // The file each slot has open, for the text of a failure found when its held lines are written out.
    std::array<std::string, 2 * kMaxConnections> m_slotPath{};
    std::string m_folderReason;  // why the log folder could not be made, or empty
    std::set<std::string> m_told;
    std::vector<std::string> m_failures;
    std::vector<std::string> m_toldTexts;

    // The log folder's ends of the last whole line of each slot's file: the one known to be in the file, and
    // those written since, still in its buffer.
    std::array<long, 2 * kMaxConnections> m_wholeEnd{};
    std::array<std::vector<long>, 2 * kMaxConnections> m_lineEnds{};

    // `log` is "User", "Recv" or "Send".
    void Failed(const char* log, const std::string& path, LogStep step, int err);
    // A file of the folder took data: the folder's outages are over.
    void Recovered(const std::string& path);
    void CutBackToWhole(int slot);
    // Writes out a file's buffered lines; false (and the file closed) when it did not take them.
    bool Flush(int slot);
    void Close(int slot);
};

}  // namespace corv::dravon
