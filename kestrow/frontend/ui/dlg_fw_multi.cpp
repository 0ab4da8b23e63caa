/*
 * Builds the window of the multi-channel page and carries state between its controls and m_logic,
 * which holds the settings, the display state and the channel work. The constructor makes no
 * window; Create builds the controls, connects the logic's callbacks and then lets the logic
 * initialise. Operator events go to the logic, and ShowDisplay redraws the controls from
 * m_logic.display and m_logic.settings, while ReadControls copies the selections the other way. A
 * one-second timer drives the same refresh. Background runs slow work on its own thread and hands
 * the result back to the UI thread, and the destructor joins those threads.
 */
#include "kestrow/frontend/ui/dlg_fw_multi.h"

#include <wx/accel.h>
#include <wx/button.h>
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

#include "kestrow/frontend/ui/dlg_config_multi.h"
#include "kestrow/frontend/ui/dlg_password.h"
#include "kestrow/frontend/ui/page_widgets.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

namespace corv::kestrow {
namespace {

// Writes the text when it differs from what the control shows, so the refresh each second does not
// redraw unchanged text or move the caret. Edits take the value, other windows the label.
void SetText(wxWindow* window, const std::string& text)
{
    // ChangeValue, unlike SetValue, sends no text event, so a refresh cannot look like typing.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) {
        if (edit->GetValue().utf8_string() != text)
            edit->ChangeValue(wxString::FromUTF8(text));
    } else if (window->GetLabel().utf8_string() != text) {
        window->SetLabel(wxString::FromUTF8(text));
    }
}

// The size is in pixels, as wxFontInfo takes it from a wxSize, not in points.
wxFont SemiBold(int width, int height)
{
    return wxFont(wxFontInfo(wxSize(width, height)).Family(wxFONTFAMILY_SWISS).FaceName("Liberation Sans").Weight(wxFONTWEIGHT_SEMIBOLD));
}

}  // namespace

// The timer's id 1 is the one Create binds OnTimer to; the two must stay the same.
CDlg_FW_Multi::CDlg_FW_Multi(IEngineFactory& factory) : m_logic(factory), m_timer(this, 1) {}

// Winds down in a fixed order: no more ticks, stop the channels, join the threads, then tell the
// logic the page is gone. A page whose window was never created skips all but the timer.
CDlg_FW_Multi::~CDlg_FW_Multi()
{
    m_timer.Stop();
    if (m_created) {
        // Channels still running: let their reports to the window fall through so that they can end.
        if (m_logic.AnyChannelRunning())
            SetUiShuttingDown(true);
        // The stop request comes before the joins, which would otherwise wait for downloads to run
        // their full length.
        m_logic.OnBnClickedStopAll();
        // A std::thread destroyed while still joinable ends the program, and these threads use
        // this object, so each is waited for here.
        for (std::thread& t : m_background)
            if (t.joinable())
                t.join();
        m_logic.JoinThreads();
        m_logic.OnDestroy();
    }
}

// Second step of construction. The order matters: controls first, then the callbacks that use
// them, then the logic's initialisation, then the events and the timer. Returns false, with
// HasWindow still false, when the dialog itself cannot be created.
bool CDlg_FW_Multi::Create(wxWindow* parent)
{
    if (!wxDialog::Create(parent, wxID_ANY, "Kestrow", wxDefaultPosition, wxDefaultSize,
                          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX))
        return false;
    // Set before the logic initialises, because ShowDisplay returns at once while this is false
    // and the destructor skips its clean-up.
    m_created = true;
    BuildControls();
    // The callbacks are in place before OnInitDialog runs, so that the logic can already read the
    // controls, show its state or raise a message from there. They capture this, so they must not
    // be called after the page is gone.
    m_logic.onUi = [this](const std::function<void()>& fn) { CallOnUi(fn, this); };
    m_logic.background = [this](std::function<void()> work, std::function<void()> then) {
        Background(std::move(work), std::move(then));
    };
    m_logic.readControls = [this] { ReadControls(); };
    m_logic.displayChanged = [this] { ShowDisplay(); };
    m_logic.messageBox = [this](const std::string& text) {
        ShowMessageBox(wxString::FromUTF8(text), "Kestrow", wxOK, this);
    };
    m_logic.OnInitDialog();
    Bind(wxEVT_TIMER, &CDlg_FW_Multi::OnTimer, this, 1);
    Bind(wxEVT_CLOSE_WINDOW, &CDlg_FW_Multi::OnClose, this);
    // The framework's copy keys give the page's edit-copy command, whichever control has the focus.
    wxAcceleratorEntry keys[2];
    // Both accelerators carry the same command id, so one menu handler serves Ctrl+C and
    // Ctrl+Insert.
    keys[0].Set(wxACCEL_CTRL, 'C', kEditCopyCommand);
    keys[1].Set(wxACCEL_CTRL, WXK_INSERT, kEditCopyCommand);
    SetAcceleratorTable(wxAcceleratorTable(2, keys));
    Bind(wxEVT_MENU, &CDlg_FW_Multi::OnEditCopy, this, kEditCopyCommand);
    // Enter does nothing on this page.
    SetAffirmativeId(wxID_NONE);
    // Without this wxDialog would turn Escape into a Cancel click or a close.
    SetEscapeId(wxID_NONE);
    // One tick a second; OnTimer passes each to the logic, so another interval would change how
    // often the logic's per-channel timer step runs.
    m_timer.Start(1000);
    ShowDisplay();
    return true;
}

