/*
 * Runs the home page: it opens and closes the serial port, queries the module for the labels, and
 * offers a hidden panel of direct send tools. Queries and file sends run on two worker threads.
 * Each first takes the shared busy flag from 0 to 1, and setting it back to 0 is also how the page
 * asks a worker to stop. Workers leave the controls to the window's thread, mostly through
 * CallAfter. The services are optional callbacks, tested before use, and every way of
 * disconnecting ends in ShowDisconnected.
 */
#include "orvanta/core/ui/home_panel.h"
#include "platform/wx/ui_thread.h"

#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/skin_art.h"
#include "platform/wx/message_box.h"

#include "orvanta/core/time_stamps.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <exception>

namespace corv {

namespace {

using controls::kPageGrey;

const wxColour kCaption(146, 71, 72);
}  // namespace

// Carries what a sequence reports to the window's thread.
class CHomePanel::Sink : public HomeSink {
public:
    explicit Sink(CHomePanel* panel) : m_panel(panel) {}
    // Called straight on the worker's thread, as are ModuleIdentified and ModelMismatch below, so
    // these callbacks must cope with running off the window's thread.
    void Note(const std::string& text) override
    {
        if (m_panel->m_services.note)
            m_panel->m_services.note(text);
    }
    void SetLabel(int id, const std::string& text) override
    {
        // The id and text are captured by value, because the call runs after this method has
        // returned.
        m_panel->CallAfter([p = m_panel, id, text] { p->SetLabelText(id, text); });
    }
    void Message(const std::string& text) override
    {
        m_panel->CallAfter([p = m_panel, text] { p->Message(text); });
    }
    void SignalFromCsq(int family, int csq) override
    {
        if (m_panel->m_services.signalFromCsq)
            m_panel->CallAfter([p = m_panel, family, csq] { p->m_services.signalFromCsq(family, csq); });
    }
    void ModuleIdentified(const ModuleIdentity& identity) override
    {
        if (m_panel->m_services.identified)
            m_panel->m_services.identified(identity);
    }
    void ModelMismatch() override
    {
        if (m_panel->m_services.modelMismatch)
            m_panel->m_services.modelMismatch();
    }

private:
    CHomePanel* m_panel;
};

// Builds the page in its disconnected state: Connect shown, Disconnect hidden, automatic
// initialization ticked and the labels idle.
CHomePanel::CHomePanel(wxWindow* parent, HomePageServices services)
    : CSkinDialog(parent, wxID_ANY), m_services(std::move(services)),
      m_buttonFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).Weight(850))
{
    SetBackgroundColour(kPageGrey);
    // The page's skin, tiled over its whole area.
    SetBitmapHandle(controls::MakeSkinArt(controls::SkinArt::Skin, 64));
    const wxFont& buttonFont = m_buttonFont;
    wxFont labelFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_SEMIBOLD));
    // Makes one page button and lists it in m_buttons, through which OnSkinPainted reaches it; a
    // transparent button left out of that list would get no background.
    auto button = [&](int id, const char* caption) {
        auto* b = new controls::CIconButton(this, id, caption, wxDefaultPosition, wxSize(260, 32));
        for (int index : {1, 3, 5})
            b->SetColor(index, kCaption);
        b->SetFont(buttonFont);
        b->SetAlign(0);
        b->EnableTransparent();
        m_buttons.push_back(b);
        return b;
    };
    const auto icon = [](controls::SkinArt art) { return controls::MakeSkinArt(art, 24, kCaption); };
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_connect = button(IDC_CONNECT, "  Connect to module");
    m_disconnect = button(IDC_DISCONNECT, "  Disconnect to module");
    m_connect->SetBitmaps(icon(controls::SkinArt::Connect), controls::kSkinArtKey);
    m_disconnect->SetBitmaps(icon(controls::SkinArt::Disconnect), controls::kSkinArtKey);
    top->Add(m_connect, 0, wxALL, 8);
    top->Add(m_disconnect, 0, wxALL, 8);
    m_autoInit = new wxCheckBox(this, IDC_AUTO_INIT, "   Automatic initialization");
    top->Add(m_autoInit, 0, wxLEFT | wxBOTTOM, 8);

    // Adds a query button with its rows of name and value. Each value label is entered in m_labels
    // under its id, which is how a sequence's SetLabel finds it later.
    auto group = [&](int buttonId, const char* caption, std::vector<std::pair<int, const char*>> labels) {
        controls::CIconButton* query = button(buttonId, caption);
        query->SetBitmaps(icon(controls::SkinArt::Refresh), controls::kSkinArtKey);
        top->Add(query, 0, wxALL, 8);
        auto* grid = new wxFlexGridSizer(2, 4, 16);
        for (auto [id, text] : labels) {
            auto* name = new wxStaticText(this, wxID_ANY, text);
            name->SetFont(labelFont);
            auto* value = new wxStaticText(this, id, kHomeLabelIdle);
            value->SetFont(labelFont);
            m_labels[id] = value;
            grid->Add(name);
            grid->Add(value);
        }
        top->Add(grid, 0, wxLEFT, 40);
    };
    group(IDC_MODULE_INFO, "  Module information",
          {{kHomeLabelManufacturer, "Manufacturer ID:"}, {kHomeLabelModule, "Device module:"},
           {kHomeLabelFirmware, "Firmware version:"}});
    group(IDC_REG_INFO, "  Registration information",
          {{kHomeLabelNetwork, "Network registration:"}, {kHomeLabelGprs, "GPRS network status:"},
           {kHomeLabelOperator, "Preferred operator:"}});
    group(IDC_SIM_INFO, "  SIM card information",
          {{kHomeLabelImsi, "SIM card IMSI:"}, {kHomeLabelIccid, "SIM card ICCID:"}});
    SetSizer(top);

    m_autoInit->SetValue(true);
    m_disconnect->Hide();
    FormatPortSummary();
    MakeDirectSendTools();

    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonConnect(); });
    m_disconnect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDisconnect(); });
    FindWindow(IDC_MODULE_INFO)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Start(ModuleInfoSteps(), false); });
    FindWindow(IDC_REG_INFO)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Start(RegistrationInfoSteps(), false); });
    FindWindow(IDC_SIM_INFO)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Start(SimInfoSteps(m_services.resolveImsi), true);
    });
}

