#include "orvanta/core/ui/test_view2.h"

#include "platform/replace_file.h"

#include "orvanta/core/arrival_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <wx/settings.h>
#include <wx/stc/stc.h>
#include <wx/thread.h>

#include <cerrno>
#include <future>
#include <limits>
#include <memory>

#include "orvanta/controls/ui/data_hint_dlg.h"
#include "orvanta/controls/ui/relabelled_dialogs.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/terminal_keys.h"

#include <wx/fontdlg.h>
#include <wx/menu.h>

namespace corv {

CTestView2* g_pDisplayView = nullptr;

namespace {

// Rendered text waits until this much has gathered or the event loop comes round.
constexpr std::size_t kFlushBytes = 256 * 1024;
// A worker asking for a conversion gives up waiting after this; the conversion still happens.
constexpr auto kConvertWait = std::chrono::seconds(10);
// One slice of worker texts rendered at a time, then the event loop comes round before the next.
constexpr std::size_t kSliceBytes = 256 * 1024;
constexpr int kSliceGapMs = 2;
// How long a worker waits for room in a full queue before the oldest texts go.
constexpr auto kProducerWait = std::chrono::milliseconds(200);

wxColour ToWx(const RgbColour& c) { return wxColour(c.r, c.g, c.b); }

std::uint32_t Key(const RgbColour& c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

}  // namespace

CTestView2::CTestView2(wxWindow* parent, wxWindowID id, Clock& clock)
    : wxPanel(parent, id), m_clock(clock), m_drainTimer(this)
{
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DrainSlice(); }, m_drainTimer.GetId());
    m_wndDisplay = new wxStyledTextCtrl(this, wxID_ANY);
    m_wndDisplay->SetLexer(wxSTC_LEX_CONTAINER);
    m_wndDisplay->SetCodePage(wxSTC_CP_UTF8);
    // A terminal's history: no undo (it would hold a second copy of hours of traffic).
    m_wndDisplay->SetUndoCollection(false);
    // No modification notices: each would copy the inserted or removed text into a wxString.
    m_wndDisplay->SetModEventMask(0);
    // Lines are not wrapped: wrapping lays out every line again on each resize and switch of form.
    m_wndDisplay->SetWrapMode(wxSTC_WRAP_NONE);
    m_wndDisplay->SetLayoutCache(wxSTC_CACHE_PAGE);
    m_wndDisplay->SetMarginWidth(0, 0);
    m_wndDisplay->SetMarginWidth(1, 0);
    m_wndDisplay->SetMarginWidth(2, 0);
    // Bold, italic and underline off, 10 points, the desktop's own font (it covers CJK where fonts are
    // installed), in the sent colour by default.
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_wndDisplay->StyleSetFaceName(wxSTC_STYLE_DEFAULT, font.GetFaceName());
    m_wndDisplay->StyleSetSize(wxSTC_STYLE_DEFAULT, 10);
    m_wndDisplay->StyleSetBold(wxSTC_STYLE_DEFAULT, false);
    m_wndDisplay->StyleSetItalic(wxSTC_STYLE_DEFAULT, false);
    m_wndDisplay->StyleSetUnderline(wxSTC_STYLE_DEFAULT, false);
    m_wndDisplay->StyleSetForeground(wxSTC_STYLE_DEFAULT, ToWx(m_settings.sentColour));
    m_wndDisplay->StyleSetBackground(wxSTC_STYLE_DEFAULT, ToWx(m_settings.backgroundColour));
    m_wndDisplay->StyleClearAll();
    m_wndDisplay->SetReadOnly(true);
    m_wndDisplay->UsePopUp(wxSTC_POPUP_NEVER);
    m_wndDisplay->Bind(wxEVT_KEY_DOWN, &CTestView2::OnTerminalKeyDown, this);
    m_wndDisplay->Bind(wxEVT_CHAR, &CTestView2::OnTerminalChar, this);
    // The right button opens the display's menu for what is selected: its press moves neither the caret nor the
    // selection (the control's own handling would drop a selection the press is outside of).
    m_wndDisplay->Bind(wxEVT_RIGHT_DOWN, [](wxMouseEvent&) {});
    m_wndDisplay->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { OnTerminalMenu(); });
    m_wndDisplay->Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { OnTerminalCommand(event.GetId()); }, ID_TERMINAL_UNDO,
        ID_TERMINAL_FONT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_wndDisplay->Cut(); }, ID_EDIT_CUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_wndDisplay->Copy(); }, ID_EDIT_COPY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_wndDisplay->Paste(); }, ID_EDIT_PASTE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFormatFont(); }, ID_FORMAT_FONT);
    m_wndDisplay->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        if (m_pHintDlg)
            m_pHintDlg->Hide();
        event.Skip();
    });
    m_pHintDlg = new controls::CDataHintDlg(this);

    Bind(wxEVT_SIZE, &CTestView2::OnSize, this);
    g_pDisplayView = this;
    SetDisplaySink(this);
}

