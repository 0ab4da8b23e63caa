/*
 * A page that asks the module for its position by cell and shows it as text and on a map. Button
 * handlers run on the UI thread, take the shared busy flag, disable buttons and give the AT
 * dialogue to a worker thread, which hands changes of the controls back through CallAfter.
 * Clearing the busy flag is also how a running task is stopped, by the destructor and on loss of
 * the port. The two map panes are created late, so pages asked for earlier wait in m_pendingPage.
 * Replay files are read and drawn directly on the UI thread.
 */
#include "orvanta/positioning/ui/cell_locator_panel.h"

#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/positioning/locator/cell_locator.h"
#include "orvanta/positioning/maps/map_pages.h"
#include "orvanta/positioning/ui/map_script.h"
#include "platform/secrets.h"
#include "platform/wx/ui_thread.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

namespace corv {

namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

// The APN edit holds upper case however its text arrives: typed, pasted by key or by the middle button,
// dropped, or set by the program. What comes in lower case is put in upper case once the toolkit has
// finished the insertion, with the caret and the selection where they were.
class CUpperCaseEdit : public wxTextCtrl {
public:
    CUpperCaseEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
        : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, size)
    {
        Bind(wxEVT_TEXT, &CUpperCaseEdit::OnText, this);
    }

protected:
    // Text set by the program is raised before it enters the control, so OnText finds nothing left
    // to change.
    void DoSetValue(const wxString& value, int flags) override { wxTextCtrl::DoSetValue(value.Upper(), flags); }

private:
    void OnText(wxCommandEvent& event)
    {
        event.Skip();
        // One queued correction covers all insertions that arrive before it runs. Text already in
        // upper case queues nothing, which also ends the cycle after a correction.
        if (m_pending || GetValue() == GetValue().Upper())
            return;
        m_pending = true;
        CallAfter([this] {
            m_pending = false;
            // The text is read again because more may have been typed, or the value replaced,
            // since the correction was queued.
            const wxString now = GetValue();
            if (now == now.Upper())
                return;
            long from = 0, to = 0;
            GetSelection(&from, &to);
            // ChangeValue sends no text event, so the correction does not call OnText again. It
            // does move the caret, hence the selection saved before and restored after.
            ChangeValue(now.Upper());
            SetSelection(from, to);
        });
    }

    // True from queuing a correction until it runs; touched on the UI thread only.
    bool m_pending = false;
};

}  // namespace