// Both workers use this panel, so they must have ended before its members go; a std::thread
// destroyed while still joinable would also terminate the program.
CHomePanel::~CHomePanel()
{
    if (m_fileWorker.joinable()) {
        // The flag is cleared only while this page's own worker runs, since otherwise it may
        // belong to another task.
        if (m_sendingFile.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_fileWorker);
    }
    if (m_worker.joinable()) {
        // A sequence still running is cancelled through the busy flag it holds.
        if (m_running.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_worker);
    }
}

// The transparent buttons draw over a copy of the page's background, so they take a new one and
// repaint each time the skin was painted.
void CHomePanel::OnSkinPainted(const wxBitmap& background)
{
    for (controls::CIconButton* b : m_buttons) {
        b->CaptureBackground(background);
        b->SetFont(m_buttonFont);
        b->Refresh();
    }
}

// An id without a label gives an empty string, while a label not yet filled gives its idle text.
std::string CHomePanel::Label(int id) const
{
    auto it = m_labels.find(id);
    return it == m_labels.end() ? std::string() : it->second->GetLabel().utf8_string();
}

// Runs on the window's thread; an id this page does not show is ignored.
void CHomePanel::SetLabelText(int id, const std::string& text)
{
    if (auto it = m_labels.find(id); it != m_labels.end())
        it->second->SetLabel(wxString::FromUTF8(text));
}

