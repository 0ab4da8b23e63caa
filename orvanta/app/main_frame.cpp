#include "orvanta/app/main_frame.h"
#include "platform/bounded_file.h"

#include "orvanta/app/main_commands.h"
#include "orvanta/app/orvanta_app.h"

#include "orvanta/app/outbar_view.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/feature_page.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/startup.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/controls/flat_splitter_layout.h"
#include "orvanta/controls/ui/color_edit.h"
#include "orvanta/controls/ui/command_art.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/controls/ui/toolbar_resources.h"
#include "orvanta/controls/ui/flat_splitter.h"
#include "orvanta/controls/ui/relabelled_dialogs.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/core/settings_use.h"
#include "orvanta/core/ui/domain_parse_dlg.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "orvanta/core/ui/send_panel.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/core/at_favourites.h"
#include "orvanta/core/commport.h"
#include "orvanta/messaging/ui/tool_dialogs.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/databases/ui/apn_list_dlg.h"
#include "orvanta/databases/ui/atc_manage_dlg.h"
#include "orvanta/app/start_dlg.h"
#include "platform/wx/field_undo.h"
#include "platform/wx/file_dialog_language.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace corv {

CMainFrame* g_pMainFrame = nullptr;
wxDEFINE_EVENT(EVT_MAP_TYPE_CHANGED, wxCommandEvent);

namespace {

const wxColour kBarGrey(205, 205, 205);

}  // namespace

CMainFrame::CMainFrame(const MainFrameContext& context)
    : wxFrame(nullptr, wxID_ANY, "Orvanta"),
      m_context(context),
      m_font(wxFontInfo(wxSize(0, 11)).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_MEDIUM)),
      m_clockTimer(this, kClockTimer),
      m_widthTimer(this, kWidthTimer),
      // The program keeps no recent-file list, and its title stays the version title whatever the document.
      m_document(*this, CDocumentShell::Options{{}, std::nullopt,
                                                [prompt = context.prompt](const std::string& text) {
                                                    if (prompt)
                                                        prompt->MessageBox(text, wxOK);
                                                },
                                                [this] {
                                                    return std::vector<wxWindow*>{m_outbar, m_pageHost, m_dataView};
                                                }}),
      m_printing([prompt = context.prompt](const std::string& text) {
          if (prompt)
              prompt->MessageBox(text, wxOK);
      })
{
    SetMinSize(wxSize(kMinWidth, kMinHeight));
    CreateStatusPanes();
    CreateClient();
    // Before the command bars: their own key handling (Alt, the access keys, a menu bar with the focus) is
    // looked at first.
    BindDocumentCommands();
    CreateCommandBars();

    // The data log of this run; its file name shows in the log-file field.
    if (DataLogFiles* log = m_context.dataLog) {
        log->onLogField = [this](const std::string& text) { m_wndLogField->ChangeValue(wxString::FromUTF8(text)); };
        log->onCreateFailed = [this](std::string_view message, const Error& error) {
            // Logging is off in memory as the message says (the settings file keeps its value), so the
            // System parameters dialog shows it off. The message waits until the text being logged is shown:
            // a box opened inside the write would let the texts shown meanwhile pass it.
            if (message == kDataLogCreateFailed && m_context.sysParam)
                m_context.sysParam->savelog = 0;
            CallAfter([this, text = std::string(message) + "\n" + error.text] {
                if (m_context.prompt)
                    m_context.prompt->MessageBox(text, wxOK);
            });
        };
        log->SelectDataLogFile();
        m_dataView->SetDataLog(log);
    }

    g_pMainFrame = this;
    // A timer with an owner reports to the owner, so the handlers are bound here, by timer id.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnClockTimer(); }, kClockTimer);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnWidthCheckTimer(); }, kWidthTimer);
    m_clockTimer.Start(1000);
    m_widthTimer.StartOnce(2000);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnApnList(); }, ID_APN_LIST);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_APN_LIST);
}

