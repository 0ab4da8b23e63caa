#include "dravon/server_core.h"

#include "dravon/dravon_messages.h"
#include "dravon/hex_text.h"
#include "dravon/worker_link.h"
#include "platform/format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corv::dravon {

namespace {
// One TCP read takes at most this much; a peer that sends more is read in further chunks.
constexpr std::size_t kTcpReadSize = 48000;
// A datagram is read whole: no IPv4 datagram is larger.
constexpr std::size_t kUdpReadSize = 65536;
// Datagrams taken for one FD_READ before other messages of the window's thread get their turn.
constexpr int kUdpReadsPerEvent = 256;

bool Transient(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}
}  // namespace

std::string AutoReplyWarning(const ReplyControls& c)
{
    if (c.replySource == 1 && c.replyData.empty())
        return "Without Inputing Data!";
    if (c.replyFormat == kFormatHex && c.replySource == 1 && !IsValidHexText(c.replyData))
        return "Error: Invalid HEX Data!";
    return {};
}

std::string TargetText(int target, int rows, int currentId)
{
    if (target == kTargetBroadcast)
        return rows > 0 ? "ID: ALL" : "";
    if (target == kTargetSelectOne)
        return currentId >= 0 ? Format("ID: %d", currentId) : "";
    return {};
}

ServerCore::ServerCore(MessageTarget& view, std::filesystem::path folder, Clock& clock)
    : m_view(view), m_folder(std::move(folder)), m_clock(clock), m_loop(view)
{
    m_tcpServer.SetOwner(&m_loop);
    m_udpServer.SetOwner(&m_loop);
}

ServerCore::~ServerCore()
{
    StopWorkers();
    m_tcpServer.Close();
    m_udpServer.Close();
}

std::time_t ServerCore::Now() const
{
    return std::chrono::system_clock::to_time_t(m_clock.WallNow());
}

void ServerCore::ShowMessage(std::string text, LPARAM where)
{
    m_view.Send(Message{WM_SHOW_MESSAGE, 0, where, std::move(text), {}});
}

void ServerCore::ShowPane(unsigned message, std::string text)
{
    m_view.Send(Message{message, 0, 1, std::move(text), {}});
}

void ServerCore::TellLogFailures()
{
    // Told in the panes, where traffic is shown, rather than in a box: serving goes on while the user reads.
    // Every cause is named once, at the top of the panes: a new one is put there, above the data of the
    // connection shown, which is shown again below it.
    if (m_logs.TakeFailures().empty())
        return;
    ClearPanes();
    if (m_currentId >= 0)
        if (std::optional<int> index = m_table.FindRowById(m_currentId))
            ShowRecentChunks(m_table[*index]);
}

void ServerCore::ShowToldLogFailures()
{
    for (const std::string& text : m_logs.ToldFailures()) {
        ShowPane(WM_SHOW_LOG, text);
        ShowPane(WM_SHOW_HEX, text);
    }
}

void ServerCore::ClearPanes()
{
    // The logs that could not be written stay at the top of the panes, whichever connection they show.
    m_view.Send(WM_CLEAR_PANE, 0, 1);
    m_view.Send(WM_CLEAR_PANE, 0, 2);
    ShowToldLogFailures();
}

void ServerCore::MessageBox(std::string text)
{
    // The box's own event loop hands in what other threads posted meanwhile. The code that opened the box
    // still holds a row of the table: a worker's request or a batch of socket events that could close or
    // move that row waits until the box is gone, and is then posted again behind it.
    ++m_boxesOpen;
    m_view.Send(Message{WM_SHOW_MESSAGE_BOX, 0, 0, std::move(text), {}});
    if (--m_boxesOpen == 0) {
        std::vector<Message> putOff;
        putOff.swap(m_putOffWhileBoxOpen);
        for (Message& message : putOff)
            m_view.Post(std::move(message));
    }
}

bool ServerCore::PutOffWhileBoxOpen(const Message& message)
{
    if (m_boxesOpen == 0)
        return false;
    m_putOffWhileBoxOpen.push_back(message);
    return true;
}

