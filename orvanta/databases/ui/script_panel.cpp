/*
 * Builds the script page: numbered command rows that are sent one at a time or run in cycles on a
 * worker thread, and that load from and save to script files. The controls belong to the UI
 * thread; SyncRows gathers them into m_rowCopy under m_rowsLock, and a run reads its rows from
 * that copy. OnRun checks the delays, asks for the cycle settings, takes the shared busy flag and
 * starts the worker. The worker gives the flag back itself and then hands its result to OnRunEnded
 * on the UI thread, which joins it and enables the buttons again.
 */
#include "orvanta/databases/ui/script_panel.h"
#include "platform/profile.h"

#include "orvanta/controls/ui/edit_keys.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/save_failure.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace corv {

// What a guarded number field is judged by: the last text it was allowed to hold, and whether a
// put-back of that text is still waiting to run. The field's owner holds the shared pointer; the
// event handlers hold only weak ones.
struct NumberFieldState {
    wxString accepted;
    bool restoring = false;
};

namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

const wxColour kRunningRowRed(255, 0, 0);

controls::CShadeButton* ScriptButton(wxWindow* parent, int id, const wxString& label, wxSize size)
{
    auto* b = new controls::CShadeButton(parent, id, label, wxDefaultPosition, size);
    b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    for (int index : {1, 3, 5})
        b->SetColor(index, kCaptionRed);
    return b;
}

wxStaticText* Label(wxWindow* parent, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->SetForegroundColour(kCaptionRed);
    return label;
}

std::string Text(const wxTextCtrl* edit) { return edit->GetValue().utf8_string(); }

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // With "  AT " the first kept character is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters
    // are taken. The second search cannot fail, since the first has found a character to keep.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An exception never leaves a handler: the action is dropped, the page stays as it was.
template <class F>
void Guarded(F f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

std::u32string Chars(const wxString& text)
{
    std::u32string chars;
    for (wxUniChar ch : text)
        chars += static_cast<char32_t>(ch.GetValue());
    return chars;
}

// ASCII digits only; digits of other scripts count as foreign characters.
bool IsDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

// Number fields drop every other key-down, so the field never sees the key. Text that comes in another way (a
// paste, the selection pasted by a middle click, a drop) is taken only when it brings digits alone; otherwise
// the field goes back to what it held once the toolkit has finished the insertion.
std::shared_ptr<NumberFieldState> GuardNumberField(wxTextCtrl* edit)
{
    auto state = std::make_shared<NumberFieldState>();
    // The text given to the field at creation is its first accepted text, so set it before calling
    // this function.
    state->accepted = edit->GetValue();
    edit->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& event) {
        if (controls::IsEditingKey(event) || NumberFieldKeyAllowed(event.GetKeyCode(), event.ShiftDown()))
            event.Skip();
    });
    edit->Bind(wxEVT_TEXT_PASTE, [](wxClipboardTextEvent& event) {
        wxString text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        const std::u32string chars = Chars(text);
        // all_of is true for an empty range, so the empty case is tested apart: a clipboard that
        // cannot be opened or holds no text is refused with a bell. "250" goes through to the
        // field, "250 ms" does not.
        if (!chars.empty() && std::all_of(chars.begin(), chars.end(), IsDigit))
            event.Skip();
        else
            wxBell();
    });
    edit->Bind(wxEVT_TEXT, [edit, weak = std::weak_ptr<NumberFieldState>(state)](wxCommandEvent& event) {
        // Child windows are destroyed after the owner's members, so an event can still arrive when
        // the state is gone; the weak pointer then makes the handler do nothing.
        const auto state = weak.lock();
        if (!state || state->restoring)
            return;
        const wxString now = edit->GetValue();
        if (NumberFieldChangeAllowed(Chars(state->accepted), Chars(now))) {
            state->accepted = now;
            // Only an accepted change is passed on to the handlers further up. A refused one stops
            // in this handler, so it does not make the page copy its rows with the refused text in
            // them.
            event.Skip();
            return;
        }
        // The caret may stand beyond the text that comes back: "abc" dropped at the end of "12"
        // leaves it at 5, and it is cut to 2.
        const long caret = std::min<long>(edit->GetInsertionPoint(), static_cast<long>(state->accepted.length()));
        // Text events that arrive before the put-back has run are ignored, so a half-finished
        // insertion is neither accepted nor queued for a second put-back.
        state->restoring = true;
        edit->CallAfter([edit, weak, caret] {
            const auto state = weak.lock();
            if (!state)
                return;
            // ChangeValue sends no text event, so the put-back does not come round to this handler
            // again. The accepted text is read now and not captured earlier, so a text the program
            // has set in the meantime wins.
            edit->ChangeValue(state->accepted);
            state->restoring = false;
            // Set after the text, because replacing the text moves the caret.
            edit->SetInsertionPoint(caret);
            wxBell();
        });
    });
    return state;
}

