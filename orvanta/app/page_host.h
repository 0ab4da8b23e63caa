// The page host: the middle column of the main window. It owns every feature page as a captionless child,
// shows one of them below the page title bar, switches pages on request of the page bar, lets the page shown
// save its settings and keeps the ordered list of the received-line receivers.
#pragma once

#include "orvanta/core/page_host_logic.h"
#include "orvanta/core/send_and_wait.h"
#include "orvanta/databases/apn_lookup.h"

#include <wx/panel.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class wxStaticText;

namespace corv {

class CFeaturePage;
class CSerialPort;
class PageHostPort;
class RxWakeup;
class SharedRxBuffers;
class CHomePage;
class CScriptPage;
class CPageTitleBar;
class UserPrompt;
class CMapDlg;

struct PageHostContext {
    int family = 0;
    const AppFlags* flags = nullptr;
    UserPrompt* prompt = nullptr;
    std::function<int()> midViewWidth;        // width_midview
    // A page needs a middle column of this width: width_midview takes it (in memory) and the main window is
    // told that the column's width changed.
    std::function<void(int width)> needMidViewWidth;
    std::filesystem::path googleMapPage;      // map page 1
    std::filesystem::path baiduMapPage;       // map page 2
    // The check-sequence dialog: runs modally for a check kind, true when the environment is ready. Until
    // that dialog exists the host reports every environment as ready.
    std::function<bool(int kind)> runCheckSequence;
    // The application's shared receive buffers and the wake-up of the threads waiting on them; null: the
    // host keeps its own.
    SharedRxBuffers* rxBuffers = nullptr;
    RxWakeup* rxWakeup = nullptr;
    std::function<bool()> showSendData;                           // showsenddata is 1
    std::function<int()> configuredPort;                          // port of commport.ini
    std::function<void(const std::string& text)> setModemLinePane;  // the status bar's modem-line pane
};

class CTestView1 : public wxPanel, private PageHostActions {
public:
    static constexpr int IDC_PICTURE = 1472;
    // Pages fill the host below the title bar.
    static constexpr int kPageTop = 26;

    CTestView1(wxWindow* parent, PageHostContext context);
    ~CTestView1() override;

    // Switches to the page of this index in the family's page set.
    void ShowPage(int index);
    // Handler of WM_SHOW_PAGE: wParam 0 shows the page lParam; returns 1.
    long OnShowPage(unsigned long wParam, long lParam);
    void SaveSetting();

    // Appends a receiver of every complete received line.
    void RegisterPageWindow(std::function<long(std::string_view line)> receiver);
    // Hands a complete line to every receiver, in the order registered.
    void BroadcastLine(std::string_view line);

    // The module's AT port. OpenCommport opens it with the stored settings and starts its monitor (1), or
    // tells the user why not (0); it is called only while no port is open. CloseCommport stops the monitor
    // and destroys the port object.
    int OpenCommport(int portNr, int baud, int dataBits, int stopBits, int verifymode, int flowctrl, int portbuffer);
    void CloseCommport();
    // m_pSerialPort: the open port, null while none is.
    CSerialPort* SerialPort() const;

    // The send operations; any thread. Mode 0 text, 1 hex text; with no port nothing is sent.
    void SendCommand(std::string text, int mode, bool withCrLf);
    void SendCommandQuiet(std::string text, int mode, bool withCrLf);
    void SendCommandEcho(std::string text, int mode, bool withCrLf, int echo);
    void SendScriptCommand(std::string text, int mode, bool withCrLf);
    void SendBytes(const void* bytes, int length);
    void SendByte(char byte);
    // Sends the command and waits for a reply line starting with `expected`: 1, else 0. Worker threads.
    int SendAndWaitFor(std::string_view command, int seconds, const RunningFlag* running, std::string* reply,
                       std::string_view expected);

    // The port's modem-line notices (wParam the state, lParam the port number); each returns 1.
    long OnPortCts(unsigned long state, long port);
    long OnPortDsr(unsigned long state, long port);
    long OnPortRing(unsigned long state, long port);
    long OnPortRlsd(unsigned long state, long port);

    // The AT job queue's thread runs from the data view's creation until the main window closes.
    void StartAtJobThread();
    void StopAtJobThread();

    // The SIM's IMSI as the Home page's SIM query reads it (a worker thread): the TCP/UDP page and then the
    // PPP page load the Internet access point of the SIM's network. Returns that network; both codes are empty
    // for an IMSI shorter than 15 characters, and then no page is asked.
    SimNetwork LoadApnForSim(std::string_view imsi);

    PageHostPort& Port() { return *m_port; }

    int CurrentPage() const { return m_logic.m_nCurrentPage; }
    CFeaturePage* Page(PageKind kind) const;
    // The Home page's port summary, after the port settings changed.
    void FormatPortSummary() { RefreshPortSummary(); }
    CFeaturePage* ShownPage() const;
    CPageTitleBar* TitleBar() const { return m_titleBar; }
    UserPrompt* Prompt() const { return m_context.prompt; }
    // The map dialog the host is built with and destroyed with; nothing opens it.
    CMapDlg* MapDialog() const { return m_mapDlg; }
    // The middle column's configured width, and a page's need of a wider one.
    int MidViewWidth() const { return m_context.midViewWidth ? m_context.midViewWidth() : 0; }
    void NeedMidViewWidth(int width)
    {
        if (m_context.needMidViewWidth)
            m_context.needMidViewWidth(width);
    }
    // The module's port failed under the program (cable pulled, read or write error): what was received
    // stays, a running script stops, every link or context that lived on the port ends as its own failure
    // does, the Home page closes the port and offers Connect again, and the modem lines show nothing known.
    void OnPortLost(const std::string& reason);
    static constexpr const char* kPortLostStatus = "Serial port lost";
    // Why the port was last lost ("The serial port COM5 was lost: ..."); empty once a port opened again. Any
    // thread.
    std::string LastPortLoss() const
    {
        std::lock_guard lock(m_lastPortLossLock);
        return m_lastPortLoss;
    }
    wxWindow* Picture() const;

private:
    void OnSize(wxSizeEvent& event);
    void LayoutPages();
    void MakePort();

    void ShowMessage(std::string_view text) override;
    void ClearCollectedText() override;
    void ShowPicture(bool show) override;
    void SetTitleCaption(std::string_view caption) override;
    void ShowOnlyPage(PageKind page) override;
    std::string ApnText(PageKind page) override;
    void SetApnText(PageKind page, std::string_view apn) override;
    void NavigateMap(PageKind page, int pane, int mapPage) override;
    void RefreshPortSummary() override;
    void LoadScriptFile() override;
    bool RunCheckSequence(int kind) override;
    void SavePageSettings(PageKind page) override;

    PageHostContext m_context;
    PageHostLogic m_logic;
    mutable std::mutex m_lastPortLossLock;
    std::string m_lastPortLoss;
    CPageTitleBar* m_titleBar = nullptr;
    wxStaticText* m_picture = nullptr;
    std::vector<CFeaturePage*> m_pages;  // every page, the voice page included
    CHomePage* m_home = nullptr;
    CScriptPage* m_script = nullptr;
    std::vector<std::function<long(std::string_view)>> m_vecRxLineWnds;
    std::unique_ptr<PageHostPort> m_port;
    CMapDlg* m_mapDlg = nullptr;
};

// The one page host while it exists; null before and after.
extern CTestView1* g_pMainView;

}  // namespace corv
