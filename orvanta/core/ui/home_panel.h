// The Home page's window: Connect and Disconnect (one of the two shown), the three information buttons, the
// result labels and the "Automatic initialization" box. The sequences run on a worker over the AT channel;
// the window only shows what they report.
#pragma once

#include "orvanta/core/home_sequences.h"

#include "orvanta/controls/ui/skin_dialog.h"

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

class wxCheckBox;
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
};

class CHomePanel : public controls::CSkinDialog {
public:
    enum {
        IDC_CONNECT = 1159, IDC_DISCONNECT = 1160, IDC_MODULE_INFO = 1192, IDC_REG_INFO = 1193, IDC_SIM_INFO = 1196,
        IDC_AUTO_INIT = 1325,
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

    HomePageServices m_services;
    std::map<int, wxStaticText*> m_labels;
    controls::CIconButton* m_connect = nullptr;
    controls::CIconButton* m_disconnect = nullptr;
    std::vector<controls::CIconButton*> m_buttons;  // the five, Connect first
    wxFont m_buttonFont;
    wxCheckBox* m_autoInit = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};

}  // namespace corv