void CMainFrame::BindDocumentCommands()
{
    // A window's own keys come first: the data view's terminal, the command field and the digit fields take
    // the keys they handle before this table sees them, and a text field keeps its editing keys.
    const std::vector<wxAcceleratorEntry> keys =
        StandardKeyEntries(kKeyNew | kKeyOpenCtrlA | kKeySave | kKeyPrint | kKeyEdit | kKeyPanes);
    BindFrameKeys(*this, keys);
    // New, Open and Save act on the document alone: no page is made again, the port stays open, the title
    // and the panes stay as they are. Outside a text field the edit keys find nothing to act on.
    m_document.BindCommands();
    m_document.BindEditKeys();
    // Undo in a one-line field gives back its last step, which the field itself does not keep.
    KeepFieldUndoInside(*this);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_printing.Print(this, true); }, wxID_PRINT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_printing.Print(this, false); }, ID_FILE_PRINT_DIRECT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_printing.Preview(this); }, wxID_PREVIEW);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_printing.PageSetup(this); }, wxID_PRINT_SETUP);
}

void CMainFrame::OnApnList()
{
    const CatalogueFiles files = GetCatalogueFiles();
    ApnListContext context;
    context.db = files.apn;
    context.log = files.log;
    if (UserPrompt* prompt = m_context.prompt)
        context.message = [prompt](const std::string& text) { prompt->MessageBox(text, wxOK); };
    CApnListDlg dialog(nullptr, std::move(context));
    dialog.ShowModal();
}

void CMainFrame::StopWorkers()
{
    if (m_workersStopped)
        return;
    m_workersStopped = true;
    // The job queue's thread and the port's monitor end while every window they report to still exists.
    m_pageHost->StopAtJobThread();
    m_pageHost->CloseCommport();
}

// The largest log Reload AT log takes.
constexpr std::uintmax_t kMaxReloadBytes = 256u << 20;

// A log being reloaded: read and shown a slice at a time, so that the window keeps answering.
struct CMainFrame::ReloadRun {
    std::FILE* file = nullptr;
    std::string name;
    std::uintmax_t size = 0;
    std::uintmax_t done = 0;
    ReloadSplitter pieces;
    CReloadProgressDlg* progress = nullptr;
    std::unique_ptr<wxWindowDisabler> others;
    bool cancelled = false;
    // The next slice comes from a timer, not straight from the event queue: the loop goes idle in between,
    // and what waits for an idle turn is not held off until the reload ends.
    struct NextSlice : wxTimer {
        explicit NextSlice(CMainFrame& frame) : frame(frame) {}
        // The slice runs outside the timer's own call: it may end the reload, and this timer with it.
        void Notify() override
        {
            CMainFrame* target = &frame;
            target->CallAfter([target] { target->ContinueReload(); });
        }
        CMainFrame& frame;
    } next;
    explicit ReloadRun(CMainFrame& frame) : next(frame) {}
    ~ReloadRun()
    {
        if (file)
            std::fclose(file);
    }
};

CMainFrame::~CMainFrame()
{
    if (m_reload) {
        m_reload->others.reset();
        if (m_reload->progress)
            m_reload->progress->Destroy();
        m_reload.reset();
    }
    StopWorkers();
    m_clockTimer.Stop();
    m_widthTimer.Stop();
    if (m_context.dataLog) {
        m_context.dataLog->onLogField = nullptr;
        m_context.dataLog->onCreateFailed = nullptr;
    }
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}

void CMainFrame::CreateStatusPanes()
{
    wxStatusBar* bar = CreateStatusBar(5, wxSTB_DEFAULT_STYLE);
    bar->SetFont(m_font);
    bar->SetBackgroundColour(kBarGrey);
    // Pane 0 stretches over what the others leave.
    const int widths[] = {-1, 250, 170, 180, 120};
    bar->SetStatusWidths(5, widths);
    SetStatusBarPane(-1);  // menu help and fly-by texts never replace a pane's text
    bar->SetStatusText(wxString::FromUTF8(FamilyStatusText(m_context.family)), 0);
    bar->SetStatusText(kModemLinesAtStart, 3);
    bar->SetStatusText(wxString(), 4);

    m_wndLogField = new CColorEdit(bar, IDC_LOG_FIELD, wxString(), wxPoint(0, 0), wxSize(1, 1),
                                   wxTE_READONLY | wxBORDER_NONE);
    m_wndLogField->SetFont(m_font);
    m_wndLogField->SetBackColor(kBarGrey);
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { PlaceLogField(); });
    });
}

