#include "orvanta/controls/ui/page_title_bar.h"

#include <wx/dcbuffer.h>
#include <wx/thread.h>

#include <mutex>

namespace corv {

CPageTitleBar* g_pPageTitleBar = nullptr;

namespace {
// Guards every bar's liveness against workers that queue calls to it.
std::mutex& AliveLock()
{
    static std::mutex lock;
    return lock;
}
}  // namespace

CPageTitleBar::CPageTitleBar(Clock& clock) : m_clock(clock), m_timer(this) {}

CPageTitleBar::~CPageTitleBar()
{
    {
        std::lock_guard lock(AliveLock());
        m_alive = false;
    }
    if (g_pPageTitleBar == this)
        g_pPageTitleBar = nullptr;
}

bool CPageTitleBar::CreateBar(int x, int y, wxWindow* parent)
{
    if (m_nBarWidth != 0)
        return false;
    m_nBarWidth = kBarWidth;
    m_nBarHeight = kBarHeight;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!Create(parent, wxID_ANY, wxPoint(x, y), wxSize(m_nBarWidth, m_nBarHeight), wxBORDER_NONE)) {
        m_nBarWidth = m_nBarHeight = 0;
        return false;
    }
    Hide();
    Bind(wxEVT_PAINT, &CPageTitleBar::OnPaint, this);
    Bind(wxEVT_TIMER, &CPageTitleBar::OnTimer, this);
    std::lock_guard lock(AliveLock());
    m_alive = true;
    return true;
}

void CPageTitleBar::OnUi(std::function<void()> fn)
{
    if (wxIsMainThread()) {
        fn();
        return;
    }
    // Queued under the lock, so the destructor either sees the call queued (and drops it with the window's
    // other pending events) or the worker sees the bar gone.
    std::lock_guard lock(AliveLock());
    if (m_alive)
        CallAfter(std::move(fn));
}

void CPageTitleBar::SetTitle(std::string_view title)
{
    m_strTitle = title;
    Refresh();
}

void CPageTitleBar::SetStatusText(std::string_view text)
{
    OnUi([this, text = std::string(text)] {
        m_strStatus = text;
        Refresh();
    });
}

void CPageTitleBar::SetSignalLevel(int level)
{
    OnUi([this, level] {
        m_nSignalLevel = level;
        Refresh();
    });
}

void CPageTitleBar::SetSignalFromCsq(int family, int csq) { SetSignalLevel(CsqToSignalLevel(family, csq)); }

long CPageTitleBar::OnWmRxLine(std::string_view line)
{
    const bool wasVisible = m_blink.Visible();
    if (m_blink.OnRxLine(line, m_clock.Now())) {
        ArmTimer();
        if (wasVisible != m_blink.Visible())
            Refresh();
    }
    return 1;
}

void CPageTitleBar::ArmTimer()
{
    m_timer.Stop();
    if (!m_blink.Ringing())
        return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_blink.NextDeadline() - m_clock.Now());
    m_timer.StartOnce(std::max<int>(1, static_cast<int>(wait.count())));
}

void CPageTitleBar::OnTimer(wxTimerEvent&)
{
    m_blink.Advance(m_clock.Now());
    ArmTimer();
    Refresh();
}

const wxColour CPageTitleBar::kTitleBandTop(48, 64, 96);
const wxColour CPageTitleBar::kTitleBandBottom(24, 36, 64);
const wxColour CPageTitleBar::kTitleStatusText(180, 210, 255);

int CPageTitleBar::MidViewWidth() const { return m_midViewWidth ? m_midViewWidth() : 440; }

void CPageTitleBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // A dark blue band, lighter at the top, in place of the tiled background picture. Every text on it keeps a
    // contrast of at least 4.5:1 (white about 10:1, the light blue status about 6.5:1).
    dc.GradientFillLinear(wxRect(size), kTitleBandTop, kTitleBandBottom, wxSOUTH);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    wxFont titleFont(wxFontInfo(wxSize(0, 15)).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_SEMIBOLD));
    dc.SetFont(titleFont);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(wxString::FromUTF8(m_strTitle), 11, 4);

    wxFont statusFont(wxFontInfo(wxSize(0, 13)).Family(wxFONTFAMILY_SWISS).Light());
    dc.SetFont(statusFont);
    // Blue, as the status text has always been, but light enough to read on the dark band.
    dc.SetTextForeground(kTitleStatusText);
    dc.DrawText(wxString::FromUTF8(m_strStatus), 151, 4);

    const int width = MidViewWidth();
    const int level = m_nSignalLevel;
    if (SignalBitmapFor(level) != 0) {
        // Five rising bars in a 35 x 20 box, as many filled as the level.
        const TitleBarPlacement place = PlaceTitleBarItems(width, 0, 0);
        for (int bar = 0; bar < 5; ++bar) {
            const int h = 4 + bar * 4;
            dc.SetPen(*wxWHITE_PEN);
            dc.SetBrush(bar < level ? *wxGREEN_BRUSH : *wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(place.signalX + bar * 7, place.signalY + 20 - h, 5, h);
        }
    }

    if (m_blink.Visible()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(*wxWHITE);  // the desktop's text colour is dark: unreadable on the band
        const wxSize text = dc.GetTextExtent("Incoming call");
        const TitleBarPlacement place = PlaceTitleBarItems(width, text.x, text.y);
        dc.DrawLabel("Incoming Call",
                     wxRect(wxPoint(place.noticeLeft, place.noticeTop), wxPoint(place.noticeRight - 1, place.noticeBottom - 1)),
                     wxALIGN_CENTER);
    }
}

}  // namespace corv
