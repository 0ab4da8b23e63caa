/*
 * Lets the user dial, use and end a PPP connection through the module. The constructor wires a
 * PppClient to the page: its output goes through m_link, its events come back to the UI thread by
 * CallAfter. Dial, terminate and the clean-up after the peer each run on the one worker and report
 * to DialDone or LinkClosed, which settle the page and its flags. The shared busy flag must be
 * claimed before such a run, and the online flag tells the rest of the program that the link is
 * up. OnPortLost cuts across all of this when the port goes.
 */
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "platform/wx/ui_thread.h"

#include "orvanta/controls/ui/digit_edit.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/debug_log.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/core/time_stamps.h"
#include "platform/format.h"
#include "platform/wx/message_box.h"

#include "orvanta/controls/ui/icon_button.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <arpa/inet.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace corv {
namespace {

using controls::CaptionLabel;
using controls::EditText;
using controls::kCaptionRed;
using controls::kPageGrey;

using controls::kPageGrey;
using controls::kCaptionRed;

// Stands in the address labels while no link is up; ShowAddresses uses an empty label for an
// address the peer did not give.
constexpr const char* kNoAddress = "- - -";
constexpr const char* kTerminateFailedText = "Terminate PPP connection failed!,please check the module.";
// The port's own warning box has already told the user; the page says what the loss ended beside its other
// modem states, in no box of its own.
constexpr const char* kLostOnlineText = "The serial port was lost: the PPP connection has ended.";
constexpr const char* kLostDialingText = "The serial port was lost: the PPP dial has stopped.";

controls::CShadeButton* DialPageButton(wxWindow* parent, int id, const wxString& label)
{
    return controls::PageShadeButton(parent, id, label, wxSize(90, 26));
}

bool ParseAddress(const std::string& text, Ipv4Address& address)
{
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&parsed.s_addr);
    std::copy(octets, octets + 4, address.begin());
    return true;
}

std::string FormatAddress(const std::array<std::uint8_t, 4>& a)
{
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

}  // namespace