void CMainFrame::PlaceLogField()
{
    wxStatusBar* bar = GetStatusBar();
    wxRect rect;
    if (bar && m_wndLogField && bar->GetFieldRect(1, rect))
        m_wndLogField->SetSize(rect.Deflate(1));
}

void CMainFrame::CreateClient()
{
    SysParamSettings& settings = *m_context.sysParam;
    m_wndSplitter = new CFlatSplitterWnd(this);
    m_wndSplitter->SetMidViewWidthSource([&settings] { return settings.width_midview; });
    m_outbar = new COutbarView(m_wndSplitter, m_context.family);

    PageHostContext host;
    host.family = m_context.family;
    host.flags = m_context.flags;
    host.prompt = m_context.prompt;
    host.midViewWidth = [&settings] { return settings.width_midview; };
    host.needMidViewWidth = [&settings, changed = m_context.midViewWidthChanged](int width) {
        settings.width_midview = width;
        if (changed)
            *changed = 1;
    };
    host.googleMapPage = m_context.googleMapPage;
    host.baiduMapPage = m_context.baiduMapPage;
    host.rxBuffers = m_context.rxBuffers;
    host.rxWakeup = m_context.rxWakeup;
    host.showSendData = [&settings] { return settings.showsenddata == 1; };
    host.configuredPort = [port = m_context.commPort] { return port ? port->port : -1; };
    host.setModemLinePane = [this](const std::string& text) { SetStatusText(wxString::FromUTF8(text), 3); };
    m_pageHost = new CTestView1(m_wndSplitter, host);
    m_pLocatorPage = m_pageHost->Page(PageKind::CellLocator);
    m_pGnssPage = m_pageHost->Page(PageKind::Gnss);

    m_dataView = new CTestView2(m_wndSplitter);
    m_dataView->SetSettings(DataViewSettingsFrom(settings));
    m_dataView->ApplyBackground();
    CreateSendPanel();
    // The data view exists: from here on the job queue's sends can be shown.
    m_pageHost->StartAtJobThread();

    const auto widths = SplitterColumnWidths(GetClientSize().x, settings.width_midview);
    for (int col = 0; col < CFlatSplitterWnd::kColumns; ++col)
        m_wndSplitter->SetColumnInfo(col, widths[static_cast<std::size_t>(col)]);
    m_wndSplitter->SetPanes(m_outbar, m_pageHost, m_dataView);
    m_dataView->SetFocus();
}