void CHomePanel::Message(const std::string& text)
{
    if (m_services.messageBox)
        m_services.messageBox(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

void CHomePanel::FormatPortSummary()
{
    if (m_services.portSummary)
        m_connect->SetTooltipText(wxString::FromUTF8(m_services.portSummary()));
}

// Opens the chosen port, then switches the page to connected. Only a missing port number is
// reported here; a busy task, a port already open or a failed open ends the click without a
// message from this method.
void CHomePanel::OnButtonConnect()
{
    if (!m_services.portNumber || m_services.portNumber() <= 0) {
        Message("Please select a serial port!");
        return;
    }
    if ((m_services.busy && m_services.busy->load() != 0) || (m_services.portOpen && m_services.portOpen()))
        return;
    if (!m_services.openPort || !m_services.openPort())
        return;
    m_connect->Hide();
    m_disconnect->Show();
    Layout();
    if (m_services.setPortPane && m_services.portSummary)
        m_services.setPortPane(std::string(" ").append(m_services.portSummary()));
    // Set before the port search and the first sequence start, so both already find the port
    // marked as connected.
    if (m_services.portConnected)
        m_services.portConnected->store(1);
    if (m_services.findModulePorts)
        m_services.findModulePorts();
    if (m_autoInit->GetValue())
        Start(HomeInitSteps(), false);
}

// Unlike OnPortLost, which cancels a running sequence, this refuses while any task holds the busy
// flag, so the user has to wait for the task to end.
void CHomePanel::OnDisconnect()
{
    if (m_services.busy && m_services.busy->load() != 0) {
        Message("The task is underway!");
        return;
    }
    if (m_worker.joinable())
        m_worker.join();  // the last sequence has ended: busy is clear
    ShowDisconnected();
}

void CHomePanel::OnPortLost()
{
    // The page's own sequence waits on a port that takes nothing more: it ends through the flag it holds
    // (it shows no message of its own for an end it was asked for). It is not waited for here: its notes
    // wait for this thread.
    if (m_running.load() && m_services.busy)
        m_services.busy->store(0);
    ShowDisconnected();
    // What the module told no longer holds: its labels go back to their idle text.
    for (auto& [id, label] : m_labels)
        label->SetLabel(kHomeLabelIdle);
}

// The common end of OnDisconnect, OnPortLost and OnClosePort: stops a file send, closes the port
// if it is still open, and resets the buttons, signal level, port pane, connected flag and SIM
// network. It leaves the labels alone; only OnPortLost resets those.
void CHomePanel::ShowDisconnected()
{
    // A file send writes to the port: it ends (through the busy flag it holds) before the port goes.
    if (m_fileWorker.joinable()) {
        if (m_sendingFile.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_fileWorker);
    }
    if (m_services.closePort && m_services.portOpen && m_services.portOpen())
        m_services.closePort();
    m_disconnect->Hide();
    m_connect->Show();
    Layout();
    if (m_services.signalLevel)
        m_services.signalLevel(0);
    if (m_services.setPortPane)
        m_services.setPortPane("");
    if (m_services.portConnected)
        m_services.portConnected->store(0);
    // An empty network withdraws the one told earlier. Here the callback runs on the window's
    // thread, but in Start on the worker's, so it must cope with both.
    if (m_services.simNetwork)
        m_services.simNetwork({});
}

// Runs the steps on the worker if there is a channel and the busy flag is free; otherwise it
// returns without a message. With simInfo set, the network the run found is passed on as well.
void CHomePanel::Start(std::vector<HomeStep> steps, bool simInfo)
{
    AtChannel* channel = m_services.channel ? m_services.channel() : nullptr;
    if (!channel || !m_services.busy)
        return;
    int idle = 0;
    // Test and take in one step: of two tasks that both see 0, only one gets the flag. Every
    // return after this point would have to free it again.
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    // An ended thread stays joinable, and assigning over a joinable std::thread terminates the
    // program. The join also comes before m_running is set, or the old worker's last store could
    // turn it false during the new run.
    if (m_worker.joinable())
        m_worker.join();
    // Read here on the window's thread and copied into the worker, so later changes to the
    // settings do not touch a run under way.
    const HomeSettings settings = m_services.settings ? m_services.settings() : HomeSettings{};
    m_running = true;
    m_worker = std::thread([this, channel, settings, simInfo, steps = std::move(steps)] {
        try {
            Sink sink(this);
            const HomeRunResult r = RunHomeSequence(*channel, m_services.busy, sink, settings, steps);
            // Both codes are needed: if either the MCC or the MNC is empty, nothing is told and
            // the network told before stays.
            if (simInfo && !r.network.mcc.empty() && !r.network.mnc.empty() && m_services.simNetwork)
                m_services.simNetwork(r.network);
        } catch (const std::exception& e) {
            // The text is copied out first, because the exception is gone by the time the window's
            // thread shows it.
            CallAfter([this, what = std::string(e.what())] { Message(what); });
        } catch (...) {
        }
        // Reached however the run ended, since both catches fall through to it. A flag left at 1
        // would block later sequences and file sends and make Disconnect refuse.
        m_services.busy->store(0);
        m_running = false;
    });
}

// A null or invalid font selects the desktop's default one. The result is always true, so the
// caller's loop over the children reaches all of them.
bool SetChildFont(wxWindow* child, const wxFont* font)
{
    child->SetFont(font && font->IsOk() ? *font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    child->Refresh();
    return true;
}

// Builds the direct send tools on a panel of their own, which stays hidden and outside the page's
// sizer; m_directSend keeps it for whoever shows it.
void CHomePanel::MakeDirectSendTools()
{
    auto* tools = new wxPanel(this, wxID_ANY);
    tools->SetBackgroundColour(kPageGrey);
    m_directSend = tools;
    // Without wxTE_PROCESS_ENTER the edit would send no wxEVT_TEXT_ENTER, and Enter could not send
    // the text.
    m_sendText = new wxTextCtrl(tools, IDC_SEND_TEXT_EDIT, wxString(), wxDefaultPosition, wxSize(160, -1),
                                wxTE_PROCESS_ENTER);
    m_appendCrLf = new wxCheckBox(tools, IDC_APPEND_CRLF, "CR LF");
    auto* sendText = new wxButton(tools, IDC_SEND_TEXT, "Send");
    m_filePath = new wxTextCtrl(tools, IDC_FILE_PATH, wxString(), wxDefaultPosition, wxSize(160, -1));
    auto* browse = new wxButton(tools, IDC_BROWSE_FILE, "Browse...");
    auto* sendFile = new wxButton(tools, IDC_SEND_FILE, "Send file");
    auto* hexDemo = new wxButton(tools, IDC_HEX_DEMO, "Hex");
    m_rts = new wxCheckBox(tools, IDC_RTS, "RTS");
    auto* open = new wxButton(tools, IDC_OPEN_PORT, "Open");
    auto* close = new wxButton(tools, IDC_CLOSE_PORT, "Close");
    auto* button1 = new wxButton(tools, IDC_BUTTON1, "Button1");
    auto* test = new wxButton(tools, IDC_TEST_NOTICE, "Test");
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    grid->AddGrowableCol(0);
    grid->Add(m_sendText, 1, wxEXPAND);
    grid->Add(m_appendCrLf, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(sendText);
    grid->Add(m_filePath, 1, wxEXPAND);
    grid->Add(browse);
    grid->Add(sendFile);
    grid->Add(hexDemo);
    grid->Add(m_rts, 0, wxALIGN_CENTER_VERTICAL);
    // Fills the third cell of the third row, next to Hex and RTS, so the hidden test buttons start
    // on a row of their own.
    grid->AddSpacer(0);
    // The test buttons stay hidden, also when the tools are shown.
    for (wxWindow* b : {static_cast<wxWindow*>(open), static_cast<wxWindow*>(close), static_cast<wxWindow*>(button1),
                        static_cast<wxWindow*>(test)}) {
        grid->Add(b);
        b->Hide();
    }
    auto* border = new wxBoxSizer(wxVERTICAL);
    border->Add(grid, 1, wxEXPAND | wxALL, 6);
    tools->SetSizer(border);
    // The page's label font for every tool, one child after the other.
    const wxFont font(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
    for (wxWindow* child : tools->GetChildren())
        if (!SetChildFont(child, &font))
            break;
    // Measured while the tools are hidden, a check box can come out narrower than the toolkit's own minimum
    // once they are shown: a little more room keeps its mark and its whole label.
    for (wxCheckBox* box : {m_appendCrLf, m_rts})
        box->SetMinSize(box->GetBestSize() + wxSize(16, 0));
    tools->Fit();
    tools->Hide();  // out of the page's layout

    // ChangeValue sets the text without sending a text event, which SetValue would do.
    if (m_services.sendFilePath)
        m_filePath->ChangeValue(wxString::FromUTF8(m_services.sendFilePath()));
    m_sendText->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSendText(); });
    sendText->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendText(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFile(); });
    sendFile->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendFile(); });
    hexDemo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHexDemo(); });
    m_rts->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnRtsCheck(); });
    open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpenPort(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClosePort(); });
    // Only disables Open; OnClosePort is what enables it again.
    button1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindWindow(IDC_OPEN_PORT)->Disable(); });
    test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTestNotice(); });
}

