// The test server without its window: the two server sockets, the connection table, the receive path with
// the automatic reply, sending, closing and Reset, the logs, and the auto-send and idle-peer expiry threads.
//
// Every method runs on the window's thread, the thread of the MessageTarget `view` given to the
// constructor. The view's handler passes each message it gets to HandleMessage first; the messages that
// the core does not take (display messages and notices, see dravon_messages.h) are the window's to show.
// Socket events come from the core's own event loop, and the two worker threads reach the table only
// through WM_SEND_CHARS, WM_SEND_HEX and WM_CLOSE_CONNECTION, whose handling they wait for, and through
// locked reads of single entries.
#pragma once

#include "dravon/connection_table.h"
#include "dravon/server_logs.h"
#include "dravon/server_settings.h"
#include "dravon/server_socket.h"
#include "dravon/socket_event_loop.h"

#include "platform/clock.h"
#include "platform/message.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corv::dravon {

// The controls of the group "Auto Reply"; -1 where a drop-down list has no selection.
struct ReplyControls {
    int defaultAutoReply = 0;  // 1027: 0 "Disable", 1 "Enable"
    int replySource = 0;       // 1029: 0 "Received Data", 1 "Input Data"
    int replyFormat = 0;       // 1030: 0 "Char", 1 "HEX"
    std::string replyData;     // 1034
};

// The warning 1039 for these reply settings: "", "Without Inputing Data!" or "Error: Invalid HEX Data!".
std::string AutoReplyWarning(const ReplyControls& controls);

enum SendTarget : int { kTargetNone = -1, kTargetBroadcast = 0, kTargetSelectOne = 1 };

// The target text 1038 or 1040: "ID: ALL", "ID: <current>" or empty.
std::string TargetText(int target, int rows, int currentId);

struct AutoSendRequest {
    int target = kTargetNone;       // 1032
    int format = 0;                 // 1025
    std::string data;               // 1028
    std::optional<int> runTimes;    // 1019; empty: until stopped
    int intervalMs = 0;             // 1016
};

// A new row of the list, with what its columns show.
struct ConnectionRow {
    int id = -1;
    bool autoReply = false;
    std::string addressText;
    std::string portText;
    std::string protocol;
    std::string timeText;
};

class ServerCore {
public:
    ServerCore(MessageTarget& view, std::filesystem::path folder, Clock& clock = SystemClock());
    ~ServerCore();
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // Creation of the view: empty table, the log folder, the user log with its header, server stopped.
    void OnInitialUpdate();
    // Before the window goes: both workers stopped and joined, every connection closed, servers closed.
    void OnDestroy();

    // Takes the messages meant for the core; false for the window's own.
    bool HandleMessage(const Message& message, LRESULT& result);

    // The start-up pass after the settings were read: the two configurations from the settings, or, when
    // the address is 0.0.0.0, from this machine's first address (written back into `settings`).
    void ApplySettings(OptionSettings& settings);
    // Where this machine's addresses come from (LocalIpv4Addresses unless set).
    void SetHostAddresses(std::function<std::vector<std::string>()> lookup) { m_hostAddresses = std::move(lookup); }
    const SOCKET_CONFIG_INFO& TcpConfig() const { return m_tcpConfig; }
    const SOCKET_CONFIG_INFO& UdpConfig() const { return m_udpConfig; }

    // Start Server when stopped, End Server when running.
    void OnStartServer();
    bool Running() const { return m_serverState == 0; }
    int TcpPort() const { return m_tcpServer.LocalPort(); }
    int UdpPort() const { return m_udpServer.LocalPort(); }

    void SetReplyControls(ReplyControls controls) { m_reply = std::move(controls); }
    const ReplyControls& Reply() const { return m_reply; }
    void OnEnableAll() { SetAllAutoReply(true); }
    void OnDisableAll() { SetAllAutoReply(false); }

    // Sending. SendToId hands the text on as WM_SEND_CHARS or WM_SEND_HEX and is true when it did.
    bool SendToId(const std::string& text, int format, int id);
    void OnManualSend(int target, int format, const std::string& data);
    // Starts the auto-send thread, or asks the running one to stop.
    void OnAutoSend(const AutoSendRequest& request);
    bool AutoSendRunning() const { return m_autoSendRunning; }

    // The list: a row was chosen or its check box changed; the buttons Close Connection and Reset.
    void OnItemChanged(int row, bool checked);
    void OnCloseSelected();
    void OnReset();
    void CloseAllConnections();

    // False when the settings were given and did not take the two keys.
    bool OnSaveAllLog(bool on, int showFormat, const CIniFile* settings = nullptr);

    // For the window and for tests, on the window's thread.
    const ConnectionTable& Table() const { return m_table; }
    int CurrentId() const { return m_currentId; }
    int CurrentRow() const { return m_currentRow; }
    const ServerLogs& Logs() const { return m_logs; }
    // Shows again, in both panes, every log that could not be written so far (after the panes were emptied).
    void ShowToldLogFailures();
    bool ExpiryRunning() const { return m_expiryRunning; }

