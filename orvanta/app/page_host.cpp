/*
 * Builds the feature pages and the serial-port machinery and wires them together. Received lines
 * come back from the port through BroadcastLine to the receivers the constructor registered, while
 * commands go out through the send methods to the port's engine. A page switch runs through
 * m_logic, which calls the private overrides here to hide, show and fill pages. The destructor
 * depends on a strict order: threads stop first, then the pages go, then the port object.
 */
#include "orvanta/app/page_host.h"


#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/cell_locator_page.h"
#include "orvanta/app/pages/gnss_page.h"
#include "orvanta/app/pages/home_page.h"
#include "orvanta/app/pages/mms_page.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/pages/ppp_page.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/pages/tcpudp_page.h"
#include "orvanta/app/startup.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/debug_log.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/ui/check_sequence_dlg.h"
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "orvanta/positioning/ui/cell_locator_panel.h"
#include "orvanta/positioning/ui/map_dlg.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/databases/ui/script_panel.h"
#include "platform/wx/ui_thread.h"
#include "platform/wx/wx_message_target.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace corv {

CTestView1* g_pMainView = nullptr;

// The flags pointer in the context must not be null, as it is dereferenced here. m_context is
// declared before m_logic, so it is already filled when m_logic is built from it.
CTestView1::CTestView1(wxWindow* parent, PageHostContext context)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_context(std::move(context)),
      m_logic(m_context.family, *m_context.flags, *this)
{
    SetBackgroundColour(wxColour(205, 205, 205));
    SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));

    m_titleBar = new CPageTitleBar();
    // The script page writes its status text through this global pointer.
    g_pPageTitleBar = m_titleBar;
    m_titleBar->CreateBar(0, 0, this);
    m_titleBar->SetMidViewWidthSource(m_context.midViewWidth);
    m_titleBar->Show();
    m_titleBar->SetTitle("Home");

    // The picture below the Home page shows the program's name and version.
    m_picture = new wxStaticText(this, IDC_PICTURE, wxString::FromUTF8(GetVersionTitle()), wxPoint(50, 580),
                                 wxSize(125, 30), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_picture->SetForegroundColour(wxColour(100, 100, 100));
    // A map dialog of the host's own: made with it, gone with it, never shown.
    m_mapDlg = new CMapDlg(this, MapDialogContext{});
    // Should the toolkit delete it first (top-level windows left at the program's end), the host forgets it.
    m_mapDlg->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events of the dialog's own children travel up to this handler too, so only the
        // dialog's own event may clear the pointer.
        if (event.GetEventObject() == m_mapDlg)
            m_mapDlg = nullptr;
        event.Skip();
    });

    // Only family 2 takes its voice page from the factory. The variable has the base type because
    // both kinds must fit, and OnRxLine below needs no more.
    CFeaturePage* voice = m_context.family == 2
                              ? static_cast<CFeaturePage*>(g_voicePageFactory.CreateVoiceCallTabPage(2, this))
                              : new CVoiceCallPage(this);
    voice->Hide();
    m_home = new CHomePage(this);
    m_home->Show();
    auto* tcp = new CTcpUdpPage(this);
    m_script = new CScriptPage(this);
    // The order here is not the page index: ShowPage takes an index into the family's page set,
    // and Page finds a page by its kind.
    m_pages = {m_home, voice, new CSmsPage(this, m_context.family, m_context.prompt), new CMmsPage(this), tcp, new CAtCommandPage(this),
               new CPppDialPage(this), new CCellLocatorPage(this), new CGnssPage(this), m_script};
    for (CFeaturePage* page : m_pages) {
        page->WheelScrollsPage();
        if (page != m_home)
            page->Hide();
    }

    // Lines are delivered in this order: Home, voice, title bar, TCP/UDP. The lambdas hold plain
    // pointers, so these windows must live as long as lines can arrive.
    RegisterPageWindow([this](std::string_view line) { return m_home->OnRxLine(line); });
    RegisterPageWindow([voice](std::string_view line) { return voice->OnRxLine(line); });
    RegisterPageWindow([bar = m_titleBar](std::string_view line) { return bar->OnWmRxLine(line); });
    RegisterPageWindow([tcp](std::string_view line) { return tcp->OnRxLine(line); });

    MakePort();
    // OnSize moves the picture and the pages, so it is bound only after both exist.
    Bind(wxEVT_SIZE, &CTestView1::OnSize, this);
    LayoutPages();
    // Set last, so that code which tests the pointer finds a host whose pages and port object are
    // complete.
    g_pMainView = this;
}

