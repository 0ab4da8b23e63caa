/*
 * Shows two screens of module parameters, one at a time behind a tab strip, and reads or sets them
 * over the AT channel on worker threads. A start runs on the UI thread: it takes the busy flag,
 * joins the page's previous worker, copies what the task needs and launches it. The worker works
 * on that copy and posts the result back with CallAfter, because controls belong to the UI thread.
 * It then lowers the page's running mark and frees the busy flag, in that order. Both pages share
 * the flag, so a start on one is refused while the other holds it.
 */
#include "orvanta/positioning/ui/engineering_mode_dlg.h"

#include "orvanta/controls/ui/page_controls.h"
#include "platform/wx/message_box.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

namespace corv {
namespace {

using controls::kPageGrey;

// Takes the application's busy flag for a task, or answers false when another task holds it.
bool TakeBusy(RunningFlag* busy)
{
    // Test and set are one atomic step, so two starters cannot both find the flag at 0. A failed
    // exchange writes the current value into idle, which is why it is a local that nobody reads
    // afterwards. A null flag counts as taken.
    int idle = 0;
    return busy && busy->compare_exchange_strong(idle, 1);
}

// A worker of a page: joined before the page goes; a run still under way is cancelled through the busy
// flag it holds, so its waits end at once.
void StopWorker(std::thread& worker, const std::atomic<bool>& running, RunningFlag* busy)
{
    // A thread that was never started, or was already joined, is not joinable, and joining it
    // would throw.
    if (!worker.joinable())
        return;
    // The flag is cleared only while this page's own run is under way; at other times it may
    // belong to another page's task, which would be cancelled instead.
    if (running.load() && busy)
        busy->store(0);
    // This blocks the UI thread until the worker returns. The workers post their results with
    // CallAfter, which queues and returns; a worker that waited for the UI thread to handle its
    // result would deadlock here.
    worker.join();
}

}  // namespace

// ---------------------------------------------------------------- folder tabs

// ---------------------------------------------------------------- debug screen

CDebugScreenPage::CDebugScreenPage(wxWindow* parent, EngineeringContext context,
                                   std::function<void(bool)> setLoadEnabled)
    : wxPanel(parent, wxID_ANY), m_context(context), m_setLoadEnabled(std::move(setLoadEnabled))
{
    SetBackgroundColour(kPageGrey);
    m_text = new wxStaticText(this, IDC_DEBUG_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxALIGN_LEFT);
    m_text->SetFont(wxFont(wxFontInfo(10).FaceName("Arial").Family(wxFONTFAMILY_SWISS)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 4);
    SetSizer(sizer);
    // The block is formatted from the reset record straight away, so the page has its layout
    // before the first query has run.
    m_info.Reset();
    OnRefresh();
}

CDebugScreenPage::~CDebugScreenPage()
{
    // The join has to happen in the destructor's body, while the members the worker uses still
    // exist. A std::thread destroyed while still joinable would end the program.
    StopWorker(m_worker, m_running, m_context.busy);
}

wxString CDebugScreenPage::BlockText() const
{
    // Gives the label as OnRefresh set it, so an ampersand from the module reads doubled here.
    return m_text->GetLabel();
}

void CDebugScreenPage::OnRefresh()
{
    // A static text shows "&" as a mnemonic marker: the block is shown as the module sent it.
    wxString block = wxString::FromUTF8(FormatDebugScreen(m_info));
    // For example "A&B" becomes "A&&B", which the control draws as "A&B".
    block.Replace("&", "&&");
    m_text->SetLabel(block);
    Layout();
}

bool CDebugScreenPage::StartDebugScreenThread()
{
    // TakeBusy stands last in the condition: with a null channel it is not reached, so a refused
    // start never leaves the flag taken.
    if (!m_context.channel || !TakeBusy(m_context.busy))
        return false;
    if (m_worker.joinable())
        m_worker.join();  // the last run has ended: it cleared the busy flag
    // Load is disabled only once the start is certain, because only the worker's posted result
    // enables it again.
    if (m_setLoadEnabled)
        m_setLoadEnabled(false);
    m_running = true;
    // The worker gets its own copy of the record and the context. GetInfo and OnRefresh can go on
    // reading m_info on the UI thread while the copy is being filled.
    m_worker = std::thread([this, info = m_info, context = m_context]() mutable {
        try {
            RunDebugScreen(*context.channel, context.busy, &info);
        } catch (const std::exception&) {
            // the record keeps what the steps before the fault read
        }
        // Posted after the try block, so it runs after a fault as well: the partly filled record
        // is shown and Load comes back.
        CallAfter([this, info] {
            m_info = info;
            OnRefresh();
            if (m_setLoadEnabled)
                m_setLoadEnabled(true);
        });
        // The running mark falls before the busy flag. In the reverse order another task could
        // take the freed flag while this page still counted as running, and StopWorker would then
        // clear that task's flag.
        m_running = false;
        context.busy->store(0);
    });
    return true;
}

// ---------------------------------------------------------------- WCDMA settings

namespace {

// The group's buttons, then one more that is never shown: the toolkit always keeps one button of a group
// checked, so a group with none of its buttons checked has the hidden one checked.
std::vector<wxRadioButton*> RadioGroup(wxWindow* parent, wxSizer* sizer,
                                       std::initializer_list<std::pair<int, const char*>> buttons)
{
    std::vector<wxRadioButton*> group;
    for (const auto& [id, label] : buttons) {
        // Only the first button carries wxRB_GROUP. It opens a new group, and the buttons created
        // after it join that group until the next one that carries the style.
        auto* b = new wxRadioButton(parent, id, label, wxDefaultPosition, wxDefaultSize, group.empty() ? wxRB_GROUP : 0);
        sizer->Add(b, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
        group.push_back(b);
    }
    auto* none = new wxRadioButton(parent, wxID_ANY, wxString());
    none->Hide();
    group.push_back(none);
    return group;
}

int CheckedIndex(const std::vector<wxRadioButton*>& group)
{
    // The bound leaves out the last entry, the hidden button. With the four release buttons the
    // vector holds five: R6 checked gives 2, and the hidden one checked gives -1.
    for (std::size_t i = 0; i + 1 < group.size(); ++i)
        if (group[i]->GetValue())
            return static_cast<int>(i);
    return -1;
}

void CheckIndex(const std::vector<wxRadioButton*>& group, int index)
{
    // The reverse of CheckedIndex: what has no visible button selects the hidden one. In a group
    // of five entries, 3 checks the fourth button, while -1 and 4 both end at the hidden one.
    if (index < 0 || index + 1 >= static_cast<int>(group.size()))
        group.back()->SetValue(true);
    else
        group[static_cast<std::size_t>(index)]->SetValue(true);
}

}  // namespace

CWcdmaSettingsPage::CWcdmaSettingsPage(wxWindow* parent, EngineeringContext context,
                                       std::function<void(bool)> setLoadEnabled)
    : wxPanel(parent, wxID_ANY), m_context(context), m_setLoadEnabled(std::move(setLoadEnabled))
{
    SetBackgroundColour(kPageGrey);
    auto* page = new wxBoxSizer(wxVERTICAL);
    auto addGroup = [&](const char* title, int setId) {
        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, title);
        page->Add(box, 0, wxEXPAND | wxALL, 3);
        // The button's parent is the page itself, not the static box, and it is created here but
        // added to the sizer later, by finish.
        auto* set = new wxButton(box->GetStaticBox()->GetParent(), setId, "Set");
        // The handler captures this and setId by value, because addGroup's parameters are gone by
        // the time a button is clicked.
        set->Bind(wxEVT_BUTTON, [this, setId](wxCommandEvent&) {
            if (setId == IDC_WCDMA_SET_APN)
                OnSetApn();
            else
                OnSetButton(setId);
        });
        return std::make_pair(box, set);
    };
    // Called after a group's own controls have been added: the stretch spacer takes the spare
    // width and pushes Set to the right edge.
    auto finish = [](wxStaticBoxSizer* box, wxButton* set) {
        box->AddStretchSpacer();
        box->Add(set, 0, wxALIGN_CENTER_VERTICAL);
    };

    auto [release, setRelease] = addGroup("WCDMA Domain", IDC_WCDMA_SET_RELEASE);
    m_release = RadioGroup(this, release, {{1034, "R99"}, {1035, "R5"}, {1053, "R6"}, {1036, "R7(D)"}});
    finish(release, setRelease);
    auto [hsdpa, setHsdpa] = addGroup("HSDPA Category", IDC_WCDMA_SET_HSDPA);
    m_hsdpa = RadioGroup(this, hsdpa, {{1038, "Cat6"}, {1039, "Cat8(D)"}, {1040, "Cat10"}});
    finish(hsdpa, setHsdpa);
    auto [hsupa, setHsupa] = addGroup("HSUPA Category", IDC_WCDMA_SET_HSUPA);
    m_hsupa = RadioGroup(this, hsupa, {{1041, "Cat5"}, {1052, "Cat6"}});
    finish(hsupa, setHsupa);
    auto [security, setSecurity] = addGroup("WCDMA Security", IDC_WCDMA_SET_SECURITY);
    m_integrity = new wxCheckBox(this, 1488, "Integrity");
    m_ciphering = new wxCheckBox(this, 1042, "Ciphering");
    m_fakeMode = new wxCheckBox(this, 1043, "Fake Mode");
    for (wxCheckBox* box : {m_integrity, m_ciphering, m_fakeMode})
        security->Add(box, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    security->Add(new wxStaticText(this, wxID_ANY, "Static"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    finish(security, setSecurity);
    auto [service, setService] = addGroup("SVC Domain", IDC_WCDMA_SET_SERVICE_DOMAIN);
    m_serviceDomain = RadioGroup(this, service, {{1045, "CS Only"}, {1046, "PS Only"}, {1047, "Combined Mode(D)"}});
    finish(service, setService);
    auto [sms, setSms] = addGroup("SMS Domain", IDC_WCDMA_SET_SMS_DOMAIN);
    m_smsDomain = RadioGroup(this, sms, {{1048, "CS Preferred(D)"}, {1049, "PS Preferred"}, {1050, "CS Only"},
                                         {1051, "PS Only"}});
    finish(sms, setSms);
    // The APN group stays hidden, as on the module's engineering screen.
    auto [apn, setApn] = addGroup("APN", IDC_WCDMA_SET_APN);
    apn->Add(new wxStaticText(this, wxID_ANY, "1"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    apn->Add(new wxStaticText(this, wxID_ANY, "APN"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    m_apnEdit = new wxTextCtrl(this, IDC_WCDMA_APN_EDIT);
    apn->Add(m_apnEdit, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    m_apnStatic = new wxStaticText(this, 1561, "Static");
    apn->Add(m_apnStatic, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    finish(apn, setApn);
    // Hide acts on the items the box holds at this moment, so it has to follow finish; a control
    // added later would stay visible.
    page->Hide(apn);
    SetSizer(page);

    // A default-constructed record gives every control a defined state, including the groups that
    // start with no visible choice.
    WcdmaSettings initial;
    ApplyControls(initial);
}

CWcdmaSettingsPage::~CWcdmaSettingsPage()
{
    JoinWorker();
}

void CWcdmaSettingsPage::JoinWorker()
{
    StopWorker(m_worker, m_running, m_context.busy);
}

WcdmaSettings CWcdmaSettingsPage::ReadControls() const
{
    // Reads the controls, so it belongs on the UI thread. A group with no visible button checked
    // is stored as -1, which ApplyControls turns back into the same state.
    WcdmaSettings s;
    s.release = CheckedIndex(m_release);
    s.hsdpaCategory = CheckedIndex(m_hsdpa);
    s.hsupaCategory = CheckedIndex(m_hsupa);
    s.integrity = m_integrity->GetValue();
    s.ciphering = m_ciphering->GetValue();
    s.fakeMode = m_fakeMode->GetValue();
    s.serviceDomain = CheckedIndex(m_serviceDomain);
    s.smsDomain = CheckedIndex(m_smsDomain);
    s.apnStatic = m_apnStatic->GetLabel().utf8_string();
    return s;
}

void CWcdmaSettingsPage::ApplyControls(const WcdmaSettings& s)
{
    CheckIndex(m_release, s.release);
    CheckIndex(m_hsdpa, s.hsdpaCategory);
    CheckIndex(m_hsupa, s.hsupaCategory);
    m_integrity->SetValue(s.integrity);
    m_ciphering->SetValue(s.ciphering);
    m_fakeMode->SetValue(s.fakeMode);
    CheckIndex(m_serviceDomain, s.serviceDomain);
    CheckIndex(m_smsDomain, s.smsDomain);
    m_apnStatic->SetLabel(wxString::FromUTF8(s.apnStatic));
}

bool CWcdmaSettingsPage::StartWcdmaQuery()
{
    if (!m_context.channel || !TakeBusy(m_context.busy))
        return false;
    JoinWorker();
    if (m_setLoadEnabled)
        m_setLoadEnabled(false);
    m_running = true;
    // ReadControls runs in the capture list, on the UI thread, before the worker exists. The
    // record starts as what the page shows, so a setting the query does not fill comes back
    // unchanged.
    m_worker = std::thread([this, s = ReadControls(), context = m_context]() mutable {
        try {
            RunWcdmaQuery(*context.channel, context.busy, &s);
        } catch (const std::exception&) {
        }
        CallAfter([this, s] {
            ApplyControls(s);
            if (m_setLoadEnabled)
                m_setLoadEnabled(true);
        });
        // The next start calls JoinWorker after it has taken the busy flag. If m_running were
        // still true then, StopWorker would clear the flag just taken, so it is lowered before the
        // flag is freed.
        m_running = false;
        context.busy->store(0);
    });
    return true;
}

void CWcdmaSettingsPage::OnSetButton(int buttonId)
{
    // The whole page is read, and the button's id tells WcdmaSetCommands which group to build
    // commands for.
    RunSet(buttonId, WcdmaSetCommands(buttonId, ReadControls()));
}

void CWcdmaSettingsPage::OnSetApn()
{
    std::string apn = m_apnEdit->GetValue().utf8_string();
    // An empty name gets its own message before the character check, and neither case reaches the
    // module or takes the busy flag.
    if (apn.empty()) {
        ShowMessageBox("Please input new a Apn !", "Orvanta", wxOK, this);
        return;
    }
    if (!IsSendableApn(apn)) {
        ShowMessageBox("The APN may not hold quotes or control characters!", "Orvanta", wxOK, this);
        return;
    }
    RunSet(IDC_WCDMA_SET_APN, WcdmaSetCommands(IDC_WCDMA_SET_APN, ReadControls(), apn));
}

void CWcdmaSettingsPage::RunSet(int buttonId, std::vector<std::string> commands)
{
    // An empty command list ends here before the flag is taken, since no worker would run to free
    // it.
    if (commands.empty() || !m_context.channel || !TakeBusy(m_context.busy))
        return;
    JoinWorker();
    // Only the pressed Set button is disabled; the other groups are held off by the busy flag. The
    // worker's callback looks the button up again by id.
    wxWindow* button = FindWindow(buttonId);
    if (button)
        button->Disable();
    m_running = true;
    m_worker = std::thread([this, buttonId, commands = std::move(commands), context = m_context] {
        try {
            RunWcdmaSet(*context.channel, context.busy, commands);
        } catch (const std::exception&) {
        }
        // Runs whether the commands went through or threw, so the button does not stay disabled
        // after a fault.
        CallAfter([this, buttonId] {
            if (wxWindow* b = FindWindow(buttonId))
                b->Enable();
        });
        m_running = false;
        context.busy->store(0);
    });
}

// ---------------------------------------------------------------- the dialog

CEngineeringModeDlg::CEngineeringModeDlg(wxWindow* parent, EngineeringContext context)
    : wxPanel(parent, wxID_ANY)
{
    SetBackgroundColour(kPageGrey);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_load = new wxButton(this, IDC_ENG_LOAD, "Load Debug Screen Parameters");
    auto* saveAll = new wxButton(this, IDC_ENG_SAVE_ALL, "Save All");
    buttons->Add(m_load, 0, wxRIGHT, 40);
    buttons->Add(saveAll, 0);
    top->Add(buttons, 0, wxALL, 6);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxBOTTOM, 4);

    auto* frame = new wxStaticBoxSizer(wxVERTICAL, this, "Show Current String");
    // Both pages get this callback because they share the one Load button. It uses m_load, which
    // is already created above.
    auto enable = [this](bool on) { SetLoadEnabled(on); };
    m_pageDebug = new CDebugScreenPage(frame->GetStaticBox(), context, enable);
    m_pageWcdma = new CWcdmaSettingsPage(frame->GetStaticBox(), context, enable);
    frame->Add(m_pageDebug, 1, wxEXPAND);
    frame->Add(m_pageWcdma, 1, wxEXPAND);
    // Both pages sit in the same sizer, where a hidden window takes no room, so the visible one
    // fills the frame. The debug page is the one shown first, matching the Load button's initial
    // label.
    m_pageWcdma->Hide();
    top->Add(frame, 1, wxEXPAND);

    // The two names are separated by a line break, and their order gives the indices OnTabChanged
    // receives: 0 for the debug screen, 1 for the WCDMA settings.
    m_tabCtrl = new controls::CFolderTabCtrl(this, IDC_ENG_TABS, "DebugScreen\nEngineerMode");
    m_tabCtrl->SetChangeHandler([this](int index) { OnTabChanged(index); });
    top->Add(m_tabCtrl, 0, wxEXPAND);
    SetSizer(top);

    m_load->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadParameters(); });
    saveAll->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});  // nothing to save: every group has its own Set
}

void CEngineeringModeDlg::SetLoadEnabled(bool on)
{
    m_load->Enable(on);
}

void CEngineeringModeDlg::OnTabChanged(int index)
{
    if (index == 0) {
        m_pageWcdma->Hide();
        m_pageDebug->Show();
        m_load->SetLabel("Load Debug Screen Parameters");
    } else if (index == 1) {
        m_pageWcdma->Show();
        m_pageDebug->Hide();
        m_load->SetLabel("Load Enginner Mode Parameters");
    }
    // Needed after each switch, because showing and hiding alone does not give the newly shown
    // page its size.
    Layout();
}

void CEngineeringModeDlg::OnLoadParameters()
{
    // The strip's selection decides which page loads; anything other than 0 goes to the WCDMA
    // page.
    bool started = m_tabCtrl->GetSelectedTab() != 0 ? m_pageWcdma->StartWcdmaQuery()
                                                    : m_pageDebug->StartDebugScreenThread();
    if (!started)
        ShowMessageBox("The task is underway!", "Orvanta", wxOK, this);
}

}  // namespace corv