// The client and its callbacks are made before the controls those callbacks use. That order works
// because nothing runs through the client until a dial, when all the controls exist.
CPppDialPanel::CPppDialPanel(wxWindow* parent, PppPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);

    PppClientIo io;
    // m_link is filled by OnDial and emptied when the link or port is lost, so each of its
    // functions is tested on use. Output without a link is dropped silently.
    io.sendCommand = [this](const std::string& text, bool crlf) {
        if (m_link.sendCommand)
            m_link.sendCommand(text, crlf);
    };
    io.sendBytes = [this](std::string_view octets) {
        if (m_link.sendBytes)
            m_link.sendBytes(octets);
    };
    io.note = [this](const std::string& text) { Display(DISPLAY_NOTE, text); };
    io.sent = [this](const std::string& text) { Display(DISPLAY_SENT, text); };
    io.setRxHex = [this](bool on) {
        if (m_link.setRxHex)
            m_link.setRxHex(on);
    };
    io.showAsText = [this] {
        if (m_services.showAsText)
            m_services.showAsText();
    };
    // The state is captured by value, since the client may have moved on by the time the UI thread
    // gets to it.
    io.showAddresses = [this](const PppIpcpState& ipcp) { CallAfter([this, ipcp] { ShowAddresses(ipcp); }); };
    io.logLine = [file = m_services.logFile.string()](const std::string& line) { CPppLogFile(file).Append(line); };
    // The negotiation's trace lines are diagnostics for whoever watches, as the serial port's.
    io.trace = [](const std::string& text) { DebugTrace(text + "\n"); };
    // For example, a payload of "ab", a zero octet and "cd" is shown as "ab"; one without a zero
    // is taken whole. The text is cut and copied here because the datagram is only a reference.
    io.udpReceived = [this](const UdpDatagram& d) {
        // Shown as text: a zero octet ends it.
        std::string text = d.payload.substr(0, d.payload.find('\0'));
        CallAfter([this, text] { AppendUdpData(text); });
    };
    io.peerTerminated = [this] { CallAfter([this] { TakePeerEnd(); }); };
    // The owner is set first, because that also settles the timer's id, on which the binding below
    // filters.
    m_peerEndRetry.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakePeerEnd(); }, m_peerEndRetry.GetId());
    m_client = std::make_unique<PppClient>(std::move(io), m_services.timings);

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    auto row = [&](const char* text, wxWindow* control) {
        grid->Add(CaptionLabel(this, text), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    m_apn = new wxTextCtrl(this, IDC_APN, "cmnet");
    row("Access Point Name:", m_apn);
    m_user = new wxTextCtrl(this, IDC_USER);
    row("User name:", m_user);
    m_password = new wxTextCtrl(this, IDC_PASSWORD, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    row("User password:", m_password);
    // The position in this list is passed to the client as the authentication preference, so the
    // order has to match the PPP_AUTH_ values.
    const wxString auths[] = {"AUTO", "CHAP", "PAP", "None"};
    m_auth = new wxChoice(this, IDC_AUTH, wxDefaultPosition, wxDefaultSize, 4, auths);
    m_auth->SetSelection(PPP_AUTH_AUTO);
    row("Authentication:", m_auth);
    const wxString versions[] = {"IPv4", "IPv6"};
    m_ipvx = new wxChoice(this, IDC_IPVX, wxDefaultPosition, wxDefaultSize, 2, versions);
    m_ipvx->SetSelection(0);
    row("IPvx:", m_ipvx);
    // Position and meaning are equal here, so the selection can be used directly as the number of
    // DNS servers.
    const wxString counts[] = {"0", "1", "2"};
    m_dns = new wxChoice(this, IDC_DNS, wxDefaultPosition, wxDefaultSize, 3, counts);
    m_dns->SetSelection(2);
    row("DNS number:", m_dns);
    m_editCommand = new wxCheckBox(this, IDC_EDIT_COMMAND, "Edit main command:");
    m_editCommand->SetForegroundColour(kCaptionRed);
    // Follows the access point name and is read-only until the box beside it is ticked. The dial
    // sends what stands in this field, not a text made afresh from the name.
    m_mainCommand = new wxTextCtrl(this, IDC_MAIN_COMMAND, "AT+CGDCONT=1,\"IP\",\"cmnet\"", wxDefaultPosition,
                                   wxDefaultSize, wxTE_READONLY);
    grid->Add(m_editCommand, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_mainCommand, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_dial = DialPageButton(this, IDC_DIAL, "Dial");
    m_terminate = DialPageButton(this, IDC_TERMINATE, "Terminate");
    // Available only once a dial has come up; DialDone enables it.
    m_terminate->Disable();
    buttons->Add(m_dial, 0, wxRIGHT, 10);
    buttons->Add(m_terminate, 0);

    auto* addresses = new wxFlexGridSizer(2, 4, 8);
    const char* names[] = {"IP address:", "DNS1:", "DNS2:"};
    const int ids[] = {IDC_IP, IDC_DNS1, IDC_DNS2};
    for (int i = 0; i < 3; ++i) {
        addresses->Add(CaptionLabel(this, names[i]), 0, wxALIGN_CENTER_VERTICAL);
        m_address[i] = new wxStaticText(this, ids[i], kNoAddress, wxDefaultPosition, wxSize(140, -1));
        m_address[i]->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_SEMIBOLD)));
        addresses->Add(m_address[i], 0);
    }

    // The tabs take the page's width, the height their largest page needs and what the page has left.
    m_tabs = new controls::CPageTabCtrl(this, IDC_TABS);
    m_tabs->AddPage("Modem status", [this](wxWindow* parent) {
        auto* page = new wxPanel(parent);
        page->SetBackgroundColour(kPageGrey);
        auto* s = new wxBoxSizer(wxVERTICAL);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(CaptionLabel(page, "Modem status:"), 1, wxALIGN_CENTER_VERTICAL);
        auto* clear = DialPageButton(page, IDC_CLEAR, "Clear content");
        // Also clears the field of the second tab. That field is made by another builder, but a
        // click can only come after the pages are built.
        clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_modemStatus->Clear();
            m_udpReceived->Clear();
        });
        top->Add(clear, 0);
        s->Add(top, 0, wxEXPAND | wxALL, 4);
        m_modemStatus = new wxTextCtrl(page, IDC_MODEM_STATUS, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
        m_modemStatus->SetBackgroundColour(kPageGrey);
        s->Add(m_modemStatus, 1, wxEXPAND | wxALL, 4);
        page->SetSizer(s);
        return page;
    });
    m_tabs->AddPage("UDP data_received", [this](wxWindow* parent) {
        auto* page = new wxPanel(parent);
        page->SetBackgroundColour(kPageGrey);
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(CaptionLabel(page, "UDP data_received:"), 0, wxALL, 4);
        m_udpReceived = new wxTextCtrl(page, IDC_UDP_RECEIVED, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
        s->Add(m_udpReceived, 1, wxEXPAND | wxALL, 4);
        page->SetSizer(s);
        return page;
    });
    m_tabs->AddPage("UDP data_sent", [this](wxWindow* parent) {
        auto* page = new wxPanel(parent);
        page->SetBackgroundColour(kPageGrey);
        // One caption and its field per row: two pairs side by side do not fit the page's column.
        auto* g = new wxFlexGridSizer(2, 4, 8);
        g->AddGrowableCol(1);
        auto cell = [&](const char* text, wxWindow* control) {
            g->Add(CaptionLabel(page, text), 0, wxALIGN_CENTER_VERTICAL);
            g->Add(control, 1, wxEXPAND);
        };
        m_sourceIp = new wxTextCtrl(page, IDC_SOURCE_IP, "0.0.0.0");
        m_destIp = new wxTextCtrl(page, IDC_DEST_IP, wxString::FromUTF8(m_services.defaultServer));
        m_sourcePort = new CDigitEdit(page, IDC_SOURCE_PORT, "4321");
        m_destPort = new CDigitEdit(page, IDC_DEST_PORT, "6004");
        cell("Source IP:", m_sourceIp);
        cell("Source port:", m_sourcePort);
        cell("Dest IP:", m_destIp);
        cell("Dest port:", m_destPort);
        m_sendData = new wxTextCtrl(page, IDC_SEND_DATA);
        auto* send = DialPageButton(page, IDC_SEND, "Send");
        send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendUdp(); });
        auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
        sendRow->Add(m_sendData, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        sendRow->Add(send, 0, wxALIGN_CENTER_VERTICAL);
        g->Add(CaptionLabel(page, "Send data:"), 0, wxALIGN_CENTER_VERTICAL);
        g->Add(sendRow, 1, wxEXPAND);
        auto* s = new wxBoxSizer(wxVERTICAL);
        s->Add(g, 0, wxEXPAND | wxALL, 6);
        page->SetSizer(s);
        return page;
    });
    // The builders above set the pointers to the status, receive and send fields. Other methods
    // use these with no test for null, so the pages must be built before a dial or an event can
    // reach them.
    m_tabs->CreatePages();

    auto* hidden = new wxBoxSizer(wxHORIZONTAL);
    BuildHiddenControls(hidden);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxLEFT | wxBOTTOM, 10);
    top->Add(hidden, 0, wxLEFT, 10);
    top->Add(addresses, 0, wxLEFT | wxBOTTOM, 10);
    top->Add(m_tabs, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);

    // Typing a new name rewrites the whole command, including anything edited by hand. ChangeValue
    // sends no text event, so code that sets the name itself, such as LoadSettings, has to refresh
    // the command as well.
    m_apn->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_mainCommand->ChangeValue(wxString::FromUTF8(PppMainCommand(EditText(m_apn))));
    });
    m_editCommand->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_mainCommand->SetEditable(m_editCommand->IsChecked()); });
    m_dial->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDial(); });
    m_terminate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTerminate(); });

    // Comes last because it writes into controls made above.
    LoadSettings();
}