void ServerCore::OnInitialUpdate()
{
    m_table.ResetAllHandleInfo();
    m_logs.SetFolder(m_folder, Now());
    m_logs.WriteUserLog(SOCKET_HANDLE_INFO{}, kLogHeader, Now());
    TellLogFailures();
    m_serverState = 0;
    EndServer();
    m_currentRow = -1;
    m_currentId = -1;
    m_nextId = 1;
}

void ServerCore::OnDestroy()
{
    StopWorkers();
    CloseAllConnections();
    m_tcpServer.Close();
    m_udpServer.Close();
    m_logs.CloseAll();
    m_destroyed = true;
}

bool ServerCore::HandleMessage(const Message& message, LRESULT& result)
{
    result = 0;
    switch (message.id) {
    case WM_SOCKET_EVENTS_READY: {
        // A message box shown while a batch is handled lets this message in again: the newer events wait
        // until the older ones of the batch in hand are done, then come in a message of their own.
        if (m_takingEvents) {
            m_eventsPutOff = true;
            return true;
        }
        if (PutOffWhileBoxOpen(message))
            return true;
        // Every event that waits is taken in one go, and the logs' lines of them are written out once the
        // last has been handled, not one write for each line; once no further event waits, at once.
        struct Held {
            ServerCore& core;
            std::vector<SocketEvent> events;
            explicit Held(ServerCore& c) : core(c)
            {
                events.swap(core.m_eventBatch);  // its memory serves every batch
                core.m_loop.TakeEvents(events);
                core.m_logs.HoldFlushes(true);
                core.m_takingEvents = true;
            }
            ~Held()
            {
                core.m_takingEvents = false;
                core.m_logs.HoldFlushes(false);
                if (core.m_eventsPutOff) {
                    core.m_eventsPutOff = false;
                    core.m_view.Post(WM_SOCKET_EVENTS_READY);
                } else if (!core.m_loop.EventsWaiting()) {
                    core.m_logs.FlushHeld();
                    core.TellLogFailures();
                }
                events.swap(core.m_eventBatch);
            }
        } held(*this);
        for (const SocketEvent& event : held.events) {
            if (m_destroyed)
                break;
            if (event.message == WM_SOCKET_ACCEPT)
                OnSocketAccept(event);
            else
                OnSocketEvent(event);
        }
        return true;
    }
    case WM_CLOSE_CONNECTION:
    case WM_SEND_CHARS:
    case WM_SEND_HEX:
        if (PutOffWhileBoxOpen(message))
            return true;
        if (!m_destroyed) {
            if (message.id == WM_CLOSE_CONNECTION)
                OnCloseConnection(static_cast<int>(message.lParam));
            else if (message.id == WM_SEND_CHARS)
                OnSendChars(message.data, static_cast<int>(message.lParam));
            else
                OnSendHex(message.data, static_cast<int>(message.lParam));
        }
        if (const auto* t = std::any_cast<WorkerTicket>(&message.object))
            t->link->Complete(t->ticket);
        return true;
    case WM_WRITE_LOG_FILE:
        m_logs.WriteGeneralLog(message.data, static_cast<int>(message.lParam), Now());
        m_clock.SleepFor(std::chrono::milliseconds(100));
        return true;
    default:
        return false;
    }
}

