/*
 * Turns mouse and Space presses into one button event and draws the control to match. Both inputs
 * share m_pressed, which picks the sunken or raised drawing, while m_spaceDown records that the
 * press belongs to the keyboard. Each change of state asks for a repaint, which runs Render,
 * DrawButton, DrawFrame and DrawCaption in turn. A press can also end without a click, when the
 * capture or the focus is lost.
 */
#include "orvanta/controls/ui/flat_button.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace corv::controls {

CMyFlatButton::CMyFlatButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                             const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE)
{
    SetLabel(label);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        Render(dc);
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        if (!IsEnabled())
            return;
        m_spaceDown = false;  // the press is the mouse's now
        m_pressed = true;
        // With the mouse captured, the release arrives here even when the pointer has left the
        // button.
        CaptureMouse();
        Refresh();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (HasCapture())
            ReleaseMouse();
        // Letting go outside the button cancels the click. The state is cleared before Click runs,
        // so a handler already finds IsPressed() false.
        const bool click = m_pressed && GetClientRect().Contains(event.GetPosition());
        m_pressed = false;
        Refresh();
        SetFocus();
        if (click)
            Click();
    });
    // Once another window takes the capture the release may not come, so the press is dropped here
    // without a click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_pressed = false;
        Refresh();
    });
    Bind(wxEVT_KEY_DOWN, &CMyFlatButton::OnKey, this);
    Bind(wxEVT_KEY_UP, &CMyFlatButton::OnKey, this);
    // The release of Space would go to the window that now has the focus; without this the button
    // would stay sunken.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        if (m_spaceDown) {
            m_spaceDown = m_pressed = false;
            Refresh();
        }
        event.Skip();
    });
}

void CMyFlatButton::Click()
{
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    ProcessWindowEvent(clicked);
}

// Space shows the button pressed while it is held and clicks when it is let go, as a press of the mouse does.
void CMyFlatButton::OnKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    if (event.GetEventType() == wxEVT_KEY_DOWN) {
        // HasCapture means a mouse press is under way, and Space must not start a second one on
        // top of it.
        if (event.HasAnyModifiers() || HasCapture() || !IsEnabled()) {
            event.Skip();
            return;
        }
        if (!m_spaceDown) {  // a held key repeats
            m_spaceDown = m_pressed = true;
            Refresh();
        }
    } else if (m_spaceDown) {
        m_spaceDown = m_pressed = false;
        Refresh();
        Click();
    } else {
        event.Skip();
    }
}

wxSize CMyFlatButton::DoGetBestClientSize() const
{
    wxClientDC dc(const_cast<CMyFlatButton*>(this));
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(wxControl::RemoveMnemonics(GetLabel()));
    // Leaves 8 pixels on each side and 5 above and below: a 40 x 13 caption asks for 56 x 23.
    return wxSize(text.x + 16, text.y + 10);
}

void CMyFlatButton::Render(wxDC& dc)
{
    dc.SetBackground(wxBrush(wxColour(205, 205, 205)));
    dc.Clear();
    DrawButton(dc, GetClientRect());
}

// The rectangle is a copy because DrawFrame shrinks it to the caption's area, and DrawCaption then
// uses the result.
void CMyFlatButton::DrawButton(wxDC& dc, wxRect rect)
{
    DrawFrame(dc, rect);
    if (!GetLabel().empty())
        DrawCaption(dc, rect, GetLabel());
}

void CMyFlatButton::DrawFrame(wxDC& dc, wxRect& rect)
{
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetPen(wxPen(m_pressed ? shadow : light));
    dc.DrawLine(rect.x, rect.GetBottom(), rect.x, rect.y);
    dc.DrawLine(rect.x, rect.y, rect.GetRight(), rect.y);
    dc.SetPen(wxPen(m_pressed ? light : shadow));
    dc.DrawLine(rect.GetRight(), rect.y, rect.GetRight(), rect.GetBottom());
    // DrawLine leaves out its end point, so the line runs to x - 1 to cover the corner pixel at x.
    dc.DrawLine(rect.GetRight(), rect.GetBottom(), rect.x - 1, rect.GetBottom());
    // An 80 x 24 button at the origin leaves the caption (2, 2) with size 76 x 20; while pressed
    // that area moves to (3, 3), so the text sinks with the frame.
    rect.Deflate(2);
    if (m_pressed)
        rect.Offset(1, 1);
}

void CMyFlatButton::DrawCaption(wxDC& dc, const wxRect& rect, const wxString& text)
{
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The index still fits after the mark is removed, as the next character moves into its place:
    // "E&xit" gives 1, the x of "Exit". Without a mark it is -1, which underlines nothing.
    const int underline = text.Find('&');
    const wxString shown = wxControl::RemoveMnemonics(text);
    if (!IsEnabled()) {
        // Embossed: light one pixel right and down, the shadow colour in place.
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        dc.DrawLabel(shown, wxRect(rect.x + 1, rect.y + 1, rect.width, rect.height), wxALIGN_CENTER, underline);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    } else {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    }
    dc.DrawLabel(shown, rect, wxALIGN_CENTER, underline);
}

}  // namespace corv::controls
