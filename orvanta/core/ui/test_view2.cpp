#include "orvanta/core/ui/test_view2.h"

#include <fcntl.h>
#include <unistd.h>

#include <wx/settings.h>
#include <wx/stc/stc.h>
#include <wx/thread.h>

#include <cerrno>
#include <future>
#include <memory>

#include "orvanta/core/data_log.h"

namespace corv {

CTestView2* g_pDisplayView = nullptr;

namespace {

// Rendered text waits in (byte, style) cells until this much has gathered or the event loop comes round.
constexpr std::size_t kFlushCells = 512 * 1024;
// A worker asking for a conversion gives up waiting after this; the conversion still happens.
constexpr auto kConvertWait = std::chrono::seconds(10);

wxColour ToWx(const RgbColour& c) { return wxColour(c.r, c.g, c.b); }

std::uint32_t Key(const RgbColour& c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

}  // namespace

CTestView2::CTestView2(wxWindow* parent, wxWindowID id, Clock& clock)
    : wxPanel(parent, id), m_clock(clock)
{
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

    Bind(wxEVT_SIZE, &CTestView2::OnSize, this);
    g_pDisplayView = this;
    SetDisplaySink(this);
}

CTestView2::~CTestView2()
{
    // Late worker threads (the job queue, page tasks) must not reach a view that is gone: unregistering waits
    // for calls already inside, and events they posted to this window die with it.
    if (g_pDisplayView == this) {
        SetDisplaySink(nullptr);
        g_pDisplayView = nullptr;
    }
    SetDataLog(nullptr);
}

void CTestView2::Display(int kind, std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return;
    Pending pending{kind, std::string(text), m_clock.WallNow()};
    if (wxIsMainThread()) {
        {
            std::lock_guard lock(m_queueLock);
            m_queue.push_back(std::move(pending));
        }
        // Texts queued by workers before this call go first.
        DrainQueue();
        ScheduleFlush();
        return;
    }
    std::lock_guard lock(m_queueLock);
    m_queue.push_back(std::move(pending));
    if (!m_drainScheduled) {
        m_drainScheduled = true;
        CallAfter([this] {
            DrainQueue();
            FlushDisplay();
        });
    }
}

void CTestView2::DrainQueue()
{
    std::vector<Pending> batch;
    for (;;) {
        {
            std::lock_guard lock(m_queueLock);
            if (m_queue.empty()) {
                m_drainScheduled = false;
                return;
            }
            batch.swap(m_queue);
        }
        for (const Pending& pending : batch)
            RenderOne(pending);
        batch.clear();
    }
}

void CTestView2::RenderOne(const Pending& pending)
{
    const RenderedRun run = m_model.Append(pending.kind, pending.text, m_settings, pending.when);
    if (run.text.empty())
        return;
    AppendCells(m_pendingCells, run);
    if (m_log)
        m_log->WriteDataLog(run.text);
    if (m_pendingCells.size() >= kFlushCells)
        FlushDisplay();
}

void CTestView2::AppendCells(std::vector<char>& cells, const RenderedRun& run)
{
    const char style = static_cast<char>(StyleFor(run.colour));
    cells.reserve(cells.size() + run.text.size() * 2);
    for (char c : run.text) {
        cells.push_back(c);
        cells.push_back(style);
    }
}

void CTestView2::ScheduleFlush()
{
    if (m_flushScheduled || m_pendingCells.empty())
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
    if (m_pendingCells.empty())
        return;
    wxMemoryBuffer buffer(m_pendingCells.size());
    buffer.AppendData(m_pendingCells.data(), m_pendingCells.size());
    m_pendingCells.clear();

    m_wndDisplay->SetReadOnly(false);
    // Insert at the end whatever the user did with the caret, without scrolling twice.
    m_wndDisplay->SetEmptySelection(m_wndDisplay->GetLength());
    m_wndDisplay->AddStyledText(buffer);
    // Whole oldest texts leave once the cap is passed, so the control and the model stay the same text.
    const std::size_t dropped = m_model.TrimToLines(m_lineCap);
    if (dropped > 0)
        m_wndDisplay->DeleteRange(0, static_cast<int>(dropped));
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
    m_pendingCells.clear();
    if (m_log)
        m_log->FlushDataLog();
    std::vector<RenderedRun> runs;
    const bool shown = m_model.SetHexView(hex, &runs);
    m_bHexView = hex ? 1 : 0;

    std::vector<char> cells;
    cells.reserve(m_model.ByteCount() * 2);
    for (const RenderedRun& run : runs)
        AppendCells(cells, run);
    wxMemoryBuffer buffer(cells.size());
    buffer.AppendData(cells.data(), cells.size());

    m_wndDisplay->Freeze();
    m_wndDisplay->SetReadOnly(false);
    m_wndDisplay->ClearAll();
    m_wndDisplay->AddStyledText(buffer);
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
    const std::string text = m_model.Text();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::FromErrno("create " + path, errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return Error::FromErrno("write " + path, err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return Error::FromErrno("write " + path, errno);
    return {};
}

void CTestView2::Clear()
{
    DrainQueue();
    m_pendingCells.clear();
    if (m_log)
        m_log->FlushDataLog();
    m_model.Clear();
    m_wndDisplay->SetReadOnly(false);
    m_wndDisplay->ClearAll();
    m_wndDisplay->SetReadOnly(true);
}

}  // namespace corv
