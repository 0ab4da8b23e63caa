#include "dravon/connection_table.h"

namespace corv::dravon {

void AddRecentChunk(SOCKET_HANDLE_INFO& entry, std::string chars, std::string hex)
{
    if (entry.recentCount >= kRecentChunks) {
        for (int i = 0; i < kRecentChunks / 2; ++i) {
            entry.recentChars[static_cast<std::size_t>(i)] = std::move(entry.recentChars[static_cast<std::size_t>(i + 10)]);
            entry.recentHex[static_cast<std::size_t>(i)] = std::move(entry.recentHex[static_cast<std::size_t>(i + 10)]);
        }
        entry.recentCount = kRecentChunks / 2;
    }
    entry.recentChars[static_cast<std::size_t>(entry.recentCount)] = std::move(chars);
    entry.recentHex[static_cast<std::size_t>(entry.recentCount)] = std::move(hex);
    ++entry.recentCount;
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

std::optional<int> ConnectionTable::FindRowById(int id) const
{
    for (int i = m_rows - 1; i >= 0; --i)
        if ((*this)[i].id == id)
            return i;
    return std::nullopt;
}

std::optional<int> ConnectionTable::FindBySocket(int socket) const
{
    for (int i = 0; i < m_rows; ++i) {
        const SOCKET_HANDLE_INFO& e = (*this)[i];
        if (e.IsFree())
            break;
        if (e.socket == socket && !e.socketClosed)
            return i;
    }
    return std::nullopt;
}

std::optional<int> ConnectionTable::FindUdpPeer(const sockaddr_in& sender) const
{
    for (int i = 0; i < m_rows; ++i) {
        const SOCKET_HANDLE_INFO& e = (*this)[i];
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
    for (int i = index; i + 1 < m_rows; ++i) {
        (*this)[i] = std::move((*this)[i + 1]);
        (*this)[i].row = i;
    }
    --m_rows;
    ResetHandleInfo(m_rows);
}

std::optional<EntryView> ConnectionTable::ViewAt(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_rows || (*this)[index].IsFree())
        return std::nullopt;
    const SOCKET_HANDLE_INFO& e = (*this)[index];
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
