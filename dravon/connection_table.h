// The connection table: every TCP connection and every UDP peer, in list order. The used entries are the
// first n; entry i is shown in row i. Changes happen on the window's thread under the table's lock, so the
// worker threads may read single entries under the same lock.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>

namespace corv::dravon {

inline constexpr int kMaxConnections = 100;
inline constexpr int kRecentChunks = 20;
// Bytes the recent chunks of one peer may hold: 100 peers sending chunks of 48,000 bytes would
// otherwise keep about 96 MB for redisplay.
inline constexpr std::size_t kRecentBytes = 384 * 1024;

// One received chunk kept for redisplay: its log header ("[time]-[count]:") and its bytes. The
// character and hex forms are made when the chunk is shown, so a chunk is held once.
struct RecentChunk {
    std::string header;
    std::string bytes;
    std::string Chars() const;
    std::string Hex() const;
};

struct SOCKET_HANDLE_INFO {
    int socket = -1;  // TCP: the accepted socket; UDP: the UDP server's socket; -1 marks a free entry
    int type = 0;     // 1 TCP, 2 UDP
    sockaddr_in peerAddress{};
    std::string addressText;
    std::string portText;
    int id = -1;
    std::int64_t bytesSent = 0;
    std::int64_t bytesReceived = 0;
    int row = -1;
    bool recvLogOpen = false;
    std::string recvLogPath;
    bool sendLogOpen = false;
    std::string sendLogPath;
    std::array<RecentChunk, kRecentChunks> recent;
    int recentCount = 0;
    bool autoReply = false;
    std::time_t lastActivity = -1;
    // Set when a read error closed the TCP socket while the entry keeps its row: the number may
    // already belong to a newer connection, so the entry no longer owns it.
    bool socketClosed = false;

    bool IsFree() const { return socket == -1; }
};

// What a worker thread needs of one entry.
struct EntryView {
    int id = -1;
    int type = 0;
    std::time_t lastActivity = -1;
};

// Stores a received chunk in the ring; when it is full the ten oldest chunks are dropped first, and
// when the chunk would take the ring past kRecentBytes the oldest ones go until it fits (the newest
// chunk always stays).
void AddRecentChunk(SOCKET_HANDLE_INFO& entry, std::string header, std::string bytes);

// Protocol name by type: "Error", "TCP", "UDP".
const char* ProtocolName(int type);

// "ID: <id> <address>:<port> <what>", the status text of a peer's reads and writes.
std::string PeerStatus(const SOCKET_HANDLE_INFO& entry, std::string_view what);

class ConnectionTable {
public:
    ConnectionTable() { ResetAllHandleInfo(); }

    void ResetHandleInfo(int index);
    void ResetAllHandleInfo();

    int Rows() const { return m_rows; }
    bool Full() const { return m_rows >= kMaxConnections; }
    SOCKET_HANDLE_INFO& operator[](int index) { return m_entries[static_cast<std::size_t>(index)]; }
    const SOCKET_HANDLE_INFO& operator[](int index) const { return m_entries[static_cast<std::size_t>(index)]; }

    // Index of the used entry with this ID, searching from the last row to the first. An entry whose
    // row field disagrees with its index is not found; `rowsWrong` then tells the caller.
    std::optional<int> FindRowById(int id, bool* rowsWrong = nullptr) const;
    // Index of the used entry that owns this socket.
    std::optional<int> FindBySocket(int socket) const;
    // Index of the UDP peer with this address and port.
    std::optional<int> FindUdpPeer(const sockaddr_in& sender) const;

    // Appends the entry as row n; false when the table is full.
    bool Append(SOCKET_HANDLE_INFO entry);
    // Removes the entry at the index; the later entries move up by one and take their new row numbers.
    void RemoveAt(int index);

    // The lock that guards changes; the window's thread holds it while it changes the table.
    std::mutex& Mutex() const { return m_mutex; }

    // For other threads: entry i's worker view, taken under the lock; empty when i is not a used row.
    std::optional<EntryView> ViewAt(int index) const;
    int LockedRows() const;
    bool LockedHasId(int id) const;

private:
    std::array<SOCKET_HANDLE_INFO, kMaxConnections> m_entries;
    int m_rows = 0;
    mutable std::mutex m_mutex;
};

}  // namespace corv::dravon
