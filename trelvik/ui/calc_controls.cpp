/*
 * Provides a link that runs a program to open its address, and a bar that paints itself in
 * gradient colours with random variation. A click starts the opener without waiting for it; its
 * end, or the failure to start it, arrives in OnOpened, which balances the count of running opens.
 * The bar stores no picture: a repaint, from its timer or from outside, works out the colours
 * afresh in DrawItem.
 */
#include "trelvik/ui/calc_controls.h"

#include <wx/dcbuffer.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <functional>

#include <cstdlib>
#include <ctime>

#include "trelvik/views/shell_logic.h"

namespace trelvik {

CHyperLink::CHyperLink(wxWindow* parent, wxWindowID id, const wxString& text, const wxString& address)
    : wxStaticText(parent, id, text), m_strAddress(address)
{
    SetForegroundColour(m_crLink);
    wxFont font = GetFont();
    font.SetUnderlined(true);
    SetFont(font);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_LEFT_UP, &CHyperLink::OnClicked, this);
}

namespace {

// The opener's run: its end comes back to the link on the window's thread, if the link is still there.
class LinkOpenProcess : public wxProcess {
public:
    explicit LinkOpenProcess(std::function<void(bool)> ended) : m_ended(std::move(ended)) {}
    void OnTerminate(int, int status) override
    {
        // The callback is moved out first because deleting the object destroys the member. An
        // overridden OnTerminate has to do this deletion itself.
        auto ended = std::move(m_ended);
        delete this;
        ended(status == 0);
    }

private:
    std::function<void(bool)> m_ended;
};

}  // namespace

void CHyperLink::OnClicked(wxMouseEvent&)
{
    const wxString address = m_strAddress.empty() ? GetLabel() : m_strAddress;
    // The address is the opener's one argument: no shell reads it.
    const std::string program = m_strOpener.empty() ? std::string("xdg-open") : m_strOpener;
    const std::string target = address.utf8_string();
    const char* argv[] = {program.c_str(), target.c_str(), nullptr};
    // The link may be destroyed while the opener still runs; the weak reference then turns null
    // and the result is dropped.
    wxWeakRef<CHyperLink> link(this);
    auto* process = new LinkOpenProcess([link](bool ok) {
        if (link) link->OnOpened(ok);
    });
    ++m_nOpensRunning;
    if (wxExecute(argv, wxEXEC_ASYNC, process) == 0) {
        // Not started (no such program): wx has not taken the process.
        delete process;
        OnOpened(false);
    }
}

void CHyperLink::OnOpened(bool ok)
{
    --m_nOpensRunning;
    if (!ok) {
        ++m_nFailures;
        wxBell();
        return;
    }
    m_bVisited = true;
    SetForegroundColour(m_crVisited);
    Refresh();
}

CAnimatedBar::CAnimatedBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size), m_timer(this)
{
    // The wxAutoBufferedPaintDC used in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Bind(wxEVT_PAINT, &CAnimatedBar::OnPaint, this);
    // Bound without an id, so it catches whatever timer id SetAnimation sets later.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(true); });
}

void CAnimatedBar::SetAnimation(int timerId, bool on, int intervalMs)
{
    if (on) {
        m_timer.SetOwner(this, timerId);
        m_timer.Start(intervalMs);
    } else {
        m_timer.Stop();
    }
}

void CAnimatedBar::DrawItem(wxDC& dc, const wxRect& rect)
{
    const bool horizontal = rect.height < rect.width;
    const int length = horizontal ? rect.width : rect.height;
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int c = 0; c * kCell < rect.width; ++c) {
        for (int r = 0; r * kCell < rect.height; ++r) {
            // The gradient follows the longer side. A bar of 12 by 280 has 3 columns and 70 rows,
            // and row 35 gives 35 * 4 * 100 / 280 = 50 percent. An empty rectangle never gets
            // here, so length is not zero.
            const double percent = (horizontal ? c : r) * kCell * 100.0 / length;
            const Rgb colour = GradientColour(percent, true, [] { return std::rand(); });
            dc.SetBrush(wxBrush(wxColour(colour.r, colour.g, colour.b)));
            dc.DrawRectangle(rect.x + c * kCell, rect.y + r * kCell, kCell, kCell);
        }
    }
}

void CAnimatedBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawItem(dc, wxRect(GetClientSize()));
}

}  // namespace trelvik