// The program's own text for a guarded field: shown as it is, and what the user's next change is judged by.
void SetNumberField(wxTextCtrl* edit, NumberFieldState* state, const wxString& text)
{
    // ChangeValue raises no event, so the accepted text has to be updated by hand. Otherwise, with
    // "100" still accepted and "1s" loaded from a file, typing 5 would give "1s5" and be refused,
    // as "100" has no "s".
    edit->ChangeValue(text);
    if (state)
        state->accepted = text;
}

}  // namespace

// Digits may come and go freely, and foreign characters already in the field may stay or be
// deleted, but none may be added or reordered. From "5x0y", the text "x5y" is allowed: x matches
// at 1, then y at 3. "yx" is refused: y uses up the old text to its end and nothing is left for x.
// With an empty old text only digits pass.
bool NumberFieldChangeAllowed(std::u32string_view before, std::u32string_view after)
{
    // The other characters of the new text, in order, must all be found, in order, among those of the old.
    std::size_t at = 0;
    for (const char32_t ch : after) {
        if (IsDigit(ch))
            continue;
        while (at < before.size() && (IsDigit(before[at]) || before[at] != ch))
            ++at;
        if (at == before.size())
            return false;
        // Steps past the matched character, so one old character cannot vouch for two new ones:
        // "5x" does not allow "xx".
        ++at;
    }
    return true;
}

// Shift matters for the top row alone, where it makes a digit key type something else; keypad
// digits, Backspace and Delete pass with or without it. The key handler in GuardNumberField lets
// editing keys through before asking here.
bool NumberFieldKeyAllowed(int keyCode, bool shift)
{
    if (keyCode >= '0' && keyCode <= '9')
        return !shift;
    if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9)
        return true;
    return keyCode == WXK_BACK || keyCode == WXK_DELETE || keyCode == WXK_NUMPAD_DELETE;
}