// The send panel below the data display and the display's own keys, both writing straight to the port.
void CMainFrame::CreateSendPanel()
{
    SysParamSettings& settings = *m_context.sysParam;
    SendPanelServices panel;
    panel.port = [this] { return m_pageHost->Port().SharedSerialPort(); };
    panel.busy = m_context.flags ? &m_context.flags->m_bBusy : nullptr;
    panel.display = [this](int kind, std::string_view text) { m_dataView->DisplayText(kind, text); };
    panel.showSendData = [&settings] { return settings.showsenddata == 1; };
    panel.flowctrl = [port = m_context.commPort] { return port ? port->flowctrl : 0; };
    panel.portbuffer = [&settings] { return settings.portbuffer; };
    panel.withEnter = settings.WithEnter;
    panel.saveWithEnter = [this, &settings](int withEnter) {
        settings.WithEnter = withEnter;
        (void)SaveSysParamKey(m_context.paramDir, settings, "WithEnter");
    };
    panel.sendFilePath = m_context.sendFilePath;
    panel.messageBox = [prompt = m_context.prompt](const std::string& text) {
        if (prompt)
            prompt->MessageBox(text, wxOK);
    };
    panel.favouritesFile = m_context.paramDir / kFavouritesFileName;
    m_sendPanel = new CSendPanel(m_dataView, std::move(panel));
    m_dataView->SetSendPanel(m_sendPanel);
    m_dataView->SetTerminalWriter([this](std::uint8_t byte) {
        if (auto port = m_pageHost->Port().SharedSerialPort())
            (void)port->QueueWrite(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    });
}

// The menu bar and the toolbar above the splitter. Commands are wired as their dialogs arrive; until then
// their items show disabled (a command without an update handler is disabled).
void CMainFrame::CreateCommandBars()
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_wndSplitter, 1, wxEXPAND);
    SetSizer(column);

    const auto strip = [](const controls::ToolbarResource& toolbar) {
        std::vector<controls::CommandGlyph> glyphs;
        for (int command : controls::ImageCommands(toolbar)) {
            const CommandPicture picture = CommandPictureOf(command);
            glyphs.push_back({wxColour(picture.colour.r, picture.colour.g, picture.colour.b), picture.symbol});
        }
        return controls::MakeCommandStrip(glyphs, toolbar.imageWidth, toolbar.imageHeight);
    };
    controls::CommandBarResources resources;
    resources.menu = MainMenu();
    resources.toolbar = MainToolbar();
    resources.toolbarStrip = strip(*resources.toolbar);
    // The toolbar is also where the outlook bar's context menu takes its images from.
    controls::SetToolbarResource(controls::CGfxOutBarCtrl::kContextMenuToolbar, *resources.toolbar,
                                 resources.toolbarStrip);
    resources.menuImages = MenuImageCommands();
    resources.menuImagesStrip = strip(resources.menuImages);
    resources.commandString = CommandString;
    const controls::Rgb grey{205, 205, 205};
    m_wndCommandBars = std::make_unique<controls::CCommandBarHost>();
    if (!m_wndCommandBars->Create(this, std::move(resources), grey, grey, grey, controls::Rgb{100, 100, 100}, 45,
                                  0xE800)) {
        wxLogError("The command bars could not be created.");
        return;
    }
    ApplyFamilyMenuEdits(m_wndCommandBars->MenuBar()->GetMenu(), m_context.family);
    BindViewCommands();
    BindToolCommands();
    BindFrameCommands();
}

long CMainFrame::OnBarNotify(int code, const controls::OutBarEventInfo&)
{
    return BarNotifyAnswer(m_context.flags && m_context.flags->m_bBusy != 0, code);
}

