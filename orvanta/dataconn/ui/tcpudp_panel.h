// The TCP/UDP page's window: the PDP context (APN, user name, password, authentication), the server and the
// connection, the data to send and the data received, the acknowledgement queries and the echo-server guide.
// Every task runs on a worker through the page's logic; the panel takes the busy flag before it starts one,
// shows what the task reports and follows the module's notices with its one-second timer.
#pragma once

#include "orvanta/core/at_job_queue.h"
#include "orvanta/dataconn/tcpip/tcpudp_notices.h"
#include "orvanta/dataconn/tcpip/tcpudp_tasks.h"
#include "platform/sync.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace corv {

class SecretStore;

namespace controls {
class CShadeButton;
}

struct TcpUdpPageServices {
    int family = 1;
    // The module's AT channel, send engine and receive buffers; a null channel while no port is open.
    std::function<TcpUdpLink()> link;
    RunningFlag* busy = nullptr;               // m_bBusy
    std::atomic<int>* contextActive = nullptr;  // m_bTcpUdpActive
    std::filesystem::path paramDir;
    SecretStore* secrets = nullptr;
    // A message box with an OK button, on the UI thread; returns when it was closed.
    std::function<void(const std::string& text)> messageBox;
    std::function<void(const AtJob& job)> enqueueJob;
    // True while the page is the page host's current page.
    std::function<bool()> pageShown;
    // The SIM's country and network codes as the Home page read them; empty while unknown.
    std::function<std::pair<std::string, std::string>()> simNetwork;
};

class CTcpUdpPanel : public wxPanel {
public:
    enum {
        IDC_APN = 1169, IDC_USER = 1027, IDC_PASSWORD = 1338, IDC_AUTH = 1432, IDC_LOCAL_IP = 1339,
        IDC_PDP_ACT = 1112, IDC_DEACT = 1167, IDC_RADIO_IP = 1151, IDC_RADIO_DOMAIN = 1152, IDC_SERVER_LABEL = 1153,
        IDC_SERVER_IP = 1154, IDC_SERVER_NAME = 1155, IDC_SERVER_PORT = 1165, IDC_CONN_MODE = 1433,
        IDC_ACCESS_MODE = 1434, IDC_ACCESS_LABEL = 1397, IDC_CONNECT = 1159, IDC_ECHO_SHOW = 1103,
        IDC_SEND_DATA = 1158, IDC_RECV_DATA = 1168, IDC_SEND = 1160, IDC_CLEAR_SENT = 1046, IDC_CLEAR_RECV = 1047,
        IDC_QUERY = 1387, IDC_AUTO_QUERY = 1038, IDC_INTERVAL = 1390, IDC_MS_LABEL = 1429,
        // Hidden, and without a task of their own.
        IDC_SELECT_APN = 1455, IDC_ACT = 1113, IDC_HIDDEN_LABEL = 1342,
    };

    CTcpUdpPanel(wxWindow* parent, TcpUdpPageServices services);
    ~CTcpUdpPanel() override;

    void LoadSettings();
    void SaveSettings();
    std::filesystem::path SettingsFile() const { return m_services.paramDir / "param_tcpip.ini"; }

    // A complete received line (every line, whichever page is shown); returns 1.
    long OnRxLine(std::string_view line);
    // One time-stamped line in the received-data box; any thread.
    void AppendReceived(const std::string& text);
    // Data that the receive dispatcher took from the module's stream while the page is shown: family 0's data
    // blocks. The other families' data reaches the box through the page's own reads and pushed lines.
    void OnDispatchedData(const std::string& text);

    // What the echo-server guide drives (UI thread unless said otherwise).
    void OnConnect();
    std::string ConnectCaption() const;
    Event& ConnectDone() { return m_hConnectDone; }
    void PrepareEchoServerSettings(int port);
    // The echo step on the caller's (the guide's worker) thread; 0 when another task runs.
    int RunEchoStep();
    int Family() const { return m_services.family; }
    // A message box over `owner` (the page when none): a dialog in front of the page, such as the echo
    // guide, owns its own messages and stays in front when the box closes.
    void ShowMessage(const std::string& text, wxWindow* owner = nullptr);

    wxTextCtrl* ApnEdit() const { return m_apn; }
    wxTextCtrl* UserNameEdit() const { return m_user; }
    wxTextCtrl* PasswordEdit() const { return m_password; }
    bool EchoMode() const { return m_bEchoMode.load() != 0; }
    TcpUdpNotices& Notices() { return m_notices; }
    // The module's port was lost. A task that runs ends through the busy flag; an active context ends: the page
    // without context and a note in the data view (no "Fail to deact!": nobody pressed DEACT).
    void OnPortLost();

    std::string m_strLastMcc, m_strLastMnc;

private:
    void OnPdpAct();
    void OnDeact();
    void OnSend();
    void OnQuery();
    void OnAutoQuery();
    void OnConnModeChange();
    void OnRadio(bool ip);
    void OnEchoShow();
    void OnTimer(wxTimerEvent& event);
    bool PortOpen() const;
    bool TakeBusy();
    TcpUdpLink Link();
    void StartWorker(std::function<void()> work);
    void EndConnectTask(std::function<void()> controls);
    void QueueRead(const std::string& command);
    void Enable(int id, bool on);
    void ToNoContext();
    void ToNoConnection();

    TcpUdpPageServices m_services;
    TcpUdpNotices m_notices;
    std::atomic<int> m_bEchoMode{0};
    Event m_hConnectDone{Event::Mode::ManualReset};
    wxTextCtrl* m_apn = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxChoice* m_auth = nullptr;
    wxChoice* m_connMode = nullptr;
    wxChoice* m_accessMode = nullptr;
    wxRadioButton* m_radioIp = nullptr;
    wxRadioButton* m_radioDomain = nullptr;
    wxStaticText* m_serverLabel = nullptr;
    wxTextCtrl* m_serverIp = nullptr;
    wxTextCtrl* m_serverName = nullptr;
    wxTextCtrl* m_port = nullptr;
    wxTextCtrl* m_localIp = nullptr;
    wxTextCtrl* m_sendData = nullptr;
    wxTextCtrl* m_recvData = nullptr;
    wxTextCtrl* m_interval = nullptr;
    wxCheckBox* m_autoQuery = nullptr;
    wxCheckBox* m_echoShow = nullptr;
    controls::CShadeButton* m_connect = nullptr;
    wxTimer m_timer;
    std::thread m_worker;
    std::atomic<bool> m_taskRunning{false};
};

}  // namespace corv