CCycleTimesDlg::CCycleTimesDlg(wxWindow* parent, std::function<void(const std::string&)> messageBox)
    : wxDialog(parent, wxID_ANY, "Cycle times and intermittent time"), m_messageBox(std::move(messageBox))
{
    SetBackgroundColour(kPageGrey);
    m_cycles = new wxTextCtrl(this, IDC_CYCLES, "1", wxDefaultPosition, wxSize(90, -1));
    m_pause = new wxTextCtrl(this, IDC_PAUSE, "1000", wxDefaultPosition, wxSize(90, -1));
    m_cyclesState = GuardNumberField(m_cycles);
    m_pauseState = GuardNumberField(m_pause);
    auto* grid = new wxFlexGridSizer(3, 6, 6);
    grid->Add(Label(this, "Cycle times:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_cycles);
    grid->AddSpacer(0);
    grid->Add(Label(this, "Intermittent time:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pause);
    grid->Add(Label(this, "ms"), 0, wxALIGN_CENTER_VERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ScriptButton(this, wxID_OK, "OK", wxSize(80, -1)), 0, wxRIGHT, 12);
    buttons->Add(ScriptButton(this, wxID_CANCEL, "Cancel", wxSize(80, -1)));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 12);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 12);
    // The title bar shows the whole caption: the dialog is at least as wide as the caption and the title
    // bar's buttons beside it.
    top->SetMinSize(wxSize(GetTextExtent(GetTitle()).x + kTitleBarButtons, -1));
    SetSizerAndFit(top);
    // The handler does not skip the event, so the toolkit's own handling of OK does not close the
    // dialog; OnOk decides whether it ends.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Guarded([this] { OnOk(); }); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
}

CCycleTimesDlg::~CCycleTimesDlg() = default;

// Input that does not parse shows the text and leaves the dialog open with both fields as typed.
// The two results are written only just before the dialog ends with wxID_OK, so the caller may
// read them only after that return value.
void CCycleTimesDlg::OnOk()
{
    const std::optional<CycleSettings> settings = ParseCycleSettings(Text(m_cycles), Text(m_pause));
    if (!settings) {
        if (m_messageBox)
            m_messageBox(kWrongText);
        else
            ShowMessageBox(kWrongText, "Orvanta", wxOK, this);
        return;
    }
    m_nCycles = settings->cycles;
    m_nPauseMs = settings->pauseMs;
    EndModal(wxID_OK);
}

CScriptPanel::CScriptPanel(wxWindow* parent, ScriptPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    // The rows stand on a panel of their own below the buttons; the page scrolls them with its own scroll bar
    // where the window is too low for all 25. The page scrolls the panel as one window: scrolling moves each
    // direct child of the scrolled window, down to the hidden parts inside a check box without a caption,
    // which the toolkit refuses to move.
    auto* rows = new wxPanel(this, wxID_ANY);
    rows->SetBackgroundColour(kPageGrey);
    const wxFont rowFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));

    m_chooseAll = new wxCheckBox(rows, IDC_CHOOSE_ALL, "Choose all commands");
    m_chooseAll->SetForegroundColour(kCaptionRed);
    m_enterAll = new wxCheckBox(rows, IDC_ENTER_ALL, "Enter");
    m_enterAll->SetForegroundColour(kCaptionRed);

    // "Choose all commands" stands above the rows, so the column of the row numbers stays narrow.
    auto* grid = new wxFlexGridSizer(6, 2, 4);
    grid->AddGrowableCol(1);
    // The heading line must fill all six cells, or every row below shifts. The columns are choose,
    // command, hex, enter, delay and send; the spacers stand above those without a heading.
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(Label(rows, "Hex"), 0, wxALIGN_CENTER);
    grid->Add(m_enterAll, 0, wxALIGN_CENTER);
    grid->Add(Label(rows, "Delay(ms)"), 0, wxALIGN_CENTER);
    grid->AddSpacer(0);
    for (int n = 1; n <= kScriptRows; ++n) {
        // Rows count from 1 in captions, control ids, OnRowSend, MarkRow and the run's hooks, but
        // from 0 in m_rows, SetRow and GetRow.
        RowControls& row = m_rows[static_cast<std::size_t>(n - 1)];
        const wxString number = wxString::Format("%d", n);
        row.choose = new wxCheckBox(rows, ChooseId(n), number);
        row.choose->SetForegroundColour(kCaptionRed);
        // The command column takes the width the page has; its own minimum leaves room for the other columns.
        row.command = new wxTextCtrl(rows, CommandId(n), wxString(), wxDefaultPosition, wxSize(120, -1));
        row.command->SetFont(rowFont);
        row.hex = new wxCheckBox(rows, HexId(n), wxString());
        row.enter = new wxCheckBox(rows, EnterId(n), wxString());
        row.delay = new wxTextCtrl(rows, DelayId(n), wxString(), wxDefaultPosition, wxDefaultSize, wxTE_CENTRE);
        row.delay->SetFont(rowFont);
        // Wide enough for the largest delay, 50000, with a digit to spare and the entry's own margins.
        row.delay->SetMinSize(wxSize(row.delay->GetTextExtent("000000").x + 24, -1));
        row.send = ScriptButton(rows, SendId(n), number, wxDefaultSize);
        // Rows past kStoredScriptRows get no guard, and their delayState stays null, which
        // SetNumberField accepts.
        if (n <= kStoredScriptRows)
            row.delayState = GuardNumberField(row.delay);
        // Never shown: the field only carries the row's compare text from SetRow to GetRow, so
        // that loading a script and saving it keeps that text.
        row.compare = new wxTextCtrl(rows, CompareId(n), wxString());
        row.compare->Hide();
        grid->Add(row.choose, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(row.command, 1, wxEXPAND);
        grid->Add(row.hex, 0, wxALIGN_CENTER);
        grid->Add(row.enter, 0, wxALIGN_CENTER);
        grid->Add(row.delay, 0, wxALIGN_CENTER);
        grid->Add(row.send, 0, wxALIGN_CENTER);
        row.send->Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { Guarded([&] { OnRowSend(n); }); });
    }
    auto* rowsSizer = new wxBoxSizer(wxVERTICAL);
    rowsSizer->Add(m_chooseAll, 0, wxLEFT | wxTOP, 5);
    rowsSizer->Add(grid, 0, wxEXPAND | wxALL, 5);
    rows->SetSizer(rowsSizer);

    m_load = ScriptButton(this, IDC_LOAD, "LoadScript", wxDefaultSize);
    m_saveAs = ScriptButton(this, IDC_SAVE_AS, "SaveAsScript", wxDefaultSize);
    m_run = ScriptButton(this, IDC_RUN, "Run", wxDefaultSize);
    m_stop = ScriptButton(this, IDC_STOP, "Stop", wxDefaultSize);
    m_clearAll = ScriptButton(this, IDC_CLEAR_ALL, "Clear all", wxDefaultSize);
    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    for (wxWindow* b : {static_cast<wxWindow*>(m_load), static_cast<wxWindow*>(m_saveAs),
                        static_cast<wxWindow*>(m_run), static_cast<wxWindow*>(m_stop),
                        static_cast<wxWindow*>(m_clearAll)})
        buttons->Add(b, 0, wxRIGHT, 8);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(buttons, 0, wxALL, 5);
    top->Add(rows, 1, wxEXPAND);
    SetSizer(top);

    m_load->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Guarded([this] { OnLoadScript(); }); });
    m_saveAs->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Guarded([this] { OnSaveAsScript(); }); });
    m_run->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Guarded([this] { OnRun(); }); });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Guarded([this] { OnStop(); }); });
    m_clearAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Guarded([this] { OnClearAll(); }); });
    m_chooseAll->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        OnChooseAll();
        event.Skip();
    });
    m_enterAll->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        OnEnterAll();
        event.Skip();
    });
    // Every change the user makes to a row refreshes the copy a running script reads.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Text and check box events climb from the controls through the rows' panel to the page,
        // so one binding serves every row.
        SyncRows();
        event.Skip();
    });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        SyncRows();
        event.Skip();
    });
    SyncRows();
}