CTestView1::~CTestView1()
{
    // The job queue and the port's monitor end before any page they report to is gone; the pages then end
    // (each tells its worker to stop and joins it) while the port their workers send through and read from
    // still exists, closed.
    if (m_port) {
        m_port->StopAtJobThread();
        m_port->CloseCommport();
    }
    if (m_mapDlg) {
        delete m_mapDlg;
        m_mapDlg = nullptr;
    }
    // Left to the base class destructor, the children would go only after the members, m_port
    // among them, had been destroyed.
    DestroyChildren();
    m_port.reset();
    if (g_pMainView == this)
        g_pMainView = nullptr;
}

// Fills the port's callbacks, then creates the port object; no serial port is opened here. The
// callbacks that need a page look it up by kind on each call and do nothing, or answer false, when
// it is not found.
void CTestView1::MakePort()
{
    PageHostPortDeps deps;
    deps.buffers = m_context.rxBuffers;
    deps.wakeup = m_context.rxWakeup;
    deps.makeOwner = [this](std::function<LRESULT(const Message&)> handler) -> std::unique_ptr<MessageTarget> {
        return std::make_unique<WxMessageTarget>(this, std::move(handler));
    };
    deps.broadcastLine = [this](std::string_view line) { BroadcastLine(line); };
    // The job queue's warning comes from its own thread and waits until the user closed it.
    deps.messageBox = [prompt = m_context.prompt](const std::string& text) {
        // The lambda may capture by reference because this call waits for the box, so the text
        // outlives it.
        if (prompt)
            CallOnUi([&] { prompt->MessageBox(text, wxOK); });
    };
    // The port's own warnings come from its monitor too: shown without holding it up.
    deps.portError = [prompt = m_context.prompt](const std::string& text) {
        if (!prompt)
            return;
        // On the UI thread the box opens directly. From another thread the text is copied into the
        // lambda, since the caller goes on and its string may be gone before the box appears.
        if (IsUiThread())
            prompt->MessageBox(text, wxOK);
        else
            RunOnUi([prompt, text] { prompt->MessageBox(text, wxOK); });
    };
    deps.portLost = [this](const std::string& reason) { OnPortLost(reason); };
    deps.send.showSendData = m_context.showSendData;
    deps.send.debugLog = [](std::string_view line) {
        // A string_view need not end in a zero byte, so the length is passed along. The fixed
        // format also keeps percent signs in the line from being read as format codes.
        LogMessage(GetLogWriter(), "%.*s", static_cast<int>(line.size()), line.data());
    };

    ReceivePathSinks& rx = deps.receive;
    // Either sign of PPP activity is enough: the online flag, or the dial still running before the
    // link is up.
    const AppFlags* flags = m_context.flags;
    // The PPP client reads the link's octets as they come, while it negotiates and while the link is up.
    rx.pppOnline = [flags] { return (flags && flags->m_bPppOnline != 0) || g_bPppDialRunning != 0; };
    rx.pppFeed = [this](std::string_view bytes) {
        if (auto* ppp = dynamic_cast<CPppDialPage*>(Page(PageKind::Ppp)))
            ppp->OnPortBytes(bytes);
    };
    rx.pushNewMessageIndex = [this](int index) {
        if (auto* sms = dynamic_cast<CSmsPage*>(Page(PageKind::Sms)))
            sms->PushNewMessageIndex(index);
    };
    auto tcp = [this] { return dynamic_cast<CTcpUdpPage*>(Page(PageKind::TcpUdp)); };
    rx.tcpAppendReceived = [tcp](const std::string& text) {
        if (CTcpUdpPage* page = tcp())
            page->AppendReceived(text);
    };
    rx.tcpEchoMode = [tcp] {
        CTcpUdpPage* page = tcp();
        return page && page->EchoMode();
    };
    // The TCP/UDP page reads the closure and deactivation notices from the received lines itself, as whole
    // lines and whichever page is shown.

    ModemLineSinks& lines = deps.modemLines;
    lines.setStatusPane = m_context.setModemLinePane;
    lines.pppDialRunning = [] { return g_bPppDialRunning != 0; };
    lines.appendModemStatus = [this](const std::string& text) {
        if (auto* ppp = dynamic_cast<CPppDialPage*>(Page(PageKind::Ppp)))
            ppp->AppendModemStatus(text);
    };
    lines.configuredPort = m_context.configuredPort;

    m_port = std::make_unique<PageHostPort>(std::move(deps));
    // The family is set before OpenCommport can be called, so no byte is received without it.
    m_port->Receive().SetModuleFamily(m_context.family);
}

