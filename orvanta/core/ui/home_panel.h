// The Home page's window: Connect and Disconnect (one of the two shown), the three information buttons, the
// result labels and the "Automatic initialization" box. The sequences run on a worker over the AT channel;
// the window only shows what they report.
#pragma once

#include "orvanta/core/home_sequences.h"
#include "orvanta/core/home_tools.h"

#include "orvanta/controls/ui/skin_dialog.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class wxCheckBox;
class wxFont;
class wxTextCtrl;
class wxWindow;
class wxStaticText;

namespace corv {

namespace controls {
class CIconButton;
}

struct HomePageServices {
    std::function<int()> portNumber;          // the configured port; not above 0: none chosen
    std::function<bool()> openPort;           // opens with the stored settings; false: the host told the user
    std::function<void()> closePort;          // stops the port's monitor and destroys the port
    std::function<bool()> portOpen;           // the host holds a port
    std::function<AtChannel*()> channel;      // null while no port is open
    RunningFlag* busy = nullptr;
    std::atomic<int>* portConnected = nullptr;
    std::function<HomeSettings()> settings;
    std::function<std::string()> portSummary; // "COM3,115200,8,1,None,None"
    std::function<void(const std::string&)> setPortPane;
    // After the port opened: the module's ports are listed and the open port's record (kind, interface) kept.
    std::function<void()> findModulePorts;
    std::function<void(const std::string&)> note;       // a comment line for the data view
    std::function<void(const std::string&)> messageBox;
    std::function<void(int family, int csq)> signalFromCsq;
    std::function<void(int level)> signalLevel;
    std::function<void(const ModuleIdentity&)> identified;
    std::function<void()> modelMismatch;
    ImsiResolver resolveImsi;                               // worker thread
    std::function<void(const SimNetworkCodes&)> simNetwork; // the SIM's MCC/MNC, empty codes on disconnect

    // The direct-send tools. Bytes written straight to the open port, past the page host's send engine; the
    // data view's sent text; the port's RTS line; the file sender bound to the open port (nothing while no
    // port is open); the remembered send-file path; the open-file dialog (empty: cancelled); the port opened
    // with the stored settings and a buffer of the given size.
    std::function<Status(std::string_view bytes)> writeDirect;
    std::function<void(const std::string&)> showSent;
    std::function<void(bool on)> setRts;
    std::function<std::optional<HomeFileSendDeps>()> fileSendPort;
    std::function<std::string()> sendFilePath;
    std::function<void(const std::string&)> setSendFilePath;
    std::function<std::string()> chooseSendFile;
    std::function<bool(int portBuffer)> openPortWithBuffer;
};

// Gives the child window the font (the toolkit's default GUI font without one) and redraws it; returns true,
// so a walk over a window's children goes on (the form of a child-window enumeration callback).
bool SetChildFont(wxWindow* child, const wxFont* font);

class CHomePanel : public controls::CSkinDialog {
public:
    enum {
        IDC_CONNECT = 1159, IDC_DISCONNECT = 1160, IDC_MODULE_INFO = 1192, IDC_REG_INFO = 1193, IDC_SIM_INFO = 1196,
        IDC_AUTO_INIT = 1325,
        // The direct-send tools, kept hidden (the page's template holds none of them; the send panel offers
        // the user the same): text 1048 with its CR LF box 1047 and Send 1049, file path 1040 with Browse
        // 1050 and Send file 1042, the hex demonstration 1043, the RTS box 1058, and the test buttons Open
        // 1036, Close 1037, 1001 and Test 1007.
        IDC_SEND_TEXT_EDIT = 1048, IDC_APPEND_CRLF = 1047, IDC_SEND_TEXT = 1049, IDC_FILE_PATH = 1040,
        IDC_BROWSE_FILE = 1050, IDC_SEND_FILE = 1042, IDC_HEX_DEMO = 1043, IDC_RTS = 1058, IDC_OPEN_PORT = 1036,
        IDC_CLOSE_PORT = 1037, IDC_BUTTON1 = 1001, IDC_TEST_NOTICE = 1007,
    };

    CHomePanel(wxWindow* parent, HomePageServices services);
    ~CHomePanel() override;

    std::string Label(int id) const;
    // Sets the Connect button's tooltip to the port summary.
    void FormatPortSummary();
    // The open port failed (hang-up, read or write failure): the page's own sequence ends, the port closes and
    // the page shows Connect again, as after Disconnect, and the module's information labels their idle text; a
    // running task is not waited for.
    void OnPortLost();
    bool Running() const { return m_running.load(); }
    // The panel of the direct-send tools (hidden).
    wxWindow* DirectSendTools() const { return m_directSend; }
    // The file send runs.
    bool SendingFile() const { return m_sendingFile.load(); }

protected:
    // The freshly painted skin goes under the transparent buttons, which take their font again.
    void OnSkinPainted(const wxBitmap& background) override;

private:
    class Sink;

    void OnButtonConnect();
    void OnDisconnect();
    // Closes the port and shows the page as not connected.
    void ShowDisconnected();
    // Starts a sequence on the worker when the port is open and no task runs.
    void Start(std::vector<HomeStep> steps, bool simInfo);
    void Message(const std::string& text);
    void SetLabelText(int id, const std::string& text);

    void MakeDirectSendTools();
    void OnSendText();
    void OnBrowseFile();
    void OnSendFile();
    void OnHexDemo();
    void OnRtsCheck();
    void OnOpenPort();
    void OnClosePort();
    void OnTestNotice();
    bool PortFree() const;  // a port is open and no task runs

    HomePageServices m_services;
    std::map<int, wxStaticText*> m_labels;
    controls::CIconButton* m_connect = nullptr;
    controls::CIconButton* m_disconnect = nullptr;
    std::vector<controls::CIconButton*> m_buttons;  // the five, Connect first
    wxFont m_buttonFont;
    wxCheckBox* m_autoInit = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
    wxWindow* m_directSend = nullptr;
    wxTextCtrl* m_sendText = nullptr;
    wxCheckBox* m_appendCrLf = nullptr;
    wxTextCtrl* m_filePath = nullptr;
    wxCheckBox* m_rts = nullptr;
    std::atomic<bool> m_sendingFile{false};
    std::thread m_fileWorker;
};

}  // namespace corv