CTestView2::~CTestView2()
{
    // The send panel's threads show what they send here: the panel (which ends them) goes first.
    delete m_sendPanel;
    m_sendPanel = nullptr;
    // Late worker threads (the job queue, page tasks) must not reach a view that is gone: unregistering waits
    // for calls already inside, and events they posted to this window die with it.
    if (g_pDisplayView == this) {
        SetDisplaySink(nullptr);
        g_pDisplayView = nullptr;
    }
    SetDataLog(nullptr);
    // The hint popup is a child window: it goes with this one.
}

namespace {

// GTK gives the Windows keys the code of Alt and the menu key that of the Alt key elsewhere (WXK_MENU): their
// key symbols tell them apart.
constexpr unsigned kSymMenu = 0xff67;
constexpr unsigned kSymSuperLeft = 0xffeb;
constexpr unsigned kSymSuperRight = 0xffec;
// The toolkit gives only F1 to F12 key codes of their own; F13 to F24 come with their key symbols alone.
constexpr unsigned kSymF13 = 0xffca;
constexpr unsigned kSymF24 = 0xffd5;

// The number of a function key (1 for F1), or 0.
int FunctionNumberOf(int code, unsigned symbol)
{
    if (code >= WXK_F1 && code <= WXK_F24)
        return code - WXK_F1 + 1;
    if (code >= WXK_NUMPAD_F1 && code <= WXK_NUMPAD_F4)
        return code - WXK_NUMPAD_F1 + 1;
    if (symbol >= kSymF13 && symbol <= kSymF24)
        return static_cast<int>(symbol - kSymF13) + 13;
    return 0;
}

TerminalKey TerminalKeyOf(int code, unsigned symbol)
{
    switch (code) {
    case WXK_ALT:
        if (symbol == kSymSuperLeft)
            return TerminalKey::WindowsLeft;
        if (symbol == kSymSuperRight)
            return TerminalKey::WindowsRight;
        return TerminalKey::Other;
    case WXK_MENU:
        return symbol == kSymMenu ? TerminalKey::WindowsMenu : TerminalKey::Other;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return TerminalKey::Enter;
    case WXK_BACK:
        return TerminalKey::Backspace;
    case WXK_ESCAPE:
        return TerminalKey::Escape;
    case WXK_TAB:
    case WXK_NUMPAD_TAB:
        return TerminalKey::Tab;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        return TerminalKey::Delete;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        return TerminalKey::PageUp;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        return TerminalKey::PageDown;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        return TerminalKey::Home;
    case WXK_END:
    case WXK_NUMPAD_END:
        return TerminalKey::End;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        return TerminalKey::Left;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        return TerminalKey::Right;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        return TerminalKey::Up;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        return TerminalKey::Down;
    case WXK_NUMPAD_F1:
    case WXK_NUMPAD_F2:
    case WXK_NUMPAD_F3:
    case WXK_NUMPAD_F4:
        return TerminalKey::Function;
    case WXK_NUMPAD_MULTIPLY:
    case WXK_NUMPAD_ADD:
    case WXK_NUMPAD_SUBTRACT:
    case WXK_NUMPAD_DECIMAL:
    case WXK_NUMPAD_DIVIDE:
        return TerminalKey::KeypadOperator;
    case WXK_NUMPAD_BEGIN:
        return TerminalKey::Clear;
    case WXK_PAUSE:
        return TerminalKey::Pause;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
        return TerminalKey::Insert;
    case WXK_PRINT:
    case WXK_SNAPSHOT:
        return TerminalKey::PrintScreen;
    case WXK_NUMLOCK:
        return TerminalKey::NumLock;
    case WXK_SCROLL:
        return TerminalKey::ScrollLock;
    case WXK_WINDOWS_LEFT:
        return TerminalKey::WindowsLeft;
    case WXK_WINDOWS_RIGHT:
        return TerminalKey::WindowsRight;
    case WXK_WINDOWS_MENU:
        return TerminalKey::WindowsMenu;
    default:
        if (FunctionNumberOf(code, symbol) != 0)
            return TerminalKey::Function;
        return TerminalKey::Other;
    }
}

// The digit of a keypad key while Num Lock is on (the display server gives the keys their digit symbols then;
// with it off they come as the keypad's caret keys), or 0.
char32_t KeypadDigitOf(int code)
{
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
        return static_cast<char32_t>(U'0' + (code - WXK_NUMPAD0));
    return 0;
}

char32_t KeypadOperatorOf(int code)
{
    switch (code) {
    case WXK_NUMPAD_MULTIPLY:
        return U'*';
    case WXK_NUMPAD_ADD:
        return U'+';
    case WXK_NUMPAD_SUBTRACT:
        return U'-';
    case WXK_NUMPAD_DECIMAL:
        return U'.';
    default:
        return U'/';
    }
}

}  // namespace

