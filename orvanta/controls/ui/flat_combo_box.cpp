/*
 * Draws a combo box flat and lets its frame follow the pointer, the left button and the focus. The
 * handlers record button and focus in m_state; TimerStep passes that state and the pointer's
 * position to FlatComboTimerStep, which says whether to stop polling and which look to draw. Draw
 * stores the look and asks for a repaint, and Render later turns it into strokes through
 * FlatComboFrame. Painting thus depends on the stored look, not on the event that caused it.
 */
#include "orvanta/controls/ui/flat_combo_box.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace corv::controls {
namespace {

Rgb ToRgb(const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; }
wxColour ToColour(Rgb c) { return wxColour(c.r, c.g, c.b); }

constexpr int kPollMs = 10;

}  // namespace

CFlatComboBox::CFlatComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, const wxArrayString& choices, long style)
    : wxOwnerDrawnComboBox(parent, id, value, pos, size, choices, style | wxBORDER_NONE), m_timer(this)
{
    const int thumb = wxSystemSettings::GetMetric(wxSYS_HTHUMB_X, this);
    // The metric is not positive where the platform has none, and 16 pixels are used then. The
    // same width goes to the base class and to Render, so the area that reacts and the one painted
    // agree.
    m_cxButton = thumb > 0 ? thumb : 16;
    SetButtonPosition(m_cxButton, -1, wxRIGHT, 2);
    ReadColours();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFlatComboBox::OnPaint, this);
    Bind(wxEVT_MOTION, &CFlatComboBox::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CFlatComboBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CFlatComboBox::OnLeftUp, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TimerStep(); });
    // The frame colours are kept in m_colours, so they must be read again before the repaint.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        event.Skip();
        ReadColours();
        Refresh();
    });
    // A read-only combo has no text child. Where there is one it covers most of the control, and
    // mouse, key and focus events do not travel up to the parent, so they are bound on the child
    // too.
    if (wxWindow* text = GetTextCtrl()) {
        text->Bind(wxEVT_MOTION, &CFlatComboBox::OnMotion, this);
        text->Bind(wxEVT_LEFT_DOWN, &CFlatComboBox::OnLeftDown, this);
        text->Bind(wxEVT_LEFT_UP, &CFlatComboBox::OnLeftUp, this);
        text->Bind(wxEVT_SET_FOCUS, &CFlatComboBox::OnChildFocus, this);
        text->Bind(wxEVT_KILL_FOCUS, &CFlatComboBox::OnChildKillFocus, this);
        text->Bind(wxEVT_KEY_DOWN, &CFlatComboBox::OnKeyDown, this);
    }
    Bind(wxEVT_KEY_DOWN, &CFlatComboBox::OnKeyDown, this);
}

void CFlatComboBox::ReadColours()
{
    m_colours.face = ToRgb(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_colours.shadow = ToRgb(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    m_colours.hilite = ToRgb(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
}

// Compared in screen coordinates, since the handlers also serve events from the text child, whose
// positions are relative to the child.
bool CFlatComboBox::PointerInside() const { return GetScreenRect().Contains(wxGetMousePosition()); }

void CFlatComboBox::TimerStep()
{
    const FlatTimerStep step = FlatComboTimerStep(m_state, PointerInside());
    if (step.stopTimer)
        m_timer.Stop();
    // An empty draw means that the look stays as it is, so most polls need no repaint.
    if (step.draw)
        Draw(*step.draw);
}

void CFlatComboBox::Draw(FlatLook look, bool buttonLook)
{
    m_look = look;
    m_buttonLook = buttonLook;
    Refresh(false);
}

void CFlatComboBox::OnMotion(wxMouseEvent& event)
{
    // Motion stops arriving once the pointer has left, so the timer has to notice the leaving. It
    // is started only when idle, because a new start would begin the interval again at each move.
    if (!m_timer.IsRunning())
        m_timer.Start(kPollMs);
    TimerStep();
    event.Skip();
}

void CFlatComboBox::OnLeftDown(wxMouseEvent& event)
{
    m_state.lButtonDown = true;
    event.Skip();
}

void CFlatComboBox::OnLeftUp(wxMouseEvent& event)
{
    // Cleared before the next timer step, which would otherwise still see the button as held.
    m_state.lButtonDown = false;
    // The repaint draws the look of the moment: raised while the pointer is inside or the focus is here.
    Draw(PointerInside() || m_state.hasFocus ? FlatLook::Raised : FlatLook::Normal);
    event.Skip();
}

void CFlatComboBox::OnChildFocus(wxFocusEvent& event)
{
    m_state.hasFocus = true;
    Draw(FlatLook::Raised);
    event.Skip();
}

void CFlatComboBox::OnChildKillFocus(wxFocusEvent& event)
{
    m_state.hasFocus = false;
    // Passing false drops the button look along with the raised frame; a later Draw without that
    // argument brings it back.
    Draw(FlatLook::Normal, false);
    event.Skip();
}

void CFlatComboBox::OnKeyDown(wxKeyEvent& event)
{
    // Alt+key stays in the control: no menu or mnemonic sees it.
    if (event.GetModifiers() == wxMOD_ALT && event.GetKeyCode() != WXK_ALT)
        return;
    event.Skip();
}

void CFlatComboBox::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CFlatComboBox::Render(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(IsEnabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)
                                         : ToColour(m_colours.face)));
    dc.Clear();
    const Rect client{0, 0, size.x, size.y};
    // Right and bottom lie one past the last pixel. For a 120 x 24 client and a 17-pixel button
    // this is left 101, top 2, right 118, bottom 22.
    const Rect button{size.x - 2 - m_cxButton, 2, size.x - 2, size.y - 2};
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToColour(m_colours.face)));
    dc.DrawRectangle(button.left, button.top, button.Width(), button.Height());
    // The drop-down arrow.
    dc.SetBrush(wxBrush(IsEnabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)
                                    : ToColour(m_colours.shadow)));
    // With that button the centre is (109, 12) and the arrow's points are (105, 10), (113, 10) and
    // (109, 14); the pressed look moves them all by one pixel.
    const int cx = (button.left + button.right) / 2 + (m_look == FlatLook::Pressed ? 1 : 0);
    const int cy = (button.top + button.bottom) / 2 + (m_look == FlatLook::Pressed ? 1 : 0);
    const wxPoint arrow[] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    dc.DrawPolygon(3, arrow);
    // A text child shows the value itself; without one it has to be painted here.
    if (GetTextCtrl() == nullptr && !GetValue().empty()) {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText(GetValue(), 4, (size.y - dc.GetCharHeight()) / 2);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const FrameStroke& s : FlatComboFrame(client, m_cxButton, m_look, IsEnabled(), m_colours, m_buttonLook)) {
        const Rect& r = s.rect;
        if (r.Width() <= 0 || r.Height() <= 0)
            continue;
        dc.SetPen(wxPen(ToColour(s.topLeft)));
        dc.DrawLine(r.left, r.bottom - 1, r.left, r.top);
        dc.DrawLine(r.left, r.top, r.right - 1, r.top);
        dc.SetPen(wxPen(ToColour(s.bottomRight)));
        dc.DrawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1);
        // The end point is not drawn, hence left - 1 to reach the corner pixel.
        dc.DrawLine(r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
    }
}

}  // namespace corv::controls
