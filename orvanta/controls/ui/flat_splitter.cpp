/*
 * Lays out up to three panes side by side and lets the user drag the bar after the middle one.
 * Widths exist twice: m_ideal holds what is asked for, m_widths what the last RecalcLayout gave. A
 * drag runs from OnLeftDown through OnMotion to OnLeftUp, with m_pressed marking it; each step
 * changes an ideal width and then lays out again. The limits of a drag come from the Splitter
 * functions, measured against MidViewWidth.
 */
#include "orvanta/controls/ui/flat_splitter.h"

#include "orvanta/controls/flat_splitter_layout.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace corv {

CFlatSplitterWnd::CFlatSplitterWnd(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFlatSplitterWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CFlatSplitterWnd::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CFlatSplitterWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CFlatSplitterWnd::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CFlatSplitterWnd::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFlatSplitterWnd::OnCaptureLost, this);
}

void CFlatSplitterWnd::SetPanes(wxWindow* left, wxWindow* middle, wxWindow* right)
{
    m_panes = {left, middle, right};
    RecalcLayout();
}

void CFlatSplitterWnd::SetColumnInfo(int col, int ideal)
{
    // Stores the wish only; the panes move at the next RecalcLayout. A column out of range is
    // ignored and a negative width becomes 0.
    if (col >= 0 && col < kColumns)
        m_ideal[static_cast<std::size_t>(col)] = std::max(0, ideal);
}

// Without a source the ideal middle width stands in, and that one changes with each drag.
int CFlatSplitterWnd::MidViewWidth() const { return m_midViewWidth ? m_midViewWidth() : m_ideal[1]; }

void CFlatSplitterWnd::RecalcLayout()
{
    const wxSize client = GetClientSize();
    int x = 0;
    // The visible columns in order; the last of them takes the rest of the width.
    std::array<int, kColumns> visible{};
    int count = 0;
    // Hidden columns and columns without a pane take neither width nor bar, so a layout before
    // SetPanes is harmless.
    for (int col = 0; col < kColumns; ++col)
        if (col != m_nHiddenCol && m_panes[static_cast<std::size_t>(col)])
            visible[static_cast<std::size_t>(count++)] = col;
    m_widths.fill(0);
    for (int i = 0; i < count; ++i) {
        const auto col = static_cast<std::size_t>(visible[static_cast<std::size_t>(i)]);
        const bool last = i == count - 1;
        // With a client width of 1000, ideals of 107 and 440 and a bar width of b, the last column
        // gets 1000 - 547 - 2b. If column 2 is hidden, column 1 is the last and gets 1000 - 107 -
        // b, whatever its ideal.
        int width = last ? client.x - x : std::min(m_ideal[col], std::max(0, client.x - x));
        // In a window narrower than the columns before it, the last column would come out
        // negative.
        width = std::max(0, width);
        m_widths[col] = width;
        m_panes[col]->SetSize(x, 0, width, client.y);
        x += width + kSplitterBarWidth;
    }
    Refresh();
}

void CFlatSplitterWnd::OnSize(wxSizeEvent& event)
{
    RecalcLayout();
    event.Skip();
}

void CFlatSplitterWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    // Only the bars show between the panes: a light face with a highlight on the left and a shadow on the
    // right, in place of the patterned bar bitmap.
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(wxRect(client));
    // Walks the columns by the same rule as RecalcLayout; if the two differed, the bars would be
    // painted under the panes. The bar after the last column falls at or past the client edge and
    // does not show.
    int x = 0;
    for (int col = 0; col < kColumns; ++col) {
        if (col == m_nHiddenCol || !m_panes[static_cast<std::size_t>(col)])
            continue;
        x += m_widths[static_cast<std::size_t>(col)];
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(x, 0, x, client.y);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(x + kSplitterBarWidth - 1, 0, x + kSplitterBarWidth - 1, client.y);
        x += kSplitterBarWidth;
    }
}

void CFlatSplitterWnd::OnLeftDown(wxMouseEvent& event)
{
    // A press left of W lies on the bar beside the page bar, which stays where it is.
    if (!SplitterPressStartsDrag(event.GetX(), MidViewWidth())) {
        event.Skip();
        return;
    }
    m_pressed = true;
    // The capture keeps motion and release coming here while the pointer is over a pane.
    if (!HasCapture())
        CaptureMouse();
}

void CFlatSplitterWnd::SnapBack()
{
    const int w = MidViewWidth();
    // Resets all three ideal widths from the client width and W. The drag goes on, as m_pressed is
    // left alone.
    const auto widths = SplitterColumnWidths(GetClientSize().x, w);
    for (int col = 0; col < kColumns; ++col)
        SetColumnInfo(col, widths[static_cast<std::size_t>(col)]);
    RecalcLayout();
}

void CFlatSplitterWnd::OnMotion(wxMouseEvent& event)
{
    const int x = event.GetX();
    // The sizing cursor stays during a drag even when the pointer goes left of W.
    SetCursor(x >= MidViewWidth() || m_pressed ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    if (!m_pressed)
        return;
    if (SplitterMoveSnapsBack(m_pressed, x, MidViewWidth())) {
        SnapBack();
        return;
    }
    // The bar follows the pointer (no inverted tracker).
    SetColumnInfo(1, SplitterMiddleWidthAfterDrag(x, MidViewWidth()));
    RecalcLayout();
}

void CFlatSplitterWnd::OnLeftUp(wxMouseEvent& event)
{
    if (!m_pressed) {
        event.Skip();
        return;
    }
    m_pressed = false;
    if (HasCapture())
        ReleaseMouse();
    // The release sets the width once more, since its position can differ from that of the last
    // motion.
    SetColumnInfo(1, SplitterMiddleWidthAfterDrag(event.GetX(), MidViewWidth()));
    RecalcLayout();
}

// The column keeps the width of the last motion; with the flag cleared, later motion no longer
// drags.
void CFlatSplitterWnd::OnCaptureLost(wxMouseCaptureLostEvent&) { m_pressed = false; }

void CFlatSplitterWnd::HideColumn(int col)
{
    // One column can be hidden at a time: a second call does nothing until ShowColumn has run.
    if (col < 0 || col >= kColumns || m_nHiddenCol != -1 || !m_panes[static_cast<std::size_t>(col)])
        return;
    m_nHiddenCol = col;
    m_panes[static_cast<std::size_t>(col)]->Hide();
    RecalcLayout();
}

void CFlatSplitterWnd::ShowColumn()
{
    if (m_nHiddenCol == -1)
        return;
    const auto col = static_cast<std::size_t>(m_nHiddenCol);
    // Cleared before the layout, which would otherwise skip the column again and leave its width
    // at 0.
    m_nHiddenCol = -1;
    m_panes[col]->Show();
    RecalcLayout();
}

}  // namespace corv
