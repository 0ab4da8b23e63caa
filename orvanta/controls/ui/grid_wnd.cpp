/*
 * Turns window events into calls on the grid model, then brings the scroll bars and the picture
 * into line with it. The model holds the layout, scroll position and selection; the window adds
 * only the state of a border drag and the painting. Most changes end in Changed, which sets the
 * bars again and asks for a repaint, and painting then reads everything back from the model. A
 * drag runs from OnMotion, which notes the border under the pointer, through OnLeftDown to
 * EndDrag. Create must have succeeded before the window is of use.
 */
#include "orvanta/controls/ui/grid_wnd.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

namespace corv::controls {
namespace {

// The model's Rect holds edges, while wxRect wants an origin and a size.
wxRect ToWx(const Rect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

bool CGridWnd::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // wxWANTS_CHARS lets Tab, Enter and the arrows reach OnKeyDown instead of being spent on
    // dialog navigation. On failure no scroll bar exists yet, and UpdateScrollBars returns early
    // on that.
    if (!wxWindow::Create(parent, id, pos, size, style | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops a separate background
    // erase, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The size is in pixels: 12 high, with the width left to the font. The weight of 550 lies
    // between medium (500) and semibold (600).
    m_font = wxFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS).FaceName("Arial Unicode MS"));
    m_font.SetNumericWeight(550);
    SetFont(m_font);
    m_hScroll = new wxScrollBar(this, kHScrollId, wxDefaultPosition, wxSize(-1, kGridBarThickness), wxSB_HORIZONTAL);
    m_vScroll = new wxScrollBar(this, kVScrollId, wxDefaultPosition, wxSize(kGridBarThickness, -1), wxSB_VERTICAL);
    // The model gets its counts and default sizes here, before UpdateScrollBars at the end lays
    // the bars out from them.
    Initialise();
    m_bCreated = true;
    Bind(wxEVT_PAINT, &CGridWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CGridWnd::OnSize, this);
    Bind(wxEVT_SCROLL_LINEUP, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_LINEDOWN, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_PAGEUP, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_PAGEDOWN, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_CHANGED, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_TOP, &CGridWnd::OnScroll, this);
    Bind(wxEVT_SCROLL_BOTTOM, &CGridWnd::OnScroll, this);
    Bind(wxEVT_LEFT_DOWN, &CGridWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CGridWnd::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CGridWnd::OnRightDown, this);
    Bind(wxEVT_MOTION, &CGridWnd::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &CGridWnd::OnDoubleClick, this);
    Bind(wxEVT_KEY_DOWN, &CGridWnd::OnKeyDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGridWnd::OnCaptureLost, this);
    UpdateScrollBars();
    return true;
}

void CGridWnd::Initialise()
{
    m_model.Initialise(GetFixedRowCount(), GetFixedColCount(), GetRowCount(), GetColCount(), GetDefRowHeight(),
                       GetDefColWidth());
}

void CGridWnd::UpdateScrollBars()
{
    if (!m_hScroll)
        return;
    const wxSize client = GetClientSize();
    const GridBars bars = m_model.LayoutBars(client.x, client.y);
    m_hScroll->SetSize(ToWx(bars.hBar));
    m_vScroll->SetSize(ToWx(bars.vBar));
    m_hScroll->Show(bars.horizontal);
    m_vScroll->Show(bars.vertical);
    // A thumb of 1 in a range of max + 1 makes max the last position the bar can reach: with
    // HScrollMax() at 9 the range is 10 and positions run from 0 to 9. One unit is one column here
    // and one row below, not a pixel.
    m_hScroll->SetScrollbar(m_model.FirstCol(), 1, m_model.HScrollMax() + 1, 1);
    m_vScroll->SetScrollbar(m_model.FirstRow(), 1, m_model.VScrollMax() + 1, 1);
}

// The bars come first because a change of size or count can alter which bars show and how far they
// reach. Refresh(false) leaves out the background erase, since OnPaint covers the whole area.
void CGridWnd::Changed()
{
    UpdateScrollBars();
    Refresh(false);
}

void CGridWnd::SetRowHeight(int row, int height, bool fixed)
{
    // The model returns whether to redraw, so a refused call costs no repaint.
    if (m_model.SetRowHeight(row, height, fixed))
        Changed();
}

void CGridWnd::SetColWidth(int col, int width, bool fixed)
{
    if (m_model.SetColWidth(col, width, fixed))
        Changed();
}

void CGridWnd::SetRowResizable(int row, bool resizable) { m_model.SetRowResizable(row, resizable); }
void CGridWnd::SetColResizable(int col, bool resizable) { m_model.SetColResizable(col, resizable); }

bool CGridWnd::AddRow(bool fixed, int index, bool redraw)
{
    // An index of -1 means the end. With 5 body rows, -1 to 5 are accepted, and both -1 and 5 add
    // after the last row.
    if (index < -1 || index > (fixed ? m_model.FixedRows() : m_model.Rows()))
        return false;
    // The derived class hears of a body row before the model grows, so Model() still shows the old
    // count inside the hook. It gets the real index, never -1. Fixed rows are added without
    // notice.
    if (!fixed)
        OnRowInserting(index == -1 ? m_model.Rows() : index);
    m_model.AddRow(fixed, index);
    // The bars are brought up to date even when redraw is false, so a caller adding many rows can
    // put off just the repaint.
    UpdateScrollBars();
    if (redraw)
        Refresh(false);
    return true;
}

bool CGridWnd::AddCol(bool fixed, int index)
{
    if (index < -1 || index > (fixed ? m_model.FixedCols() : m_model.Cols()))
        return false;
    if (!fixed)
        OnColInserting(index == -1 ? m_model.Cols() : index);
    m_model.AddCol(fixed, index);
    Changed();
    return true;
}

// The model checks the index, and a false from it leaves the window as it was. No hook tells the
// derived class of a deletion, so the caller must keep its data in step.
bool CGridWnd::DeleteRow(bool fixed, int index, bool redraw)
{
    if (!m_model.DeleteRow(fixed, index))
        return false;
    UpdateScrollBars();
    if (redraw)
        Refresh(false);
    return true;
}

bool CGridWnd::DeleteCol(bool fixed, int index)
{
    if (!m_model.DeleteCol(fixed, index))
        return false;
    Changed();
    return true;
}

bool CGridWnd::CellFromScreenPoint(int x, int y, int& row, int& col) const
{
    // The point arrives in screen coordinates, while the model works in client ones. Both outputs
    // are written even when the result is false, so use them only after true.
    const wxPoint p = ScreenToClient(wxPoint(x, y));
    row = m_model.RowFromPoint(p.x, p.y);
    col = m_model.ColFromPoint(p.x, p.y);
    return row >= 0 && col >= 0 && m_model.IsCellVisible(row, col);
}

void CGridWnd::ShowStatusText(const wxString& text)
{
    auto* frame = wxTheApp ? dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()) : nullptr;
    if (!frame || !frame->GetStatusBar())
        return;
    frame->GetStatusBar()->SetStatusText(text, 0);
    // Update asks for the pending repaint at once, so the text need not wait for the event loop
    // while the caller is busy.
    frame->Update();
}

void CGridWnd::PaintOutside(wxDC& dc, int cellsRight, int cellsBottom, int clientRight, int clientBottom)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    // With cells ending at 284, 184 in a client area of 300 by 200, this fills a square of 16 by
    // 16 at that point. It shrinks to nothing when the edges meet.
    dc.DrawRectangle(cellsRight, cellsBottom, clientRight - cellsRight, clientBottom - cellsBottom);
}

