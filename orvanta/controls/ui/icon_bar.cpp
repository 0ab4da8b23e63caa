/*
 * Draws a column of fixed-height items and turns mouse input into clicks. The mouse handlers keep
 * two indices, the pressed and the hovered item, with -1 for none; HitTest supplies them, and
 * OnPaint reads them to pick the frame around an icon. An item's place is not stored but computed
 * from its index, so painting, hit testing and the scroll range agree because they share
 * kItemHeight.
 */
#include "orvanta/controls/ui/icon_bar.h"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace corv {

CIconBar::CIconBar(wxWindow* parent, wxWindowID id)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxWANTS_CHARS | wxBORDER_NONE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    SetForegroundColour(*wxBLACK);
    SetScrollRate(0, 15);
    Bind(wxEVT_PAINT, &CIconBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CIconBar::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CIconBar::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CIconBar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CIconBar::OnLeave, this);
}

void CIconBar::InsertItem(int index, const std::string& text, const wxBitmap& icon)
{
    index = std::clamp(index, 0, GetItemCount());
    m_items.insert(m_items.begin() + index, Item{text, icon});
    // The virtual height sets the scroll range, so it has to follow the item count: 5 items give 5
    // * 64 = 320 pixels.
    SetVirtualSize(-1, GetBarHeight());
    Refresh();
}

wxRect CIconBar::GetItemRect(int index) const
{
    return wxRect(0, index * kItemHeight, GetClientSize().x, kItemHeight);
}

int CIconBar::HitTest(const wxPoint& windowPoint) const
{
    const wxPoint p = CalcUnscrolledPosition(windowPoint);
    // Negative values are refused before the division, since -10 / 64 is 0 in C++ and would hit
    // the first item.
    if (p.y < 0 || p.x < 0 || p.x >= GetClientSize().x)
        return -1;
    const int index = p.y / kItemHeight;
    return index < GetItemCount() ? index : -1;
}

void CIconBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the DC by the scroll position, so the unscrolled rectangles of GetItemRect can be
    // drawn as they are.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    for (int i = 0; i < GetItemCount(); ++i) {
        const wxRect rect = GetItemRect(i);
        const Item& item = m_items[static_cast<std::size_t>(i)];
        // The icon box covers rows 6 to 37 of the item's 64, and the label starts at row 43, which
        // leaves it 21 rows.
        const wxRect iconRect(rect.x + (rect.width - kIconSize) / 2, rect.y + 6, kIconSize, kIconSize);
        if (i == m_hover || i == m_pressed) {
            dc.SetPen(wxPen(wxColour(128, 128, 128)));
            dc.SetBrush(i == m_pressed ? wxBrush(wxColour(220, 220, 220)) : *wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxRect(iconRect).Inflate(3));
        }
        if (item.icon.IsOk())
            dc.DrawBitmap(item.icon, iconRect.x + (kIconSize - item.icon.GetWidth()) / 2,
                          iconRect.y + (kIconSize - item.icon.GetHeight()) / 2, true);
        const wxString label = wxString::FromUTF8(item.text);
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, rect.x + (rect.width - extent.x) / 2, iconRect.GetBottom() + 6);
    }
}

void CIconBar::OnLeftDown(wxMouseEvent& event)
{
    m_pressed = HitTest(event.GetPosition());
    if (m_pressed >= 0 && !HasCapture())
        CaptureMouse();
    Refresh();
}

void CIconBar::OnLeftUp(wxMouseEvent& event)
{
    if (HasCapture())
        ReleaseMouse();
    // Copied and cleared before the handler runs, so a handler that repaints or changes the bar
    // finds no item pressed.
    const int pressed = m_pressed;
    m_pressed = -1;
    Refresh();
    // A click is a press and a release on the same item.
    if (pressed >= 0 && pressed == HitTest(event.GetPosition()) && m_onClick)
        m_onClick(pressed, GetId());
}

void CIconBar::OnMotion(wxMouseEvent& event)
{
    const int hover = HitTest(event.GetPosition());
    if (hover != m_hover) {
        m_hover = hover;
        Refresh();
    }
}

void CIconBar::OnLeave(wxMouseEvent&)
{
    if (m_hover != -1) {
        m_hover = -1;
        Refresh();
    }
}

}  // namespace corv