    // One pass of the idle-peer expiry as its thread runs it, from a thread other than the window's
    // (it waits for each WM_CLOSE_CONNECTION to be handled).
    bool ScanIdlePeers();
    // How long the worker threads sleep between checks of their stop flag and of the clock (1 s).
    void SetWorkerPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    std::uint64_t ExpiryScans() const { return m_expiryScans; }
    // Requests of the workers and socket events that came while a message box of the core was open.
    std::size_t PutOffRequests() const { return m_putOffWhileBoxOpen.size(); }

    struct WorkerLink;

private:
    void OnSocketAccept(const SocketEvent& event);
    void OnSocketEvent(const SocketEvent& event);
    void OnTcpRead(int index);
    // Reads one datagram; asking for the next FD_READ is the caller's (CServerSocket::ReenableRead).
    // One datagram; false when `onlyWhenWaiting` and none was waiting (nothing is shown then).
    bool OnUdpRead(bool onlyWhenWaiting);
    void ProcessChunk(int index, const std::uint8_t* data, std::size_t count);
    void AutoReply(int index, const std::uint8_t* data, std::size_t count);
    // The reply "Received Data": the received bytes go back as their hex text would send them.
    void SendReceivedBack(int index, const std::uint8_t* data, std::size_t count);

    void OnSendChars(const std::string& text, int id);
    void OnSendHex(const std::string& text, int id);
    // The bytes in pieces of 1,024, the last one marking the time of the connection's activity.
    void SendCharPieces(int index, const std::uint8_t* data, std::size_t length);
    bool SendPiece(int index, const std::uint8_t* data, std::size_t length, bool last);
    // Bytes that left: a TCP send to a slow reader may take only part of the piece, a failed one none.
    std::size_t SendTcp(const SOCKET_HANDLE_INFO& entry, const std::uint8_t* data, std::size_t length);
    std::size_t SendUdp(const SOCKET_HANDLE_INFO& entry, const std::uint8_t* data, std::size_t length);
    // The table's lookup; an entry whose row disagrees with its place is reported and not found.
    std::optional<int> FindRowById(int id);

    void AddListRow(int index, const std::string& timeText);
    void OnCloseConnection(int id);
    void CloseConnectionAt(int index);
    void ShowConnectionInfo(const SOCKET_HANDLE_INFO& entry);
    void ShowRecentChunks(const SOCKET_HANDLE_INFO& entry);
    void ClearConnectionDisplay(bool listEmpty);
    void SetAllAutoReply(bool on);
    void NewConnectionLogs(int index);

    void StartServer();
    void EndServer();
    void StopWorkers();
    void AutoSendThread(std::shared_ptr<WorkerLink> link, AutoSendRequest request, int targetId);
    // Scans every ten seconds of the clock, counted from `started` (the moment the server started) and then
    // from the start of each scan, so a clock step never falls between a scan and the next wait.
    void AutoDetectUdpThread(std::shared_ptr<WorkerLink> link, std::chrono::steady_clock::time_point started);
    bool ScanIdlePeers(const std::shared_ptr<WorkerLink>& link);

    void ShowMessage(std::string text, LPARAM where = 1);
    void ShowPane(unsigned message, std::string text);
    void MessageBox(std::string text);
    // Shows each log that could not be written, once, with its file and reason.
    void TellLogFailures();
    void ClearPanes();
    // True when the message came while a message box is open: it is kept to be posted again after the box.
    bool PutOffWhileBoxOpen(const Message& message);
    std::time_t Now() const;

    MessageTarget& m_view;
    std::filesystem::path m_folder;
    Clock& m_clock;
    SocketEventLoop m_loop;
    CServerSocket m_tcpServer;
    CServerSocket m_udpServer;
    SOCKET_CONFIG_INFO m_tcpConfig;
    SOCKET_CONFIG_INFO m_udpConfig;
    std::function<std::vector<std::string>()> m_hostAddresses;
    bool m_tcpEnable = false;
    bool m_udpEnable = false;
    std::atomic<int> m_udpTimeOut{60};
    ConnectionTable m_table;
    ServerLogs m_logs;
    ReplyControls m_reply;

    int m_serverState = 1;  // 1 stopped, 0 running
    int m_currentRow = -1;
    int m_currentId = -1;
    int m_nextId = 1;
    bool m_destroyed = false;
    std::vector<std::uint8_t> m_readBuffer;
    std::vector<SocketEvent> m_eventBatch;  // the memory of the socket events taken in one go
    bool m_takingEvents = false;            // a batch of socket events is being handled
    bool m_eventsPutOff = false;            // and newer events were announced meanwhile
    int m_boxesOpen = 0;                    // message boxes of the core shown and not yet closed
    std::vector<Message> m_putOffWhileBoxOpen;

    std::chrono::milliseconds m_pollInterval{1000};
    std::atomic<bool> m_autoSendRunning{false};
    std::atomic<bool> m_expiryRunning{false};
    std::atomic<std::uint64_t> m_expiryScans{0};
    std::shared_ptr<WorkerLink> m_autoSendLink;
    std::shared_ptr<WorkerLink> m_expiryLink;
    std::thread m_autoSendThread;
    std::thread m_expiryThread;
};

}  // namespace corv::dravon
