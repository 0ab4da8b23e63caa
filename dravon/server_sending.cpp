// Sending: by hand, as the automatic reply and from the auto-send thread. Every send ends in OnSendChars or
// OnSendHex on the window's thread, which cut the data into pieces, send, count and log each one.
#include "dravon/server_core.h"

#include "dravon/dravon_messages.h"
#include "dravon/hex_text.h"
#include "dravon/worker_link.h"
#include "platform/format.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace corv::dravon {

namespace {
// A character text goes out as a C string would: up to its first zero byte.
std::string CharText(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}
}  // namespace

bool ServerCore::SendToId(const std::string& text, int format, int id)
{
    if (id < 1 || text.empty())
        return false;
    if (format == kFormatChar)
        OnSendChars(text, id);
    else if (format == kFormatHex && IsValidHexText(text))
        OnSendHex(text, id);
    else
        return false;
    return true;
}

void ServerCore::OnSendChars(const std::string& text, int id)
{
    std::optional<int> index = FindRowById(id);
    const std::string data = CharText(text);
    if (!index || data.empty())
        return;
    SendCharPieces(*index, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

void ServerCore::SendCharPieces(int index, const std::uint8_t* bytes, std::size_t length)
{
    std::size_t pos = 0;
    while (length - pos > kCharPieceSize) {
        if (!SendPiece(index, bytes + pos, kCharPieceSize, false))
            return;
        pos += kCharPieceSize;
    }
    if (!SendPiece(index, bytes + pos, length - pos, true))
        return;
    const SOCKET_HANDLE_INFO& e = m_table[index];
    if (e.id == m_currentId)
        ShowConnectionInfo(e);
}

void ServerCore::SendReceivedBack(int index, const std::uint8_t* data, std::size_t count)
{
    // The hex text of n bytes, "%02X " each, is 3n characters of even digit count in every 3,072 of them:
    // it goes out in pieces of 1,024 bytes, the rest in the last, exactly as the text itself would. The bytes
    // are sent as they came, without making the text and reading it back. An empty chunk has an empty text,
    // which sends nothing.
    if (count == 0 || m_table[index].id < 1)
        return;
    SendCharPieces(index, data, count);
}

void ServerCore::OnSendHex(const std::string& text, int id)
{
    std::optional<int> index = FindRowById(id);
    if (!index || text.empty())
        return;
    const std::vector<std::size_t> ends = HexPieceEnds(text);
    std::size_t pos = 0;
    std::vector<std::uint8_t> bytes;
    for (std::size_t p = 0; p < ends.size(); ++p) {
        const bool last = p + 1 == ends.size();
        std::string_view piece(text.data() + pos, ends[p] - pos);
        std::string digits;
        if (!last) {
            // A full piece keeps only its digits; the rest of the text is parsed as it stands.
            for (char c : piece)
                if (std::isxdigit(static_cast<unsigned char>(c)))
                    digits += c;
            piece = digits;
        }
        if (ParseHexText(piece, bytes) != kHexOk)
            return;
        if (!SendPiece(*index, bytes.data(), bytes.size(), last))
            return;
        pos = ends[p];
    }
    if (id == m_currentId)
        ShowConnectionInfo(m_table[*index]);
}

bool ServerCore::SendPiece(int index, const std::uint8_t* data, std::size_t length, bool last)
{
    SOCKET_HANDLE_INFO& e = m_table[index];
    std::size_t sent = 0;
    if (e.type == kSocketTcp)
        sent = SendTcp(e, data, length);
    else if (e.type == kSocketUdp)
        sent = SendUdp(e, data, length);
    else
        return false;
    // The counter and the send log hold what left, not what was asked for.
    {
        std::lock_guard lock(m_table.Mutex());
        e.bytesSent += static_cast<std::int64_t>(sent);
        if (last)
            e.lastActivity = Now();
    }
    std::string header;
    AppendChunkHeader(header, Now(), sent);
    if (m_logs.WriteConnectionLog(e, index, kSendLog, header, false))
        m_logs.WriteConnectionLog(e, index, kSendLog, std::string_view(reinterpret_cast<const char*>(data), sent),
                                  true);
    TellLogFailures();
    return true;
}

std::size_t ServerCore::SendTcp(const SOCKET_HANDLE_INFO& e, const std::uint8_t* data, std::size_t length)
{
    // After a read error the socket is gone and its number may belong to another peer.
    const ssize_t result = e.socketClosed ? -1 : m_tcpServer.Send(e.socket, data, length);
    const std::size_t sent = result > 0 ? static_cast<std::size_t>(result) : 0;
    if (result >= 0 && sent == length)
        ShowMessage(PeerStatus(e, "Write TCP Complete."));
    else if (sent > 0)
        ShowMessage(Format("ID: %d %s:%s Write TCP Incomplete: %zu of %zu bytes sent.", e.id, e.addressText.c_str(),
                           e.portText.c_str(), sent, length));
    else
        ShowMessage(PeerStatus(e, "WRITE TCP Fail!"));
    return sent;
}

std::size_t ServerCore::SendUdp(const SOCKET_HANDLE_INFO& e, const std::uint8_t* data, std::size_t length)
{
    const bool ok = m_udpServer.Socket() != kInvalidSocket &&
                    m_udpServer.SendTo(m_udpServer.Socket(), data, length, e.peerAddress) >= 0;
    ShowMessage(PeerStatus(e, ok ? "Write UDP Complete." : "Write UDP Fail!"));
    return ok ? length : 0;  // a datagram goes out whole or not at all
}

std::optional<int> ServerCore::FindRowById(int id)
{
    bool rowsWrong = false;
    std::optional<int> index = m_table.FindRowById(id, &rowsWrong);
    if (rowsWrong)
        MessageBox("Socket Handle List and View List Wrong!");
    return index;
}

void ServerCore::OnManualSend(int target, int format, const std::string& data)
{
    if (format == kFormatHex && !IsValidHexText(data)) {
        MessageBox("Error: Invalid HEX Data!");
        return;
    }
    if (target == kTargetBroadcast) {
        for (int i = 0; i < m_table.Rows() && !m_table[i].IsFree(); ++i)
            SendToId(data, format, m_table[i].id);
    } else if (target == kTargetSelectOne) {
        if (m_currentId >= 0 && FindRowById(m_currentId))
            SendToId(data, format, m_currentId);
    }
}

void ServerCore::OnAutoSend(const AutoSendRequest& request)
{
    if (m_autoSendRunning) {
        if (m_autoSendLink)
            m_autoSendLink->RequestStop();
        return;
    }
    if (m_autoSendThread.joinable())
        m_autoSendThread.join();
    if (request.format == kFormatHex && !IsValidHexText(request.data)) {
        MessageBox("Error: Invalid HEX Data!");
        return;
    }
    const int targetId = request.target == kTargetSelectOne ? m_currentId : -1;
    std::string targetText = request.target == kTargetBroadcast   ? "ID: ALL"
                             : request.target == kTargetSelectOne ? Format("ID: %d", targetId)
                                                                  : "";
    m_view.Send(Message{WM_AUTO_SEND_STATE, 1, 0, std::move(targetText), {}});
    m_autoSendLink = std::make_shared<WorkerLink>();
    m_autoSendRunning = true;
    m_autoSendThread = std::thread(
        [this, link = m_autoSendLink, request, targetId] { AutoSendThread(link, request, targetId); });
}

bool ServerCore::WorkerLink::SendAndWait(const std::shared_ptr<WorkerLink>& self, MessageTarget& view,
                                         Message message)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex);
        if (stop)
            return false;
        ticket = ++issued;
    }
    message.object = WorkerTicket{self, ticket};
    view.Post(std::move(message));
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stop || completed >= ticket; });
    return completed >= ticket;
}