// True with the port open and no task on the busy flag; without a flag, the open port is enough.
// It only looks and takes nothing, so a longer job must still claim the flag itself, as OnSendFile
// does.
bool CHomePanel::PortFree() const
{
    return m_services.portOpen && m_services.portOpen() && (!m_services.busy || m_services.busy->load() == 0);
}

// Writes on the window's thread without taking the busy flag, as this is a single write and not a
// task.
void CHomePanel::OnSendText()
{
    if (!PortFree() || !m_services.writeDirect)
        return;
    const std::string bytes = HomeSendTextBytes(m_sendText->GetValue().utf8_string(), m_appendCrLf->GetValue());
    if (bytes.empty())
        return;
    // Shown before the write, so the bytes appear in the view even when the write then fails and
    // its error is shown.
    if (m_services.showSent)
        m_services.showSent(bytes);
    if (Status written = m_services.writeDirect(bytes); !written)
        Message(written.error().text);
}

void CHomePanel::OnBrowseFile()
{
    if (!m_services.chooseSendFile)
        return;
    const std::string path = m_services.chooseSendFile();
    // An empty path changes neither the edit nor the remembered path.
    if (path.empty())
        return;
    m_filePath->ChangeValue(wxString::FromUTF8(path));
    // Only a path chosen here is remembered; one typed into the edit is used by OnSendFile but not
    // handed to this callback.
    if (m_services.setSendFilePath)
        m_services.setSendFilePath(path);
}