void CTestView2::OnTerminalKeyDown(wxKeyEvent& event)
{
    TerminalKeyPress press;
    press.key = TerminalKeyOf(event.GetKeyCode(), event.GetRawKeyCode());
    press.ctrl = event.RawControlDown();
    press.shift = event.ShiftDown();
    press.alt = event.AltDown();
    if (press.key == TerminalKey::KeypadOperator)
        press.ch = KeypadOperatorOf(event.GetKeyCode());
    if (press.key == TerminalKey::Function)
        press.function = FunctionNumberOf(event.GetKeyCode(), event.GetRawKeyCode());
    // The keypad's digits come with no character event: they type their digit here.
    if (const char32_t digit = KeypadDigitOf(event.GetKeyCode())) {
        press.key = TerminalKey::Character;
        press.ch = digit;
    }
    const wxChar unicode = event.GetUnicodeKey();
    if (press.key == TerminalKey::Other && unicode != WXK_NONE && unicode >= 0x20) {
        if (!press.ctrl) {
            event.Skip();  // the character comes with the char event, Shift and Caps Lock applied
            return;
        }
        press.key = TerminalKey::Character;
        press.ch = static_cast<char32_t>(unicode);
    }
    const TerminalKeyResult result = TerminalKeyToByte(press);
    switch (result.action) {
    case TerminalAction::Scroll:
        event.Skip();
        return;
    case TerminalAction::Copy:
        m_wndDisplay->Copy();
        return;
    case TerminalAction::Send:
        if (m_terminalWriter)
            m_terminalWriter(result.byte);
        return;
    case TerminalAction::Drop:
        return;
    }
}

void CTestView2::OnTerminalChar(wxKeyEvent& event)
{
    const wxChar unicode = event.GetUnicodeKey();
    if (unicode == WXK_NONE || event.RawControlDown())
        return;
    TerminalKeyPress press;
    press.key = TerminalKey::Character;
    press.ch = static_cast<char32_t>(unicode);
    press.shift = event.ShiftDown();
    press.alt = event.AltDown();
    const TerminalKeyResult result = TerminalKeyToByte(press);
    if (result.action == TerminalAction::Send && m_terminalWriter)
        m_terminalWriter(result.byte);
}

void CTestView2::OnTerminalMenu()
{
    m_wndDisplay->SetFocus();
    wxMenu menu;
    menu.Append(ID_TERMINAL_COPY, "C&opy");
    menu.Enable(ID_TERMINAL_COPY, m_wndDisplay->GetSelectionStart() != m_wndDisplay->GetSelectionEnd());
    menu.AppendSeparator();
    menu.Append(ID_TERMINAL_CLEAR_ALL, "C&lear all");
    menu.AppendSeparator();
    menu.Append(ID_TERMINAL_SELECT_ALL, "Select &All");
    const int chosen = m_wndDisplay->GetPopupMenuSelectionFromUser(menu);
    if (chosen != wxID_NONE)
        OnTerminalCommand(chosen);
}