CScriptPanel::~CScriptPanel()
{
    // The worker uses this object's members, so it has to be finished before they are destroyed,
    // and destroying a thread that is still joinable would end the program. The flag is cleared
    // first so that the join does not wait on a run nobody has told to stop.
    m_running = 0;
    JoinFromUi(m_worker);
}

// Fills a row, index from 0, without raising events: neither ChangeValue nor a check box's
// SetValue sends one, hence the SyncRows at the end. Both "all" boxes are cleared, since they may
// no longer match the rows.
void CScriptPanel::SetRow(int index, const ScriptRow& row)
{
    RowControls& c = m_rows[static_cast<std::size_t>(index)];
    c.choose->SetValue(row.chosen);
    c.command->ChangeValue(wxString::FromUTF8(row.command));
    c.hex->SetValue(row.hex);
    c.enter->SetValue(row.enter);
    SetNumberField(c.delay, c.delayState.get(), wxString::FromUTF8(row.delay));
    c.compare->ChangeValue(wxString::FromUTF8(row.compare));
    m_chooseAll->SetValue(false);
    m_enterAll->SetValue(false);
    SyncRows();
}

ScriptRow CScriptPanel::GetRow(int index) const
{
    const RowControls& c = m_rows[static_cast<std::size_t>(index)];
    return ScriptRow{c.choose->GetValue(), Text(c.command), c.hex->GetValue(),
                     c.enter->GetValue(),  Text(c.delay),   Text(c.compare)};
}

// Reads the controls, so it belongs on the UI thread. The rows are gathered before the lock is
// taken, and the running script waits at most for the move.
void CScriptPanel::SyncRows()
{
    std::array<ScriptRow, kScriptRows> rows;
    for (int i = 0; i < kScriptRows; ++i)
        rows[static_cast<std::size_t>(i)] = GetRow(i);
    std::lock_guard lock(m_rowsLock);
    m_rowCopy = std::move(rows);
}

// Replaces the first kStoredScriptRows rows; any beyond them keep their contents. m_strScriptPath
// is left alone, so a caller that wants SaveScript to write back to this file sets it itself.
void CScriptPanel::LoadRows(const std::filesystem::path& file)
{
    const StoredScript rows = ReadScriptFile(file);
    for (int i = 0; i < kStoredScriptRows; ++i)
        SetRow(i, rows[static_cast<std::size_t>(i)]);
}