// Sends the file named in the edit on its own worker, which holds the busy flag, so no page
// sequence can start meanwhile.
void CHomePanel::OnSendFile()
{
    if (!PortFree() || !m_services.fileSendPort || !m_services.busy)
        return;
    // Asked for before the flag is taken, so that a refusal leaves nothing to free.
    std::optional<HomeFileSendDeps> deps = m_services.fileSendPort();
    if (!deps)
        return;
    int idle = 0;
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    // Needed for the same reasons as the join in Start: the old thread must be joined before it is
    // replaced, and before m_sendingFile is set.
    if (m_fileWorker.joinable())
        m_fileWorker.join();
    // The send reports from the worker, so its message is copied and shown on the window's thread.
    deps->message = [this](const std::string& text) { CallAfter([this, text] { Message(text); }); };
    // Read before the thread starts, because the worker must not touch the control.
    const std::string path = m_filePath->GetValue().utf8_string();
    m_sendingFile = true;
    m_fileWorker = std::thread([this, deps = std::move(*deps), path] {
        try {
            (void)HomeSendFile(path, *m_services.busy, deps);
        } catch (...) {
            // Frees the flag only after an exception; on a normal return it stays as HomeSendFile
            // left it.
            m_services.busy->store(0);
        }
        m_sendingFile = false;
    });
}

void CHomePanel::OnHexDemo()
{
    // The two conversions of the data view's hex form, one box each. A task that holds the busy flag keeps it.
    std::string hex, text;
    // Both samples stand for the same five bytes: A is 41, T 54, I 49, CR 0D and LF 0A. The two
    // calls can thus be checked against each other.
    StampedTextToHex("ATI\r\n", &hex);
    StampedHexToText("41 54 49 0D 0A", &text);
    Message(hex);
    Message(text);
}

void CHomePanel::OnRtsCheck()
{
    if (!m_services.portOpen || !m_services.portOpen()) {
        // The click has already changed the box, so it is unticked again. SetValue sends no check
        // box event, so this handler is not entered a second time.
        m_rts->SetValue(false);
        return;
    }
    // As the send panel's RTS box: a box that becomes ticked clears the line, one that becomes unticked sets it.
    if (m_services.setRts)
        m_services.setRts(!m_rts->GetValue());
}

// A barer way to open than OnButtonConnect: it leaves the Connect button, port pane and connected
// flag as they are and starts no sequence. On success Open stays disabled until OnClosePort.
void CHomePanel::OnOpenPort()
{
    if ((m_services.busy && m_services.busy->load() != 0) || (m_services.portOpen && m_services.portOpen()))
        return;
    if (m_services.openPortWithBuffer && m_services.openPortWithBuffer(512))
        FindWindow(IDC_OPEN_PORT)->Disable();
}

// Refuses during a task just as OnDisconnect does, and then also enables Open again.
void CHomePanel::OnClosePort()
{
    if (m_services.busy && m_services.busy->load() != 0) {
        Message("The task is underway!");
        return;
    }
    // With the flag clear, a worker that is still joinable belongs to an earlier sequence and is
    // collected before the port goes.
    if (m_worker.joinable())
        m_worker.join();
    ShowDisconnected();
    FindWindow(IDC_OPEN_PORT)->Enable();
}

// Parses a fixed sample notice and shows the number found in it, so it needs neither a port nor a
// module.
void CHomePanel::OnTestNotice()
{
    Message(CallInfoNumber(kSampleCallInfoNotice));
}

}  // namespace corv