void CTestView1::ShowPage(int index)
{
    // The receive path is told only if the logic really changed the current page. A request that
    // leaves it as it was does not touch the receive path.
    const int before = CurrentPage();
    m_logic.ShowPage(index);
    if (CurrentPage() != before)
        m_port->Receive().SetCurrentPage(RxPageFor(m_context.family, CurrentPage()));
}

void CTestView1::ClearCollectedText()
{
    // Works by making Other the receive path's current page. Before MakePort has run there is no
    // receive path to tell.
    if (m_port)
        m_port->Receive().SetCurrentPage(RxPage::Other);
}

int CTestView1::OpenCommport(int portNr, int baud, int dataBits, int stopBits, int verifymode, int flowctrl,
                             int portbuffer)
{
    const int opened = m_port->OpenCommport(portNr, baud, dataBits, stopBits, verifymode, flowctrl, portbuffer);
    if (opened) {
        // The module is back: the loss no longer stands.
        {
            // LastPortLoss may be called from any thread, so the string is changed under the lock,
            // which is released before the title bar is used.
            std::lock_guard lock(m_lastPortLossLock);
            m_lastPortLoss.clear();
        }
        // Only the port-lost text is cleared; any other status that has replaced it stays.
        if (m_titleBar->StatusText() == kPortLostStatus)
            m_titleBar->SetStatusText("");
    }
    return opened;
}

void CTestView1::CloseCommport() { m_port->CloseCommport(); }

// Stops everything that depended on the port, in a fixed order. With port 5 and the reason "read
// error" the text is "The serial port COM5 was lost: read error"; an empty reason drops the colon
// and what follows, and without a configuredPort callback the number is 0.
void CTestView1::OnPortLost(const std::string& reason)
{
    const std::string lost = "The serial port COM" +
                             std::to_string(m_context.configuredPort ? m_context.configuredPort() : 0) + " was lost" +
                             (reason.empty() ? std::string() : ": " + reason);
    {
        // Stored before the script is stopped, because the script page reads the reason through
        // LastPortLoss.
        std::lock_guard lock(m_lastPortLossLock);
        m_lastPortLoss = lost;
    }
    DisplayText(DISPLAY_NOTE, "/* " + lost + " */");
    // A script run ends as if its Stop had been pressed, and says so.
    if (m_script && m_script->Panel() && m_script->Panel()->Running()) {
        if (wxWindow* stop = m_script->Panel()->FindWindow(CScriptPanel::IDC_STOP)) {
            wxCommandEvent click(wxEVT_BUTTON, CScriptPanel::IDC_STOP);
            click.SetEventObject(stop);
            // ProcessEvent runs the Stop handler at once instead of queueing the click, so the
            // handler has returned before the links below are ended.
            stop->GetEventHandler()->ProcessEvent(click);
        }
    }
    // The links and contexts that lived on the port end before the port closes; their messages come after.
    if (auto* ppp = dynamic_cast<CPppDialPage*>(Page(PageKind::Ppp)))
        ppp->Panel()->OnPortLost();
    if (auto* tcp = dynamic_cast<CTcpUdpPage*>(Page(PageKind::TcpUdp)))
        tcp->Panel()->OnPortLost();
    if (auto* locator = dynamic_cast<CCellLocatorPage*>(Page(PageKind::CellLocator)))
        locator->Panel()->OnPortLost();
    m_home->OnPortLost();
    m_port->ModemLines().Reset();
    // Comes last, so that it replaces any status text the steps above set directly. OpenCommport
    // compares with this same constant when it clears the status.
    m_titleBar->SetStatusText(kPortLostStatus);
}

CSerialPort* CTestView1::SerialPort() const { return m_port->SerialPort(); }

// The mode is cast to SendMode without a range check, so callers must pass a valid one. The
// engine's result is dropped here and in the other send methods below, so a caller does not learn
// whether anything was sent.
void CTestView1::SendCommand(std::string text, int mode, bool withCrLf)
{
    (void)m_port->Engine().SendCommand(std::move(text), static_cast<SendMode>(mode), withCrLf);
}