CCellLocatorPanel::CCellLocatorPanel(wxWindow* parent, CellLocatorServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    const auto caption = [this](const char* text) {
        auto* label = new wxStaticText(this, wxID_ANY, text);
        label->SetForegroundColour(kCaptionRed);
        return label;
    };
    // Makes a button in the page's colours whose click calls a member function without arguments.
    const auto button = [this](int id, const char* label, void (CCellLocatorPanel::*handler)()) {
        auto* b = new controls::CShadeButton(this, id, label, wxDefaultPosition, wxSize(110, 28));
        b->SetTextColor(kCaptionRed);
        b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
        return b;
    };

    // Captions and edits, the context buttons in a row below them: side by side they overrun the page.
    auto* login = new wxFlexGridSizer(2, 6, 10);
    login->AddGrowableCol(1);
    login->Add(caption("Access Point Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_apn = new CUpperCaseEdit(this, IDC_APN, wxSize(150, -1));
    login->Add(m_apn, 1, wxEXPAND);
    login->Add(caption("User name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_user = new wxTextCtrl(this, IDC_USER, wxString(), wxDefaultPosition, wxSize(150, -1));
    login->Add(m_user, 1, wxEXPAND);
    login->Add(caption("User password:"), 0, wxALIGN_CENTER_VERTICAL);
    m_password = new wxTextCtrl(this, IDC_PASSWORD, wxString(), wxDefaultPosition, wxSize(150, -1), wxTE_PASSWORD);
    login->Add(m_password, 1, wxEXPAND);
    auto* pdp = new wxBoxSizer(wxHORIZONTAL);
    // These two are built apart from the helper above because their handler, OnPdp, takes an
    // argument.
    auto* act = new controls::CShadeButton(this, IDC_PDP_ACT, "PDP ACT", wxDefaultPosition, wxSize(110, 28));
    auto* deact = new controls::CShadeButton(this, IDC_DEACT, "DEACT", wxDefaultPosition, wxSize(110, 28));
    for (auto* b : {act, deact}) {
        b->SetTextColor(kCaptionRed);
        b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        pdp->Add(b, 0, wxRIGHT, 8);
    }
    act->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPdp(true); });
    deact->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPdp(false); });
    // No context has been activated from this page yet. OnPdp reads this enabled state later and
    // passes it on as deactWasEnabled.
    deact->Disable();
    // Kept hidden and out of the layout, a click on either does nothing: the APN choice of the APN edit and a
    // second "GetPosition" button.
    auto* apnChoice = new controls::CIconButton(this, IDC_APN_CHOICE, wxString(), wxDefaultPosition, wxSize(24, 24));
    apnChoice->EnableTransparent(false);
    apnChoice->SetIcons(wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_BUTTON, wxSize(16, 16)));
    apnChoice->SetTooltipText("Select APN that are recommended!");
    apnChoice->Hide();
    auto* getPosition2 = new controls::CShadeButton(this, IDC_GET_POSITION_2, "GetPosition", wxDefaultPosition,
                                                    wxSize(110, 28));
    getPosition2->SetTextColor(kCaptionRed);
    getPosition2->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    getPosition2->Hide();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(login, 0, wxEXPAND | wxBOTTOM, 8);
    top->Add(pdp, 0);

    // Latitude over longitude, each with a button beside it: the rows fit the page's narrow column.
    auto* position = new wxFlexGridSizer(3, 6, 12);
    position->Add(caption("Latitude:"), 0, wxALIGN_CENTER_VERTICAL);
    m_latitude = new wxTextCtrl(this, IDC_LATITUDE, wxString(), wxDefaultPosition, wxSize(130, -1), wxTE_READONLY);
    position->Add(m_latitude, 0, wxALIGN_CENTER_VERTICAL);
    position->Add(button(IDC_GET_POSITION, "Get position", &CCellLocatorPanel::OnGetPosition), 0);
    position->Add(caption("Longitude:"), 0, wxALIGN_CENTER_VERTICAL);
    m_longitude = new wxTextCtrl(this, IDC_LONGITUDE, wxString(), wxDefaultPosition, wxSize(130, -1), wxTE_READONLY);
    position->Add(m_longitude, 0, wxALIGN_CENTER_VERTICAL);
    // The big-map button and its dialog are kept, but the page does not offer them; nor the caption of a
    // position clicked on the map.
    auto* bigMap = new controls::CIconButton(this, IDC_BIG_MAP, wxString(), wxDefaultPosition, wxSize(24, 24));
    bigMap->EnableTransparent(false);
    bigMap->SetIcons(wxArtProvider::GetBitmap(wxART_FULL_SCREEN, wxART_BUTTON, wxSize(16, 16)));
    bigMap->SetTooltipText("Show Googlemap in a bigger dialog!");
    bigMap->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBigMap(); });
    position->Add(bigMap, 0);
    // A sizer gives hidden windows no room, so the button can stay in the grid.
    bigMap->Hide();
    (new wxStaticText(this, IDC_CLICKED_CAPTION, wxString()))->Hide();

    m_mapArea = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(420, 320));
    m_mapArea->SetBackgroundColour(kPageGrey);
    m_mapSizer = new wxBoxSizer(wxVERTICAL);
    m_mapArea->SetSizer(m_mapSizer);

    auto* replay = new wxBoxSizer(wxHORIZONTAL);
    replay->Add(caption("The path of replaying data:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_replayPath = new wxTextCtrl(this, IDC_REPLAY_PATH, wxString(), wxDefaultPosition, wxSize(120, -1), wxTE_READONLY);
    replay->Add(m_replayPath, 1, wxRIGHT, 6);
    replay->Add(button(IDC_IMPORT, "Import", &CCellLocatorPanel::OnImport), 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND | wxALL, 10);
    sizer->Add(position, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    sizer->Add(m_mapArea, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(replay, 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);

    // Without a store for secrets nothing is loaded, and SaveSettings writes nothing either.
    if (m_services.secrets) {
        const LocatorSettings s = LoadLocatorSettings(m_services.paramDir, *m_services.secrets);
        m_apn->ChangeValue(wxString::FromUTF8(s.apn));
        m_user->ChangeValue(wxString::FromUTF8(s.username));
        m_password->ChangeValue(wxString::FromUTF8(s.password));
        // The network codes have no control on the page. They are held here so that SaveSettings
        // can write them back, until OnPdp gets newer ones from the SIM.
        m_mcc = s.mcc;
        m_mnc = s.mnc;
    }
    // In family 0 only an activated context enables Get position.
    if (m_services.family == 0)
        FindWindow(IDC_GET_POSITION)->Disable();

    // Both panes get their page; the pane of the map kind is shown. The web engine comes up once the page
    // is first on the screen.
    NavigatePane(0, m_services.mapPages[0]);
    NavigatePane(1, m_services.mapPages[1]);
    // Idle events keep coming, so the check for the first time on the screen is repeated until
    // CreatePanes has set m_panesCreated.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (!m_panesCreated && IsShownOnScreen())
            CreatePanes();
    });
}

CCellLocatorPanel::~CCellLocatorPanel()
{
    if (m_worker.joinable()) {
        // Clearing the flag ends the wait of this page's own task. With no task running the flag
        // is left alone, since someone else may hold it.
        if (m_running.load() && m_services.busy)
            m_services.busy->store(0);
        // The worker uses the members through this, so it must have ended before they are
        // destroyed. Destroying a thread that is still joinable would also terminate the program.
        JoinFromUi(m_worker);
    }
}

void CCellLocatorPanel::OnBigMap()
{
    // The first pane's zoom and map type, whatever the map kind; a pane that is not loaded gives the defaults.
    std::string zoom, type;
    (void)CallMapScript(m_panes[0], MapFunction::GetZoom, {}, &zoom);
    (void)CallMapScript(m_panes[0], MapFunction::GetMapTypeId, {}, &type);
    const auto [latitude, longitude] =
        MapDialogCentre(m_latitude->GetValue().utf8_string(), m_longitude->GetValue().utf8_string(),
                        m_services.bigMap.settings.centreLatitude, m_services.bigMap.settings.centreLongitude);
    CMapDlg dialog(nullptr, m_services.bigMap);
    dialog.m_nZoom = ZoomFromScript(zoom);
    dialog.m_nMapType = MapTypeFromId(type);
    dialog.m_dLatitude = latitude;
    dialog.m_dLongitude = longitude;
    // The pointer refers to a local object, so it is set only for the time of ShowModal and
    // cleared before the dialog goes out of scope.
    m_mapDialog = &dialog;
    dialog.ShowModal();
    m_mapDialog = nullptr;
}

void CCellLocatorPanel::SaveSettings()
{
    if (!m_services.secrets)
        return;
    LocatorSettings s;
    // The edit raises lower case in a later event, so text read before that still needs Upper
    // here.
    s.apn = m_apn->GetValue().Upper().utf8_string();
    s.username = m_user->GetValue().utf8_string();
    s.password = m_password->GetValue().utf8_string();
    s.mcc = m_mcc;
    s.mnc = m_mnc;
    // A failed save is reported but not returned: OnPdp goes on with the activation all the same.
    if (Status st = SaveLocatorSettings(m_services.paramDir, *m_services.secrets, s); !st && m_services.messageBox)
        m_services.messageBox(SaveFailureText("locator settings", m_services.paramDir / kLocatorIni, st.error()));
}

void CCellLocatorPanel::EnableButton(int id, bool on)
{
    if (wxWindow* w = FindWindow(id))
        w->Enable(on);
}

// Runs work on the page's single worker thread. To be called on the UI thread, by a handler that
// has already taken the busy flag; normally the work itself releases it.
void CCellLocatorPanel::StartWorker(std::function<void()> work)
{
    // A thread that has finished stays joinable until it is joined, and assigning a new one over
    // it would terminate the program.
    if (m_worker.joinable())
        m_worker.join();
    // Set before the thread starts, so that a port loss directly after this call already finds a
    // task running.
    m_running = true;
    m_worker = std::thread([this, work = std::move(work)] {
        // An exception leaving a thread function would end the program. Here it only ends the
        // task, and the busy flag is released so that later tasks can take it.
        try {
            work();
        } catch (...) {
            if (m_services.busy)
                m_services.busy->store(0);
        }
        // The order matters: this side clears m_running and then reads the pending loss, while
        // OnPortLost sets the pending loss and then reads m_running. Whatever the timing, at least
        // one of them sees the other's change.
        m_running = false;
        if (m_contextLostPending.load())
            CallAfter([this] {
                // Checked again on the UI thread: OnPortLost may have dealt with the loss by now,
                // or a new task may be running, whose own end then takes care of it.
                if (m_contextLostPending.load() && !m_running.load())
                    EndContextWithPort();
            });
    });
}

void CCellLocatorPanel::OnGetPosition()
{
    // The old position is cleared before the checks, so it goes even when no request can be
    // started.
    m_latitude->ChangeValue(wxString());
    m_longitude->ChangeValue(wxString());
    AtChannel* channel = m_services.channel ? m_services.channel() : nullptr;
    // TakeBusy comes last: taken before a failed check, the flag would stay set with no worker to
    // release it.
    if (!channel || !m_services.busy || !TakeBusy(*m_services.busy))
        return;
    for (int id : {IDC_BIG_MAP, IDC_IMPORT, IDC_GET_POSITION})
        EnableButton(id, false);
    StartWorker([this, channel] {
        RunningFlag& busy = *m_services.busy;
        if (m_services.display)
            m_services.display(DISPLAY_NOTE, "/* Use AT+JCELLLOC=1 to get current position */");
        // The position line ends the wait; the module's "OK" after it is not waited for.
        const AtTransaction t = channel->TransactUntil(&busy, "AT+JCELLLOC=1", m_services.positionTimeout,
                                                       [](AtTransaction& reply) {
                                                           // Looks at the reply gathered so far. Either final
                                                           // state sets the result and ends the wait; any other
                                                           // lets it go on until positionTimeout or a cleared
                                                           // busy flag.
                                                           switch (CheckCellLocReply(reply.gathered)) {
                                                           case CellLocReplyState::Complete:
                                                               reply.result = SAW_OK;
                                                               return true;
                                                           case CellLocReplyState::Failed:
                                                               reply.result = SAW_ERROR;
                                                               return true;
                                                           default:
                                                               return false;
                                                           }
                                                       });
        CellLocPosition position;
        // The reply is parsed only when the predicate found it complete. An error, a timeout or a
        // cancelled wait counts as having no position line.
        const CellLocParse parsed = t.result == SAW_OK ? ParseCellLocReply(t.gathered, &position)
                                                       : CellLocParse::NoPositionLine;
        // A cancelled request stays silent, because it was stopped on purpose or by the loss of
        // the port.
        if (t.result != SAW_CANCELLED && parsed == CellLocParse::NoPositionLine && m_services.messageBox)
            m_services.messageBox("Fail to get current position!");
        busy = 0;
        // Controls may be changed on the UI thread only, and the worker's locals are gone by the
        // time this runs, so the results are captured by value.
        CallAfter([this, parsed, position] {
            if (parsed == CellLocParse::Position) {
                m_latitude->ChangeValue(wxString::FromUTF8(position.latitudeText));
                m_longitude->ChangeValue(wxString::FromUTF8(position.longitudeText));
                UpdateMapPosition(position.latitude, position.longitude);
            }
            EnableButton(IDC_BIG_MAP, true);
            EnableButton(IDC_IMPORT, true);
            // The context is looked at now, not when the request began, since it may have ended
            // meanwhile. Families other than 0 get the button back in any case.
            EnableButton(IDC_GET_POSITION, m_services.family != 0 || (m_services.pdpActive && *m_services.pdpActive));
        });
    });
}

void CCellLocatorPanel::OnImport()
{
    const std::string path = m_services.chooseReplayFile ? m_services.chooseReplayFile() : std::string();
    // An empty path means that no file was chosen; the page stays as it was.
    if (path.empty())
        return;
    m_replayPath->ChangeValue(wxString::FromUTF8(path));
    // The file's own lines are shown without time stamps of the data view; once the replay has ended, also
    // one whose file could not be read, the data view stamps what it shows.
    if (m_services.setShowTime)
        m_services.setShowTime(0);
    auto text = ReadReplayFile(path);
    if (text) {
        if (m_services.display)
            m_services.display(DISPLAY_RECEIVED, *text);
        // Read once, so the whole replay is drawn in one manner.
        const int kind = m_services.mapKind ? m_services.mapKind() : 0;
        for (const auto& [latitude, longitude] : ParseReplayText(*text)) {
            // With the Google kind each point becomes the map's new position, one after the other.
            // Otherwise each adds a mark on the second pane.
            if (kind == kGoogleMapKind)
                UpdateMapPosition(latitude, longitude);
            else
                AddMapMark(latitude, longitude);
        }
    }
    if (m_services.setShowTime)
        m_services.setShowTime(1);
    // The error is shown last, once the time stamps are back on.
    if (!text && m_services.messageBox)
        m_services.messageBox(text.error().text);
}

void CCellLocatorPanel::OnPdp(bool activate)
{
    AtChannel* channel = m_services.channel ? m_services.channel() : nullptr;
    // As in OnGetPosition the flag is taken last, after everything the worker will dereference has
    // been checked.
    if (!channel || !m_services.busy || !m_services.pdpActive || !TakeBusy(*m_services.busy))
        return;
    if (activate) {
        const auto [mcc, mnc] = m_services.simNetwork ? m_services.simNetwork() : std::pair<std::string, std::string>();
        // The codes are replaced only as a pair, so a SIM that gives just one of them leaves the
        // stored pair as it is. The save also writes the APN and login as they now stand in the
        // edits.
        if (!mcc.empty() && !mnc.empty()) {
            m_mcc = mcc;
            m_mnc = mnc;
            SaveSettings();
        }
    }
    LocatorPdpLink link;
    link.channel = channel;
    link.note = [this](const std::string& note) {
        if (m_services.display)
            m_services.display(DISPLAY_NOTE, note);
    };
    link.messageBox = m_services.messageBox;
    // The link calls this from the worker thread, so the change of the button is queued for the UI
    // thread.
    link.enableButton = [this](int id, bool on) { CallAfter([this, id, on] { EnableButton(id, on); }); };
    // The edits are read here on the UI thread; the worker gets copies and never touches the
    // controls.
    PdpInputs inputs{m_apn->GetValue().Upper().utf8_string(), m_user->GetValue().utf8_string(),
                     m_password->GetValue().utf8_string()};
    // Has to be read before DEACT is disabled below, or it would be false on each call.
    if (wxWindow* deact = FindWindow(IDC_DEACT))
        link.deactWasEnabled = deact->IsEnabled();
    EnableButton(IDC_PDP_ACT, false);
    EnableButton(IDC_DEACT, false);
    StartWorker([this, link, inputs, activate] {
        if (activate)
            LocActivate(link, m_services.family, inputs, *m_services.busy, *m_services.pdpActive);
        else
            LocDeact(link, m_services.family, *m_services.busy, *m_services.pdpActive);
    });
}

// To be called on the UI thread when the port goes. With no task running the context ends at once;
// otherwise the loss is noted, the task is stopped and the worker's end queues the rest.
void CCellLocatorPanel::OnPortLost()
{
    if (m_running.load()) {
        // The task ends as when it is stopped; a context it leaves up ended with the port all the same.
        m_contextLostPending = true;
        if (m_services.busy)
            m_services.busy->store(0);
        // A worker that ended just now may not have seen the loss: its end is then this one.
        if (m_running.load())
            return;
    }
    EndContextWithPort();
}

void CCellLocatorPanel::EndContextWithPort()
{
    // Cleared first, so that a call still queued by the worker finds nothing pending and the note
    // is not shown twice.
    m_contextLostPending = false;
    if (!m_services.pdpActive || m_services.pdpActive->load() == 0)
        return;
    // Nobody asked for a deactivation, and the port's own warning has told the user: the page takes the
    // state of a deactivated context and says what the loss ended, beside the other notes in the data view.
    *m_services.pdpActive = 0;
    // Family 0 keeps DEACT enabled and loses Get position, which needs a context there. In the
    // other families DEACT goes off and Get position is left as it is.
    const bool f0 = m_services.family == 0;
    EnableButton(IDC_PDP_ACT, true);
    EnableButton(IDC_DEACT, f0);
    if (f0)
        EnableButton(IDC_GET_POSITION, false);
    if (m_services.display)
        m_services.display(DISPLAY_NOTE, "/* The serial port was lost: the PDP context of the locator has ended. */");
}

// The map kind decides both which pane is called and what arguments its script gets.
void CCellLocatorPanel::UpdateMapPosition(double latitude, double longitude)
{
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    const MapPositionCall call = PositionCallFor(kind, latitude, longitude);
    CallMapScript(m_panes[static_cast<std::size_t>(call.pane)], MapFunction::GetPosition, call.args);
}

void CCellLocatorPanel::AddMapMark(double latitude, double longitude)
{
    // The arguments are those of kind 0 and the pane is fixed to the second one, whatever pane the
    // call names.
    const MapPositionCall call = PositionCallFor(0, latitude, longitude);
    CallMapScript(m_panes[1], MapFunction::AddMark, call.args);
}

void CCellLocatorPanel::CreatePanes()
{
    // Set before anything can fail: without a web backend the idle handler would otherwise try
    // again on every idle event.
    m_panesCreated = true;
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        return;
    for (std::size_t i = 0; i < 2; ++i) {
        wxWebView* pane = wxWebView::New(m_mapArea, i == 0 ? IDC_FIRST_PANE : IDC_SECOND_PANE, wxString(),
                                         wxDefaultPosition, wxSize(400, 300));
        // A pane that could not be made stays null in m_panes, and the other one is still tried.
        if (!pane)
            continue;
        pane->SetLabel(i == 0 ? "Test" : "Test2");
        m_mapSizer->Add(pane, 1, wxEXPAND);
        // Must be stored before NavigatePane is called below, which loads a page only into a pane
        // it finds in m_panes.
        m_panes[i] = pane;
        RepaintPaneOnActivate(pane);
        if (!m_pendingPage[i].empty())
            NavigatePane(static_cast<int>(i), m_pendingPage[i]);
    }
    ShowPaneOfKind();
}

void CCellLocatorPanel::ShowPaneOfKind()
{
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    // The Google kind shows pane 0 and hides pane 1, and the other kinds do the reverse. A pane
    // that was not created is passed over.
    for (std::size_t i = 0; i < 2; ++i)
        if (m_panes[i])
            m_panes[i]->Show((i == 0) == (kind == kGoogleMapKind));
    // The sizer has to share out the area again, so that the pane now shown fills the room of the
    // hidden one.
    m_mapArea->Layout();
}

void CCellLocatorPanel::NavigatePane(int pane, const std::filesystem::path& file)
{
    if (pane < 0 || pane > 1 || file.empty())
        return;
    // Remembered whether or not the pane exists: calls made before CreatePanes, such as those of
    // the constructor, take effect when it creates the pane.
    m_pendingPage[static_cast<std::size_t>(pane)] = file;
    if (wxWebView* view = m_panes[static_cast<std::size_t>(pane)]) {
        // A page that cannot be loaded must not take the program down; an exception ends here and
        // the page goes on without that map.
        try {
            view->LoadURL(wxFileName::FileNameToURL(wxFileName(wxString(file.string()))));
        } catch (...) {
        }
    }
}

void CCellLocatorPanel::OnMapTypeChanged()
{
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    const int shown = kind == kGoogleMapKind ? 0 : 1;
    ShowPaneOfKind();
    // The page is loaded again on each change of kind, also when the pane already had it. An empty
    // path leaves the pane's content alone.
    NavigatePane(shown, m_services.mapPages[static_cast<std::size_t>(shown)]);
}

}  // namespace corv