// Makes controls that work but are not shown: they have their handlers and a place in the sizer,
// which gives hidden windows no room.
void CPppDialPanel::BuildHiddenControls(wxSizer* row)
{
    std::vector<wxWindow*> controls;
    auto* stop = DialPageButton(this, IDC_STOP, "Stop");
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); });
    controls.push_back(stop);
    auto* dataMode = new wxRadioButton(this, IDC_DATA_MODE, "Data mode", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* commandMode = new wxRadioButton(this, IDC_COMMAND_MODE, "command mode");
    dataMode->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnDataMode(); });
    commandMode->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnCommandMode(); });
    controls.push_back(dataMode);
    controls.push_back(commandMode);
    m_showEdit = new wxCheckBox(this, IDC_SHOW_EDIT, wxString());
    m_showEdit->SetValue(true);
    m_showEdit->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowEdit(); });
    m_shownEdit = new wxTextCtrl(this, IDC_SHOWN_EDIT, wxString(), wxDefaultPosition, wxSize(80, -1));
    controls.push_back(m_showEdit);
    controls.push_back(m_shownEdit);
    auto* selectApn = new controls::CIconButton(this, IDC_SELECT_APN, wxString(), wxDefaultPosition, wxSize(24, 24));
    selectApn->SetIcons(wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_BUTTON, wxSize(16, 16)));
    selectApn->EnableTransparent(false);
    selectApn->SetTooltipText("Select APN that are recommended!");
    controls.push_back(selectApn);
    // wxRB_GROUP starts a new group here. Without it these buttons would join the mode buttons
    // above, and choosing one would clear the other.
    controls.push_back(new wxRadioButton(this, IDC_RADIO_PAP, "PAP", wxDefaultPosition, wxDefaultSize, wxRB_GROUP));
    controls.push_back(new wxRadioButton(this, IDC_RADIO_CHAP, "CHAP"));
    controls.push_back(new wxRadioButton(this, IDC_RADIO_AUTO, "AUTO"));
    controls.push_back(new wxCheckBox(this, IDC_JUMP_AUTH, "Jump Autentication"));
    for (wxWindow* w : controls) {
        w->Hide();
        row->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 6);
    }
}