void CTestView1::SendCommandQuiet(std::string text, int mode, bool withCrLf)
{
    (void)m_port->Engine().SendCommandQuiet(std::move(text), static_cast<SendMode>(mode), withCrLf);
}

void CTestView1::SendCommandEcho(std::string text, int mode, bool withCrLf, int echo)
{
    (void)m_port->Engine().SendCommandEcho(std::move(text), static_cast<SendMode>(mode), withCrLf, echo != 0);
}

void CTestView1::SendScriptCommand(std::string text, int mode, bool withCrLf)
{
    (void)m_port->Engine().SendScriptCommand(std::move(text), static_cast<SendMode>(mode), withCrLf);
}

void CTestView1::SendBytes(const void* bytes, int length)
{
    // A negative length must not reach the cast: as a std::size_t, -1 would become the largest
    // possible size. Zero bytes within the data are kept, since the view carries its length.
    if (bytes && length > 0)
        (void)m_port->Engine().SendBytes(std::string_view(static_cast<const char*>(bytes), std::size_t(length)));
}

void CTestView1::SendByte(char byte) { (void)m_port->Engine().SendByte(byte); }

int CTestView1::SendAndWaitFor(std::string_view command, int seconds, const RunningFlag* running, std::string* reply,
                               std::string_view expected)
{
    return m_port->Channel().SendAndWaitFor(command, seconds, running, reply, expected);
}

long CTestView1::OnPortCts(unsigned long state, long port)
{
    return static_cast<long>(m_port->ModemLines().OnPortCts(state, port));
}

long CTestView1::OnPortDsr(unsigned long state, long port)
{
    return static_cast<long>(m_port->ModemLines().OnPortDsr(state, port));
}

long CTestView1::OnPortRing(unsigned long state, long port)
{
    return static_cast<long>(m_port->ModemLines().OnPortRing(state, port));
}

long CTestView1::OnPortRlsd(unsigned long state, long port)
{
    return static_cast<long>(m_port->ModemLines().OnPortRlsd(state, port));
}

void CTestView1::StartAtJobThread() { m_port->StartAtJobThread(); }

void CTestView1::StopAtJobThread() { m_port->StopAtJobThread(); }

long CTestView1::OnShowPage(unsigned long wParam, long lParam)
{
    // Other wParam values switch nothing, yet the answer is still 1.
    if (wParam == 0)
        ShowPage(static_cast<int>(lParam));
    return 1;
}

void CTestView1::SaveSetting() { m_logic.SaveSetting(); }

void CTestView1::RegisterPageWindow(std::function<long(std::string_view)> receiver)
{
    // There is no way to remove a receiver. One must not be added from inside a receiver's call,
    // because a growing vector would invalidate the loop in BroadcastLine.
    m_vecRxLineWnds.push_back(std::move(receiver));
}

void CTestView1::BroadcastLine(std::string_view line)
{
    // The results are ignored, so no receiver can keep a line from those after it. The view is
    // only good during the call; a receiver that needs the text later must copy it.
    for (const auto& receiver : m_vecRxLineWnds)
        receiver(line);
}

SimNetwork CTestView1::LoadApnForSim(std::string_view imsi)
{
    const CatalogueFiles files = GetCatalogueFiles();
    const SimNetwork network = ResolveSimNetwork(files.apn, files.log, imsi);
    // One empty code is enough to leave both pages' access points alone; the caller still gets the
    // network as it was resolved.
    if (network.mcc.empty() || network.mnc.empty())
        return network;
    if (auto* tcp = dynamic_cast<CTcpUdpPage*>(Page(PageKind::TcpUdp)))
        tcp->LoadApnFromDb(network.mcc, network.mnc);
    if (auto* ppp = dynamic_cast<CPppDialPage*>(Page(PageKind::Ppp)))
        ppp->LoadApnFromDb(network.mcc, network.mnc);
    return network;
}

// Returns the first page of this kind, or null. A dynamic_cast of null is null again, so callers
// that cast need just one test for a missing page and a page of another class.
CFeaturePage* CTestView1::Page(PageKind kind) const
{
    for (CFeaturePage* page : m_pages)
        if (page->Kind() == kind)
            return page;
    return nullptr;
}

CFeaturePage* CTestView1::ShownPage() const
{
    // IsShown tells the page's own state, whether or not its parents are visible, so the answer
    // holds while the main window is hidden.
    for (CFeaturePage* page : m_pages)
        if (page->IsShown())
            return page;
    return nullptr;
}