void ServerCore::ApplySettings(OptionSettings& s)
{
    m_tcpEnable = s.tcpEnable;
    m_udpEnable = s.udpEnable;
    m_udpTimeOut = s.udpTimeOut;
    if (s.ip == std::array<int, 4>{0, 0, 0, 0}) {
        std::vector<std::string> addresses = m_hostAddresses ? m_hostAddresses() : LocalIpv4Addresses();
        if (addresses.empty()) {
            MessageBox("Get Host IP Address Fail!");
            return;
        }
        std::array<int, 4> parts{};
        int count = 0;
        if (std::sscanf(addresses.front().c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
            count = 4;
        if (count != 4) {
            MessageBox("Host IP Address Error!");
            return;
        }
        // The address found is the one the dialog shows; the servers take it too, so a Config.ini without an
        // address starts as it does after Option > OK.
        s.ip = parts;
    }
    std::string address = Format("%d.%d.%d.%d", s.ip[0], s.ip[1], s.ip[2], s.ip[3]);
    m_tcpConfig = SOCKET_CONFIG_INFO{kSocketTcp, s.tcpPort, address, 0, 0};
    m_udpConfig = SOCKET_CONFIG_INFO{kSocketUdp, s.udpPort, address, 0, 0};
}

void ServerCore::OnStartServer()
{
    if (m_serverState == 1)
        StartServer();
    else if (m_serverState == 0)
        EndServer();
}

void ServerCore::StartServer()
{
    if (!m_tcpEnable && !m_udpEnable) {
        // Nothing would open and nothing would say so: the user is told where the choice is made.
        MessageBox("Neither TCP nor UDP is enabled!\nChoose them in Config > Option.");
        return;
    }
    std::string status;
    bool tcpOpened = false;
    bool udpOpened = false;
    // A protocol that does not open is told with its reason, and so is the fact that the other one runs alone.
    std::vector<std::string> failures;
    if (m_tcpEnable) {
        m_tcpServer.Init();
        tcpOpened = m_tcpServer.Open(m_tcpConfig);
        if (tcpOpened)
            status += "TCP";
        else
            failures.push_back("Fail to initialize TCP!\n" + m_tcpServer.LastError());
    }
    if (m_udpEnable) {
        m_udpServer.Init();
        udpOpened = m_udpServer.Open(m_udpConfig);
        if (udpOpened) {
            if (tcpOpened)
                status += "   ";
            status += "UDP";
        } else {
            failures.push_back("Fail to initialize UDP!\n" + m_udpServer.LastError());
        }
    }
    if (!failures.empty() && (tcpOpened || udpOpened))
        failures.back() += tcpOpened ? "\nOnly TCP runs." : "\nOnly UDP runs.";
    for (const std::string& failure : failures)
        MessageBox(failure);
    if (m_udpEnable) {
        // Only a server that runs may have the expiry thread: End Server, which stops it, is offered only then.
        if (!m_expiryRunning && (tcpOpened || udpOpened)) {
            if (m_expiryThread.joinable())
                m_expiryThread.join();
            m_expiryLink = std::make_shared<WorkerLink>();
            m_expiryRunning = true;
            m_expiryThread = std::thread(
                [this, link = m_expiryLink, started = m_clock.Now()] { AutoDetectUdpThread(link, started); });
        }
    }
    m_view.Send(Message{WM_SHOW_STATUS, 0, 0, status, {}});
    if (tcpOpened || udpOpened)
        m_serverState = 0;
}

void ServerCore::StopWorkers()
{
    // Both are asked first, so they wind down together; their waits end on the request.
    for (auto* link : {&m_autoSendLink, &m_expiryLink})
        if (*link)
            (*link)->RequestStop();
    for (std::thread* thread : {&m_autoSendThread, &m_expiryThread})
        if (thread->joinable())
            thread->join();
    m_autoSendRunning = false;
    m_expiryRunning = false;
}

void ServerCore::EndServer()
{
    StopWorkers();
    CloseAllConnections();
    m_tcpServer.Close();
    m_udpServer.Close();
    m_view.Send(Message{WM_SHOW_STATUS, 0, 0, {}, {}});
    m_serverState = 1;
}

void ServerCore::OnSocketAccept(const SocketEvent& event)
{
    const int listener = event.socket;
    if (listener != m_tcpServer.Socket() || !m_loop.IsCurrent(listener, event.serial))
        return;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int s = m_tcpServer.Accept(peer, length);
    if (s == kInvalidSocket) {
        ShowMessage("Accept Fail");
        return;
    }
    if (m_table.Full()) {
        // Every entry is in use: the peer learns at once that it was not taken.
        m_tcpServer.CloseSocket(s);
        ShowMessage(Format("Accept Fail: %d Connections In Use!", kMaxConnections));
        return;
    }
    ShowMessage("Accept Complete");
    SOCKET_HANDLE_INFO e;
    e.socket = s;
    e.type = kSocketTcp;
    e.peerAddress = peer;
    e.peerAddress.sin_family = AF_INET;
    e.addressText = CServerSocket::AddressText(peer.sin_addr);
    e.portText = CServerSocket::PortText(peer.sin_port);
    e.id = m_nextId++;
    e.autoReply = m_reply.defaultAutoReply > 0;
    e.lastActivity = Now();
    const int index = m_table.Rows();
    m_table.Append(std::move(e));
    AddListRow(index, TimeText(Now()));
    NewConnectionLogs(index);
}

void ServerCore::NewConnectionLogs(int index)
{
    SOCKET_HANDLE_INFO& e = m_table[index];
    if (!m_logs.OpenConnectionLogs(e, Now()))
        MessageBox("Socket Type Error");
    m_logs.WriteUserLog(e, kLogLogin, Now());
    TellLogFailures();
}

void ServerCore::OnSocketEvent(const SocketEvent& socketEvent)
{
    const int s = socketEvent.socket;
    const long event = socketEvent.event & 0xFFFF;
    if (!m_loop.IsCurrent(s, socketEvent.serial))
        return;
    if (s == m_udpServer.Socket()) {
        // Each datagram already waiting is taken as its own FD_READ would take it, without waiting for
        // the event that its read re-enables: a burst then leaves the socket as fast as it came.
        // The event is asked for again once, after the last of them, not after each read.
        if (event != FD_READ)
            return;
        bool drained = false;
        for (int i = 0; i < kUdpReadsPerEvent && s == m_udpServer.Socket(); ++i) {
            if (!OnUdpRead(i > 0)) {
                drained = true;
                break;
            }
        }
        // A burst cut at the limit is reported again at once, so its lines stay held for the next event.
        if (s == m_udpServer.Socket())
            m_udpServer.ReenableRead(s, !drained);
        return;
    }
    std::optional<int> index = m_table.FindBySocket(s);
    if (!index)
        return;
    if (event == FD_READ) {
        ShowMessage("TCP FD Read");
        OnTcpRead(*index);
    } else if (event == FD_WRITE) {
        ShowMessage("TCP FD Write");
    } else if (event == FD_CLOSE) {
        ShowMessage("TCP FD Close");
        OnCloseConnection(m_table[*index].id);
    }
}

void ServerCore::OnTcpRead(int index)
{
    m_readBuffer.resize(std::max(kTcpReadSize, kUdpReadSize));
    SOCKET_HANDLE_INFO& e = m_table[index];
    ssize_t n = m_tcpServer.Recv(e.socket, m_readBuffer.data(), kTcpReadSize);
    if (n < 0) {
        if (Transient(errno))
            return;
        // The row stays until it is closed, but the number may go to the next connection at once.
        m_tcpServer.CloseSocket(e.socket);
        std::lock_guard lock(m_table.Mutex());
        e.socketClosed = true;
        return;
    }
    const auto count = static_cast<std::size_t>(n);
    if (e.autoReply)
        AutoReply(index, m_readBuffer.data(), count);
    ProcessChunk(index, m_readBuffer.data(), count);
    ShowMessage(PeerStatus(m_table[index], "Read TCP Complete."));
}

bool ServerCore::OnUdpRead(bool onlyWhenWaiting)
{
    // Only the received bytes are ever looked at: the buffer is not cleared before each read.
    m_readBuffer.resize(kUdpReadSize);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    bool truncated = false;
    ssize_t n = m_udpServer.RecvFrom(m_udpServer.Socket(), m_readBuffer.data(), kUdpReadSize, sender, length,
                                     &truncated, false);
    // The socket does not block: a read that finds nothing ends the burst without a word.
    if (n < 0 && onlyWhenWaiting && Transient(errno))
        return false;
    const int readError = errno;
    ShowMessage("UDP FD Read");
    errno = readError;
    if (n < 0) {
        // One failed read says nothing about the next datagram: the server stays open.
        if (!Transient(errno))
            ShowMessage(Format("Read UDP Fail! (%s)", std::strerror(errno)));
        return true;
    }
    const std::string timeText = TimeText(Now());
    std::optional<int> index = m_table.FindUdpPeer(sender);
    if (!index) {
        if (m_table.Full())
            return true;
        SOCKET_HANDLE_INFO e;
        e.socket = m_udpServer.Socket();
        e.type = kSocketUdp;
        e.peerAddress = sender;
        e.peerAddress.sin_family = AF_INET;
        e.addressText = CServerSocket::AddressText(sender.sin_addr);
        e.portText = CServerSocket::PortText(sender.sin_port);
        e.id = m_nextId++;
        e.autoReply = m_reply.defaultAutoReply > 0;
        e.lastActivity = Now();
        index = m_table.Rows();
        m_table.Append(std::move(e));
        AddListRow(*index, timeText);
        NewConnectionLogs(*index);
    }
    const auto count = static_cast<std::size_t>(n);
    if (m_table[*index].autoReply)
        AutoReply(*index, m_readBuffer.data(), count);
    ProcessChunk(*index, m_readBuffer.data(), count);
    ShowMessage(PeerStatus(m_table[*index], "Read UDP Complete."));
    return true;
}

void ServerCore::ProcessChunk(int index, const std::uint8_t* data, std::size_t count)
{
    SOCKET_HANDLE_INFO& e = m_table[index];
    {
        std::lock_guard lock(m_table.Mutex());
        e.bytesReceived += static_cast<std::int64_t>(count);
        e.lastActivity = Now();
    }
    std::string header;
    AppendChunkHeader(header, Now(), count);
    const std::string_view bytes(reinterpret_cast<const char*>(data), count);
    if (m_logs.WriteConnectionLog(e, index, kRecvLog, header, false))
        m_logs.WriteConnectionLog(e, index, kRecvLog, bytes, true);
    TellLogFailures();
    AddRecentChunk(e, std::move(header), std::string(bytes));
    if (e.id == m_currentId) {
        const RecentChunk& chunk = e.recent[static_cast<std::size_t>(e.recentCount - 1)];
        ShowPane(WM_SHOW_LOG, chunk.Chars());
        ShowConnectionInfo(e);
        ShowPane(WM_SHOW_HEX, chunk.Hex());
    }
}

void ServerCore::AutoReply(int index, const std::uint8_t* data, std::size_t count)
{
    const SOCKET_HANDLE_INFO& e = m_table[index];
    if (!e.autoReply)
        return;
    const int id = e.id;
    if (m_reply.replySource == 0)
        SendReceivedBack(index, data, count);
    else if (m_reply.replySource == 1)
        SendToId(m_reply.replyData, m_reply.replyFormat, id);
}

void ServerCore::AddListRow(int index, const std::string& timeText)
{
    const SOCKET_HANDLE_INFO& e = m_table[index];
    // A row of neither protocol shows its ID, address and port only, and the row operation ends with the box.
    const bool knownType = e.type == kSocketTcp || e.type == kSocketUdp;
    ConnectionRow row{e.id, e.autoReply, e.addressText, e.portText, knownType ? ProtocolName(e.type) : "",
                      knownType ? timeText : std::string()};
    m_view.Send(Message{WM_LIST_ROW_ADDED, static_cast<WPARAM>(index), e.id, {}, std::move(row)});
    if (!knownType) {
        MessageBox("Socket Type Error");
        return;
    }
    if (index == 0) {
        ClearPanes();
        m_currentRow = 0;
        m_currentId = e.id;
        ShowRecentChunks(e);
        ShowConnectionInfo(e);
    }
}

void ServerCore::ShowConnectionInfo(const SOCKET_HANDLE_INFO& e)
{
    ShowMessage(Format("ID: %d\t%s\r\n%s:%s", e.id, ProtocolName(e.type), e.addressText.c_str(), e.portText.c_str()),
                2);
    m_view.Send(WM_SHOW_COUNTS, static_cast<WPARAM>(e.bytesReceived), static_cast<LPARAM>(e.bytesSent));
}

void ServerCore::ShowRecentChunks(const SOCKET_HANDLE_INFO& e)
{
    for (int i = 0; i < e.recentCount; ++i) {
        ShowPane(WM_SHOW_LOG, e.recent[static_cast<std::size_t>(i)].Chars());
        ShowPane(WM_SHOW_HEX, e.recent[static_cast<std::size_t>(i)].Hex());
    }
}

void ServerCore::ClearConnectionDisplay(bool listEmpty)
{
    m_view.Send(WM_CLEAR_CONNECTION_INFO, 0, listEmpty ? 1 : 0);
    ClearPanes();
}

void ServerCore::OnItemChanged(int row, bool checked)
{
    if (row < 0 || row >= m_table.Rows())
        return;
    SOCKET_HANDLE_INFO& e = m_table[row];
    m_currentRow = row;
    {
        std::lock_guard lock(m_table.Mutex());
        e.autoReply = checked;
    }
    if (e.id != m_currentId) {
        m_currentId = e.id;
        ClearPanes();
        ShowRecentChunks(e);
        ShowConnectionInfo(e);
    }
}

void ServerCore::SetAllAutoReply(bool on)
{
    for (int i = 0; i < m_table.Rows() && !m_table[i].IsFree(); ++i) {
        // A box already so is no change: its row does not become the current one.
        {
            std::lock_guard lock(m_table.Mutex());
            if (m_table[i].autoReply == on)
                continue;
            m_table[i].autoReply = on;
        }
        m_view.Send(WM_LIST_ROW_CHECKED, static_cast<WPARAM>(i), on ? 1 : 0);
        OnItemChanged(i, on);
    }
}

void ServerCore::OnCloseConnection(int id)
{
    std::optional<int> index = FindRowById(id);
    if (!index)
        return;
    CloseConnectionAt(*index);
    ClearConnectionDisplay(m_table.Rows() == 0);
}

void ServerCore::CloseConnectionAt(int index)
{
    SOCKET_HANDLE_INFO& e = m_table[index];
    if (e.type == kSocketTcp && !e.socketClosed)
        m_tcpServer.CloseSocket(e.socket);
    const int id = e.id;
    ShowMessage(Format("Disconnect ID: %d %s:%s Success", id, e.addressText.c_str(), e.portText.c_str()));
    m_logs.CloseConnectionLogs(e, index);
    m_logs.WriteUserLog(e, kLogLogout, Now());
    TellLogFailures();
    const bool wasCurrent = id == m_currentId;
    for (int i = index + 1; i < m_table.Rows(); ++i)
        m_logs.CloseConnectionLogs(m_table[i], i);
    m_table.RemoveAt(index);
    m_view.Send(WM_LIST_ROW_DELETED, static_cast<WPARAM>(index), id);
    if (wasCurrent) {
        m_currentId = -1;
        m_currentRow = -1;
        ClearConnectionDisplay(false);
    } else if (m_currentId >= 0) {
        // The rows below moved up; the current row follows its connection.
        m_currentRow = FindRowById(m_currentId).value_or(-1);
    }
}

void ServerCore::CloseAllConnections()
{
    for (int row = m_table.Rows() - 1; row >= 0; --row)
        OnCloseConnection(m_table[row].id);
}

void ServerCore::OnCloseSelected()
{
    if (m_currentId >= 0 && FindRowById(m_currentId))
        OnCloseConnection(m_currentId);
}

void ServerCore::OnReset()
{
    std::optional<int> index = m_currentId >= 0 ? FindRowById(m_currentId) : std::nullopt;
    if (!index)
        return;
    SOCKET_HANDLE_INFO& e = m_table[*index];
    m_logs.WriteUserLog(e, kLogReset, Now());
    TellLogFailures();
    {
        std::lock_guard lock(m_table.Mutex());
        e.bytesReceived = 0;
        e.bytesSent = 0;
    }
    ShowConnectionInfo(e);
}

bool ServerCore::OnSaveAllLog(bool on, int showFormat, const CIniFile* settings)
{
    m_logs.SetSaveAllLog(on);
    if (!on)
        for (int i = 0; i < m_table.Rows() && !m_table[i].IsFree(); ++i)
            m_logs.CloseConnectionLogs(m_table[i], i);
    return !settings || SaveViewSettings(*settings, ViewSettings{showFormat, on}).ok();
}

}  // namespace corv::dravon
