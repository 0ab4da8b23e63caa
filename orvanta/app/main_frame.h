// The program's main window: a status bar of five panes (module family, data log file, port summary, modem
// lines, clock) with the log-file field over the second, and a splitter of three columns: the page bar, the
// page host and the data view.
#pragma once

#include "orvanta/app/main_commands.h"
#include "orvanta/controls/outbar_model.h"
#include "orvanta/core/app_flags.h"
#include "orvanta/core/settings.h"
#include "platform/wx/document_shell.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class wxGauge;

namespace corv::controls {
class CCommandBarHost;
}

namespace corv {

class CColorEdit;
class CSendPanel;
class CFlatSplitterWnd;
class COutbarView;
class CTestView1;
class CTestView2;
class DataLogFiles;
class UserPrompt;
class Clock;
class RxWakeup;
class SharedRxBuffers;

struct MainFrameContext {
    int family = 0;
    SysParamSettings* sysParam = nullptr;
    std::filesystem::path paramDir;
    AppFlags* flags = nullptr;
    UserPrompt* prompt = nullptr;
    int* midViewWidthChanged = nullptr;  // set by the AT Command page when it needs another middle width
    DataLogFiles* dataLog = nullptr;     // null: no data log
    std::filesystem::path googleMapPage, baiduMapPage;
    CommPortSettings* commPort = nullptr;  // the stored port; null: none
    SharedRxBuffers* rxBuffers = nullptr;        // the application's shared receive buffers; null: the host's own
    RxWakeup* rxWakeup = nullptr;
    ToolCommands tools;                 // the programs of the Tool menu, the help viewer and the browser
    std::filesystem::path helpDir;      // the folder of the help files
    std::string* sendFilePath = nullptr;  // the last file the send panel sent (registry value sendfilepath)
    int* skinIndex = nullptr;             // the skin index (registry value skinindex); null: the frame's own
};

// The program's document: it holds no data (its new step, its storing and its loading do nothing of their own).
using CGlobalDoc = CEmptyDocument;

// Sent to the cell-locator page and the GNSS page after the map type changed.
wxDECLARE_EVENT(EVT_MAP_TYPE_CHANGED, wxCommandEvent);

// The progress of a Reload AT log that takes longer than a moment: the file's name, how much of it is shown,
// and Cancel (Esc, the close box), which stops the reload with what is shown so far kept. The other windows
// take no input while it is shown.
class CReloadProgressDlg : public wxDialog {
public:
    CReloadProgressDlg(wxWindow* parent, const std::string& file, std::function<void()> cancel);
    // Permille of the file shown.
    void SetProgress(int permille);
    int Progress() const;

private:
    wxGauge* m_gauge = nullptr;
};

class CMainFrame : public wxFrame {
public:
    enum { IDC_LOG_FIELD = 1001 };
    static constexpr int kMinWidth = 1100;
    static constexpr int kMinHeight = 740;
    static constexpr const char* kModemLinesAtStart = " DSR[0] CTS[0] RI[0] DCD[0]";
    static constexpr const char* kWidthUnsuitableText =
        "The width of the middle view is unsuitable,please restart this program !";

    explicit CMainFrame(const MainFrameContext& context);
    ~CMainFrame() override;

    // Size and place the window as the settings ask, in the given work area of the desktop.
    void PlaceFromSettings(const SysParamSettings& settings);

    CFlatSplitterWnd* Splitter() const { return m_wndSplitter; }
    COutbarView* PageBar() const { return m_outbar; }
    CTestView1* PageHost() const { return m_pageHost; }
    CTestView2* DataView() const { return m_dataView; }
    CSendPanel* SendPanel() const { return m_sendPanel; }
    CColorEdit* LogField() const { return m_wndLogField; }
    controls::CCommandBarHost& CommandBars() const { return *m_wndCommandBars; }

    // Pages of the positioning room that follow the map type.
    wxWindow* m_pLocatorPage = nullptr;
    wxWindow* m_pGnssPage = nullptr;

    // Setting menu "AP&N list": runs the APN list dialog modally with no parent window.
    void OnApnList();

    // The answer to a notice of an outlook bar the window owns (its notify handler): 1 while a task runs or
    // for a rename or a drag, which the bar then applies; else 0.
    long OnBarNotify(int code, const controls::OutBarEventInfo& info);
    // The skin index the skin commands set.
    int SkinIndex() const { return m_context.skinIndex ? *m_context.skinIndex : m_skinIndex; }

    // True once the width check (timer 2, about 2 s after creation) has run.
    bool WidthCheckDone() const { return m_widthCheckDone; }

    // The program's document (it holds no data) and the printing of the page host's empty drawing.
    const CGlobalDoc& Document() const { return m_document.Document(); }
    const CEmptyDrawingPrinting& Printing() const { return m_printing; }

private:
    enum { kClockTimer = 1, kWidthTimer = 2 };
    void OnClockTimer();
    void OnWidthCheckTimer();
    void CreateStatusPanes();
    void CreateClient();
    void CreateSendPanel();
    void PlaceLogField();
    void CreateCommandBars();
    void BindViewCommands();
    // The Tool menu's conversion and PDU dialogs.
    void BindToolCommands();
    // File, Setting and Help commands, the map type and the programs of the Tool menu.
    void BindFrameCommands();
    // The framework's standard keys (accelerator table 128) and the document and print commands: new, open
    // and print setup of the application, save of the document, print and preview of the page host.
    void BindDocumentCommands();
    void OnClose(wxCloseEvent& event);
    void OnSerialPortParameters();
    void OnSystemParameters();
    void OnSaveLog();
    void OnReloadLog();
    // Shows the next slice of the log being reloaded, then lets the event loop run before the next one.
    void ContinueReload();
    void EndReload();
    void StampAfterReload();
    void OnHexAscii();
    void OnMapType(bool google);
    void OnHelp();
    // Every thread that reports to the windows ends; called once before the windows go.
    void StopWorkers();

    MainFrameContext m_context;
    wxFont m_font;
    CColorEdit* m_wndLogField = nullptr;
    std::unique_ptr<controls::CCommandBarHost> m_wndCommandBars;
    CFlatSplitterWnd* m_wndSplitter = nullptr;
    COutbarView* m_outbar = nullptr;
    CTestView1* m_pageHost = nullptr;
    CTestView2* m_dataView = nullptr;
    CSendPanel* m_sendPanel = nullptr;
    wxTimer m_clockTimer;
    wxTimer m_widthTimer;
    bool m_widthCheckDone = false;
    int m_skinIndex = 0;
    bool m_workersStopped = false;
    struct ReloadRun;
    std::unique_ptr<ReloadRun> m_reload;
    CDocumentShell m_document;
    CEmptyDrawingPrinting m_printing;
};

// The main window while it exists; null before it is made and after it is gone.
extern CMainFrame* g_pMainFrame;

}  // namespace corv
