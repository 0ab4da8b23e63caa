// "Echo show": the guide that walks the user through a test against an echo server in four steps: the
// server's address and port on the TCP/UDP page, the connection through the module, the announcement of the
// module by its IMEI, then free data. Each "Next" runs one step on a worker; only "Exit" closes the guide.
#pragma once

#include <wx/dialog.h>

#include <atomic>
#include <string>
#include <thread>

class wxStaticText;
class wxTextCtrl;

namespace corv {

class CTcpUdpPanel;

namespace controls {
class CShadeButton;
}

class CEchoGuideDlg : public wxDialog {
public:
    enum { IDC_TEXT = 1434, IDC_NEXT = 1392, IDC_EXIT = 1436, IDC_TITLE = 1435, IDC_PORT = 1448 };
    // How long "Connect" may take before the guide gives up on it: longer than the page's own limit for an open.
    static constexpr int kConnectWaitMs = 160000;

    CEchoGuideDlg(wxWindow* parent, CTcpUdpPanel* page, std::string port = {}, std::string server = {});
    ~CEchoGuideDlg() override;

    std::string Title() const;
    std::string Text() const;

    std::atomic<int> m_nGuideStep{0};
    std::string m_strPort, m_strServer;

private:
    void OnNext();
    void EchoGuideThread();
    void SetStep(const char* title, const std::string& text);

    CTcpUdpPanel* m_page;
    int m_port = 6003;
    wxStaticText* m_title = nullptr;
    wxTextCtrl* m_text = nullptr;
    controls::CShadeButton* m_next = nullptr;
    controls::CShadeButton* m_exit = nullptr;
    std::thread m_thread;
};

}  // namespace corv
