/*
 * Runs the page on which a user activates a data context, opens a TCP or UDP connection over it,
 * sends text and reads what comes back. A task button checks the shared busy flag, copies the
 * fields it needs, takes the flag and hands the work to m_worker. The worker posts its result back
 * with CallAfter, where the controls are set and m_taskRunning and the busy flag are cleared.
 * Received text comes in as modem lines, queued reads or dispatched data and ends in
 * AppendReceived. A one-second timer acts on noted closings and deactivations when it can take the
 * flag itself.
 */
#include "orvanta/dataconn/ui/tcpudp_panel.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/core/send_engine.h"
#include "orvanta/core/time_stamps.h"
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"
#include "orvanta/dataconn/tcpip/tcpudp_settings.h"
#include "orvanta/dataconn/ui/echo_guide_dlg.h"
#include "platform/format.h"
#include "platform/secrets.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

#include "orvanta/controls/ui/icon_button.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


namespace corv {
namespace {

using controls::kPageGrey;
using controls::kCaptionRed;
using controls::EditText;

controls::CShadeButton* TcpUdpButton(wxWindow* parent, int id, const wxString& label)
{
    return controls::PageShadeButton(parent, id, label, wxSize(-1, 26));
}

}  // namespace

// Builds the controls, binds the handlers, then sets the start state. The order matters:
// LoadSettings, OnRadio and OnAutoQuery write to controls that must exist by then.
CTcpUdpPanel::CTcpUdpPanel(wxWindow* parent, TcpUdpPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services)), m_timer(this, 1)
{
    SetBackgroundColour(kPageGrey);
    auto label = [&](int id, const char* text) {
        auto* l = new wxStaticText(this, id, text);
        l->SetForegroundColour(kCaptionRed);
        return l;
    };
    // One caption and its control per row (two pairs side by side do not fit the page's column); the buttons
    // and choices that belong to a row stand beside its control, so the rows leave the two data boxes room at
    // the window's default size.
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    // Only the second column grows, so extra width goes to the controls and not to the captions.
    grid->AddGrowableCol(1);
    auto cell = [&](const char* text, wxWindow* control) {
        grid->Add(label(wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    auto cellRow = [&](wxWindow* caption, wxSizer* row) {
        grid->Add(caption, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(row, 1, wxEXPAND);
    };

    m_apn = new wxTextCtrl(this, IDC_APN);
    m_user = new wxTextCtrl(this, IDC_USER);
    m_password = new wxTextCtrl(this, IDC_PASSWORD, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    wxArrayString auths;
    for (const char* a : {"None", "PAP", "CHAP"})
        auths.Add(a);
    // OnPdpAct passes the selected index on unchanged, so the order of the entries counts: None is
    // 0, PAP 1, CHAP 2, and PAP/CHAP is 3 for family 1 only.
    if (m_services.family == 1)
        auths.Add("PAP/CHAP");
    m_auth = new wxChoice(this, IDC_AUTH, wxDefaultPosition, wxDefaultSize, auths);
    m_auth->SetSelection(0);
    m_localIp = new wxTextCtrl(this, IDC_LOCAL_IP, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    cell("Access Point Name:", m_apn);
    cell("User name:", m_user);
    cell("Password:", m_password);
    cell("Authentication:", m_auth);
    auto* context = new wxBoxSizer(wxHORIZONTAL);
    context->Add(m_localIp, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    context->Add(TcpUdpButton(this, IDC_PDP_ACT, "PDP ACT"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    context->Add(TcpUdpButton(this, IDC_DEACT, "DEACT"), 0, wxALIGN_CENTER_VERTICAL);
    cellRow(label(wxID_ANY, "IP address:"), context);

    m_radioIp = new wxRadioButton(this, IDC_RADIO_IP, "IP", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_radioDomain = new wxRadioButton(this, IDC_RADIO_DOMAIN, "Domain");
    m_serverLabel = label(IDC_SERVER_LABEL, "Server IP:");
    auto* server = new wxBoxSizer(wxHORIZONTAL);
    m_serverIp = new wxTextCtrl(this, IDC_SERVER_IP, kDefaultServerAddress);
    m_serverName = new wxTextCtrl(this, IDC_SERVER_NAME, kDefaultServerName);
    // Both address fields are added to the same row; OnRadio shows one and hides the other.
    server->Add(m_serverIp, 1, wxALIGN_CENTER_VERTICAL);
    server->Add(m_serverName, 1, wxALIGN_CENTER_VERTICAL);
    server->Add(m_radioIp, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    server->Add(m_radioDomain, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    cellRow(m_serverLabel, server);
    m_port = new wxTextCtrl(this, IDC_SERVER_PORT, kDefaultServerPort);
    m_connect = TcpUdpButton(this, IDC_CONNECT, "Connect");
    m_echoShow = new wxCheckBox(this, IDC_ECHO_SHOW, "Echo show");
    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portRow->Add(m_port, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    portRow->Add(m_connect, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    portRow->Add(m_echoShow, 0, wxALIGN_CENTER_VERTICAL);
    cellRow(label(wxID_ANY, "Server port:"), portRow);
    wxArrayString modes;
    modes.Add("TCP");
    modes.Add("UDP");
    m_connMode = new wxChoice(this, IDC_CONN_MODE, wxDefaultPosition, wxDefaultSize, modes);
    // Index 0 is TCP and 1 is UDP; OnConnect, OnSend and OnConnModeChange compare against these
    // numbers.
    m_connMode->SetSelection(0);
    cell("Connect mode:", m_connMode);
    wxArrayString access;
    access.Add("Buffer");
    access.Add("Direct push");
    m_accessMode = new wxChoice(this, IDC_ACCESS_MODE, wxDefaultPosition, wxDefaultSize, access);
    m_accessMode->SetSelection(1);
    wxStaticText* accessLabel = label(IDC_ACCESS_LABEL, "Access mode:");
    grid->Add(accessLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_accessMode, 1, wxEXPAND);
    // Hiding the choice does not clear it: OnConnect still reads its selection, which stays at 1,
    // the entry set above.
    if (UsesFamily0Dialect(m_services.family)) {
        accessLabel->Hide();
        m_accessMode->Hide();
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);

    top->Add(label(wxID_ANY, "Data to be sent to remote:"), 0, wxLEFT, 8);
    m_sendData = new wxTextCtrl(this, IDC_SEND_DATA, wxEmptyString, wxDefaultPosition, wxSize(-1, 50),
                                wxTE_MULTILINE | wxTE_RICH2);
    top->Add(m_sendData, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
    sendRow->Add(TcpUdpButton(this, IDC_SEND, "Send"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    sendRow->Add(TcpUdpButton(this, IDC_CLEAR_SENT, "Clear all"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    sendRow->Add(TcpUdpButton(this, IDC_QUERY, "Query"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_autoQuery = new wxCheckBox(this, IDC_AUTO_QUERY, "AutoQuery");
    sendRow->Add(m_autoQuery, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_interval = new wxTextCtrl(this, IDC_INTERVAL, "1000", wxDefaultPosition, wxSize(60, -1));
    sendRow->Add(m_interval, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    sendRow->Add(label(IDC_MS_LABEL, "ms"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(sendRow, 0, wxALL, 8);
    // The receive box's caption and its Clear button share a row.
    auto* recvRow = new wxBoxSizer(wxHORIZONTAL);
    recvRow->Add(label(wxID_ANY, "Data received from remote:"), 1, wxALIGN_CENTER_VERTICAL);
    recvRow->Add(TcpUdpButton(this, IDC_CLEAR_RECV, "Clear all"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(recvRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_recvData = new wxTextCtrl(this, IDC_RECV_DATA, wxEmptyString, wxDefaultPosition, wxSize(-1, 80),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    top->Add(m_recvData, 2, wxEXPAND | wxALL, 8);
    // Controls the page keeps hidden: the recommended-APN button, "Act" and a label that a deactivation empties.
    auto* hidden = new wxBoxSizer(wxHORIZONTAL);
    auto* selectApn = new controls::CIconButton(this, IDC_SELECT_APN, wxString(), wxDefaultPosition, wxSize(24, 24));
    selectApn->SetIcons(wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_BUTTON, wxSize(16, 16)));
    selectApn->EnableTransparent(false);
    selectApn->SetTooltipText("Select APN that are recommended!");
    // The hidden label has no member pointer; ToNoContext finds it through its id.
    for (wxWindow* w : std::initializer_list<wxWindow*>{selectApn, TcpUdpButton(this, IDC_ACT, "Act"),
                                                        new wxStaticText(this, IDC_HIDDEN_LABEL, wxString())}) {
        w->Hide();
        hidden->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    }
    top->Add(hidden, 0, wxLEFT, 8);
    SetSizer(top);

    // Button events travel up from a child to its parent, so one binding on the panel, filtered by
    // id, is enough for each button.
    auto bind = [this](int id, void (CTcpUdpPanel::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    bind(IDC_PDP_ACT, &CTcpUdpPanel::OnPdpAct);
    bind(IDC_DEACT, &CTcpUdpPanel::OnDeact);
    bind(IDC_CONNECT, &CTcpUdpPanel::OnConnect);
    bind(IDC_SEND, &CTcpUdpPanel::OnSend);
    bind(IDC_QUERY, &CTcpUdpPanel::OnQuery);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_sendData->Clear(); }, IDC_CLEAR_SENT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_recvData->Clear(); }, IDC_CLEAR_RECV);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoQuery(); }, IDC_AUTO_QUERY);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEchoShow(); }, IDC_ECHO_SHOW);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnConnModeChange(); }, IDC_CONN_MODE);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadio(true); }, IDC_RADIO_IP);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadio(false); }, IDC_RADIO_DOMAIN);
    // The id 1 must match the one given to m_timer in the initializer list, or the ticks would not
    // reach OnTimer.
    Bind(wxEVT_TIMER, &CTcpUdpPanel::OnTimer, this, 1);

    // Page start.
    m_radioIp->SetValue(true);
    // SetValue raises no radio event, so the handler is called by hand; without it both address
    // fields would be visible.
    OnRadio(true);
    LoadSettings();
    // These need an active context or an open connection, and at start the page has neither.
    for (int id : {int(IDC_ECHO_SHOW), int(IDC_CONNECT), int(IDC_DEACT), int(IDC_SEND), int(IDC_QUERY)})
        Enable(id, false);
    m_autoQuery->SetValue(true);
    m_interval->ChangeValue("1000");
    OnAutoQuery();
    m_timer.Start(1000);
}

// Ends a running task before the members it uses go away. The worker may be waiting for the UI
// thread to show a message box, so a plain join from here could block both threads for good.
CTcpUdpPanel::~CTcpUdpPanel()
{
    m_timer.Stop();
    if (m_worker.joinable()) {
        // A task still under way is cancelled through the busy flag it holds.
        if (m_taskRunning.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_worker);
    }
    // The result posted with CallAfter is dropped when the panel goes, so m_taskRunning can still
    // be set here. The flag is then cleared in its place, since the busy flag is reached through a
    // pointer and others may be waiting for it.
    if (m_taskRunning.exchange(false) && m_services.busy)
        m_services.busy->store(0);
}

// Works on a child by id; an id that no child has is ignored.
void CTcpUdpPanel::Enable(int id, bool on)
{
    if (wxWindow* w = FindWindow(id))
        w->Enable(on);
}

// Asks the services for the link each time, so the answer follows the port as it opens and closes.
// A missing link function or a null channel both count as closed.
bool CTcpUdpPanel::PortOpen() const
{
    if (!m_services.link)
        return false;
    return m_services.link().channel != nullptr;
}

bool CTcpUdpPanel::TakeBusy()
{
    int idle = 0;
    return m_services.busy && m_services.busy->compare_exchange_strong(idle, 1);
}

// Without a messageBox service the box is shown over the given owner, or over this panel when the
// owner is null. The service gets only the text.
void CTcpUdpPanel::ShowMessage(const std::string& text, wxWindow* owner)
{
    if (m_services.messageBox)
        m_services.messageBox(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, owner ? owner : this);
}

// Makes the link a task works with: the port's own link, plus the page's context flag and a
// message function that a worker may call. OnPdpAct and the other handlers build it on the UI
// thread, and RunEchoStep fetches it through CallOnUi for the same reason.
TcpUdpLink CTcpUdpPanel::Link()
{
    TcpUdpLink link = m_services.link ? m_services.link() : TcpUdpLink{};
    link.contextActive = m_services.contextActive;
    // Message boxes of a task are raised from its worker and wait until the user closed them.
    link.message = [this](const std::string& text) { CallOnUi([&] { ShowMessage(text); }, this); };
    return link;
}

// Call this on the UI thread with the busy flag already taken. The flag being free means the
// previous task has handed over its result, so the join waits only for a thread that is about to
// end. The join cannot be left out: assigning to a std::thread that is still joinable ends the
// program.
void CTcpUdpPanel::StartWorker(std::function<void()> work)
{
    if (m_worker.joinable())
        m_worker.join();
    // Tells OnPortLost and the destructor that the busy flag is held by this page's own worker, so
    // that they may clear it to cancel the task.
    m_taskRunning = true;
    m_worker = std::thread([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception&) {
        }
    });
}

// A connect or close ends on the UI thread: the controls first, then the busy flag, then the connect-done event
// that the echo-server guide waits for.
void CTcpUdpPanel::EndConnectTask(std::function<void()> controls)
{
    CallAfter([this, controls = std::move(controls)] {
        controls();
        // Cleared before the busy flag, so that m_taskRunning is not still set once another task
        // can own that flag.
        m_taskRunning = false;
        m_services.busy->store(0);
        m_hConnectDone.Set();
    });
}

// Starts the activation. The busy test here takes nothing, so the returns for a closed port or a
// bad field have nothing to release; the flag is taken only after the checks and the save.
void CTcpUdpPanel::OnPdpAct()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !PortOpen())
        return;
    if (auto bad = CheckContextFields(EditText(m_apn), EditText(m_user), EditText(m_password))) {
        ShowMessage(*bad);
        return;
    }
    // The codes read here only decide whether to save. SaveSettings writes m_strLastMcc and
    // m_strLastMnc, not these two values.
    if (m_services.simNetwork) {
        auto [mcc, mnc] = m_services.simNetwork();
        if (!mcc.empty() && !mnc.empty())
            SaveSettings();
    }
    if (!TakeBusy())
        return;
    Enable(IDC_PDP_ACT, false);
    m_auth->Disable();
    // The fields are copied on the UI thread, because the worker must not touch the controls.
    ActivateRequest request{m_services.family, EditText(m_apn), EditText(m_user), EditText(m_password),
                            m_auth->GetSelection()};
    TcpUdpLink link = Link();
    StartWorker([this, link, request] {
        ActivateOutcome out = RunActivate(link, m_services.busy, request);
        CallAfter([this, out] {
            // On success the authentication choice stays disabled until ToNoContext enables it
            // again. Send and Query stay off because a context alone is not a connection.
            if (out.active) {
                m_localIp->ChangeValue(out.address);
                Enable(IDC_PDP_ACT, false);
                Enable(IDC_DEACT, true);
                Enable(IDC_CONNECT, true);
                Enable(IDC_SEND, false);
                Enable(IDC_QUERY, false);
                m_echoShow->Enable();
            } else {
                m_auth->Enable();
                m_localIp->ChangeValue(wxEmptyString);
                Enable(IDC_PDP_ACT, true);
                for (int id : {int(IDC_DEACT), int(IDC_CONNECT), int(IDC_SEND), int(IDC_QUERY)})
                    Enable(id, false);
            }
            m_taskRunning = false;
            m_services.busy->store(0);
        });
    });
}

// Puts the page in the state of a context without a connection. Resetting the caption to "Connect"
// is what marks the connection as gone, since the handlers read that state from the button. The
// Connect button's own enabled state is left to the caller.
void CTcpUdpPanel::ToNoConnection()
{
    m_echoShow->SetValue(false);
    m_echoShow->Enable();
    m_bEchoMode = 0;
    m_connect->SetLabel("Connect");
    Enable(IDC_SEND, false);
    Enable(IDC_QUERY, false);
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_radioIp, m_radioDomain, m_connMode, m_accessMode})
        w->Enable();
}

// Puts the page back to where only PDP ACT can start a task. It builds on ToNoConnection, then
// switches off Connect and DEACT too, as both need a context.
void CTcpUdpPanel::ToNoContext()
{
    if (m_services.contextActive)
        m_services.contextActive->store(0);
    m_localIp->ChangeValue(wxEmptyString);
    if (wxWindow* label = FindWindow(IDC_HIDDEN_LABEL))
        label->SetLabel(wxEmptyString);
    ToNoConnection();
    Enable(IDC_PDP_ACT, true);
    for (int id : {int(IDC_DEACT), int(IDC_CONNECT), int(IDC_SEND), int(IDC_QUERY)})
        Enable(id, false);
    m_auth->Enable();
}

// TakeBusy stands last in the condition, so the flag is taken only when the port is open and no
// early return has to give it back. No result of RunDeact is looked at: the page goes to the
// no-context state once it returns.
void CTcpUdpPanel::OnDeact()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !PortOpen() || !TakeBusy())
        return;
    TcpUdpLink link = Link();
    const int family = m_services.family;
    StartWorker([this, link, family] {
        RunDeact(link, m_services.busy, family);
        CallAfter([this] {
            ToNoContext();
            m_taskRunning = false;
            m_services.busy->store(0);
        });
    });
}

// With a task running, clearing the busy flag is the cancel signal and the task's own end cleans
// up. With none running and no active context there is nothing to undo, so the page stays as it
// is.
void CTcpUdpPanel::OnPortLost()
{
    if (m_taskRunning.load()) {
        // Its own end sets the controls, as after a stop.
        if (m_services.busy)
            m_services.busy->store(0);
        return;
    }
    if (!m_services.contextActive || m_services.contextActive->load() == 0)
        return;
    // Nobody asked for a deactivation, and the port's own warning has told the user: the page only says
    // what the loss ended, beside the other notes in the data view.
    ToNoContext();
    DisplayText(DISPLAY_NOTE, "/* The serial port was lost: the TCP/UDP context has ended. */");
}

// The caption doubles as the connection state: "Close" means a connection is open. OnConnect,
// OnSend and OnAutoQuery compare with that exact text, so a new wording has to be changed there as
// well.
std::string CTcpUdpPanel::ConnectCaption() const { return m_connect->GetLabel().utf8_string(); }

// Opens or closes, depending on the button's caption. Each return that starts no worker sets
// m_hConnectDone itself, and a started worker sets it through EndConnectTask; an exit without it
// would leave the echo guide waiting.
void CTcpUdpPanel::OnConnect()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !PortOpen()) {
        m_hConnectDone.Set();
        return;
    }
    const int family = m_services.family;
    if (ConnectCaption() == "Close") {
        if (!TakeBusy()) {
            m_hConnectDone.Set();
            return;
        }
        TcpUdpLink link = Link();
        StartWorker([this, link, family] {
            RunClose(link, m_services.busy, family);
            EndConnectTask([this] {
                ToNoConnection();
                m_connect->Enable();
            });
        });
        return;
    }
    OpenRequest request;
    request.family = family;
    request.byIp = m_radioIp->GetValue();
    request.address = request.byIp ? EditText(m_serverIp) : EditText(m_serverName);
    request.udp = m_connMode->GetSelection() == 1;
    // Only a selection of 0 gives 0. "Direct push" (1) and no selection at all (-1) both give 1.
    request.accessMode = m_accessMode->GetSelection() == 0 ? 0 : 1;
    request.port = EditText(m_port);
    // Address and port go into the open command: only a plain address or name and a port number may.
    std::optional<std::string> bad = CheckServerAddress(request.address, request.byIp);
    if (!bad)
        bad = CheckServerPort(request.port);
    if (bad) {
        ShowMessage(*bad);
        m_hConnectDone.Set();
        return;
    }
    if (!TakeBusy()) {
        m_hConnectDone.Set();
        return;
    }
    // A failed open enables the box again. After a successful one it stays disabled until
    // ToNoConnection, so the user cannot switch the echo mode while a connection is open.
    m_echoShow->Disable();
    TcpUdpLink link = Link();
    StartWorker([this, link, request] {
        const bool opened = RunOpen(link, m_services.busy, request);
        EndConnectTask([this, opened] {
            if (opened) {
                m_connect->SetLabel("Close");
                // Locked while connected, because OnSend reads TCP or UDP from m_connMode and must
                // see the mode the connection was opened with.
                for (wxWindow* w : std::initializer_list<wxWindow*>{m_radioIp, m_radioDomain, m_connMode, m_accessMode})
                    w->Disable();
                Enable(IDC_SEND, true);
                m_autoQuery->Enable();
                m_autoQuery->SetValue(true);
                // Needs the "Close" caption set above, since OnAutoQuery touches Query only then.
                // With the box just ticked, Query ends up disabled and the interval editable.
                OnAutoQuery();
            } else {
                m_echoShow->Enable();
            }
            m_connect->Enable();
        });
    });
}

// Sends the text box's content over the open connection. Send and Query are disabled while the
// worker runs, and the final handler restores them.
void CTcpUdpPanel::OnSend()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !PortOpen() || ConnectCaption() != "Close")
        return;
    // Checked before the flag is taken, so a refused value has nothing to undo. The check also
    // applies in UDP mode, where OnConnModeChange has hidden the interval field.
    auto interval = ParseWholeNumber(EditText(m_interval));
    if (!interval || !ValidQueryInterval(*interval)) {
        ShowMessage("The interval time is invalid!");
        return;
    }
    if (!TakeBusy())
        return;
    Enable(IDC_SEND, false);
    Enable(IDC_QUERY, false);
    SendRequest request;
    request.family = m_services.family;
    request.autoQuery = m_autoQuery->GetValue();
    m_autoQuery->Disable();
    request.intervalMs = static_cast<int>(*interval);
    request.tcp = m_connMode->GetSelection() == 0;
    request.data = EditText(m_sendData);
    // The echo mode is copied once, so the whole send works with one value.
    request.echoMode = m_bEchoMode.load() != 0;
    TcpUdpLink link = Link();
    StartWorker([this, link, request] {
        RunSend(link, m_services.busy, request);
        const bool tcp = request.tcp;
        CallAfter([this, tcp] {
            // In UDP mode the box is hidden and stays disabled after a send; the next successful
            // open enables it again.
            if (tcp)
                m_autoQuery->Enable();
            m_taskRunning = false;
            m_services.busy->store(0);
            Enable(IDC_SEND, true);
            // Query is not simply switched back on: its state depends on the AutoQuery box, which
            // OnAutoQuery applies.
            OnAutoQuery();
        });
    });
}

// Unlike the other task buttons, this sends one command straight from the UI thread. It only tests
// the busy flag and does not take it, and the dialect of the module family picks the command.
void CTcpUdpPanel::OnQuery()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !PortOpen())
        return;
    TcpUdpLink link = Link();
    if (link.engine)
        (void)link.engine->SendCommand(UsesFamily0Dialect(m_services.family) ? "AT+JISACK" : "AT+JISEND=0,0",
                                       SendMode::Text, true);
}

// Automatic and manual query exclude each other: a ticked box makes the interval editable and
// disables Query, an unticked box does the reverse. Without an open connection Query keeps its
// state, which is disabled.
void CTcpUdpPanel::OnAutoQuery()
{
    const bool ticked = m_autoQuery->GetValue();
    m_interval->SetEditable(ticked);
    if (ConnectCaption() == "Close")
        Enable(IDC_QUERY, !ticked);
}

// The query controls are shown for TCP only. Hiding them does not clear them, so their values are
// there again after a change back.
void CTcpUdpPanel::OnConnModeChange()
{
    const bool tcp = m_connMode->GetSelection() == 0;
    for (int id : {int(IDC_AUTO_QUERY), int(IDC_INTERVAL), int(IDC_QUERY), int(IDC_MS_LABEL)})
        if (wxWindow* w = FindWindow(id))
            w->Show(tcp);
    // A sizer gives room to newly shown controls and closes the gaps of hidden ones only when the
    // layout runs again.
    Layout();
}

// The field that is hidden keeps its text, so switching back and forth loses nothing.
void CTcpUdpPanel::OnRadio(bool ip)
{
    m_serverIp->Show(ip);
    m_serverName->Show(!ip);
    m_serverLabel->SetLabel(ip ? "Server IP:" : "Server name:");
    Layout();
}

// Points the page at an IP server for the echo guide. Only an empty port box is filled: with port
// 5000 an empty box becomes "5000", while a box holding "80" keeps it. OnRadio is called by hand
// because SetValue raises no event.
void CTcpUdpPanel::PrepareEchoServerSettings(int port)
{
    if (m_port->GetValue().empty())
        m_port->ChangeValue(wxString::Format("%d", port));
    m_radioIp->SetValue(true);
    m_radioDomain->SetValue(false);
    OnRadio(true);
}

// Meant for a thread other than the UI thread, which it reaches through CallOnUi. A result of 0
// also covers a flag that could not be taken, a closed port and an exception.
int CTcpUdpPanel::RunEchoStep()
{
    // The guide's dialog keeps the user away from the page; the busy flag keeps the page's own reads away
    // from the module's answer while the step waits for it.
    const bool taken = CallOnUi([this] { return TakeBusy(); }, this).value_or(false);
    if (!taken)
        return 0;
    TcpUdpLink link = CallOnUi([this] { return Link(); }, this).value_or(TcpUdpLink{});
    int result = 0;
    if (link.channel) {
        // The exception is caught here so that control still reaches the line that releases the
        // busy flag.
        try {
            result = TcpEchoTest(link, m_services.busy, m_services.family);
        } catch (const std::exception&) {
            result = 0;
        }
    }
    m_services.busy->store(0);
    return result;
}

// Runs when the user clicks the box, which has already changed by then. Ticking it opens the
// guide; unticking it just turns the echo mode off. Either way the port must hold a whole number
// first.
void CTcpUdpPanel::OnEchoShow()
{
    const std::string port = EditText(m_port);
    if (!ParseWholeNumber(port)) {
        ShowMessage("Please enter an integer.");
        // The echo mode stays as it was; the box goes back to showing it, so that it never claims a mode the
        // sends and the received data do not follow.
        m_echoShow->SetValue(m_bEchoMode.load() != 0);
        return;
    }
    if (m_echoShow->GetValue()) {
        CEchoGuideDlg guide(nullptr, this, port, EditText(m_serverName));
        guide.ShowModal();
        // The step at which the guide was left decides: closed at step 2 or earlier, the box is
        // unticked again; from step 3 on it stays ticked.
        if (guide.m_nGuideStep <= 2)
            m_echoShow->SetValue(false);
    }
    // Set from the final state of the box. Queued reads look at this value from the job queue's
    // thread, which is why it is read with load().
    m_bEchoMode = m_echoShow->GetValue() ? 1 : 0;
}

// Hands a modem line to m_notices together with the busy and echo states and carries out what
// comes back: text to show, a read to queue, or both. A read held back because a task was running
// is picked up later by OnTimer.
long CTcpUdpPanel::OnRxLine(std::string_view line)
{
    const bool busy = m_services.busy && m_services.busy->load() != 0;
    TcpUdpNotices::LineAction action = m_notices.OnRxLine(line, busy, m_bEchoMode.load() != 0);
    if (action.data)
        AppendReceived(*action.data);
    if (!action.readCommand.empty())
        QueueRead(action.readCommand);
    return 1;
}

// Queues the read and returns at once. Without a job queue the request is dropped silently.
void CTcpUdpPanel::QueueRead(const std::string& command)
{
    if (!m_services.enqueueJob)
        return;
    // TcpReadCallback: runs on the job queue's thread with the read's reply.
    m_services.enqueueJob(ReadJob(command, [this](std::string* reply, int) {
        // A null reply means there is nothing to parse.
        if (!reply)
            return;
        if (auto data = ReadReplyData(*reply, m_bEchoMode.load() != 0))
            AppendReceived(*data);
    }));
}

// May be called from any thread. The line is built first and copied into the lambda, so the time
// stamp is that of the arrival, and the text outlives the caller when the append runs later on the
// UI thread.
void CTcpUdpPanel::AppendReceived(const std::string& text)
{
    if (text.empty())
        return;
    const std::string line = GetTimeStamp() + ": " + text + "\n";
    auto append = [this, line] {
        m_recvData->AppendText(controls::BytesText(line));
        // Scrolls to the end so that the newest line is visible.
        m_recvData->ShowPosition(m_recvData->GetLastPosition());
    };
    if (IsUiThread())
        append();
    else
        CallAfter(append);
}

// Only the family 0 dialect takes its data this way; for other families the text is ignored here.
void CTcpUdpPanel::OnDispatchedData(const std::string& text)
{
    if (UsesFamily0Dialect(m_services.family))
        AppendReceived(text);
}

// Holds the busy flag while it changes the controls, so no task can start in between. If a task
// has the flag, the tick is skipped and a later one tries again.
void CTcpUdpPanel::OnTimer(wxTimerEvent&)
{
    if (!TakeBusy())
        return;
    const bool shown = m_services.pageShown ? m_services.pageShown() : IsShownOnScreen();
    switch (m_notices.TakeTimerFlag(shown)) {
    case TcpUdpNotices::TimerAction::Deactivated:
        ToNoContext();
        m_echoShow->Enable();
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_radioIp, m_radioDomain, m_connMode, m_accessMode})
            w->Enable();
        break;
    case TcpUdpNotices::TimerAction::Closed:
        // A modal box keeps the event loop going, so ticks still arrive while it is open. They
        // fail to take the busy flag held here, and so no second box appears.
        ShowMessage("The TCP/UDP connection is closed!");
        ToNoConnection();
        break;
    case TcpUdpNotices::TimerAction::None:
        break;
    }
    m_services.busy->store(0);
    // A buffer-mode notice that came while a task ran is read now that none runs.
    if (auto read = m_notices.TakePendingRead())
        QueueRead(*read);
}

void CTcpUdpPanel::LoadSettings()
{
    // LoadTcpUdpSettings needs a reference to a store, so one has to exist even when the services
    // carry none.
    SecretStore fallback{std::filesystem::path()};
    TcpUdpSettings s = LoadTcpUdpSettings(SettingsFile(), m_services.secrets ? *m_services.secrets : fallback);
    if (s.addressStored)
        m_serverIp->ChangeValue(s.address[0] + "." + s.address[1] + "." + s.address[2] + "." + s.address[3]);
    else
        m_serverIp->ChangeValue(kDefaultServerAddress);
    m_serverName->ChangeValue(wxString::FromUTF8(s.serverName));
    // An empty stored port falls back to the default, while an empty server name is shown as it
    // is.
    m_port->ChangeValue(s.serverPort.empty() ? wxString(kDefaultServerPort) : wxString::FromUTF8(s.serverPort));
    m_apn->ChangeValue(wxString::FromUTF8(s.apn));
    m_user->ChangeValue(wxString::FromUTF8(s.userName));
    m_password->ChangeValue(wxString::FromUTF8(s.password));
    // Kept so that SaveSettings can write the same codes back.
    m_strLastMcc = s.mcc;
    m_strLastMnc = s.mnc;
}

// Without a secret store nothing is written and no message is shown. A failed write does show one.
void CTcpUdpPanel::SaveSettings()
{
    if (!m_services.secrets)
        return;
    TcpUdpSettings s;
    const std::string ip = EditText(m_serverIp);
    std::size_t start = 0;
    // Splits the address at its dots into exactly four parts. For "10.0.5" the parts are "10", "0"
    // and "5"; the last has no dot after it, so start becomes 7, past the length of 6, and the
    // fourth part is "0". An empty text gives an empty first part and three of "0", and a fifth
    // part is dropped.
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t dot = ip.find('.', start);
        // The test of start is needed because substr throws when it begins past the end. Beginning
        // exactly at the end is allowed and gives an empty part, as for "10.0.0.".
        s.address[i] = start <= ip.size() ? ip.substr(start, dot == std::string::npos ? std::string::npos : dot - start)
                                          : std::string("0");
        start = dot == std::string::npos ? ip.size() + 1 : dot + 1;
    }
    s.serverName = EditText(m_serverName);
    s.serverPort = EditText(m_port);
    s.apn = EditText(m_apn);
    s.userName = EditText(m_user);
    s.password = EditText(m_password);
    s.mcc = m_strLastMcc;
    s.mnc = m_strLastMnc;
    if (Status saved = SaveTcpUdpSettings(SettingsFile(), *m_services.secrets, s); !saved)
        ShowMessage(SaveFailureText("TCP/UDP settings", SettingsFile(), saved.error()));
}

}  // namespace corv