void CMainFrame::BindFrameCommands()
{
    const auto enable = [](wxUpdateUIEvent& event) { event.Enable(true); };
    const auto command = [this, enable](int id, std::function<void()> run) {
        Bind(wxEVT_MENU, [run = std::move(run)](wxCommandEvent&) { run(); }, id);
        Bind(wxEVT_UPDATE_UI, enable, id);
    };
    // A program that is not there is named, with the setting that chooses another; one that starts is not
    // watched further.
    const auto start = [this](const std::vector<std::string>& argv, std::string_view key) {
        const std::string program = argv.empty() ? std::string() : argv.front();
        std::string text;
        if (FindProgram(program).empty())
            text = MissingProgramText(program, key, m_context.paramDir / "sysparam.ini");
        else if (Status started = StartDetached(argv); !started)
            text = started.error().text;
        if (!text.empty() && m_context.prompt)
            m_context.prompt->MessageBox(text, wxOK);
    };

    command(ID_SAVE_SETTING, [this] { m_pageHost->SaveSetting(); });
    command(ID_SAVE_LOG, [this] { OnSaveLog(); });
    command(ID_APP_EXIT, [this] { Close(); });
    command(ID_CLEAR_INFORMATION, [this] { m_dataView->Clear(); });
    command(ID_RELOAD_AT_LOG, [this] { OnReloadLog(); });
    command(ID_SHOW_HEX_ASCII, [this] { OnHexAscii(); });
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& event) {
             event.Enable(true);
             event.Check(m_dataView->m_bHexView == 1);
         },
         ID_SHOW_HEX_ASCII);
    command(ID_SHOW_UART_WINDOW, [this] { m_dataView->ShowSendPanel(m_dataView->m_bPanelVisible == 0 ? 1 : 0); });
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& event) {
             event.Enable(true);
             event.Check(m_dataView->m_bPanelVisible == 1);
         },
         ID_SHOW_UART_WINDOW);
    // The skin commands set the skin index; the item of the index it holds has the mark.
    for (const int id : {ID_SKIN_0, ID_SKIN_1, ID_SKIN_2, ID_SKIN_3, ID_SKIN_4, ID_SKIN_5}) {
        Bind(wxEVT_MENU, [this, id](wxCommandEvent&) {
            (m_context.skinIndex ? *m_context.skinIndex : m_skinIndex) = SkinIndexOfCommand(id);
        }, id);
        Bind(wxEVT_UPDATE_UI,
             [this, id](wxUpdateUIEvent& event) {
                 event.Enable(true);
                 event.Check(SkinIndex() == SkinIndexOfCommand(id));
             },
             id);
    }
    command(ID_GOOGLE_MAP, [this] { OnMapType(true); });
    command(ID_BAIDU_MAP, [this] { OnMapType(false); });
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& event) {
             event.Enable(true);
             event.Check(m_context.sysParam->GoogleMap == 1);
         },
         ID_GOOGLE_MAP);
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& event) {
             event.Enable(true);
             event.Check(m_context.sysParam->GoogleMap != 1);
         },
         ID_BAIDU_MAP);

    const ToolCommands& tools = m_context.tools;
    command(ID_CALCULATOR, [start, &tools] { start(tools.calculator, "calculator"); });
    command(ID_NOTEBOOK, [start, &tools] { start(tools.notebook, "notebook"); });
    command(ID_DEVICE_MANAGER, [start, &tools] { start(tools.deviceManager, "devicemanager"); });
    command(ID_DOS_COMMAND_LINE, [start, &tools] { start(tools.commandLine, "commandline"); });
    command(ID_CONTACT_US, [this, start, &tools] {
        if (!IsWebAddress(tools.contactUrl)) {
            if (m_context.prompt)
                m_context.prompt->MessageBox("The maker's web page \"" + tools.contactUrl +
                                                 "\" is not an http or https address (key contacturl in section "
                                                 "[tools] of sysparam.ini).",
                                             wxOK);
            return;
        }
        std::vector<std::string> argv = tools.browser;
        argv.push_back(tools.contactUrl);
        start(argv, "browser");
    });
    command(ID_SERIAL_PORT_PARAMETERS, [this] { OnSerialPortParameters(); });
    command(ID_SYSTEM_PARAMETERS, [this] { OnSystemParameters(); });
    command(ID_AT_COMMANDS_MANAGER, [this] {
        const CatalogueFiles files = GetCatalogueFiles();
        AtcManageContext context{files.atc, files.log, files.atcEditPassword, {},
                                 Registry(wxTheApp->GetAppName().utf8_string())};
        if (UserPrompt* prompt = m_context.prompt)
            context.message = [prompt](const std::string& text, long icon) { prompt->MessageBox(text, wxOK | icon); };
        CAtcManageDlg dialog(nullptr, std::move(context));
        dialog.ShowModal();
    });
    command(ID_DOMAIN_PARSE, [this] {
        UserPrompt* prompt = m_context.prompt;
        CDomainParseDlg dialog(this, [prompt](const std::string& text) {
            if (prompt)
                prompt->MessageBox(text, wxOK);
        });
        dialog.ShowModal();
    });
    command(ID_HELP, [this] { OnHelp(); });
    command(ID_GUIDANCE, [this] {
        CStartDlg dialog(nullptr, m_context.family, false);
        dialog.ShowModal();
    });

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto()) {
        if (m_context.flags) {
            const std::string refusal = CloseRefusal(*m_context.flags);
            if (!refusal.empty()) {
                if (m_context.prompt)
                    m_context.prompt->MessageBox(refusal, wxOK);
                event.Veto();
                return;
            }
        }
        if (m_context.prompt && m_context.prompt->MessageBox(kCloseQuestion, wxYES_NO) != wxYES) {
            event.Veto();
            return;
        }
    }
    StopWorkers();
    Destroy();
}