// Runs work on a new thread and then, on the UI thread, then. The second part also runs when work
// threw a std::exception, so it must cope with a result that was never filled in. Finished threads
// stay in m_background until the destructor joins them.
void CDlg_FW_Multi::Background(std::function<void()> work, std::function<void()> then)
{
    // The lambda is mutable so that then can be moved on into the CallAfter closure; in a const
    // lambda the move would become a copy.
    m_background.emplace_back([this, work = std::move(work), then = std::move(then)]() mutable {
        try {
            // An exception leaving a thread function ends the program, so it is caught here and
            // written to stderr.
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Kestrow: background work: %s\n", e.what());
        }
        // CallAfter queues the closure for the UI thread and returns at once, so this thread can
        // end without waiting for the window. That keeps the destructor's join from blocking on
        // it.
        CallAfter([this, then = std::move(then)] {
            try {
                then();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Kestrow: background result: %s\n", e.what());
            }
            // Runs after a failed result too, so the page shows whatever state the logic was left
            // in.
            ShowDisplay();
        });
    });
}

// Creates the controls and their layout, then binds the events. Lists with fixed texts are filled
// here; ports, power supplies and module types come from the logic and are filled by ShowDisplay.
void CDlg_FW_Multi::BuildControls()
{
    const wxFont bigButton = SemiBold(8, 22);
    const wxFont button = SemiBold(7, 18);
    const wxFont text = SemiBold(6, 18);

    auto* setting = new wxStaticBoxSizer(wxHORIZONTAL, this, "Setting");
    // Controls inside a static box are made as children of the box, not of the dialog, as
    // wxStaticBoxSizer expects.
    wxWindow* box = setting->GetStaticBox();
    setting->Add(new wxStaticText(box, wxID_ANY, "Baudrate:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_cbBaud = new wxChoice(box, IDC_MULTI_COMBO_BAUD);
    for (const char* baud : kBaudTexts)
        m_cbBaud->Append(baud);
    setting->Add(m_cbBaud, 0, wxRIGHT, 8);
    m_lblDload = new wxStaticText(box, IDC_MULTI_LABEL_DLOAD, "DLoad:");
    m_cbDload = new wxChoice(box, IDC_MULTI_COMBO_DLOAD);
    for (const char* type : kDloadTypeTexts)
        m_cbDload->Append(type);
    setting->Add(m_lblDload, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    setting->Add(m_cbDload, 0, wxRIGHT, 8);
    m_lblModuleType = new wxStaticText(box, IDC_MULTI_LABEL_MODULE_TYPE, "Module Type:");
    m_cbModuleType = new wxChoice(box, IDC_MULTI_COMBO_MODULE_TYPE);
    setting->Add(m_lblModuleType, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    setting->Add(m_cbModuleType, 0, wxRIGHT, 8);
    m_lblPower = new wxStaticText(box, IDC_MULTI_LABEL_POWER, "Power Supply:");
    m_cbPower = new wxComboBox(box, IDC_MULTI_COMBO_POWER, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    setting->Add(m_lblPower, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    setting->Add(m_cbPower, 0, wxRIGHT, 8);
    m_btnLoad = new wxButton(box, IDC_MULTI_BTN_LOAD_FW, "Load FW Files");
    m_btnSettings = new wxButton(box, IDC_MULTI_BTN_SETTINGS, wxString::FromUTF8("设置"));
    m_btnWriteFlash = new wxButton(box, IDC_MULTI_BTN_WRITE_FLASH, "Write Flash");
    for (wxButton* b : {m_btnLoad, m_btnSettings, m_btnWriteFlash}) {
        b->SetFont(button);
        setting->Add(b, 0, wxRIGHT, 6);
    }
    m_btnStartAll = new wxButton(this, IDC_MULTI_BTN_START_ALL, "Start All", wxDefaultPosition, wxSize(140, 44));
    m_btnStopAll = new wxButton(this, IDC_MULTI_BTN_STOP_ALL, "Stop All", wxDefaultPosition, wxSize(140, 44));
    m_btnStartAll->SetFont(bigButton);
    m_btnStopAll->SetFont(bigButton);

    auto* orderRow = new wxBoxSizer(wxHORIZONTAL);
    // The value labels get no member; ShowDisplay finds them again by these ids.
    for (auto [caption, id] : {std::pair{"MO:", IDC_MULTI_LABEL_MO}, std::pair{"OC:", IDC_MULTI_LABEL_OC},
                               std::pair{"FW:", IDC_MULTI_LABEL_FW}}) {
        auto* label = new wxStaticText(this, wxID_ANY, caption);
        auto* value = new wxStaticText(this, id, "", wxDefaultPosition, wxSize(160, -1));
        label->SetFont(text);
        value->SetFont(text);
        orderRow->Add(label, 0, wxRIGHT, 4);
        orderRow->Add(value, 0, wxRIGHT, 12);
    }
    auto* countdown = new wxStaticText(this, IDC_MULTI_LABEL_COUNTDOWN, "", wxDefaultPosition, wxSize(220, -1));
    auto* message = new wxStaticText(this, IDC_MULTI_LABEL_MESSAGE, "", wxDefaultPosition, wxSize(320, -1));
    countdown->SetFont(text);
    message->SetFont(text);
    orderRow->Add(countdown, 0, wxRIGHT, 12);
    orderRow->Add(message, 1);

    m_list = new wxListCtrl(this, IDC_MULTI_LIST, wxDefaultPosition, wxSize(-1, 110),
                            wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    // Turns on the tick boxes; without it the list has no checked and unchecked events for
    // OnImageListItemChanged to answer.
    m_list->EnableCheckBoxes(true);
    m_list->AppendColumn("Name", wxLIST_FORMAT_LEFT, 113);
    m_list->AppendColumn("Location", wxLIST_FORMAT_LEFT, 1200);
    m_log = new wxTextCtrl(this, IDC_MULTI_LOG, "", wxDefaultPosition, wxSize(320, 110),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);

    // Two rows of half the channels each, so ten channels make 2 rows of 5. An odd count would
    // leave one channel without a cell.
    auto* channels = new wxGridSizer(2, kChannels / 2, 6, 6);
    // Channels count from 1 for the operator and the logic's calls, while kChannelIds and m_ch are
    // indexed from 0, hence n - 1.
    for (int n = 1; n <= kChannels; ++n) {
        const ChannelControlIds& ids = kChannelIds[n - 1];
        ChannelWidgets& w = m_ch[static_cast<std::size_t>(n - 1)];
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxString::Format("CH %d", n));
        wxWindow* g = group->GetStaticBox();
        w.combo = new wxComboBox(g, ids.combo, "", wxDefaultPosition, wxSize(110, -1), 0, nullptr, wxCB_READONLY);
        w.start = new wxButton(g, ids.start, "Start", wxDefaultPosition, wxSize(110, 32));
        w.start->SetFont(button);
        // 1000 is just the starting range; ShowDisplay sets it to the channel's progressMax.
        w.progress = new wxGauge(g, ids.progress, 1000, wxDefaultPosition, wxSize(-1, 16));
        w.status = new wxTextCtrl(g, ids.status, "", wxDefaultPosition, wxSize(150, -1), wxTE_READONLY | wxTE_RICH2);
        w.time = new wxTextCtrl(g, ids.time, "", wxDefaultPosition, wxSize(70, -1), wxTE_READONLY | wxTE_CENTRE);
        w.status->SetFont(text);
        w.time->SetFont(text);
        group->Add(w.combo, 0, wxEXPAND | wxALL, 2);
        group->Add(w.start, 0, wxEXPAND | wxALL, 2);
        group->Add(w.progress, 0, wxEXPAND | wxALL, 2);
        group->Add(w.status, 0, wxEXPAND | wxALL, 2);
        group->Add(w.time, 0, wxALL, 2);
        // Three columns filled row by row: the three captions make the first row and the three
        // values added below make the second, so both loops must keep the same order.
        auto* counters = new wxFlexGridSizer(3, wxSize(4, 0));
        // Three consecutive ids per channel: channel 1 has 1151 to 1153, channel 2 has 1154 to
        // 1156, channel 10 has 1178 to 1180.
        const int captionBase = 1151 + 3 * (n - 1);
        for (auto [caption, id] : {std::pair{"PASS", captionBase}, std::pair{"FAIL", captionBase + 1},
                                   std::pair{"FPY", captionBase + 2}}) {
            auto* label = new wxStaticText(g, id, caption);
            label->SetFont(text);
            counters->Add(label);
        }
        w.pass = new wxStaticText(g, ids.pass, "", wxDefaultPosition, wxSize(40, -1));
        w.fail = new wxStaticText(g, ids.fail, "", wxDefaultPosition, wxSize(40, -1));
        w.fpy = new wxStaticText(g, ids.fpy, "", wxDefaultPosition, wxSize(40, -1));
        for (wxStaticText* value : {w.pass, w.fail, w.fpy}) {
            value->SetFont(text);
            counters->Add(value);
        }
        group->Add(counters, 0, wxALL, 2);
        channels->Add(group, 1, wxEXPAND);

        // The channels share these handlers, which tell them apart by the control id through
        // ChannelOf.
        w.combo->Bind(wxEVT_COMBOBOX_DROPDOWN, &CDlg_FW_Multi::OnComDropDown, this);
        w.combo->Bind(wxEVT_COMBOBOX, &CDlg_FW_Multi::OnComSelChange, this);
        w.start->Bind(wxEVT_BUTTON, &CDlg_FW_Multi::OnBnClickedStart, this);
    }

    // The page's OK and Cancel: hidden and without a deed (Enter and Escape do nothing on this page).
    for (auto [id, label] : {std::pair<int, const char*>{IDC_MULTI_BTN_HIDDEN_OK, "OK"}, {IDC_MULTI_BTN_HIDDEN_CANCEL, "Cancel"}}) {
        auto* hidden = new wxButton(this, id, label);
        hidden->Hide();
        hidden->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
    }

    auto* notice = new wxStaticText(this, IDC_MULTI_NOTICE,
                                    "Do not remove USB or terminate the downloading process before it completes.");
    notice->SetFont(text);
    notice->SetForegroundColour(FromColorRef(0xFF0000));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(setting, 1, wxEXPAND | wxRIGHT, 6);
    top->Add(m_btnStartAll, 0, wxRIGHT, 6);
    top->Add(m_btnStopAll, 0);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(m_list, 1, wxEXPAND | wxRIGHT, 6);
    lists->Add(m_log, 0, wxEXPAND);
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(top, 0, wxEXPAND | wxALL, 6);
    page->Add(orderRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    page->Add(lists, 0, wxEXPAND | wxALL, 6);
    page->Add(channels, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    page->Add(notice, 0, wxALL, 6);
    SetSizerAndFit(page);

    using Handler = void (CDlg_FW_Multi::*)(wxCommandEvent&);
    for (auto [choice, handler] : {std::pair<wxChoice*, Handler>{m_cbBaud, &CDlg_FW_Multi::OnSettingComboChanged},
                                   {m_cbDload, &CDlg_FW_Multi::OnSettingComboChanged},
                                   {m_cbModuleType, &CDlg_FW_Multi::OnModuleTypeChanged}})
        choice->Bind(wxEVT_CHOICE, handler, this);
    for (auto [button, handler] : {std::pair<wxButton*, Handler>{m_btnLoad, &CDlg_FW_Multi::OnBnClickedLoadFwFiles},
                                   {m_btnSettings, &CDlg_FW_Multi::OnBnClickedSettings},
                                   {m_btnWriteFlash, &CDlg_FW_Multi::OnBnClickedWriteFlash},
                                   {m_btnStartAll, &CDlg_FW_Multi::OnBnClickedStartAll},
                                   {m_btnStopAll, &CDlg_FW_Multi::OnBnClickedStopAll}})
        button->Bind(wxEVT_BUTTON, handler, this);
    // Ticking and unticking both go to one handler, which tells them apart by the event type.
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, &CDlg_FW_Multi::OnImageListItemChanged, this);
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, &CDlg_FW_Multi::OnImageListItemChanged, this);
}

// Copies the selections into the logic's settings. A control with nothing selected gives
// wxNOT_FOUND, which is -1, and that is stored as it is. ShowDisplay puts the stored indexes back,
// so a choice must be read before the next refresh or it is overwritten.
void CDlg_FW_Multi::ReadControls()
{
    m_logic.settings.m_nBaudIdx = m_cbBaud->GetSelection();
    m_logic.settings.m_nDloadIdx = m_cbDload->GetSelection();
    m_logic.settings.m_nModuleTypeIdx = m_cbModuleType->GetSelection();
    m_logic.settings.m_nPowerIdx = m_cbPower->GetSelection();
    for (std::size_t k = 0; k < kChannels; ++k)
        m_logic.settings.m_nComIdx[k] = m_ch[k].combo->GetSelection();
}

// Brings the controls in line with the logic's state. It is called after operator actions,
// background results and timer ticks, so it compares before it writes where a needless write would
// flicker or disturb the operator.
void CDlg_FW_Multi::ShowDisplay()
{
    if (!m_created)
        return;
    const MultiDisplay& d = m_logic.display;
    for (std::size_t k = 0; k < kChannels; ++k) {
        const MultiChannelDisplay& c = d.channels[k];
        ChannelWidgets& w = m_ch[k];
        SetText(w.status, c.status);
        // The colour is compared first so that the edit is repainted on a change and not at each
        // tick.
        if (w.status->GetForegroundColour() != FromColorRef(c.color)) {
            w.status->SetForegroundColour(FromColorRef(c.color));
            w.status->Refresh();
        }
        SetText(w.time, c.elapsed);
        // The range is set before the value, because a gauge does not accept a value above its
        // range.
        if (w.progress->GetRange() != c.progressMax)
            w.progress->SetRange(c.progressMax);
        // Keeps the position within the gauge: with a maximum of 1000, 1200 becomes 1000 and -5
        // becomes 0.
        w.progress->SetValue(std::clamp(c.progressPos, 0, c.progressMax));
        SetText(w.start, c.startCaption);
        // Rebuilding clears the selection and would upset a list the operator has open, so it
        // happens just when the ports differ from those last shown.
        if (w.shownPorts != c.portItems) {
            w.combo->Clear();
            for (const std::string& item : c.portItems)
                w.combo->Append(wxString::FromUTF8(item));
            w.shownPorts = c.portItems;
        }
        // An index outside the list leaves the selection alone: with 3 ports, 0 to 2 are accepted,
        // -1 and 3 are not. After a rebuild this also restores the selection that Clear removed.
        if (c.portSel >= 0 && c.portSel < static_cast<int>(w.combo->GetCount()) && w.combo->GetSelection() != c.portSel)
            w.combo->SetSelection(c.portSel);
        const ChannelControlIds& ids = kChannelIds[k];
        SetText(w.pass, d.Label(ids.pass));
        SetText(w.fail, d.Label(ids.fail));
        SetText(w.fpy, d.Label(ids.fpy));
        for (wxStaticText* value : {w.pass, w.fail, w.fpy})
            value->SetForegroundColour(FromColorRef(0xFF0000));
        w.combo->Enable(d.IsEnabled(ids.combo));
        w.start->Enable(d.IsEnabled(ids.start));
    }
    for (int id : {IDC_MULTI_LABEL_MO, IDC_MULTI_LABEL_OC, IDC_MULTI_LABEL_FW, IDC_MULTI_LABEL_COUNTDOWN}) {
        wxWindow* label = FindWindow(id);
        SetText(label, d.Label(id));
        label->SetForegroundColour(FromColorRef(0xFF0000));
    }
    wxWindow* message = FindWindow(IDC_MULTI_LABEL_MESSAGE);
    SetText(message, d.Label(IDC_MULTI_LABEL_MESSAGE));
    message->SetForegroundColour(FromColorRef(d.messageColor));

    // The logic's filling flag goes along because OnImageListItemChanged ignores list events while
    // it is set.
    ShowFileRows(m_list, m_shownRows, d.rows, m_logic.firmware.m_bFillingList, m_logic.messageBox,
                 RowScroll::ToRow);
    // The text is replaced just when it changed, so a selection made for copying survives the
    // ticks of a quiet log. After a change the view moves to the newest line.
    if (m_log->GetValue().utf8_string() != d.log) {
        m_log->ChangeValue(wxString::FromUTF8(d.log));
        m_log->SetInsertionPointEnd();
        m_log->ShowPosition(m_log->GetLastPosition());
    }
    if (m_cbPower->GetCount() != d.powerItems.size()) {
        m_cbPower->Clear();
        for (const std::string& item : d.powerItems)
            m_cbPower->Append(item);
    }
    if (d.powerSel >= 0 && d.powerSel < static_cast<int>(m_cbPower->GetCount()))
        m_cbPower->SetSelection(d.powerSel);
    if (m_cbModuleType->GetCount() != m_logic.settings.m_moduleTypes.size()) {
        m_cbModuleType->Clear();
        for (const std::string& item : m_logic.settings.m_moduleTypes)
            m_cbModuleType->Append(wxString::FromUTF8(item));
    }
    // Skips indexes outside the list, such as -1 for no choice, and a selection that is already
    // right.
    auto select = [](wxChoice* choice, int index) {
        if (index >= 0 && index < static_cast<int>(choice->GetCount()) && choice->GetSelection() != index)
            choice->SetSelection(index);
    };
    select(m_cbBaud, m_logic.settings.m_nBaudIdx);
    select(m_cbDload, m_logic.settings.m_nDloadIdx);
    select(m_cbModuleType, m_logic.settings.m_nModuleTypeIdx);

    EnableControls({m_cbBaud, m_cbDload, m_lblDload, m_btnLoad, m_btnStartAll, m_btnStopAll, m_cbModuleType,
                    m_btnSettings, m_cbPower, m_btnWriteFlash},
                   [&](int id) { return d.IsEnabled(id); });
    // Hidden controls give up their space in the sizers, so the layout is redone when ShowControls
    // reports a change.
    if (ShowControls({m_btnStartAll, m_btnStopAll, m_cbModuleType, m_lblModuleType, m_cbPower, m_lblPower, m_log},
                     [&](int id) { return d.IsShown(id); }))
        Layout();
}

// Maps a port list's or start button's id to its channel, counted from 1. Any other id gives 0,
// which is no channel.
int CDlg_FW_Multi::ChannelOf(int id) const
{
    for (int n = 1; n <= kChannels; ++n) {
        const ChannelControlIds& ids = kChannelIds[n - 1];
        if (id == ids.combo || id == ids.start)
            return n;
    }
    return 0;
}

// Returns true just when the operator confirms with the right password. With no password
// configured it shows an error and refuses, without opening the prompt.
bool CDlg_FW_Multi::AskPassword(const std::optional<std::string>& expected)
{
    if (!expected) {
        m_logic.messageBox("ERROR, The password is not set: [Passwords] in the secrets file of Kestrow.");
        return false;
    }
    CDlg_Password dialog(this);
    dialog.m_strExpected = *expected;
    return dialog.ShowModal() == wxID_OK;
}

// The password comes before the file dialog, and cancelling either leaves the logic untouched. The
// file dialog starts at the firmware path now in the settings.
void CDlg_FW_Multi::OnBnClickedLoadFwFiles(wxCommandEvent&)
{
    if (!AskPassword(OperatorPassword()))
        return;
    const wxFileName initial(wxString::FromUTF8(m_logic.settings.m_strFirmwarePath));
    wxFileDialog dialog(this, "Open", initial.GetPath(), initial.GetFullName(), WildcardOf(kMultiFwFilter), wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Takes over the current selections first, so that AcceptChosenFirmware works with what the
    // page shows.
    ReadControls();
    m_logic.AcceptChosenFirmware(dialog.GetPath().utf8_string());
    ShowDisplay();
}

void CDlg_FW_Multi::OnBnClickedSettings(wxCommandEvent&)
{
    if (!AskPassword(OperatorPassword()))
        return;
    // The path must be set before LoadSettings. Loading again each time means the dialog starts
    // from the stored settings and not from edits left by an earlier cancelled one.
    m_logic.m_config.m_strIniPath = m_logic.m_strConfigIni;
    m_logic.m_config.LoadSettings();
    CDlg_Config_Multi dialog(this, m_logic.m_config);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_logic.AcceptSettings();
    ShowDisplay();
}

// Asks for a password of its own, not the operator's, and then for a confirmation; refusing either
// ends it before WriteFlashIds.
void CDlg_FW_Multi::OnBnClickedWriteFlash(wxCommandEvent&)
{
    if (!AskPassword(WriteFlashPassword()))
        return;
    CWriteFlashId confirm(this);
    if (confirm.ShowModal() != wxID_OK)
        return;
    m_logic.WriteFlashIds();
    ShowDisplay();
}

// Serves the button under whatever caption the logic gives it; what a click does is decided in the
// logic.
void CDlg_FW_Multi::OnBnClickedStart(wxCommandEvent& event)
{
    m_logic.OnBnClickedStart(ChannelOf(event.GetId()));
    ShowDisplay();
}

void CDlg_FW_Multi::OnBnClickedStartAll(wxCommandEvent&)
{
    m_logic.OnBnClickedStartAll();
    ShowDisplay();
}

// Does not refresh the page itself; the channels' new state appears through displayChanged or at
// the next tick, about a second later at most while the UI is free.
void CDlg_FW_Multi::OnBnClickedStopAll(wxCommandEvent&)
{
    m_logic.OnBnClickedStopAll();
}

void CDlg_FW_Multi::OnSettingComboChanged(wxCommandEvent&)
{
    m_logic.OnSettingComboChanged();
    ShowDisplay();
}

void CDlg_FW_Multi::OnModuleTypeChanged(wxCommandEvent&)
{
    m_logic.OnModuleTypeChanged();
    ShowDisplay();
}

void CDlg_FW_Multi::OnComDropDown(wxCommandEvent& event)
{
    const int n = ChannelOf(event.GetId());
    // The selections are saved before the logic handles the drop-down, as the refresh below may
    // rebuild the port list and lose them.
    ReadControls();
    m_logic.OnComDropDown(n);
    ShowDisplay();
}

void CDlg_FW_Multi::OnComSelChange(wxCommandEvent& event)
{
    m_logic.OnComSelChange(ChannelOf(event.GetId()));
    ShowDisplay();
}

void CDlg_FW_Multi::OnImageListItemChanged(wxListEvent& event)
{
    // The list only shows what the firmware writes: a tick the operator changes is put back.
    if (m_logic.firmware.m_bFillingList)
        return;
    // CheckItem raises a list event of its own; the flag makes that nested call return at once
    // instead of flipping the tick back and forth.
    m_logic.firmware.m_bFillingList = true;
    // Sets the opposite of what just happened: an unchecked event ticks the item again, a checked
    // event unticks it.
    m_list->CheckItem(event.GetIndex(), event.GetEventType() == wxEVT_LIST_ITEM_UNCHECKED);
    m_logic.firmware.m_bFillingList = false;
}

// Gives each channel its tick, then the logic its fetch step, and redraws once at the end for all
// of them.
void CDlg_FW_Multi::OnTimer(wxTimerEvent&)
{
    for (int n = 1; n <= kChannels; ++n)
        m_logic.OnTimer(n);
    m_logic.FetchTick();
    ShowDisplay();
}

void CDlg_FW_Multi::OnEditCopy(wxCommandEvent&)
{
    m_log->Copy();
}

// A close that cannot be vetoed goes through even during a download. Closing hides the window and
// does not destroy it, so the logic and its threads live on until the destructor.
void CDlg_FW_Multi::OnClose(wxCloseEvent& event)
{
    // The page stays while a channel downloads.
    if (event.CanVeto() && m_logic.AnyChannelRunning()) {
        event.Veto();
        return;
    }
    Hide();
}

}  // namespace corv::kestrow