void CPppDialPanel::OnStop()
{
    // The dial or terminate finds the flag cleared at its next look and ends as a stopped one.
    if (m_services.busy)
        m_services.busy->store(0);
}

// ATO0 takes a module from command mode back to data mode. It goes through the link the page is
// offered now, not through the one kept from the last dial, so it also works without one.
void CPppDialPanel::OnDataMode()
{
    PppPortLink link = m_services.link ? m_services.link() : PppPortLink{};
    if (link.sendCommand)
        link.sendCommand("ATO0", true);
}

void CPppDialPanel::OnCommandMode()
{
    PppPortLink link = m_services.link ? m_services.link() : PppPortLink{};
    // The escape sequence is sent without CR LF: a modem recognises it only when no other
    // characters come with it.
    if (link.sendCommand)
        link.sendCommand("+++", false);
}

void CPppDialPanel::OnShowEdit()
{
    m_shownEdit->Show(m_showEdit->IsChecked());
    // The sizer has to be run again, as showing or hiding a window does not move its neighbours.
    Layout();
}

// The worker uses this panel and its client, so it must have ended before either goes. The timer
// is stopped first, so that it cannot begin another close meanwhile.
CPppDialPanel::~CPppDialPanel()
{
    m_peerEndRetry.Stop();
    if (m_worker.joinable()) {
        // A dial or terminate still running is ended at its next wait, its clean-up included.
        m_client->Abort();
        // Cleared only while the page's own worker runs; otherwise the flag may belong to another
        // task, which would be stopped by this.
        if (m_running.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_worker);
    }
}