void CMainFrame::OnSystemParameters()
{
    if (!m_context.sysParam)
        return;
    CSysParamDlg::Context context;
    context.settings = m_context.sysParam;
    context.paramDir = m_context.paramDir;
    context.dataLog = m_context.dataLog;
    UserPrompt* prompt = m_context.prompt;
    context.message = [prompt](const std::string& text) {
        if (prompt)
            prompt->MessageBox(text, wxOK);
    };
    CSysParamDlg dialog(this, std::move(context));
    dialog.ShowModal();
    // Saved or not, the data view takes the settings as they now stand: the background at once, colours and
    // options with the next text.
    m_dataView->SetSettings(DataViewSettingsFrom(*m_context.sysParam));
    m_dataView->ApplyBackground();
}

void CMainFrame::OnSerialPortParameters()
{
    // Pane 2 shows the open port: its settings are not changed under it.
    if (GetStatusBar() && !GetStatusBar()->GetStatusText(2).empty()) {
        if (m_context.prompt)
            m_context.prompt->MessageBox("Please close the serial port before this operation!", wxOK);
        return;
    }
    if (!m_context.commPort)
        return;
    UserPrompt* prompt = m_context.prompt;
    CSerialPortDlg dialog(nullptr, m_context.paramDir, [prompt](const std::string& text) {
        if (prompt)
            prompt->MessageBox(text, wxOK);
    });
    dialog.SetValues(*m_context.commPort);
    dialog.m_bPortList = 1;
    if (dialog.ShowModal() == wxID_CANCEL)
        return;
    *m_context.commPort = dialog.Values();  // the dialog itself wrote commport.ini
    m_pageHost->FormatPortSummary();
}

void CMainFrame::OnSaveLog()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wxString home = wxGetHomeDir();
    const std::string proposed = (std::filesystem::path(home.utf8_string()) / ProposedLogName(local)).string();
    controls::CFileDialog_englishtext dialog(false, " ", proposed, "(*.*)|*.*||");
    if (dialog.DoModal() != wxID_OK || dialog.GetPathName().empty())
        return;
    const Status saved = m_dataView->SaveToFile(dialog.GetPathName());
    if (!saved && m_context.prompt)
        m_context.prompt->MessageBox(saved.error().text, wxOK);
}

CReloadProgressDlg::CReloadProgressDlg(wxWindow* parent, const std::string& file, std::function<void()> cancel)
    : wxDialog(parent, wxID_ANY, "Reload AT log")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Reloading " + file)), 0, wxALL, 10);
    m_gauge = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxSize(360, -1));
    top->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    SetSizerAndFit(top);
    // Not modal: the reload goes on in the event loop. Esc presses Cancel; the close box does the same.
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_BUTTON, [cancel](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [cancel](wxCloseEvent&) { cancel(); });
    CentreOnParent();
}

void CReloadProgressDlg::SetProgress(int permille) { m_gauge->SetValue(std::clamp(permille, 0, 1000)); }
int CReloadProgressDlg::Progress() const { return m_gauge->GetValue(); }

