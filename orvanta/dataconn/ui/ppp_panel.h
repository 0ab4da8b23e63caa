// The PPP dial page's window: APN, login, authentication, DNS number and main command, Dial and Terminate, the
// addresses the network assigned, and three panels below a tab strip (modem status, UDP data received, UDP
// data to send). The dial and the terminate run on a worker; the link's traffic arrives through OnPortBytes.
#pragma once

#include "orvanta/dataconn/ppp/ppp_dial.h"
#include "orvanta/dataconn/ppp/ppp_settings.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <thread>

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace corv {

namespace controls {
class CPageTabCtrl;
class CShadeButton;
}  // namespace controls

// The module's AT port as the page uses it; empty functions while no port is open.
struct PppPortLink {
    std::function<void(const std::string& text, bool withCrLf)> sendCommand;
    std::function<void(std::string_view octets)> sendBytes;
    std::function<void(bool on)> setRxHex;
};

struct PppPageServices {
    std::function<PppPortLink()> link;
    std::atomic<int>* busy = nullptr;         // m_bBusy
    std::atomic<int>* online = nullptr;       // m_bPppOnline
    std::atomic<int>* dialRunning = nullptr;  // g_bPppDialRunning
    std::filesystem::path paramDir;
    std::filesystem::path secretsFile;
    std::filesystem::path logFile = "orvatna.log";
    // Comment lines and sent frames for the data view (DISPLAY_NOTE, DISPLAY_SENT); any thread. Empty:
    // DisplayText.
    std::function<void(int kind, const std::string& text)> display;
    // Switches a data view that shows hex back to text; called by the dial and the terminate as they start,
    // from their worker. Empty: the view is left as it is.
    std::function<void()> showAsText;
    // A message box; the default shows wxMessageBox.
    std::function<void(const std::string& text)> messageBox;
    // The SIM's country and network codes as the Home page read them (empty until then); Dial saves the
    // settings only once they are known.
    std::function<std::pair<std::string, std::string>()> simNetwork;
    std::string defaultServer = "127.0.0.1";  // the UDP destination shown at start
    PppTimings timings;
};

class CPppDialPanel : public wxPanel {
public:
    enum {
        IDC_APN = 1169, IDC_USER = 1027, IDC_PASSWORD = 1324, IDC_AUTH = 1030, IDC_IPVX = 1031, IDC_DNS = 1332,
        IDC_EDIT_COMMAND = 1330, IDC_MAIN_COMMAND = 1331, IDC_DIAL = 1167, IDC_TERMINATE = 1168,
        IDC_IP = 1340, IDC_DNS1 = 1341, IDC_DNS2 = 1342, IDC_TABS = 1437, IDC_MODEM_STATUS = 1365,
        IDC_CLEAR = 1377, IDC_UDP_RECEIVED = 1367, IDC_SOURCE_IP = 1440, IDC_DEST_IP = 1445,
        IDC_SOURCE_PORT = 1040, IDC_DEST_PORT = 1042, IDC_SEND_DATA = 1041, IDC_SEND = 1071,
        // Hidden: nothing on the page shows them.
        IDC_STOP = 1382, IDC_DATA_MODE = 1366, IDC_COMMAND_MODE = 1029, IDC_SHOW_EDIT = 1038, IDC_SHOWN_EDIT = 1039,
        IDC_SELECT_APN = 1451, IDC_RADIO_PAP = 1379, IDC_RADIO_CHAP = 1380, IDC_RADIO_AUTO = 1381,
        IDC_JUMP_AUTH = 1428,
    };

    CPppDialPanel(wxWindow* parent, PppPageServices services);
    ~CPppDialPanel() override;

    void SaveSettings();
    void LoadSettings();
    std::filesystem::path SettingsFile() const { return m_services.paramDir / "param_ppp.ini"; }

    // A modem-line text while a dial or terminate runs; UI thread.
    void AppendModemStatus(const std::string& text);
    void AppendUdpData(const std::string& text);
    // Every received block while a dial or terminate runs or the link is up; UI thread.
    void OnPortBytes(std::string_view octets);
    // The APN catalogue's fields for the SIM's network, and that network.
    void SetApnFields(const std::string& apn, const std::string& user, const std::string& password);
    void SetLastNetwork(const std::string& mcc, const std::string& mnc);
    std::string LastMcc() const { return m_lastMcc; }
    std::string LastMnc() const { return m_lastMnc; }
    wxTextCtrl* ApnEdit() const { return m_apn; }
    controls::CPageTabCtrl* Tabs() const { return m_tabs; }
    bool WorkerRunning() const { return m_running.load(); }
    // The module's port was lost. A dial or terminate that runs ends through the busy flag as a stopped one;
    // an open link ends as a terminate that got no answer: its message, the page closed, the flags cleared.
    void OnPortLost();

private:
    void OnDial();
    void OnTerminate();
    void OnSendUdp();
    // Hidden controls: Stop ends every wait of the running dial or terminate; the two mode radios send
    // "ATO0" and "+++" as they stand; the check box shows or hides its edit.
    void OnStop();
    void OnDataMode();
    void OnCommandMode();
    void OnShowEdit();
    void BuildHiddenControls(wxSizer* row);
    void DialDone(PppDialOutcome outcome);
    // The peer ended the open link: the module is brought back to command mode on the worker.
    void CloseAfterPeer();
    // The peer's end of the open link, taken when the busy flag is free; while another task holds it,
    // m_peerEndRetry tries again until the close starts or the link is gone.
    void TakePeerEnd();
    // The end of a terminate or of that close, on the UI thread.
    void LinkClosed(PppTerminateOutcome outcome);
    // The port went under a running dial or terminate: said in the modem-status box and in the data view.
    void TellPortLost(const char* text);
    void ShowAddresses(const PppIpcpState& ipcp);
    void ShowClosed();
    void Message(const std::string& text);
    bool StartWorker(std::function<void()> work);
    void Display(int kind, const std::string& text);

    PppPageServices m_services;
    PppPortLink m_link;  // the port of the running dial or terminate, or of the open link
    std::unique_ptr<PppClient> m_client;
    std::string m_lastMcc, m_lastMnc;

    wxTextCtrl* m_apn = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxChoice* m_auth = nullptr;
    wxChoice* m_ipvx = nullptr;
    wxChoice* m_dns = nullptr;
    wxCheckBox* m_editCommand = nullptr;
    wxTextCtrl* m_mainCommand = nullptr;
    controls::CShadeButton* m_dial = nullptr;
    controls::CShadeButton* m_terminate = nullptr;
    wxStaticText* m_address[3] = {};
    controls::CPageTabCtrl* m_tabs = nullptr;
    wxTextCtrl* m_modemStatus = nullptr;
    wxTextCtrl* m_udpReceived = nullptr;
    wxTextCtrl* m_sourceIp = nullptr;
    wxTextCtrl* m_destIp = nullptr;
    wxTextCtrl* m_sourcePort = nullptr;
    wxTextCtrl* m_destPort = nullptr;
    wxTextCtrl* m_sendData = nullptr;
    wxCheckBox* m_showEdit = nullptr;
    wxTextCtrl* m_shownEdit = nullptr;

    std::atomic<bool> m_running{false};
    bool m_portLost = false;  // the port went while the worker ran; UI thread
    wxTimer m_peerEndRetry;
    std::thread m_worker;
};

}  // namespace corv