wxWindow* CTestView1::Picture() const { return m_picture; }

void CTestView1::OnSize(wxSizeEvent& event)
{
    LayoutPages();
    event.Skip();
}

void CTestView1::LayoutPages()
{
    const wxSize client = GetClientSize();
    // The picture keeps its height, its bottom 40 pixels above the host's bottom, its top never above 580.
    const int pictureHeight = m_picture->GetSize().y;
    // With a picture 30 high, a client height of 800 gives 800 - 40 - 30 = 730. A height of 600
    // would give 530, so 580 is used and the picture runs past the bottom edge.
    m_picture->Move(m_picture->GetPosition().x, std::max(580, client.y - 40 - pictureHeight));
    // Hidden pages are sized too, so a switch needs no new layout. A height of 800 leaves 774 for
    // the page; without the lower bound a height of 25 would give -1, which wxWidgets takes as its
    // default value and not as a size.
    for (CFeaturePage* page : m_pages)
        page->SetSize(0, kPageTop, client.x, std::max(0, client.y - kPageTop));
}

void CTestView1::ShowMessage(std::string_view text)
{
    if (m_context.prompt)
        m_context.prompt->MessageBox(std::string(text), wxOK);
}

void CTestView1::ShowPicture(bool show) { m_picture->Show(show); }

void CTestView1::SetTitleCaption(std::string_view caption) { m_titleBar->SetTitle(caption); }

void CTestView1::ShowOnlyPage(PageKind kind)
{
    CFeaturePage* target = Page(kind);
    // Only pages in the family's set are hidden, and the target is left out so that it does not
    // vanish and reappear when it is already shown.
    for (const PageSetEntry& entry : PageSet(m_context.family))
        if (CFeaturePage* page = Page(entry.page); page && page != target)
            page->Hide();
    // Shown after the others are hidden, as all pages share the same area. If the kind has no
    // page, the set's pages all stay hidden.
    if (target)
        target->Show();
}

std::string CTestView1::ApnText(PageKind kind)
{
    CFeaturePage* page = Page(kind);
    // A missing page, a page without an APN field and an empty field all give the same empty
    // string.
    wxTextCtrl* edit = page ? page->ApnEdit() : nullptr;
    return edit ? edit->GetValue().utf8_string() : std::string();
}

void CTestView1::SetApnText(PageKind kind, std::string_view apn)
{
    CFeaturePage* page = Page(kind);
    // ChangeValue, unlike SetValue, sends no text event, so handlers of user edits do not run.
    if (wxTextCtrl* edit = page ? page->ApnEdit() : nullptr)
        edit->ChangeValue(wxString::FromUTF8(apn.data(), apn.size()));
}

void CTestView1::NavigateMap(PageKind kind, int pane, int mapPage)
{
    // Any map page number other than kGoogleMapPage opens the Baidu page.
    if (CFeaturePage* page = Page(kind))
        page->NavigateMapPane(pane, mapPage == kGoogleMapPage ? m_context.googleMapPage : m_context.baiduMapPage);
}

void CTestView1::RefreshPortSummary() { m_home->FormatPortSummary(); }

void CTestView1::LoadScriptFile() { m_script->LoadScriptFile(); }

bool CTestView1::RunCheckSequence(int kind)
{
    // A callback in the context takes the place of the dialog below entirely.
    if (m_context.runCheckSequence)
        return m_context.runCheckSequence(kind);
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    // Without the application object or an open port the check cannot run, and the environment
    // counts as ready.
    if (!app || !SerialPort())
        return true;
    CheckSequenceServices services;
    // The services point into the host and the application. That holds because ShowModal returns
    // only when the dialog is done, and the dialog ends with this call.
    services.channel = &m_port->Channel();
    services.busy = &app->m_bBusy;
    services.family = m_context.family;
    services.note = [](const std::string& text) { DisplayText(DISPLAY_NOTE, text); };
    services.signalLevel = [bar = m_titleBar](int level) { bar->SetSignalLevel(level); };
    services.serviceCentre = [app](const std::string& number) { app->m_strServiceCentre = number; };
    CCheckSequenceDlg dlg(this, std::move(services), kind);
    dlg.ShowModal();
    return dlg.m_bResult != 0;
}

void CTestView1::SavePageSettings(PageKind kind)
{
    if (CFeaturePage* page = Page(kind))
        page->SaveSettings();
}

}  // namespace corv