void ServerCore::AutoSendThread(std::shared_ptr<WorkerLink> link, AutoSendRequest request, int targetId)
{
    const unsigned message = request.format == kFormatHex ? WM_SEND_HEX : WM_SEND_CHARS;
    auto send = [&](int id) {
        if (id < 1 || request.data.empty())
            return true;
        return link->SendAndWait(link, m_view, Message{message, 0, id, request.data, {}});
    };
    int runs = 0;
    while (!request.runTimes || runs < *request.runTimes) {
        if (link->StopRequested())
            break;
        if (request.target == kTargetBroadcast) {
            bool stopped = false;
            for (int row = 0; row < m_table.LockedRows(); ++row) {
                std::optional<EntryView> entry = m_table.ViewAt(row);
                if (link->StopRequested() || (entry && !send(entry->id))) {
                    stopped = true;
                    break;
                }
            }
            if (stopped)
                break;
        } else if (request.target == kTargetSelectOne) {
            if (!m_table.LockedHasId(targetId) || !send(targetId))
                break;
        } else {
            break;
        }
        if (request.intervalMs > 0 && !link->Sleep(std::chrono::milliseconds(request.intervalMs)))
            break;
        ++runs;
        m_view.Post(WM_AUTO_SEND_RUNS, static_cast<WPARAM>(runs), 0);
    }
    m_autoSendRunning = false;
    m_view.Post(WM_AUTO_SEND_STATE, 0, 0);
}

void ServerCore::AutoDetectUdpThread(std::shared_ptr<WorkerLink> link, std::chrono::steady_clock::time_point started)
{
    m_view.Post(Message{WM_SHOW_MESSAGE, 0, 1, "Auto Detect UDP Start", {}});
    auto t0 = started;
    while (!link->StopRequested()) {
        bool stopped = false;
        while (m_clock.Now() - t0 < std::chrono::seconds(10)) {
            if (!link->Sleep(m_pollInterval)) {
                stopped = true;
                break;
            }
        }
        t0 = m_clock.Now();
        if (stopped || !ScanIdlePeers(link))
            break;
    }
    m_expiryRunning = false;
    m_view.Post(Message{WM_SHOW_MESSAGE, 0, 1, "Auto Detect UDP End", {}});
}

bool ServerCore::ScanIdlePeers()
{
    return ScanIdlePeers(std::make_shared<WorkerLink>());
}

bool ServerCore::ScanIdlePeers(const std::shared_ptr<WorkerLink>& link)
{
    if (link->StopRequested())
        return false;
    // The rows are read one at a time, as they stand at that moment: when a peer is dropped the next one
    // moves up into its row and waits for the following scan.
    const int rows = m_table.LockedRows();
    for (int i = 0; i < rows; ++i) {
        if (link->StopRequested())
            return false;
        std::optional<EntryView> entry = m_table.ViewAt(i);
        if (!entry)
            break;
        if (entry->type == kSocketUdp && std::difftime(Now(), entry->lastActivity) > m_udpTimeOut) {
            if (!link->SendAndWait(link, m_view, Message{WM_CLOSE_CONNECTION, 0, entry->id, {}, {}}))
                return false;
        }
    }
    ++m_expiryScans;
    return true;
}

}  // namespace corv::dravon