// The page's owner can supply its own output; without one the text goes to the program's common
// display. Message below follows the same pattern for boxes.
void CPppDialPanel::Display(int kind, const std::string& text)
{
    if (m_services.display)
        m_services.display(kind, text);
    else
        DisplayText(kind, text);
}

void CPppDialPanel::Message(const std::string& text)
{
    if (m_services.messageBox)
        m_services.messageBox(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

// Fills the fields with ChangeValue, so no text event fires and the main command is set here
// explicitly.
void CPppDialPanel::LoadSettings()
{
    SecretStore secrets(m_services.secretsFile);
    PppSettings s = LoadPppSettings(SettingsFile(), secrets);
    m_apn->ChangeValue(wxString::FromUTF8(s.apn));
    m_mainCommand->ChangeValue(wxString::FromUTF8(PppMainCommand(s.apn)));
    m_user->ChangeValue(wxString::FromUTF8(s.user));
    m_password->ChangeValue(wxString::FromUTF8(s.password));
    // A stored number outside 0 to 2, such as 5, leaves the list without a selection instead of
    // choosing an entry that does not exist.
    m_dns->SetSelection(s.dnsNumber >= 0 && s.dnsNumber <= 2 ? s.dnsNumber : wxNOT_FOUND);
    // The page has no field for these two. They are kept so that SaveSettings can write them back.
    m_lastMcc = s.mcc;
    m_lastMnc = s.mnc;
}

// Only a failure is reported, and it stops nothing: a dial goes on with the values in the fields.
void CPppDialPanel::SaveSettings()
{
    PppSettings s;
    s.apn = EditText(m_apn);
    s.user = EditText(m_user);
    s.password = EditText(m_password);
    s.dnsNumber = m_dns->GetSelection();
    s.mcc = m_lastMcc;
    s.mnc = m_lastMnc;
    SecretStore secrets(m_services.secretsFile);
    if (Status saved = SavePppSettings(SettingsFile(), secrets, s); !saved)
        Message(SaveFailureText("PPP settings", SettingsFile(), saved.error()));
}

// Sets the name and the main command together, since ChangeValue does not trigger the handler that
// normally keeps them in step.
void CPppDialPanel::SetApnFields(const std::string& apn, const std::string& user, const std::string& password)
{
    m_apn->ChangeValue(wxString::FromUTF8(apn));
    m_mainCommand->ChangeValue(wxString::FromUTF8(PppMainCommand(apn)));
    m_user->ChangeValue(wxString::FromUTF8(user));
    m_password->ChangeValue(wxString::FromUTF8(password));
}

void CPppDialPanel::SetLastNetwork(const std::string& mcc, const std::string& mnc)
{
    m_lastMcc = mcc;
    m_lastMnc = mnc;
}

void CPppDialPanel::AppendModemStatus(const std::string& text)
{
    if (text.empty())
        return;
    m_modemStatus->AppendText(wxString::FromUTF8(GetTimeStamp() + ": " + text + "\n"));
}

// Received octets need not be valid UTF-8, for which wxString::FromUTF8 would give an empty text.
// They are therefore converted by BytesText, unlike the page's own messages above.
void CPppDialPanel::AppendUdpData(const std::string& text)
{
    if (text.empty())
        return;
    m_udpReceived->AppendText(controls::BytesText(GetTimeStamp() + ": " + text + "\n"));
}

void CPppDialPanel::OnPortBytes(std::string_view octets) { m_client->OnReceived(octets); }

// Runs the given work on the page's single worker thread. The caller must already hold the busy
// flag, and the work must queue its own closing call, since nothing here reports the end.
bool CPppDialPanel::StartWorker(std::function<void()> work)
{
    // An assignment to a joinable std::thread would terminate the program. The previous run queued
    // its closing call as its last piece of work, so there is little left to wait for.
    if (m_worker.joinable())
        m_worker.join();
    // Set after the join, because the old worker clears it on its way out and would wipe an
    // earlier value. Set before the new thread starts, so that OnPortLost sees the run from its
    // first moment.
    m_running = true;
    m_worker = std::thread([this, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception&) {
        }
        m_running = false;
    });
    return true;
}

// Returns without a word if another task holds the busy flag or no port can take commands. The
// flag is only looked at here and claimed further down.
void CPppDialPanel::OnDial()
{
    if (!m_services.busy || m_services.busy->load() != 0)
        return;
    PppPortLink link = m_services.link ? m_services.link() : PppPortLink{};
    if (!link.sendCommand)
        return;
    // The settings are stored only when both parts of the SIM's network are known; one alone is
    // not enough.
    const auto [simMcc, simMnc] = m_services.simNetwork ? m_services.simNetwork() : std::pair<std::string, std::string>();
    if (!simMcc.empty() && !simMnc.empty())
        SaveSettings();
    // The controls are read here, on the UI thread, and the worker gets its own copy. It must not
    // touch the fields itself, and later typing does not change a dial under way.
    PppDialInputs inputs;
    inputs.user = EditText(m_user);
    inputs.password = EditText(m_password);
    inputs.authPreference = m_auth->GetSelection();
    inputs.dnsCount = m_dns->GetSelection();
    inputs.mainCommand = EditText(m_mainCommand);

    // The real claim. The flag may have been taken since the first look, for instance while a box
    // about a failed save was open. The exchange succeeds only from 0, so just one task gets it.
    int idle = 0;
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    if (m_services.dialRunning)
        m_services.dialRunning->store(1);
    m_link = std::move(link);
    // Reset before the worker starts, so that a loss noted later belongs to this dial and not to
    // an earlier one.
    m_portLost = false;
    m_dial->Disable();
    m_terminate->Disable();
    m_modemStatus->Clear();
    StartWorker([this, inputs] {
        // Blocks until the dial has ended one way or another; the result returns to the UI thread,
        // where the page may be changed.
        const PppDialOutcome outcome = m_client->Dial(inputs, m_services.busy);
        CallAfter([this, outcome] { DialDone(outcome); });
    });
}

// Ends a dial on the UI thread. What happens depends on three things: the outcome, whether the
// port was lost meanwhile, and whether the client is still online.
void CPppDialPanel::DialDone(PppDialOutcome outcome)
{
    // Reads the mark and clears it in one step, so that it is used for one run only.
    const bool portLost = std::exchange(m_portLost, false);
    // TakePeerEnd did nothing for such a link, because the online flag was still 0. The busy flag
    // stays set here and passes to CloseAfterPeer, which is why this branch returns before the
    // flags are cleared.
    if (outcome == PppDialOutcome::Online && !portLost && !m_client->Online()) {
        // The peer ended the link as soon as it was up: the module is brought back all the same.
        CloseAfterPeer();
        return;
    }
    if (outcome == PppDialOutcome::Online && !portLost) {
        m_terminate->Enable();
        if (m_services.online)
            m_services.online->store(1);
    } else {
        // A link that came up as its port went has nothing left under it.
        if (outcome == PppDialOutcome::Online) {
            m_client->LinkLost();
            // Must come before m_link is emptied, as the call goes through it.
            if (m_link.setRxHex)
                m_link.setRxHex(false);
            m_link = {};
        }
        ShowClosed();
        if (m_services.online)
            m_services.online->store(0);
    }
    // Released after the page and the online flag are settled, so a task that takes it next finds
    // them in their final state. No test for null is needed: OnDial does not start without the
    // flag.
    m_services.busy->store(0);
    if (m_services.dialRunning)
        m_services.dialRunning->store(0);
    // A lost port takes precedence over the dial's own outcome and brings no box. The text depends
    // on how far the dial got: online already, or still dialing.
    if (portLost)
        TellPortLost(outcome == PppDialOutcome::Online ? kLostOnlineText : kLostDialingText);
    else if (outcome == PppDialOutcome::Failed)
        Message("Failed to PPP dial!");
    else if (outcome == PppDialOutcome::SetupFailed)
        Message("Fail to PPP dial!");
}

// Only checks that a port is there; the client goes on using the link stored by the dial. The
// claim of the busy flag follows the same two steps as in OnDial.
void CPppDialPanel::OnTerminate()
{
    if (!m_services.busy || m_services.busy->load() != 0)
        return;
    if (!m_services.link || !m_services.link().sendCommand)
        return;
    int idle = 0;
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    if (m_services.dialRunning)
        m_services.dialRunning->store(1);
    m_terminate->Disable();
    m_portLost = false;
    StartWorker([this] {
        // Blocks while the link is taken down. The outcome decides in LinkClosed whether the user
        // is told that the module did not answer.
        const PppTerminateOutcome outcome = m_client->Terminate(m_services.busy);
        CallAfter([this, outcome] { LinkClosed(outcome); });
    });
}

// Called once by the client's notice and then by the timer, as often as needed. Each call either
// finds nothing to do, claims the busy flag and closes, or leaves the timer running.
void CPppDialPanel::TakePeerEnd()
{
    // A link whose dial has not ended yet, or one the port took with it, is closed by DialDone or by
    // OnPortLost; one the user's Terminate closed meanwhile needs nothing more.
    if (!m_services.online || m_services.online->load() == 0 || !m_services.busy) {
        m_peerEndRetry.Stop();
        return;
    }
    // With the flag at 0 it becomes 1 and stays so until LinkClosed clears it. With the flag at 1
    // nothing changes and the timer asks again every 50 ms; it is started only if not already
    // running.
    int idle = 0;
    if (m_services.busy->compare_exchange_strong(idle, 1)) {
        m_peerEndRetry.Stop();
        CloseAfterPeer();
    } else if (!m_peerEndRetry.IsRunning()) {
        // Another task (a periodic or file send, a query) holds the flag: the close waits for it.
        m_peerEndRetry.Start(50);
    }
}

void CPppDialPanel::CloseAfterPeer()
{
    // The busy flag is set. The module's NO CARRIER, or its escape and hang-up, come before the page shows
    // the link closed: Dial stays disabled while the module may still be in data mode.
    if (m_services.dialRunning)
        m_services.dialRunning->store(1);
    m_terminate->Disable();
    m_portLost = false;
    StartWorker([this] {
        m_client->CloseAfterPeerEnded();
        // Reported as Closed in every case, so the end of a link by the peer brings no message
        // about a failed terminate.
        CallAfter([this] { LinkClosed(PppTerminateOutcome::Closed); });
    });
}

// The common end of a terminate and of a clean-up after the peer. The busy flag goes back to 0
// only after the page and the online flag show the link closed.
void CPppDialPanel::LinkClosed(PppTerminateOutcome outcome)
{
    ShowClosed();
    if (m_services.online)
        m_services.online->store(0);
    m_services.busy->store(0);
    if (m_services.dialRunning)
        m_services.dialRunning->store(0);
    // If the port went during the close, only the loss is told: a module that gives no answer on a
    // lost port is no news.
    if (std::exchange(m_portLost, false))
        TellPortLost(kLostOnlineText);
    else if (outcome == PppTerminateOutcome::NoAnswer)
        Message(kTerminateFailedText);
}

void CPppDialPanel::TellPortLost(const char* text)
{
    AppendModemStatus(text);
    Display(DISPLAY_NOTE, std::string("/* ") + text + " */");
}

// Two cases: with a worker running it only marks the loss and makes the worker end soon, leaving
// the page to the closing call; with none running it closes the page itself.
void CPppDialPanel::OnPortLost()
{
    if (m_running.load()) {
        // The worker's own end (DialDone or the terminate's) closes the page and clears the flags; a dial
        // stopped this way says that it failed.
        m_portLost = true;
        if (m_services.busy)
            m_services.busy->store(0);
        // Nothing can answer on a gone port, nor take the clean-up's commands: its waits end at once and
        // nothing more is sent or noted.
        m_client->PortGone();
        return;
    }
    // Either sign is enough. The flag and the client can differ for a while, for example when the
    // peer has ended the link and the close still waits for the busy flag.
    const bool online = (m_services.online && m_services.online->load() != 0) || m_client->Online();
    if (!online)
        return;
    m_client->LinkLost();
    // The port is told to leave hex reception while the link still holds its functions; after the
    // next assignment there is nothing left to call.
    if (m_link.setRxHex)
        m_link.setRxHex(false);
    m_link = {};
    ShowClosed();
    if (m_services.online)
        m_services.online->store(0);
    // The busy flag is left alone here: no worker of this page runs, so if it is set, it belongs
    // to another task.
    if (m_services.dialRunning)
        m_services.dialRunning->store(0);
    AppendModemStatus(kLostOnlineText);
}

// An address not granted gives an empty label. The page's own address is also copied into the
// source field of the UDP tab, so that a datagram can be sent without typing it.
void CPppDialPanel::ShowAddresses(const PppIpcpState& ipcp)
{
    m_address[0]->SetLabel(ipcp.bOwnIp ? wxString(FormatAddress(ipcp.ownIp)) : wxString());
    m_address[1]->SetLabel(ipcp.bOwnDns1 ? wxString(FormatAddress(ipcp.ownDns1)) : wxString());
    m_address[2]->SetLabel(ipcp.bOwnDns2 ? wxString(FormatAddress(ipcp.ownDns2)) : wxString());
    if (ipcp.bOwnIp)
        m_sourceIp->ChangeValue(FormatAddress(ipcp.ownIp));
}

// Puts the page into its state without a link. The source address on the UDP tab keeps its last
// value.
void CPppDialPanel::ShowClosed()
{
    for (wxStaticText* label : m_address)
        label->SetLabel(kNoAddress);
    m_dial->Enable();
    m_terminate->Disable();
}

// Checks the input in a fixed order and stops at the first problem, so the user sees one message
// at a time. Nothing is sent until the last check has passed.
void CPppDialPanel::OnSendUdp()
{
    // The client is asked as well as the flag, because the flag stays 1 for a while after the peer
    // has ended the link.
    if (!m_services.online || m_services.online->load() == 0 || !m_client->Online()) {
        Message("Please create the PPP connection firstly!");
        return;
    }
    UdpDatagram d;
    if (!ParseAddress(EditText(m_sourceIp), d.source) || !ParseAddress(EditText(m_destIp), d.destination)) {
        Message("Please input a valid IP address!");
        return;
    }
    d.payload = EditText(m_sendData);
    if (d.payload.empty()) {
        Message("Please input the sending data!");
        return;
    }
    // The limit comes from the client, and the size compared is that of the text as stored in the
    // string.
    if (d.payload.size() > m_client->MaxUdpPayload()) {
        Message("The allowed count of sending characters should be less than 1400 !");
        return;
    }
    const std::string sourcePort = EditText(m_sourcePort), destPort = EditText(m_destPort);
    if (sourcePort.empty()) {
        Message("Please input the source port number!");
        return;
    }
    if (destPort.empty()) {
        Message("Please input the destination port number!");
        return;
    }
    // Two octets hold a port: anything but a number from 0 to 65535 is refused rather than cut.
    const std::optional<long> source = ParseWholeNumber(sourcePort), destination = ParseWholeNumber(destPort);
    // An empty result, from text that is no whole number, is refused too. Without the upper limit
    // the cast below would wrap: 70000 would become 70000 - 65536 = 4464 and reach a different
    // port.
    auto fits = [](const std::optional<long>& port) { return port && *port >= 0 && *port <= 65535; };
    if (!fits(source) || !fits(destination)) {
        Message("Please input a port number from 0 to 65535!");
        return;
    }
    d.sourcePort = std::uint16_t(*source);
    d.destinationPort = std::uint16_t(*destination);
    m_client->SendUdp(d);
}

}  // namespace corv