void CGridWnd::RenderAll(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(m_font);
    const GridModel& m = m_model;
    const int selRow = m.SelRow();
    const int selCol = m.SelCol();
    // Rectangles move right and down as the indices grow, so the first one past the client edge
    // ends its loop. One that is only partly in view is still drawn.
    auto beyond = [&](const Rect& r) { return r.left > client.x || r.top > client.y; };
    for (int fr = 0; fr < m.FixedRows(); ++fr) {
        for (int fc = 0; fc < m.FixedCols(); ++fc)
            DrawCornerCell(dc, fr, fc, ToWx(m.CornerRect(fr, fc)), false);
        for (int c = m.FirstCol(); c < m.Cols(); ++c) {
            const Rect r = m.ColHeaderRect(fr, c);
            if (beyond(r))
                break;
            // A column header is marked only when the whole column is selected, while a row header
            // is marked for a single selected cell in its row too.
            DrawColHeader(dc, fr, c, ToWx(r), selRow < 0 && selCol == c);
        }
    }
    for (int row = m.FirstRow(); row < m.Rows(); ++row) {
        if (m.RowHeaderRect(row, 0).top > client.y)
            break;
        for (int fc = 0; fc < m.FixedCols(); ++fc)
            DrawRowHeader(dc, row, fc, ToWx(m.RowHeaderRect(row, fc)), row == selRow);
        for (int c = m.FirstCol(); c < m.Cols(); ++c) {
            const Rect r = m.CellRect(row, c);
            if (beyond(r))
                break;
            // An index of -1 stands for the whole line. Row 2 with column -1 marks every cell of
            // row 2, row -1 with column 4 marks column 4, and 2 with 4 marks one cell. With both
            // at -1 nothing matches.
            const bool selected = (row == selRow && (selCol < 0 || c == selCol)) || (selRow < 0 && c == selCol);
            DrawCell(dc, row, c, ToWx(r), selected);
        }
    }
}

void CGridWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const Rect& cells = m_model.Cells();
    {
        // The clip keeps cells that are partly in view from spilling past the cell area. It ends
        // with this block, before PaintOutside draws beyond that area.
        wxDCClipper clip(dc, ToWx(cells));
        RenderAll(dc);
        // The drag line is drawn last, over the cells, and is gone at the next repaint once the
        // flags are cleared.
        if (m_bRowDragging || m_bColDragging) {
            dc.SetPen(*wxBLACK_PEN);
            if (m_bColDragging)
                dc.DrawLine(m_nDragX, 0, m_nDragX, cells.bottom);
            else
                dc.DrawLine(0, m_nDragY, cells.right, m_nDragY);
        }
    }
    const wxSize client = GetClientSize();
    PaintOutside(dc, cells.right, cells.bottom, client.x, client.y);
}

void CGridWnd::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (m_bCreated)
        Changed();
}

void CGridWnd::OnScroll(wxScrollEvent& event)
{
    const wxEventType type = event.GetEventType();
    // Line and page steps go to the model, which decides how far they move; the other events carry
    // a position to take over. Changed then writes the model's position back to the bar.
    if (event.GetEventObject() == m_vScroll) {
        if (type == wxEVT_SCROLL_LINEUP)
            m_model.LineUp();
        else if (type == wxEVT_SCROLL_LINEDOWN)
            m_model.LineDown();
        else if (type == wxEVT_SCROLL_PAGEUP)
            m_model.PageUp();
        else if (type == wxEVT_SCROLL_PAGEDOWN)
            m_model.PageDown();
        else
            m_model.ScrollRowsTo(event.GetPosition());
    } else if (event.GetEventObject() == m_hScroll) {
        if (type == wxEVT_SCROLL_LINEUP)
            m_model.LineLeft();
        else if (type == wxEVT_SCROLL_LINEDOWN)
            m_model.LineRight();
        else if (type == wxEVT_SCROLL_PAGEUP)
            m_model.PageLeft();
        else if (type == wxEVT_SCROLL_PAGEDOWN)
            m_model.PageRight();
        else
            m_model.ScrollColsTo(event.GetPosition());
    } else {
        event.Skip();
        return;
    }
    Changed();
}

void CGridWnd::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    const int x = event.GetX();
    const int y = event.GetY();
    const Rect& cells = m_model.Cells();
    // During a drag only the line moves. The row or column keeps its size until EndDrag. With a
    // row top of 40 and a cells bottom of 200, a pointer at 20 gives 40 and one at 250 gives 199.
    if (m_bRowDragging) {
        // The line stays between the row's top and the cells bottom.
        m_nDragY = std::clamp(y, m_rcRowDrag.top, cells.bottom - 1);
        Refresh(false);
        return;
    }
    if (m_bColDragging) {
        m_nDragX = std::clamp(x, m_rcColDrag.left, cells.right - 1);
        Refresh(false);
        return;
    }
    Rect header;
    // Without a drag, each move notes the border under the pointer, and OnLeftDown relies on that
    // note. Rows are tested first, so a row border wins where both would match.
    const int row = m_model.RowBorderFromPoint(x, y, header);
    if (row >= 0 && !m_model.RowLocked(row)) {
        SetCursor(wxCursor(wxCURSOR_SIZENS));
        m_nDragRow = row;
        m_rcRowDrag = header;
        m_nDragY = y;
        // At most one of the two candidates may be set: OnLeftDown looks at the column first, so a
        // stale column would win over this row.
        m_nDragCol = -1;
        return;
    }
    const int col = m_model.ColBorderFromPoint(x, y, header);
    if (col >= 0) {
        SetCursor(wxCursor(wxCURSOR_SIZEWE));
        m_nDragCol = col;
        m_rcColDrag = header;
        m_nDragX = x;
        m_nDragRow = -1;
        return;
    }
    SetCursor(wxNullCursor);
    m_nDragRow = m_nDragCol = -1;
}

