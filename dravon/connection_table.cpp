/*
 * Keeps the open connections packed in rows 0 to m_rows - 1, each entry's row field matching its
 * index. Append adds at the end and RemoveAt closes the gap, so an index can change owner while an
 * id stays with its connection. Append, RemoveAt, ResetAllHandleInfo, ViewAt and the Locked calls
 * take m_mutex themselves; the Find calls and ResetHandleInfo do not, and leave the locking to
 * their caller. Beside the table, AddRecentChunk keeps a bounded history of raw chunks per entry,
 * turned into text only when asked for.
 */
#include "dravon/connection_table.h"

#include "dravon/hex_text.h"

#include <algorithm>
#include <charconv>

namespace corv::dravon {

std::string RecentChunk::Chars() const
{
    std::string chars = header;
    std::string hex;
    FormatChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), chars, hex);
    return chars;
}

std::string RecentChunk::Hex() const
{
    return header + BytesToHexString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void AddRecentChunk(SOCKET_HANDLE_INFO& entry, std::string header, std::string bytes)
{
    // Halving the count, rather than dropping one chunk, keeps the shift from being repeated on
    // every add to a full history.
    if (entry.recentCount >= kRecentChunks) {
        for (int i = 0; i < kRecentChunks / 2; ++i)
            entry.recent[static_cast<std::size_t>(i)] = std::move(entry.recent[static_cast<std::size_t>(i + 10)]);
        // The chunks dropped give their memory back now, not when the slot is next written.
        for (int i = kRecentChunks / 2; i < kRecentChunks; ++i)
            entry.recent[static_cast<std::size_t>(i)] = RecentChunk{};
        entry.recentCount = kRecentChunks / 2;
    }
    std::size_t held = bytes.size();
    for (int i = 0; i < entry.recentCount; ++i)
        held += entry.recent[static_cast<std::size_t>(i)].bytes.size();
    // Counts how many of the oldest chunks must go to fit the new one. Were the limit 100, with 50
    // and 40 held and 30 arriving, held starts at 120 and falls to 70 after one drop. The loop
    // also ends when nothing is left to drop, so a chunk over the limit by itself is still stored,
    // alone.
    int drop = 0;
    while (held > kRecentBytes && drop < entry.recentCount)
        held -= entry.recent[static_cast<std::size_t>(drop++)].bytes.size();
    if (drop > 0) {
        std::move(entry.recent.begin() + drop, entry.recent.begin() + entry.recentCount, entry.recent.begin());
        for (int i = entry.recentCount - drop; i < entry.recentCount; ++i)
            entry.recent[static_cast<std::size_t>(i)] = RecentChunk{};
        entry.recentCount -= drop;
    }
    entry.recent[static_cast<std::size_t>(entry.recentCount)] = RecentChunk{std::move(header), std::move(bytes)};
    ++entry.recentCount;
}

std::string PeerStatus(const SOCKET_HANDLE_INFO& e, std::string_view what)
{
    // Made for every read and write: put together without a format string.
    char id[16];
    // to_chars writes no terminating zero, so the end pointer marks the length; 16 characters hold
    // any 32-bit id with its sign.
    const auto idEnd = std::to_chars(id, id + sizeof id, e.id).ptr;
    std::string text;
    text.reserve(8 + static_cast<std::size_t>(idEnd - id) + e.addressText.size() + e.portText.size() + what.size());
    text.append("ID: ").append(id, idEnd).append(" ").append(e.addressText).append(":").append(e.portText);
    text.append(" ").append(what);
    return text;
}

const char* ProtocolName(int type)
{
    switch (type) {
    case 1:
        return "TCP";
    case 2:
        return "UDP";
    default:
        return "Error";
    }
}

void ConnectionTable::ResetHandleInfo(int index)
{
    SOCKET_HANDLE_INFO& e = (*this)[index];
    e.socket = -1;
    e.id = -1;
    e.row = -1;
    e.lastActivity = -1;
    e.type = 0;
    e.peerAddress = {};
    e.bytesSent = 0;
    e.bytesReceived = 0;
    e.recvLogOpen = false;
    e.sendLogOpen = false;
    e.recentCount = 0;
    e.recent = {};
    e.autoReply = false;
    e.socketClosed = false;
}

void ConnectionTable::ResetAllHandleInfo()
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < kMaxConnections; ++i)
        ResetHandleInfo(i);
    m_rows = 0;
}

std::optional<int> ConnectionTable::FindRowById(int id, bool* rowsWrong) const
{
    if (rowsWrong)
        *rowsWrong = false;
    for (int i = m_rows - 1; i >= 0; --i) {
        if ((*this)[i].id != id)
            continue;
        // An entry whose row disagrees with its index is not returned; rowsWrong lets the caller
        // tell this from an id that is absent.
        if ((*this)[i].row != i) {
            if (rowsWrong)
                *rowsWrong = true;
            return std::nullopt;
        }
        return i;
    }
    return std::nullopt;
}

std::optional<int> ConnectionTable::FindBySocket(int socket) const
{
    for (int i = 0; i < m_rows; ++i) {
        const SOCKET_HANDLE_INFO& e = (*this)[i];
        if (e.IsFree())
            break;
        // Closed entries are passed over because the system may give the same descriptor number to
        // a newer connection.
        if (e.socket == socket && !e.socketClosed)
            return i;
    }
    return std::nullopt;
}

std::optional<int> ConnectionTable::FindUdpPeer(const sockaddr_in& sender) const
{
    for (int i = 0; i < m_rows; ++i) {
        const SOCKET_HANDLE_INFO& e = (*this)[i];
        // Type 2 is UDP; port and address are compared as they stand in sockaddr_in, both in
        // network byte order.
        if (e.type == 2 && e.peerAddress.sin_port == sender.sin_port &&
            e.peerAddress.sin_addr.s_addr == sender.sin_addr.s_addr)
            return i;
    }
    return std::nullopt;
}

bool ConnectionTable::Append(SOCKET_HANDLE_INFO entry)
{
    std::lock_guard lock(m_mutex);
    if (m_rows >= kMaxConnections)
        return false;
    entry.row = m_rows;
    (*this)[m_rows] = std::move(entry);
    ++m_rows;
    return true;
}

void ConnectionTable::RemoveAt(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_rows)
        return;
    // Removing row 1 of 4 moves rows 2 and 3 to 1 and 2 and renumbers them.
    for (int i = index; i + 1 < m_rows; ++i) {
        (*this)[i] = std::move((*this)[i + 1]);
        (*this)[i].row = i;
    }
    // Lowered first, so that m_rows is now the index of the vacated last slot.
    --m_rows;
    ResetHandleInfo(m_rows);
}

std::optional<EntryView> ConnectionTable::ViewAt(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_rows || (*this)[index].IsFree())
        return std::nullopt;
    const SOCKET_HANDLE_INFO& e = (*this)[index];
    // A copy, so the caller can use it after the lock is released.
    return EntryView{e.id, e.type, e.lastActivity};
}

int ConnectionTable::LockedRows() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

bool ConnectionTable::LockedHasId(int id) const
{
    std::lock_guard lock(m_mutex);
    return FindRowById(id).has_value();
}

}  // namespace corv::dravon