void CScriptPanel::LoadScriptFile() { LoadRows(DefaultScriptFile()); }

void CScriptPanel::SaveScript()
{
    if (Status saved = SaveScriptFile(m_strScriptPath); !saved)
        Message(SaveFailureText("script", m_strScriptPath, saved.error()));
}

Status CScriptPanel::SaveScriptFile(const std::filesystem::path& file)
{
    StoredScript rows;
    for (int i = 0; i < kStoredScriptRows; ++i)
        rows[static_cast<std::size_t>(i)] = GetRow(i);
    return WriteScriptFile(file, rows);
}

void CScriptPanel::Message(const std::string& text)
{
    if (m_services.messageBox)
        m_services.messageBox(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

void CScriptPanel::OnLoadScript()
{
    const std::string path = m_services.chooseLoadFile ? m_services.chooseLoadFile() : std::string();
    if (path.empty())
        return;
    // A file that cannot be read (a FIFO, a device, too large) is named with the reason, and the rows stay.
    if (auto loaded = ProfileFile::Load(path); !loaded && loaded.error().kind != ErrorKind::NotFound) {
        Message(loaded.error().text);
        return;
    }
    // Set only once the check above has passed, so a refused file leaves the path as well as the
    // rows. A file that does not exist passes that check. SaveScript later writes to this path,
    // while "SaveAsScript" does not change it.
    m_strScriptPath = path;
    LoadRows(m_strScriptPath);
}

void CScriptPanel::OnSaveAsScript()
{
    const std::string path = m_services.chooseSaveFile ? m_services.chooseSaveFile() : std::string();
    if (path.empty())
        return;
    if (Status saved = SaveScriptFile(path); !saved)
        Message(SaveFailureText("script", path, saved.error()));
}

void CScriptPanel::OnClearAll()
{
    // Clears every row, also those a script file does not store.
    for (int i = 0; i < kScriptRows; ++i)
        SetRow(i, ScriptRow{});
}

void CScriptPanel::OnChooseAll()
{
    const bool choose = m_chooseAll->GetValue();
    // Ticking the box chooses only rows that have a command; clearing it clears every row.
    // SetValue sends no event, so the copy is refreshed by hand below.
    for (RowControls& row : m_rows)
        row.choose->SetValue(choose && !row.command->GetValue().empty());
    SyncRows();
}

void CScriptPanel::OnEnterAll()
{
    for (RowControls& row : m_rows)
        row.enter->SetValue(m_enterAll->GetValue());
    SyncRows();
}

void CScriptPanel::OnRowSend(int n)
{
    const ScriptRow row = GetRow(n - 1);
    // Only blanks and tabs at the ends are cut, and a row with nothing else in it sends nothing.
    const std::string command = Trimmed(row.command);
    if (command.empty())
        return;
    const ScriptLink link = m_services.link ? m_services.link() : ScriptLink{};
    if (link.engine)
        (void)link.engine->SendScriptCommand(command, row.hex ? SendMode::Hex : SendMode::Text, row.enter);
}

// Recolours the same three colour indexes that ScriptButton set, so calling it with running false
// gives the button its first look back.
void CScriptPanel::MarkRow(int n, bool running)
{
    controls::CShadeButton* send = m_rows[static_cast<std::size_t>(n - 1)].send;
    for (int index : {1, 3, 5})
        send->SetColor(index, running ? kRunningRowRed : kCaptionRed);
}

// Only lowers the flag and returns at once; the buttons come back later, when the worker has ended
// and OnRunEnded runs.
void CScriptPanel::OnStop()
{
    // Only the script's own run: a task of another page keeps running.
    m_running = 0;
}

void CScriptPanel::OnRun()
{
    // A first look at the flags, so that neither the delay check nor the dialog comes up when no
    // run could start. The flag is not taken yet, because the dialog may stay open for long.
    if (!m_services.busy || m_services.busy->load() != 0 || m_runActive.load())
        return;
    const ScriptLink link = m_services.link ? m_services.link() : ScriptLink{};
    if (!link.channel || !link.engine || !link.buffers)
        return;
    StoredScript rows;
    for (int i = 0; i < kStoredScriptRows; ++i)
        rows[static_cast<std::size_t>(i)] = GetRow(i);
    if (const std::optional<int> improper = FirstImproperDelayRow(rows)) {
        Message(ImproperDelayText(*improper));
        return;
    }
    CCycleTimesDlg dialog(this, m_services.messageBox);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_nCycles = dialog.m_nCycles;
    m_nPauseMs = dialog.m_nPauseMs;
    // Another task may have started while the dialog was open.
    int idle = 0;
    // Tests for 0 and sets 1 in one step, so of two tasks that try together only one gets the
    // flag. From here on the flag has to be given back on each way out: by the worker, or by
    // release when there is no worker.
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined before StartRun replaces it.
    if (m_worker.joinable())
        m_worker.join();
    // Stop stays enabled as the way to end the run. Disabling Run also keeps a second run from
    // starting before OnRunEnded has dealt with this one.
    for (wxWindow* b : {static_cast<wxWindow*>(m_load), static_cast<wxWindow*>(m_saveAs),
                        static_cast<wxWindow*>(m_run), static_cast<wxWindow*>(m_clearAll)})
        b->Disable();
    m_running = 1;
    m_runActive = true;
    ScriptRunHooks hooks;
    // Called on the worker, which must not touch the controls. It returns a copy made under the
    // lock, so a user's edit during the run counts from the next time the row is read.
    hooks.readRow = [this](int n) -> std::optional<ScriptRow> {
        std::lock_guard lock(m_rowsLock);
        return m_rowCopy[static_cast<std::size_t>(n - 1)];
    };
    // m_alive goes with the page. A call queued for the UI thread can outlive the page, and must
    // find this pointer alive before it uses `this`.
    std::weak_ptr<int> alive = m_alive;
    hooks.markRow = [this, alive](int n, bool running) {
        RunOnUi([this, alive, n, running] {
            if (alive.lock())
                MarkRow(n, running);
        });
    };
    hooks.status = m_services.status;
    const CycleSettings settings{m_nCycles, m_nPauseMs};
    const auto release = [this] {
        m_services.busy->store(0);
        m_runActive = false;
        for (wxWindow* b : {static_cast<wxWindow*>(m_load), static_cast<wxWindow*>(m_saveAs),
                            static_cast<wxWindow*>(m_run), static_cast<wxWindow*>(m_clearAll)})
            b->Enable();
    };
    try {
        StartRun(link, hooks, settings, alive);
    } catch (const std::exception&) {
        release();  // no thread: the flag taken above goes back
    }
}

void CScriptPanel::StartRun(const ScriptLink& link, const ScriptRunHooks& hooks, CycleSettings settings,
                            std::weak_ptr<int> alive)
{
    // All arguments are captured by copy, because OnRun returns while the thread is still running
    // and its locals are gone by then.
    m_worker = std::thread([this, link, hooks, settings, alive] {
        ScriptRunResult result;
        // The result reported when RunScript throws: the run then counts as stopped.
        result.end = ScriptEnd::Stopped;
        try {
            // An exception that left the thread function would end the program, so this one
            // handler catches everything, not only std::exception.
            result = RunScript(link, m_running, settings, hooks);
        } catch (...) {
            if (hooks.status)
                hooks.status("");
        }
        // Released here and not in OnRunEnded, so other pages can start their tasks without
        // waiting for this page's UI call. This page's Run button stays disabled until that call.
        m_services.busy->store(0);
        m_runActive = false;
        RunOnUi([this, alive, result] {
            if (alive.lock())
                OnRunEnded(result);
        });
    });
}

void CScriptPanel::OnRunEnded(const ScriptRunResult& result)
{
    // Handing over the result is the worker's last step, so this join is short.
    if (m_worker.joinable())
        m_worker.join();
    for (wxWindow* b : {static_cast<wxWindow*>(m_load), static_cast<wxWindow*>(m_saveAs),
                        static_cast<wxWindow*>(m_run), static_cast<wxWindow*>(m_clearAll)})
        b->Enable();
    // Shown last, when the thread is joined and the buttons work again, so a message box left open
    // holds up neither.
    for (const std::string& text : ScriptEndMessages(result))
        Message(text);
}

}  // namespace corv
