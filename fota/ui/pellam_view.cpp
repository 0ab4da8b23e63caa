#include "fota/ui/pellam_view.h"

#include "common/host_name.h"
#include "fota/pellam_messages.h"
#include "fota/ui/config_dlg.h"
#include "fota/ui/message_box.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/ui_thread.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>
#include <utility>

namespace corv::fota {

namespace {

const wxColour kRowColours[kRowCount] = {{150, 36, 36}, {0, 0, 200}, {150, 36, 36}, {0, 0, 200}};

wxFont FormFont(const char* face, int height, int width, wxFontWeight weight)
{
    return wxFont(wxFontInfo(wxSize(width, height)).FaceName(wxString::FromUTF8(face)).Weight(weight));
}

}  // namespace

CPellamView::CPellamView(wxWindow* parent, Context context)
    : wxPanel(parent, wxID_ANY),
      m_context(std::move(context)),
      m_target(this, [this](const Message& message) { return OnMessage(message); }),
      m_loadTimer(this)
{
    // The log pane comes first in the keyboard's order, so Tab from it reaches the first row's COM list.
    m_log = new wxTextCtrl(this, IDC_RICHEDIT_LOG, "", wxDefaultPosition, wxSize(-1, 300),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    m_log->SetFont(FormFont("宋体", 15, 7, wxFONTWEIGHT_NORMAL));
    m_log->SetBackgroundColour(wxColour(192, 255, 255));

    auto* rows = new wxFlexGridSizer(3, 6, 8);
    rows->AddGrowableCol(1);
    const wxFont messageFont = FormFont("宋体", 18, 9, wxFONTWEIGHT_SEMIBOLD);
    const wxFont statusFont = FormFont("Verdana", 25, 12, wxFONTWEIGHT_SEMIBOLD);
    for (std::size_t i = 0; i < kRowCount; ++i) {
        auto* com = new wxBoxSizer(wxHORIZONTAL);
        com->Add(new wxStaticText(this, wxID_ANY, "COM:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        m_comList[i] = new wxChoice(this, kComListIds[i], wxDefaultPosition, wxSize(110, -1));
        com->Add(m_comList[i], 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(com, 0, wxALIGN_CENTER_VERTICAL);
        m_message[i] = new wxTextCtrl(this, kMessageIds[i], "", wxDefaultPosition, wxSize(560, -1), wxTE_READONLY);
        m_message[i]->SetFont(messageFont);
        m_message[i]->SetForegroundColour(kRowColours[i]);
        rows->Add(m_message[i], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        m_status[i] = new wxTextCtrl(this, kStatusIds[i], "", wxDefaultPosition, wxSize(200, -1),
                                     wxTE_READONLY | wxTE_CENTER);
        m_status[i]->SetFont(statusFont);
        rows->Add(m_status[i], 0, wxALIGN_CENTER_VERTICAL);
    }

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    m_path = new wxTextCtrl(this, IDC_EDIT_BIN_PATH, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    bottom->Add(m_path, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_select = new wxButton(this, IDC_BUTTON_SELECT_BIN, "Select Bin File");
    bottom->Add(m_select, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_start = new wxButton(this, IDC_BUTTON_START, "Start the SW upgrade");
    m_start->SetFont(FormFont("Verdana", 29, 14, wxFONTWEIGHT_SEMIBOLD));
    bottom->Add(m_start, 0, wxALIGN_CENTER_VERTICAL);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(rows, 0, wxEXPAND | wxALL, 10);
    top->Add(m_log, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(bottom, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); });
    m_select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectBinFile(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LoadStep(); }, m_loadTimer.GetId());

    // What the view does when first shown.
    for (std::size_t i = 0; i < kRowCount; ++i) {
        m_workers[i] = std::make_unique<CUpgradeWorker>();
        m_workers[i]->SetOwner(&m_target, static_cast<int>(i) + 1);
        m_workers[i]->SetMessageBox([this](const std::string& text) {
            CallOnUi([this, &text] { MessageBox(this, wxString::FromUTF8(text), "Pellam"); }, this);
        });
    }
    m_ini.SetPath(PellamConfigPath(m_context.workingFolder));
    m_hostName = GetHostName();
    if (!m_context.getComPorts || !m_context.getComPorts(m_ports))
        m_ports.clear();
    wxArrayString entries;
    for (const auto& entry : ComListEntries(m_ports))
        entries.Add(entry);
    for (wxChoice* list : m_comList) {
        list->Set(entries);
        list->SetSelection(0);
    }
    m_loadTimer.StartOnce(500);
}

CPellamView::~CPellamView()
{
    // The frame closes only once every row ended; a thread still here (the program torn down some other
    // way) is told to stop and waited for, so no worker outlives its view.
    bool waiting = false;
    for (std::size_t i = 0; i < kRowCount; ++i) {
        if (m_threads[i].joinable()) {
            m_workers[i]->Stop();
            waiting = true;
        }
    }
    if (!waiting)
        return;
    // A worker may be waiting for this thread to show its text: let such waits return at once.
    const bool wasClosing = IsUiShuttingDown();
    SetUiShuttingDown(true);
    for (auto& thread : m_threads)
        if (thread.joinable())
            thread.join();
    SetUiShuttingDown(wasClosing);
}

RowFlags CPellamView::IdleRows() const
{
    RowFlags idle{};
    for (std::size_t i = 0; i < kRowCount; ++i)
        idle[i] = m_workers[i]->IsIdle();
    return idle;
}

bool CPellamView::AnyRowRunning() const
{
    for (bool idle : IdleRows())
        if (!idle)
            return true;
    return false;
}

LRESULT CPellamView::OnMessage(const Message& message)
{
    const long row = static_cast<long>(message.lParam);
    switch (message.id) {
    case WM_SHOW_LOG:
        ShowLog(row, message.data);
        break;
    case WM_SHOW_MESSAGE:
        if (row >= 1 && row <= kRowCount)
            ShowRowMessage(static_cast<int>(row), CutText(message.data, kMessageLimit));
        break;
    case WM_SHOW_STATUS:
        if (row >= 1 && row <= kRowCount)
            ShowStatus(static_cast<int>(row), message.data);
        break;
    case WM_WRITE_LOG_FILE: {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // A log file that takes no line is told in the log pane once, until a line reaches it again.
        const std::size_t kind = row >= 0 && row <= 3 ? static_cast<std::size_t>(row) : 4;
        std::string why;
        if (AppendLogFile(m_context.workingFolder, row, local, message.data, &why)) {
            m_logFileFailing[kind] = false;
        } else if (!m_logFileFailing[kind]) {
            m_logFileFailing[kind] = true;
            ShowLog(0, "Write Log File Fail! " + why);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void CPellamView::ShowLog(long row, const std::string& text)
{
    const int com = row >= 1 && row <= kRowCount ? m_workers[static_cast<std::size_t>(row - 1)]->ComNumber() : 0;
    m_log->SetInsertionPointEnd();
    m_log->AppendText(wxString::FromUTF8(LogPaneLine(row, com, text)) + "\n");
}

void CPellamView::ShowRowMessage(int row, const std::string& text)
{
    // A reason longer than the field shows at the window's size is read whole in the field's tip.
    wxTextCtrl* edit = MessageEdit(row);
    edit->ChangeValue(wxString::FromUTF8(text));
    if (text.empty())
        edit->UnsetToolTip();
    else
        edit->SetToolTip(wxString::FromUTF8(text));
}

void CPellamView::ShowStatus(int row, const std::string& text)
{
    wxTextCtrl* edit = StatusEdit(row);
    switch (StatusLookOf(text)) {
    case StatusLook::Pass: edit->SetForegroundColour(wxColour(0, 128, 0)); break;
    case StatusLook::Fail: edit->SetForegroundColour(wxColour(255, 0, 0)); break;
    case StatusLook::Normal: edit->SetForegroundColour(wxNullColour); break;
    }
    edit->ChangeValue(wxString::FromUTF8(CutText(text, kStatusLimit)));
}

void CPellamView::LoadStep()
{
    ++m_nLoadSteps;
    // ClearRow: the log pane and every row's texts.
    m_log->Clear();
    for (std::size_t i = 0; i < kRowCount; ++i) {
        ShowRowMessage(static_cast<int>(i) + 1, "");
        ShowStatus(static_cast<int>(i) + 1, "");
    }
    // A choice the file did not take holds until the program ends: the file's older values do not replace it.
    const LoadStepResult loaded = RunLoadStep(m_ini, m_settingsNotKept ? &m_settings : nullptr);
    m_settings = loaded.settings;
    for (auto& worker : m_workers) {
        if (!worker->IsIdle())
            continue;  // a running row keeps what it started with, and takes these when it ends
        ApplySettings(*worker);
        worker->SetIdle(true);
    }
    m_path->ChangeValue(wxString::FromUTF8(m_settings.binFilePath));
    if (!m_saveFailure.empty())
        ShowLog(0, std::exchange(m_saveFailure, std::string()));
    for (const auto& line : loaded.log)
        ShowLog(0, line);
}

void CPellamView::ApplySettings(CUpgradeWorker& worker) const
{
    worker.SetBaudRate(m_settings.BaudRate());
    worker.SetBlockSize(m_settings.BlockSize());
    worker.SetDebug(m_settings.showDebug);
    worker.SetRunNewSw(m_settings.runNewSw);
    worker.SetFilePath(m_settings.binFilePath);
}

void CPellamView::SaveSettings()
{
    // The load step that follows a save empties the log pane: the failure is told again after it, so that it
    // stays to be read.
    const Status saved = fota::SaveSettings(m_ini, m_settings);
    m_settingsNotKept = !saved;
    if (!saved) {
        m_saveFailure = "Save " + m_ini.Path() + " Fail! " + saved.error().text +
                        ". The choice holds until Pellam ends; it was not kept.";
        ShowLog(0, m_saveFailure);
    }
}

void CPellamView::UpdateButtons()
{
    const ButtonStates states = ButtonStatesFor(IdleRows());
    m_start->Enable(states.start);
    m_select->Enable(states.selectBinFile);
}

void CPellamView::OnStart()
{
    if (m_whenStopped)
        return;  // closing
    std::array<int, kRowCount> com{};
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const int at = m_comList[i]->GetSelection();
        com[i] = ComFromSelection(at, at >= 0 ? m_comList[i]->GetString(static_cast<unsigned>(at)).utf8_string() : "");
    }
    const bool runningBefore = AnyRowRunning();
    const std::vector<RowStart> rows = RowsToStart(IdleRows(), com);
    if (rows.empty()) {
        if (const std::string why = NothingToStartText(!m_ports.empty(), runningBefore); !why.empty())
            ShowLog(0, why);
    }
    // A new run leaves no verdict of an earlier one: a row it does not take (set to "No Use") shows nothing,
    // and a row it takes shows only what this run tells.
    if (!rows.empty()) {
        for (int row = 1; row <= kRowCount; ++row) {
            if (!m_workers[static_cast<std::size_t>(row - 1)]->IsIdle())
                continue;  // started earlier and still running: its texts are this run's
            ShowRowMessage(row, "");
            ShowStatus(row, "");
        }
    }
    for (const RowStart& start : rows) {
        const std::size_t i = static_cast<std::size_t>(start.row - 1);
        if (m_threads[i].joinable())
            m_threads[i].join();  // the row's last thread, already ended
        CUpgradeWorker& worker = *m_workers[i];
        worker.SetComNumber(start.com);
        // The row is busy from here, before its thread runs: a second Start cannot start it again.
        worker.SetIdle(false);
        ShowStatus(start.row, "Upgrading");
        m_comList[i]->Disable();
        m_threads[i] = std::thread([this, &worker, row = start.row] {
            bool passed = false;
            try {
                passed = worker.Run();
            } catch (...) {
                passed = false;
            }
            CallAfter([this, row, passed] { OnRowEnded(row, passed); });
        });
    }
    UpdateButtons();
}

void CPellamView::OnRowEnded(int row, bool passed)
{
    const std::size_t i = static_cast<std::size_t>(row - 1);
    if (m_threads[i].joinable())
        m_threads[i].join();
    ShowStatus(row, passed ? "PASS" : "FAIL");
    m_comList[i]->Enable();
    // A Setting made while the row ran reached only the idle rows: this one takes it now, so that its next
    // run goes with what the dialog shows.
    ApplySettings(*m_workers[i]);
    m_workers[i]->SetIdle(true);
    UpdateButtons();
    if (m_whenRowsEnded && !AnyRowRunning() && !m_whenStopped)
        m_whenRowsEnded();
    if (m_whenStopped && !AnyRowRunning()) {
        auto done = std::move(m_whenStopped);
        m_whenStopped = nullptr;
        done();
    }
}

void CPellamView::StopRows(std::function<void()> done)
{
    if (!AnyRowRunning()) {
        done();
        return;
    }
    m_whenStopped = std::move(done);
    m_start->Disable();
    for (std::size_t i = 0; i < kRowCount; ++i)
        if (!m_workers[i]->IsIdle())
            m_workers[i]->Stop();
}

void CPellamView::OnSelectBinFile()
{
    CFileChooserDialog dialog(this, true, "*.bin", m_settings.binFilePath, "File(*.bin)|*.BIN",
                              CFileChooserDialog::PlainLabels(true));
    if (dialog.DoModal() != wxID_OK)
        return;
    m_settings.binFilePath = dialog.GetPathName();
    SaveSettings();
    m_loadTimer.StartOnce(100);
}

void CPellamView::OnSetting()
{
    CConfigDlg dialog(this, m_settings);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_settings = dialog.Settings();
    SaveSettings();
    m_loadTimer.StartOnce(300);
}

void CPellamView::OnEditCopy() { m_log->Copy(); }

}  // namespace corv::fota