void CGridWnd::OnLeftDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    const Rect& cells = m_model.Cells();
    if (x < cells.left || x >= cells.right || y < cells.top || y >= cells.bottom)
        return;
    // The lock is asked again at the press, since it may have changed after the last move.
    if (m_nDragCol >= 0 && !m_model.ColLocked(m_nDragCol)) {
        m_bColDragging = true;
        m_nDragX = x;
        // With the mouse captured, moves and the release arrive even when the pointer leaves the
        // window.
        CaptureMouse();
        Refresh(false);
    } else if (m_nDragRow >= 0 && !m_model.RowLocked(m_nDragRow)) {
        m_bRowDragging = true;
        m_nDragY = y;
        CaptureMouse();
        Refresh(false);
    } else if (m_model.PressAt(x, y)) {
        Refresh(false);
    }
    SetFocus();
    event.Skip();
}

void CGridWnd::EndDrag(int x, int y, bool apply)
{
    // The kind of drag is saved before both flags are cleared; the code below needs it, and
    // clearing first means that nothing set off by ReleaseMouse sees a drag still running.
    const bool row = m_bRowDragging;
    m_bRowDragging = m_bColDragging = false;
    // After a lost capture there is none left to release, and releasing without one is an error in
    // wxWidgets.
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    if (apply && row) {
        // The model is called directly, not through the public setters, so the single Changed
        // below covers the resize and the removal of the line. Only columns report their new width
        // to the derived class.
        m_model.SetRowHeight(m_nDragRow, m_model.RowDragHeight(m_nDragRow, y), false);
    } else if (apply) {
        const int width = m_model.ColDragWidth(m_nDragCol, x);
        m_model.SetColWidth(m_nDragCol, width, false);
        OnColResized(m_nDragCol, width);
    }
    Changed();
}

void CGridWnd::OnLeftUp(wxMouseEvent& event)
{
    if (m_bRowDragging || m_bColDragging)
        EndDrag(event.GetX(), event.GetY(), true);
    else
        event.Skip();
}

void CGridWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // wxWidgets requires a window that captures the mouse to handle this event. The drag is
    // dropped and the old size stays.
    if (m_bRowDragging || m_bColDragging)
        EndDrag(m_nDragX, m_nDragY, false);
}

void CGridWnd::OnRightDown(wxMouseEvent& event)
{
    // The hook gets the selected cell, not the one under the pointer, and only when both indices
    // are set. It runs before the selection is cleared, so it can still read it.
    if (m_model.SelRow() >= 0 && m_model.SelCol() >= 0)
        OnCellContextClick(m_model.SelRow(), m_model.SelCol());
    m_model.ClearSelection();
    Refresh(false);
    event.Skip();
}

void CGridWnd::OnDoubleClick(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    const Rect& cells = m_model.Cells();
    if (x < cells.left || x >= cells.right || y < cells.top || y >= cells.bottom)
        return;
    const int row = m_model.RowFromPoint(x, y);
    const int col = m_model.ColFromPoint(x, y);
    // Exactly one index must be valid: 3, -1 is a row header and -1, 2 a column header, while a
    // body cell (both) or the corner (neither) calls no hook.
    if ((row >= 0) != (col >= 0))
        OnHeaderDblClick(row, col);
    event.Skip();
}

void CGridWnd::OnKeyDown(wxKeyEvent& event)
{
    GridKey key = GridKey::Other;
    switch (event.GetKeyCode()) {
    case WXK_TAB:
        key = GridKey::Tab;
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        key = GridKey::Enter;
        break;
    case WXK_LEFT:
        key = GridKey::Left;
        break;
    case WXK_RIGHT:
        key = GridKey::Right;
        break;
    case WXK_UP:
        key = GridKey::Up;
        break;
    case WXK_DOWN:
        key = GridKey::Down;
        break;
    case WXK_PAGEUP:
        key = GridKey::PageUp;
        break;
    case WXK_PAGEDOWN:
        key = GridKey::PageDown;
        break;
    default:
        break;
    }
    bool activated = false;
    // Keys that are not mapped, or that the model declines, pass on to the default handling.
    if (key == GridKey::Other || !m_model.Key(key, activated)) {
        event.Skip();
        return;
    }
    if (activated)
        OnCellActivate(m_model.SelRow(), m_model.SelCol());
    Changed();
    // Focus is taken last, so the grid ends up with it even if OnCellActivate moved it.
    SetFocus();
}

}  // namespace corv::controls