void CTestView2::OnTerminalCommand(int id)
{
    switch (id) {
    case ID_TERMINAL_UNDO:
        UndoLastText();
        break;
    case ID_TERMINAL_CUT:
        // The display is read-only: what is shown is the record of the traffic, which the data log, Save Log
        // and the switch of form keep whole. Cut copies the selection and leaves it shown; Paste adds nothing.
    case ID_TERMINAL_COPY:
        m_wndDisplay->Copy();
        break;
    case ID_TERMINAL_PASTE:
        break;
    case ID_TERMINAL_CLEAR_ALL:
        Clear();
        break;
    case ID_TERMINAL_SELECT_ALL:
        m_wndDisplay->SelectAll();
        break;
    case ID_TERMINAL_FONT:
        OnFormatFont();
        break;
    default:
        break;
    }
}

void CTestView2::UndoLastText()
{
    DrainQueue();
    FlushDisplay();
    const std::size_t bytes = m_model.RemoveLast();
    if (bytes == 0)
        return;
    // The control holds the model's text and its own breaks of long lines; the breaks made inside the text go
    // with it.
    const std::uint64_t start = m_modelEnd - bytes;
    std::size_t breaks = 0;
    while (!m_softBreaks.empty() && m_softBreaks.back() >= start) {
        m_softBreaks.pop_back();
        ++breaks;
    }
    m_modelEnd = start;
    const int end = m_wndDisplay->GetLength();
    const int from = std::max(0, end - static_cast<int>(bytes + breaks));
    m_wndDisplay->SetReadOnly(false);
    m_wndDisplay->DeleteRange(from, end - from);
    m_wndDisplay->SetReadOnly(true);
    const int length = m_wndDisplay->GetLength();
    m_ctrlColumn = static_cast<std::size_t>(length - m_wndDisplay->PositionFromLine(m_wndDisplay->LineFromPosition(length)));
    m_wndDisplay->DocumentEnd();
}

void CTestView2::Display(int kind, std::string_view text)
{
    text = DisplayedPart(kind, text);
    if (text.empty())
        return;
    // A received block is stamped with its arrival at the port.
    Pending pending{kind, std::string(text), BlockArrivalTime().value_or(m_clock.WallNow())};
    if (wxIsMainThread()) {
        // Texts queued by workers before this call go first.
        DrainQueue();
        RenderOne(pending);
        ScheduleFlush();
        return;
    }
    std::unique_lock lock(m_queueLock);
    if (QueueFull())
        m_queueRoom.wait_for(lock, kProducerWait, [this] { return !QueueFull(); });
    while (QueueFull() && !m_queue.empty()) {
        m_queueBytes -= m_queue.front().text.size();
        m_queue.pop_front();
        ++m_droppedPending;
        ++m_droppedTotal;
    }
    m_queueBytes += pending.text.size();
    m_queue.push_back(std::move(pending));
    if (!m_drainScheduled) {
        m_drainScheduled = true;
        CallAfter([this] { DrainSlice(); });
    }
}

bool CTestView2::QueueFull() const
{
    return m_queueBytes >= kQueueLimitBytes || m_queue.size() >= kQueueLimitTexts;
}

std::uint64_t CTestView2::DroppedTexts() const
{
    std::lock_guard lock(m_queueLock);
    return m_droppedTotal;
}

void CTestView2::DrainQueue()
{
    // Only what is queued now: a worker that keeps producing must not keep this call from returning.
    DrainSome(std::numeric_limits<std::size_t>::max());
}