void CMainFrame::OnReloadLog()
{
    if (m_reload)
        return;
    controls::CFileDialog_englishtext dialog(true, "", "", "txt files (*.txt)|*.txt||");
    if (dialog.DoModal() != wxID_OK)
        return;
    // Opened without waiting and judged first: what is no regular file (a FIFO, a device), or is larger than
    // the reader takes, is refused with the reason, and the view is left as it was.
    const std::filesystem::path path = dialog.GetPathName();
    auto opened = OpenRegularFileForReading(path);
    std::error_code ec;
    const std::uintmax_t size = opened ? std::filesystem::file_size(path, ec) : 0;
    std::string refusal = opened ? std::string() : opened.error().text;
    if (opened && size > kMaxReloadBytes)
        refusal = path.string() + " holds " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(kMaxReloadBytes) + " a log may hold; it was not read";
    if (!refusal.empty()) {
        if (opened)
            std::fclose(*opened);
        StampAfterReload();
        if (m_context.prompt)
            m_context.prompt->MessageBox(refusal, wxOK);
        return;
    }
    m_reload = std::make_unique<ReloadRun>(*this);
    m_reload->file = *opened;
    m_reload->name = path.string();
    m_reload->size = size;
    // The reloaded lines carry their own time stamps: the data view adds none while they are shown.
    DataViewSettings settings = m_dataView->Settings();
    settings.showtime = 0;
    m_dataView->SetSettings(settings);
    if (m_context.sysParam)
        m_context.sysParam->showtime = 0;
    ContinueReload();
}

void CMainFrame::ContinueReload()
{
    if (!m_reload || m_reload->cancelled)
        return;
    ReloadRun& run = *m_reload;
    const auto show = [this](const std::string& piece) { m_dataView->DisplayText(ReloadLineKind(piece), piece); };
    // About a tenth of a second of work, then the event loop has its turn.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
    std::vector<char> block(64 * 1024);
    bool end = false;
    do {
        // A file that grows while it is read is read no further than the largest log taken.
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uintmax_t>(block.size(), kMaxReloadBytes - run.done));
        const std::size_t n = room ? std::fread(block.data(), 1, room, run.file) : 0;
        if (n == 0) {
            end = true;
            break;
        }
        run.done += n;
        run.pieces.Feed(std::string_view(block.data(), n), show);
    } while (std::chrono::steady_clock::now() < until);
    if (end) {
        const bool failed = std::ferror(run.file) != 0;
        run.pieces.Finish(show);
        const std::string name = run.name;
        EndReload();
        if (failed && m_context.prompt)
            m_context.prompt->MessageBox("The log " + name + " could not be read to its end.", wxOK);
        return;
    }
    if (!run.progress) {
        run.progress = new CReloadProgressDlg(this, run.name, [this] {
            if (!m_reload || m_reload->cancelled)
                return;
            m_reload->cancelled = true;
            CallAfter([this] { EndReload(); });
        });
        run.progress->Show();
        run.others = std::make_unique<wxWindowDisabler>(run.progress);
        // It takes the keyboard, so the user's Esc reaches its Cancel: the window below it takes no input now.
        run.progress->Raise();
    }
    run.progress->SetProgress(run.size ? static_cast<int>(run.done * 1000 / run.size) : 1000);
    run.next.StartOnce(1);
}

void CMainFrame::EndReload()
{
    if (!m_reload)
        return;
    std::unique_ptr<ReloadRun> run = std::move(m_reload);
    run->others.reset();
    if (run->progress)
        run->progress->Destroy();
    StampAfterReload();
}

void CMainFrame::StampAfterReload()
{
    // After a reload, also one whose file was refused, the data view stamps what it shows, whatever it did
    // before (in memory; sysparam.ini keeps its value).
    DataViewSettings settings = m_dataView->Settings();
    settings.showtime = 1;
    m_dataView->SetSettings(settings);
    if (m_context.sysParam)
        m_context.sysParam->showtime = 1;
}

void CMainFrame::OnHexAscii()
{
    if (m_context.flags && m_context.flags->m_bBusy) {
        if (m_context.prompt)
            m_context.prompt->MessageBox("The current program is running, please wait for it finished!", wxOK);
        return;
    }
    wxBusyCursor wait;
    m_dataView->SetFocus();
    if (wxWindow* display = m_dataView->DisplayCtrl())
        display->SetFocus();
    if (m_dataView->m_bHexView == 1) {
        m_dataView->ConvertToText();
        m_dataView->m_bHexView = 0;
    } else {
        m_dataView->ConvertToHex();
        m_dataView->m_bHexView = 1;
    }
}

