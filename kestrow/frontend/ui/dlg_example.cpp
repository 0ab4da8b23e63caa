/*
 * Shows one download page and keeps its widgets in step with the page logic in m_logic. An
 * operator's action goes through ReadControls into the logic, and ShowDisplay then draws the
 * logic's state back, so a handler that skips ReadControls would have new choices overwritten by
 * old ones. Start runs the engine on a worker thread, whose reports come back through CallOnUi and
 * end in FinishRun. m_running marks the time between the two; it blocks a second start and the hot
 * keys, and tells the destructor whether the engine has to be stopped.
 */
#include "kestrow/frontend/ui/dlg_example.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "kestrow/engines/common/notice.h"
#include "kestrow/frontend/ui/page_widgets.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

namespace corv::kestrow {
namespace {

// One Bind call covers these ids as a range from the first to the last, so they must stay
// consecutive, and a new key needs that range extended.
enum HotKeyId : int {
    ID_HOTKEY_EMERG_DLOAD = 3024,  // Shift+Alt+E
    ID_HOTKEY_OPTION = 3025,       // Shift+Alt+O
    ID_HOTKEY_DEBUG_LOG = 3026,    // Shift+Alt+D
    ID_HOTKEY_PORT_DLOAD = 3027,   // Shift+Alt+P
};



// The port list's width, whatever its entries.
constexpr int kPortListWidth = 200;

// Clear also drops the selection, so callers follow up with Select.
void SetItems(wxItemContainer* box, const std::vector<std::string>& items)
{
    box->Clear();
    for (const std::string& item : items)
        box->Append(wxString::FromUTF8(item));
}

// An index that does not fit the list clears the selection: with three entries, 2 selects the last
// one, while 3 and -1 select nothing. Setting a selection from code sends no event, so ShowDisplay
// does not set off the change handlers.
void Select(wxItemContainer* box, int index)
{
    box->SetSelection(index >= 0 && static_cast<unsigned>(index) < box->GetCount() ? index : wxNOT_FOUND);
}

}  // namespace

// The controls come first because the engine reports and the callbacks lead to ShowDisplay, which
// uses the controls without checking that they exist.
CDlg_Example::CDlg_Example(wxWindow* parent, IEngineFactory& factory)
    : wxPanel(parent, wxID_ANY), m_logic(factory), m_timer(this, 1)
{
    BuildControls();
    // OnInitDialog: every engine reports to the page, as channel 1.
    m_logic.AttachEngines(this);
    m_logic.messageBox = [this](const std::string& text) {
        HoldElapsed(true);
        ShowMessageBox(wxString::FromUTF8(text), "Kestrow", wxOK, this);
        HoldElapsed(false);
    };
    // Returns at once and shows the box from the event loop later. The text is captured by value,
    // as the caller's string may be gone by then.
    m_logic.messageBoxLater = [this](const std::string& text) {
        CallAfter([this, text] { ShowMessageBox(wxString::FromUTF8(text), "Kestrow", wxOK, this); });
    };
    // Window-local accelerators take the place of the original's system-wide hot keys.
    wxAcceleratorEntry keys[4];
    keys[0].Set(wxACCEL_SHIFT | wxACCEL_ALT, 'E', ID_HOTKEY_EMERG_DLOAD);
    keys[1].Set(wxACCEL_SHIFT | wxACCEL_ALT, 'O', ID_HOTKEY_OPTION);
    keys[2].Set(wxACCEL_SHIFT | wxACCEL_ALT, 'D', ID_HOTKEY_DEBUG_LOG);
    keys[3].Set(wxACCEL_SHIFT | wxACCEL_ALT, 'P', ID_HOTKEY_PORT_DLOAD);
    SetAcceleratorTable(wxAcceleratorTable(4, keys));
    Bind(wxEVT_MENU, &CDlg_Example::OnHotKey, this, ID_HOTKEY_EMERG_DLOAD, ID_HOTKEY_PORT_DLOAD);
    Bind(wxEVT_TIMER, &CDlg_Example::OnTimer, this, 1);
    // The hidden settings go once the window is on screen: the form takes its size with all of them, and
    // GTK does not get controls to lay out that were hidden before their first allocation.
    CallAfter([this] { ShowDisplay(); });
}

// The order matters: no tick may arrive during the teardown, and the worker must have ended before
// the logic it runs in is told to clean up. Destroying a thread that is still joinable would end
// the program.
CDlg_Example::~CDlg_Example()
{
    m_timer.Stop();
    StopWorker();
    m_logic.OnDestroy();
}

void CDlg_Example::StopWorker()
{
    // A worker stays joinable after its run has ended, so this returns early only if no run was
    // started or the last one was already joined.
    if (!m_worker.joinable())
        return;
    if (m_running) {
        // The program is closing with a run under way: ask the engine to stop, and let the worker's
        // reports to the UI fall through so that it can end.
        m_logic.StopForClose();
        SetUiShuttingDown(true);
    }
    // Holds up the calling thread until the worker function has returned. Both steps above must
    // come first, or the join would wait for the whole run and for reports that this thread is no
    // longer serving.
    m_worker.join();
}

// Creates the controls, arranges them and binds the events last. The Option and Module Type lists
// start empty and get their entries in ShowDisplay. Labels of settings that can be hidden are kept
// in members, so that label and control are hidden together.
void CDlg_Example::BuildControls()
{
    m_grpConfig = new wxStaticBox(this, IDC_GROUP_CONFIG, "Config");
    auto* config = new wxStaticBoxSizer(m_grpConfig, wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->AddGrowableCol(1);
    auto addRow = [&](wxWindow* label, wxWindow* control) {
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    // Being a combo box and not a wxChoice, it reports when its list drops down, which
    // OnPortDropDown uses to look up the ports again.
    m_cbCom = new wxComboBox(m_grpConfig, IDC_COMBO_COM, "", wxDefaultPosition, FromDIP(wxSize(kPortListWidth, -1)),
                             0, nullptr, wxCB_READONLY);
    addRow(new wxStaticText(m_grpConfig, wxID_ANY, "COM Port:"), m_cbCom);
    m_cbBaud = new wxChoice(m_grpConfig, IDC_COMBO_BAUD);
    for (const char* baud : kBaudTexts)
        m_cbBaud->Append(baud);
    addRow(new wxStaticText(m_grpConfig, wxID_ANY, "Baudrate:"), m_cbBaud);
    m_lblEmergDload = new wxStaticText(m_grpConfig, IDC_LABEL_EMERG_DLOAD, "Emerg DLoad:");
    m_cbEmergDload = new wxChoice(m_grpConfig, IDC_COMBO_EMERG_DLOAD);
    for (const char* text : kDloadTypeTexts)
        m_cbEmergDload->Append(text);
    addRow(m_lblEmergDload, m_cbEmergDload);
    m_lblOption = new wxStaticText(m_grpConfig, IDC_LABEL_OPTION, "Option:");
    m_cbOption = new wxChoice(m_grpConfig, IDC_COMBO_OPTION);
    addRow(m_lblOption, m_cbOption);
    m_lblPortDload = new wxStaticText(m_grpConfig, IDC_LABEL_PORT_DLOAD, "Port DLoad:");
    m_cbPortDload = new wxChoice(m_grpConfig, IDC_COMBO_PORT_DLOAD);
    for (const char* text : kDloadPortTexts)
        m_cbPortDload->Append(text);
    addRow(m_lblPortDload, m_cbPortDload);
    m_lblModuleType = new wxStaticText(m_grpConfig, IDC_LABEL_MODULE_TYPE, "Module Type:");
    m_cbModuleType = new wxChoice(m_grpConfig, IDC_COMBO_MODULE_TYPE);
    addRow(m_lblModuleType, m_cbModuleType);
    config->Add(grid, 0, wxEXPAND | wxALL, 4);
    m_chkDebugLog = new wxCheckBox(m_grpConfig, IDC_CHECK_DEBUG_LOG, "Get Debug Log");
    config->Add(m_chkDebugLog, 0, wxALL, 4);
    m_btnLoadFw = new wxButton(m_grpConfig, IDC_BTN_LOAD_FW, "Load FW Files");
    config->Add(m_btnLoadFw, 0, wxEXPAND | wxALL, 4);

    m_list = new wxListCtrl(this, IDC_LIST_FILES, wxDefaultPosition, wxSize(700, 200),
                            wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    m_list->EnableCheckBoxes(true);
    m_list->AppendColumn("Name", wxLIST_FORMAT_LEFT, 147);
    m_list->AppendColumn("Location", wxLIST_FORMAT_LEFT, 540);

    m_progress = new wxGauge(this, IDC_PROGRESS, 100, wxDefaultPosition, wxSize(-1, 24));
    m_editStatus = new wxTextCtrl(this, IDC_EDIT_STATUS, "", wxDefaultPosition, wxSize(-1, 30), wxTE_READONLY);
    m_editTime = new wxTextCtrl(this, IDC_EDIT_TIME, "", wxDefaultPosition, wxSize(90, 30),
                                wxTE_READONLY | wxTE_CENTRE);
    const wxFont textFont(wxFontInfo(wxSize(8, 18)).Family(wxFONTFAMILY_SWISS).FaceName("Liberation Sans"));
    m_editStatus->SetFont(textFont);
    m_editTime->SetFont(textFont);
    m_btnStart = new wxButton(this, IDC_BTN_START, "Start", wxDefaultPosition, wxSize(120, 44));
    m_btnStop = new wxButton(this, IDC_BTN_STOP, "Stop", wxDefaultPosition, wxSize(120, 44));
    const wxFont buttonFont(
        wxFontInfo(wxSize(9, 23)).Family(wxFONTFAMILY_SWISS).FaceName("Liberation Sans").Weight(wxFONTWEIGHT_SEMIBOLD));
    m_btnStart->SetFont(buttonFont);
    m_btnStop->SetFont(buttonFont);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_list, 1, wxEXPAND | wxBOTTOM, 6);
    right->Add(m_progress, 0, wxEXPAND | wxBOTTOM, 6);
    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    statusRow->Add(m_editStatus, 1, wxEXPAND | wxRIGHT, 6);
    statusRow->Add(m_editTime, 0, wxEXPAND);
    right->Add(statusRow, 0, wxEXPAND | wxBOTTOM, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_btnStart, 0, wxRIGHT, 12);
    // Start keeps its place whether Stop is shown (a MediaTek load) or hidden (every other family).
    buttons->Add(m_btnStop, 0, wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    right->Add(buttons, 0, wxALIGN_RIGHT);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(config, 0, wxEXPAND | wxALL, 6);
    top->Add(right, 1, wxEXPAND | wxALL, 6);
    SetSizer(top);
    // The page's OK and Cancel: hidden and without a deed, as Enter and Escape change nothing on the page.
    for (auto [id, text] : {std::pair<int, const char*>{IDC_BTN_HIDDEN_OK, "OK"}, {IDC_BTN_HIDDEN_CANCEL, "Cancel"}}) {
        auto* hidden = new wxButton(this, id, text);
        hidden->Hide();
        // The empty handler consumes the click. Without it, the command event would travel on to
        // the parent windows and could act there as their OK or Cancel.
        hidden->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
    }

    m_cbCom->Bind(wxEVT_COMBOBOX, &CDlg_Example::OnPortSelChange, this);
    m_cbCom->Bind(wxEVT_COMBOBOX_DROPDOWN, &CDlg_Example::OnPortDropDown, this);
    m_cbBaud->Bind(wxEVT_CHOICE, &CDlg_Example::OnPortSelChange, this);
    using Handler = void (CDlg_Example::*)(wxCommandEvent&);
    for (auto [button, handler] : {std::pair<wxButton*, Handler>{m_btnLoadFw, &CDlg_Example::OnBnClickedLoadFwFiles},
                                   {m_btnStart, &CDlg_Example::OnBnClickedStart},
                                   {m_btnStop, &CDlg_Example::OnBnClickedStop}})
        button->Bind(wxEVT_BUTTON, handler, this);
    // These settings and the debug log box share one handler, which tells them apart by their
    // control id.
    for (wxWindow* setting : {static_cast<wxWindow*>(m_cbEmergDload), static_cast<wxWindow*>(m_cbOption),
                              static_cast<wxWindow*>(m_cbPortDload), static_cast<wxWindow*>(m_cbModuleType)})
        setting->Bind(wxEVT_CHOICE, &CDlg_Example::OnSettingChange, this);
    m_chkDebugLog->Bind(wxEVT_CHECKBOX, &CDlg_Example::OnSettingChange, this);
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, &CDlg_Example::OnListItemChanged, this);
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, &CDlg_Example::OnListItemChanged, this);
}

// Copies the selections into the logic as plain indices. An empty choice is stored as wxNOT_FOUND,
// which Select later shows as empty again; Module Type is the exception. Call it before any logic
// step that depends on the settings.
void CDlg_Example::ReadControls()
{
    m_logic.m_nComIdx = m_cbCom->GetSelection();
    m_logic.m_nBaudIdx = m_cbBaud->GetSelection();
    m_logic.m_nEmergDloadIdx = m_cbEmergDload->GetSelection();
    m_logic.m_nOptionIdx = m_cbOption->GetSelection();
    m_logic.m_bDebugLog = m_chkDebugLog->GetValue() ? 1 : 0;
    m_logic.m_nPortDloadIdx = m_cbPortDload->GetSelection();
    // An empty Module Type list (no models in Params_Main.ini) selects nothing: the stored entry stays.
    if (m_cbModuleType->GetSelection() != wxNOT_FOUND)
        m_logic.m_nModuleTypeIdx = m_cbModuleType->GetSelection();
}

// Draws the whole state held by the logic. Since each engine report and each timer tick ends here,
// texts, colours and lists are compared first and touched only if they changed, so an unchanged
// list is not cleared and refilled every second.
void CDlg_Example::ShowDisplay()
{
    const ExampleDisplay& d = m_logic.display;
    if (m_editStatus->GetValue().utf8_string() != d.status) {
        m_editStatus->ChangeValue(wxString::FromUTF8(d.status));
        // A reason longer than the line is read whole on hover.
        m_editStatus->SetToolTip(wxString::FromUTF8(d.status));
    }
    if (m_editStatus->GetForegroundColour() != FromColorRef(d.statusColor)) {
        m_editStatus->SetForegroundColour(FromColorRef(d.statusColor));
        m_editStatus->Refresh();
    }
    if (m_editTime->GetValue().utf8_string() != d.elapsed)
        m_editTime->ChangeValue(wxString::FromUTF8(d.elapsed));
    // The range is set before the position, which has to lie within it. A position of 120 with a
    // maximum of 100 is drawn as 100.
    if (m_progress->GetRange() != d.progressMax)
        m_progress->SetRange(d.progressMax);
    m_progress->SetValue(std::min(d.progressPos, d.progressMax));

    // OnListItemChanged ignores tick events while m_bFillingList is set, which is why the flag is
    // passed along to the code that fills the rows.
    ShowFileRows(m_list, m_shownRows, d.rows, m_logic.m_bFillingList, m_logic.messageBox, RowScroll::ByIndexPixels);
    // m_shownPorts remembers what the box was last filled with. The selection is set on each call,
    // as it can change while the entries stay the same.
    if (m_shownPorts != d.portItems) {
        SetItems(m_cbCom, d.portItems);
        m_shownPorts = d.portItems;
    }
    Select(m_cbCom, d.portSel);
    // The list keeps its width whatever the port paths (a by-id name is 60 to 90 characters): its drop-down
    // is as wide as its longest entry, and the entry shown is read whole on hover.
    if (m_cbCom->GetToolTipText() != m_cbCom->GetStringSelection())
        m_cbCom->SetToolTip(m_cbCom->GetStringSelection());
    if (m_shownOptions != d.optionItems) {
        SetItems(m_cbOption, d.optionItems);
        m_shownOptions = d.optionItems;
    }
    Select(m_cbOption, m_logic.m_nOptionIdx);
    if (m_shownModels != d.modelItems) {
        SetItems(m_cbModuleType, d.modelItems);
        m_shownModels = d.modelItems;
    }
    Select(m_cbModuleType, m_logic.m_nModuleTypeIdx);
    Select(m_cbBaud, m_logic.m_nBaudIdx);
    Select(m_cbEmergDload, m_logic.m_nEmergDloadIdx);
    Select(m_cbPortDload, m_logic.m_nPortDloadIdx);
    m_chkDebugLog->SetValue(m_logic.m_bDebugLog != 0);
    if (m_btnLoadFw->GetLabel().utf8_string() != d.loadCaption)
        m_btnLoadFw->SetLabel(wxString::FromUTF8(d.loadCaption));
    if (m_grpConfig->GetLabel().utf8_string() != d.configTitle)
        m_grpConfig->SetLabel(wxString::FromUTF8(d.configTitle));

    EnableControls({m_cbCom, m_cbBaud, m_btnLoadFw, m_btnStart, m_btnStop, m_cbEmergDload, m_cbOption,
                    m_chkDebugLog, m_cbPortDload, m_cbModuleType},
                   [&](int id) { return d.IsEnabled(id); });
    // Sizers skip hidden controls, so a change in visibility needs a new layout to close or open
    // the gap. Stop is the exception, as its space is reserved.
    if (ShowControls({m_btnStop, m_lblEmergDload, m_cbEmergDload, m_lblOption, m_cbOption, m_chkDebugLog,
                      m_lblPortDload, m_cbPortDload, m_lblModuleType, m_cbModuleType},
                     [&](int id) { return d.IsShown(id); }))
        Layout();
}

void CDlg_Example::LoadModelList()
{
    m_logic.LoadModelList();
    ShowDisplay();
}

void CDlg_Example::ReloadPage()
{
    Reloading([this] { m_logic.ReloadPage(); });
}

// Runs `reload` and draws the page whether it returns or throws. The bare throw passes the same
// exception on, so a caller must expect it after the page has been updated.
void CDlg_Example::Reloading(const std::function<void()>& reload)
{
    // Whatever escapes a load, the page shows the controls it left usable before the error is reported.
    try {
        reload();
    } catch (...) {
        ShowDisplay();
        throw;
    }
    ShowDisplay();
}

// Serves both the port and the baud list, and stores the new choice at once instead of waiting for
// a run.
void CDlg_Example::OnPortSelChange(wxCommandEvent&)
{
    ReadControls();
    // Applying first makes the selected entry's number the port that is stored.
    m_logic.ApplyPortSettings();
    m_logic.SaveMainIni();
    ShowDisplay();
}

// The current choice is applied before the ports are listed again, because a changed list replaces
// the box's entries and with them the selection. Nothing is saved here.
void CDlg_Example::OnPortDropDown(wxCommandEvent&)
{
    ReadControls();
    m_logic.ApplyPortSettings();
    m_logic.FillComCombo();
    ShowDisplay();
}

// The logic decides whether the button opens or saves a file, and the dialog's title, filter and
// flags follow `choice.save`. Cancelling leaves the loaded page alone; an accepted path is handled
// inside Reloading, so the page is also drawn when the load throws.
void CDlg_Example::OnBnClickedLoadFwFiles(wxCommandEvent&)
{
    ReadControls();
    const CExamplePageLogic::FileChoice choice = m_logic.LoadButtonChoice();
    const wxFileName initial(wxString::FromUTF8(choice.initial));
    wxFileDialog dialog(this, choice.save ? "Save as" : "Open", initial.GetPath(), initial.GetFullName(),
                        WildcardOf(choice.filter, !choice.save), choice.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return;
    Reloading([&] { m_logic.AcceptChosenFile(dialog.GetPath().utf8_string()); });
}

void CDlg_Example::OnBnClickedStart(wxCommandEvent&)
{
    if (!m_btnStart->IsEnabled() || m_running)
        return;
    // Assigning a new thread to one that is still joinable would end the program, so the finished
    // worker has to be joined before the next one is created.
    if (m_worker.joinable())
        m_worker.join();  // the last run's worker has already reported its end
    ReadControls();
    m_logic.ApplyPortSettings();
    m_logic.BeginRun();
    m_timer.Start(1000);
    ShowDisplay();
    // Set before the thread exists, because HoldElapsed does nothing while this is false and a box
    // raised early in the run would not stop the clock.
    m_running = true;
    m_worker = std::thread([this] {
        // A box that an engine raises stops the elapsed seconds while it waits for the operator: the run has
        // failed, or stands still, until it is closed.
        NoticeWatch watch([this](bool waiting) { CallOnUi([&] { HoldElapsed(waiting); }, this); });
        // Stays 1 if RunEngine throws, and FinishRun then receives it as the result. No exception
        // may leave the thread function, since that would end the program; hence the catch-all
        // below.
        int result = 1;
        // A run that an exception ended is a failed run whose reason the operator reads in the status.
        std::string failure;
        try {
            result = m_logic.RunEngine();
        } catch (const std::exception& e) {
            failure = std::string("FAIL, ") + e.what();
        } catch (...) {
            failure = "FAIL, the download ended with an unknown error";
        }
        // The failure text is set before FinishRun, which draws the page. `failure` is captured by
        // reference and lives on the worker's stack, so CallOnUi must not return before the lambda
        // has run; the report methods below rely on the same.
        CallOnUi(
            [this, result, &failure] {
                if (!failure.empty())
                    m_logic.OnStatusText(failure);
                FinishRun(result);
            },
            this);
    });
}

// Called from the worker's last report, so it must not join the worker, which has yet to return.
// The join is left to the next Start or to StopWorker.
void CDlg_Example::FinishRun(int result)
{
    m_running = false;
    m_timer.Stop();
    m_logic.FinishRun(result);
    ShowDisplay();
    // Counted last, so that whoever sees the new number finds the page already in its final state.
    ++m_runsEnded;
}

// Stops or resumes the run's clock around a message box. Without a run there is nothing to hold.
// The text is refreshed right away instead of at the next tick.
void CDlg_Example::HoldElapsed(bool hold)
{
    if (!m_running)
        return;
    if (hold)
        m_logic.run.HoldElapsed();
    else
        m_logic.run.ReleaseElapsed();
    m_logic.display.elapsed = m_logic.run.ElapsedText();
    ShowDisplay();
}

// Only passes the request on. The run counts as active until the worker comes back through
// FinishRun, so the clock goes on and Start stays blocked.
void CDlg_Example::OnBnClickedStop(wxCommandEvent&)
{
    m_logic.Stop();
}

// Reloads the page only where the setting matters for the loaded platform. Emergency and port
// download count for Qualcomm and the debug log for MTK and Intel, so changing the emergency type
// with an MTK package returns without a reload. A new module type reloads on any platform.
void CDlg_Example::OnSettingChange(wxCommandEvent& event)
{
    const int id = event.GetId();
    const FW_PLATFORM platform = m_logic.m_nPlatform;
    bool reload = false;
    if (id == IDC_COMBO_EMERG_DLOAD)
        reload = m_cbEmergDload->IsShown() && platform == FW_PLATFORM_QUALCOMM;
    else if (id == IDC_COMBO_OPTION)
        reload = m_cbOption->IsShown();
    else if (id == IDC_CHECK_DEBUG_LOG)
        reload = m_chkDebugLog->IsShown() && (platform == FW_PLATFORM_MTK || platform == FW_PLATFORM_INTEL);
    else if (id == IDC_COMBO_PORT_DLOAD)
        reload = m_cbPortDload->IsShown() && platform == FW_PLATFORM_QUALCOMM;
    else if (id == IDC_COMBO_MODULE_TYPE)
        reload = true;
    if (!reload)
        return;
    ReadControls();
    // The module type is saved before the reload, so the choice is kept even if the reload throws.
    if (id == IDC_COMBO_MODULE_TYPE) {
        m_logic.ApplyPortSettings();
        m_logic.SaveMainIni();
    }
    ReloadPage();
}

void CDlg_Example::OnListItemChanged(wxListEvent& event)
{
    // The list only shows the package: a tick the operator changes is put back.
    if (m_logic.m_bFillingList)
        return;
    // CheckItem sends a tick event of its own. Without the flag, that event would come back here,
    // be reversed in turn and go on without end.
    m_logic.m_bFillingList = true;
    // The event arrives after the tick has changed, so the opposite is set: a box just ticked
    // gives the checked event, the comparison is false, and the box is unticked.
    m_list->CheckItem(event.GetIndex(), event.GetEventType() == wxEVT_LIST_ITEM_UNCHECKED);
    m_logic.m_bFillingList = false;
}

// Ignored during a run, since a toggle can reload the package that the engine is working with.
void CDlg_Example::OnHotKey(wxCommandEvent& event)
{
    if (m_running)
        return;
    ReadControls();
    auto toggle = [&] {
        switch (event.GetId()) {
        case ID_HOTKEY_EMERG_DLOAD: m_logic.ToggleEmergDload(); break;
        case ID_HOTKEY_OPTION: m_logic.ToggleOption(); break;
        case ID_HOTKEY_DEBUG_LOG: m_logic.ToggleDebugLog(); break;
        case ID_HOTKEY_PORT_DLOAD: m_logic.TogglePortDload(); break;
        default: break;
        }
    };
    // Hiding a setting reloads the page; the title follows what is shown, also when the reload fails.
    Reloading([&] {
        // The title is updated on both ways out and still inside the callback, so the ShowDisplay
        // that Reloading calls afterwards already draws the new one.
        try {
            toggle();
        } catch (...) {
            m_logic.UpdateConfigTitle();
            throw;
        }
        m_logic.UpdateConfigTitle();
    });
}

// Asks the run for its time on each tick. The page keeps no count of its own, so a late or missed
// tick delays the display without adding an error.
void CDlg_Example::OnTimer(wxTimerEvent&)
{
    m_logic.display.elapsed = m_logic.run.ElapsedText();
    ShowDisplay();
}

// The engine's reports arrive on the worker thread, while widgets and page state belong to the UI
// thread, so the change and the redraw are made there together. The channel number is ignored, as
// the page shows a single channel.
void CDlg_Example::StatusText(int, const std::string& text)
{
    CallOnUi([&] {
        m_logic.OnStatusText(text);
        ShowDisplay();
    }, this);
}

void CDlg_Example::ProgressPercent(int, int percent)
{
    CallOnUi([&] {
        m_logic.run.OnProgressPercent(percent);
        ShowDisplay();
    }, this);
}

void CDlg_Example::ProgressPos(int, int position)
{
    CallOnUi([&] {
        m_logic.OnProgressPos(position);
        ShowDisplay();
    }, this);
}

void CDlg_Example::DlMode(int, int mode)
{
    CallOnUi([&] {
        m_logic.OnDlMode(mode);
        ShowDisplay();
    }, this);
}

// A log line goes to the run and changes nothing on the page, so unlike the other reports it needs
// no ShowDisplay.
void CDlg_Example::WriteLog(int, const std::string& text)
{
    CallOnUi([&] { m_logic.run.WriteLogLine(text); }, this);
}

}  // namespace corv::kestrow