bool CTestView2::DrainSome(std::size_t maxBytes)
{
    std::vector<Pending> batch;
    std::uint64_t dropped = 0;
    bool more = false;
    {
        std::lock_guard lock(m_queueLock);
        std::size_t taken = 0;
        while (!m_queue.empty() && (batch.empty() || taken < maxBytes)) {
            taken += m_queue.front().text.size();
            m_queueBytes -= m_queue.front().text.size();
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        dropped = m_droppedPending;
        m_droppedPending = 0;
        more = !m_queue.empty();
    }
    m_queueRoom.notify_all();
    if (dropped > 0) {
        RenderOne(Pending{DISPLAY_NOTE,
                          "/* " + std::to_string(dropped) + " texts were not shown: the display could not keep up */",
                          m_clock.WallNow()});
    }
    for (const Pending& pending : batch)
        RenderOne(pending);
    return more;
}

void CTestView2::DrainSlice()
{
    const bool more = DrainSome(kSliceBytes);
    FlushDisplay();
    if (more) {
        // The next slice after the event loop came round: paints and input go first.
        m_drainTimer.StartOnce(kSliceGapMs);
        return;
    }
    std::lock_guard lock(m_queueLock);
    if (m_queue.empty())
        m_drainScheduled = false;
    else
        m_drainTimer.StartOnce(kSliceGapMs);
}

void CTestView2::RenderOne(const Pending& pending)
{
    const RenderedRun run = m_model.Append(pending.kind, pending.text, m_settings, pending.when);
    if (run.text.empty())
        return;
    AppendControlText(m_pendingText, run);
    if (m_log)
        m_log->WriteDataLog(run.text);
    if (m_pendingText.text.size() >= kFlushBytes)
        FlushDisplay();
}

void CTestView2::AppendControlText(ControlText& out, const RenderedRun& run)
{
    const int style = StyleFor(run.colour);
    const std::size_t before = out.text.size();
    const std::string_view text = run.text;
    out.text.reserve(before + text.size() + text.size() / kMaxControlLine + 1);
    // Whole pieces at a time: up to the next line end, or up to where the control line would grow too long.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t lineEnd = lf == std::string_view::npos ? text.size() : lf;
        if (m_ctrlColumn >= kMaxControlLine && at < lineEnd) {
            // A break only between characters, never inside a UTF-8 sequence.
            std::size_t cut = at;
            while (cut < lineEnd && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                ++cut;
            out.text.append(text.substr(at, cut - at));
            m_modelEnd += cut - at;
            at = cut;
            if (at == lineEnd)
                continue;
            out.text.push_back('\n');
            m_softBreaks.push_back(m_modelEnd);
            m_ctrlColumn = 0;
        }
        const std::size_t room = kMaxControlLine - std::min(m_ctrlColumn, kMaxControlLine);
        const std::size_t take = std::min(lineEnd - at, room);
        out.text.append(text.substr(at, take));
        m_modelEnd += take;
        m_ctrlColumn += take;
        at += take;
        if (at == lf) {
            out.text.push_back('\n');
            ++m_modelEnd;
            m_ctrlColumn = 0;
            ++at;
        }
    }
    const auto length = static_cast<std::uint32_t>(out.text.size() - before);
    if (!out.runs.empty() && out.runs.back().second == style)
        out.runs.back().first += length;
    else if (length > 0)
        out.runs.emplace_back(length, style);
}

void CTestView2::PutIntoControl(const ControlText& text)
{
    if (text.empty())
        return;
    const int start = m_wndDisplay->GetLength();
    m_wndDisplay->AppendTextRaw(text.text.data(), static_cast<int>(text.text.size()));
    m_wndDisplay->StartStyling(start);
    for (const auto& [length, style] : text.runs)
        m_wndDisplay->SetStyling(static_cast<int>(length), style);
}

void CTestView2::ResetControlLines()
{
    m_ctrlColumn = 0;
    m_modelEnd = 0;
    m_modelFront = 0;
    m_softBreaks.clear();
}

void CTestView2::ScheduleFlush()
{
    if (m_flushScheduled || m_pendingText.empty())
        return;
    m_flushScheduled = true;
    CallAfter([this] { FlushDisplay(); });
}

void CTestView2::SetDataLog(DataLogFiles* log)
{
    if (m_log)
        m_log->SetBatched(false);
    m_log = log;
    if (m_log)
        m_log->SetBatched(true);
}

void CTestView2::FlushDisplay()
{
    m_flushScheduled = false;
    if (m_log)
        m_log->FlushDataLog();
    if (m_pendingText.empty())
        return;

    m_wndDisplay->SetReadOnly(false);
    // Insert at the end whatever the user did with the caret, without scrolling twice.
    m_wndDisplay->SetEmptySelection(m_wndDisplay->GetLength());
    PutIntoControl(m_pendingText);
    m_pendingText.clear();
    // Whole oldest texts leave once the cap is passed, so the control and the model stay the same text.
    const std::size_t dropped = m_model.TrimTo(m_lineCap, m_byteCap);
    if (dropped > 0) {
        // The control's own breaks in the dropped part (or right at its end) go with it.
        m_modelFront += dropped;
        std::size_t breaks = 0;
        while (!m_softBreaks.empty() && m_softBreaks.front() <= m_modelFront) {
            m_softBreaks.pop_front();
            ++breaks;
        }
        m_wndDisplay->DeleteRange(0, static_cast<int>(dropped + breaks));
    }
    m_wndDisplay->SetReadOnly(true);
    m_wndDisplay->DocumentEnd();
}

int CTestView2::Convert(bool hex)
{
    if (wxIsMainThread())
        return ConvertOnUi(hex);
    // The dial-up worker switches the view back to text before its own traffic; it waits for the result.
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    CallAfter([this, hex, done] { done->set_value(ConvertOnUi(hex)); });
    if (result.wait_for(kConvertWait) != std::future_status::ready)
        return 0;
    return result.get();
}

int CTestView2::ConvertOnUi(bool hex)
{
    DrainQueue();
    m_pendingText.clear();
    if (m_log)
        m_log->FlushDataLog();
    std::vector<RenderedRun> runs;
    const bool shown = m_model.SetHexView(hex, &runs);
    ResetControlLines();
    m_bHexView = hex ? 1 : 0;

    ControlText text;
    text.text.reserve(m_model.ByteCount() + m_model.ByteCount() / kMaxControlLine + 1);
    for (const RenderedRun& run : runs)
        AppendControlText(text, run);

    m_wndDisplay->Freeze();
    m_wndDisplay->SetReadOnly(false);
    m_wndDisplay->ClearAll();
    PutIntoControl(text);  // nothing at all for an empty display
    m_wndDisplay->SetReadOnly(true);
    m_wndDisplay->DocumentEnd();
    m_wndDisplay->Thaw();
    return shown ? 1 : 0;
}

int CTestView2::StyleFor(const RgbColour& colour)
{
    const auto found = m_styles.find(Key(colour));
    if (found != m_styles.end())
        return found->second;
    // Each colour gets a style of its own, so text keeps the colour it was shown in when the settings change.
    // Styles 32..39 are the control's own; when all others are taken the last one is shared.
    int style = m_nextStyle;
    if (style == wxSTC_STYLE_DEFAULT)
        style = m_nextStyle = wxSTC_STYLE_LASTPREDEFINED + 1;
    if (style > wxSTC_STYLE_MAX)
        return wxSTC_STYLE_MAX;
    ++m_nextStyle;
    ConfigureStyle(style, colour);
    m_styles.emplace(Key(colour), style);
    return style;
}

std::optional<controls::MenuItem> CTestView2::LoadMenuResource(int id)
{
    using controls::MenuItem;
    if (id != IDR_VIEW_POPUP)
        return std::nullopt;
    return MenuItem::Popup("", {MenuItem::Popup("", {MenuItem::Command(ID_EDIT_CUT, "Cu&t"),
                                                     MenuItem::Command(ID_EDIT_COPY, "&Copy"),
                                                     MenuItem::Command(ID_EDIT_PASTE, "&Paste"),
                                                     MenuItem::Command(ID_FORMAT_FONT, "&Font...")})});
}

void CTestView2::OnFormatFont()
{
    int start = m_wndDisplay->GetSelectionStart();
    int end = m_wndDisplay->GetSelectionEnd();
    if (start == end) {
        const int caret = m_wndDisplay->GetCurrentPos();
        start = m_wndDisplay->WordStartPosition(caret, true);
        end = m_wndDisplay->WordEndPosition(caret, true);
    }
    const int base = start < end ? m_wndDisplay->GetStyleAt(start) : wxSTC_STYLE_DEFAULT;
    const wxFont current = m_wndDisplay->StyleGetFont(base);
    std::optional<wxFont> chosen;
    if (m_fontChooser) {
        chosen = m_fontChooser(current);
    } else {
        wxFontData data;
        data.SetInitialFont(current);
        data.EnableEffects(true);
        controls::CFontDialog_titlename dialog(this, data);
        if (dialog.ShowModal() == wxID_OK)
            chosen = dialog.GetFontData().GetChosenFont();
    }
    if (!chosen || !chosen->IsOk() || start >= end)
        return;
    // A style of its own for the formatted text, keeping the colours it had.
    int style = m_nextStyle;
    if (style == wxSTC_STYLE_DEFAULT)
        style = m_nextStyle = wxSTC_STYLE_LASTPREDEFINED + 1;
    if (style > wxSTC_STYLE_MAX)
        return;
    ++m_nextStyle;
    m_wndDisplay->StyleSetFont(style, *chosen);
    m_wndDisplay->StyleSetForeground(style, m_wndDisplay->StyleGetForeground(base));
    m_wndDisplay->StyleSetBackground(style, m_wndDisplay->StyleGetBackground(base));
    m_wndDisplay->StartStyling(start);
    m_wndDisplay->SetStyling(end - start, style);
}

void CTestView2::ConfigureStyle(int style, const RgbColour& colour)
{
    m_wndDisplay->StyleSetFaceName(style, m_wndDisplay->StyleGetFaceName(wxSTC_STYLE_DEFAULT));
    m_wndDisplay->StyleSetSize(style, 10);
    m_wndDisplay->StyleSetBold(style, false);
    m_wndDisplay->StyleSetItalic(style, false);
    m_wndDisplay->StyleSetUnderline(style, false);
    m_wndDisplay->StyleSetForeground(style, ToWx(colour));
    m_wndDisplay->StyleSetBackground(style, ToWx(m_settings.backgroundColour));
}

void CTestView2::ApplyBackground()
{
    const wxColour background = ToWx(m_settings.backgroundColour);
    m_wndDisplay->StyleSetBackground(wxSTC_STYLE_DEFAULT, background);
    for (const auto& [key, style] : m_styles)
        m_wndDisplay->StyleSetBackground(style, background);
    m_wndDisplay->Refresh();
}

void CTestView2::ShowSendPanel(int show)
{
    m_bPanelVisible = show ? 1 : 0;
    if (m_sendPanel)
        m_sendPanel->Show(m_bPanelVisible == 1);
    DoLayout();
}

void CTestView2::SetSendPanel(wxWindow* panel)
{
    m_sendPanel = panel;
    if (m_sendPanel)
        m_sendPanel->Show(m_bPanelVisible == 1);
    DoLayout();
}

void CTestView2::OnSize(wxSizeEvent& event)
{
    DoLayout();
    event.Skip();
}

void CTestView2::DoLayout()
{
    const wxSize client = GetClientSize();
    if (m_bPanelVisible == 1 && m_sendPanel) {
        const int displayHeight = std::max(0, client.y - kSendPanelHeight);
        m_wndDisplay->SetSize(0, 0, client.x, displayHeight);
        m_sendPanel->SetSize(0, displayHeight, client.x, kSendPanelHeight);
    } else {
        m_wndDisplay->SetSize(0, 0, client.x, client.y);
    }
}

Status CTestView2::SaveToFile(const std::string& path)
{
    DrainQueue();
    FlushDisplay();
    // A whole new file takes the old one's place only once it is written: a save that fails keeps the old.
    return ReplaceFileWhole(path, m_model.Text(), 0600);
}

void CTestView2::Clear()
{
    DrainQueue();
    m_pendingText.clear();
    if (m_log)
        m_log->FlushDataLog();
    m_model.Clear();
    ResetControlLines();
    m_wndDisplay->SetReadOnly(false);
    m_wndDisplay->ClearAll();
    m_wndDisplay->SetReadOnly(true);
}

}  // namespace corv