void CMainFrame::OnMapType(bool google)
{
    Status written;
    if (!ChooseMapType(*m_context.sysParam, m_context.paramDir, google, &written))
        return;
    if (!written && m_context.prompt)
        m_context.prompt->MessageBox(
            SaveFailureText("map type", m_context.paramDir / kSysParamFile, written.error()), wxOK);
    for (wxWindow* page : {m_pLocatorPage, m_pGnssPage}) {
        if (!page)
            continue;
        wxCommandEvent event(EVT_MAP_TYPE_CHANGED);
        event.SetEventObject(this);
        page->GetEventHandler()->ProcessEvent(event);
    }
}

void CMainFrame::OnHelp()
{
    // The help viewer opens the family's help file; a viewer that is not there is named.
    std::vector<std::string> argv = m_context.tools.help;
    const std::string program = argv.empty() ? std::string() : argv.front();
    if (FindProgram(program).empty()) {
        if (m_context.prompt)
            m_context.prompt->MessageBox(MissingProgramText(program, "help", m_context.paramDir / "sysparam.ini"), wxOK);
        return;
    }
    argv = HelpCommand(argv, HelpFile(m_context.helpDir, m_context.family),
                       HelpTopic(m_context.family, m_pageHost->CurrentPage()));
    (void)StartDetached(argv);
}

void CMainFrame::BindToolCommands()
{
    const auto enable = [](wxUpdateUIEvent& event) { event.Enable(true); };
    Bind(wxEVT_MENU,
         [this](wxCommandEvent&) {
             CHexTransDlg dialog(this, true, false);
             dialog.ShowModal();
         },
         ID_HEX_STRING_TRANS);
    Bind(wxEVT_UPDATE_UI, enable, ID_HEX_STRING_TRANS);
    Bind(wxEVT_MENU,
         [this](wxCommandEvent&) {
             // The service centre is asked for only while the module's port is open.
             SmscQueryContext query;
             if (m_pageHost->SerialPort())
                 query.channel = &m_pageHost->Port().Channel();
             if (auto* app = dynamic_cast<COrvantaApp*>(wxTheApp))
                 query.busy = &app->m_bBusy;
             // Import puts the PDU into the SMS page's content.
             CPduGenerateDlg dialog(this, std::string(), query, g_pSmsPage ? g_pSmsPage->ContentHook() : SmsContentHook{});
             dialog.ShowModal();
         },
         ID_PDU_STRING_TRANS);
    Bind(wxEVT_UPDATE_UI, enable, ID_PDU_STRING_TRANS);
}

void CMainFrame::BindViewCommands()
{
    for (const ViewCommand& command : ViewCommands()) {
        const int index = m_context.family >= 0 && m_context.family < kModuleFamilies ? command.index[m_context.family] : -1;
        if (index < 0)
            continue;
        Bind(wxEVT_MENU, [this, index](wxCommandEvent&) { m_pageHost->ShowPage(index); }, command.id);
        Bind(wxEVT_UPDATE_UI,
             [this, index](wxUpdateUIEvent& event) {
                 event.Enable(true);
                 event.Check(m_pageHost->CurrentPage() == index);
             },
             command.id);
    }
}

void CMainFrame::PlaceFromSettings(const SysParamSettings& settings)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    const FramePlacement place = PlaceMainFrame(settings, WorkArea{area.x, area.y, area.width, area.height});
    if (place.maximized) {
        Maximize(true);
        return;
    }
    SetSize(place.x, place.y, place.width, place.height);
}

void CMainFrame::OnClockTimer()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    SetStatusText(text, 4);
}

void CMainFrame::OnWidthCheckTimer()
{
    m_widthTimer.Stop();
    m_widthCheckDone = true;
    if (!m_context.midViewWidthChanged || !*m_context.midViewWidthChanged)
        return;
    (void)SaveSysParamKey(m_context.paramDir, *m_context.sysParam, "width_midview");
    if (m_context.prompt)
        m_context.prompt->MessageBox(kWidthUnsuitableText, wxOK);
}

}  // namespace corv
