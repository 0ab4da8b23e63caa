// The base of a self-drawn grid window: fixed header rows and columns that never scroll, a scrolling body, its
// own scroll bars, a selected cell (or row, or column), keyboard moves and header-border dragging. A derived
// class answers the counts and default sizes, paints each cell and hears about activations, right clicks,
// header double clicks, inserts and column resizes. Create it with Create after construction, so the derived
// class answers the layout questions.
#pragma once

#include <wx/scrolbar.h>
#include <wx/window.h>

#include "orvanta/controls/grid_model.h"

namespace corv::controls {

class CGridWnd : public wxWindow {
public:
    static constexpr int kHScrollId = 1001;
    static constexpr int kVScrollId = 1002;

    CGridWnd() = default;
    virtual bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0);

    void SetRowHeight(int row, int height, bool fixed);
    void SetColWidth(int col, int width, bool fixed);
    void SetRowResizable(int row, bool resizable);
    void SetColResizable(int col, bool resizable);
    bool AddRow(bool fixed, int index, bool redraw = true);
    bool AddCol(bool fixed, int index);
    bool DeleteRow(bool fixed, int index, bool redraw = true);
    bool DeleteCol(bool fixed, int index);

    const GridModel& Model() const { return m_model; }
    bool CellFromScreenPoint(int x, int y, int& row, int& col) const;
    void UpdateScrollBars();
    // Pane 0 of the main window's status bar; nothing without one.
    static void ShowStatusText(const wxString& text);

    // The whole grid as it would be painted.
    void RenderAll(wxDC& dc);
    bool IsDraggingRow() const { return m_bRowDragging; }
    bool IsDraggingCol() const { return m_bColDragging; }

protected:
    virtual int GetFixedRowCount() const = 0;
    virtual int GetFixedColCount() const = 0;
    virtual int GetRowCount() const = 0;
    virtual int GetColCount() const = 0;
    virtual int GetDefRowHeight() const = 0;
    virtual int GetDefColWidth() const = 0;
    virtual void DrawCornerCell(wxDC& dc, int fixedRow, int fixedCol, const wxRect& rect, bool selected) = 0;
    virtual void DrawColHeader(wxDC& dc, int fixedRow, int col, const wxRect& rect, bool selected) = 0;
    virtual void DrawRowHeader(wxDC& dc, int row, int fixedCol, const wxRect& rect, bool selected) = 0;
    virtual void DrawCell(wxDC& dc, int row, int col, const wxRect& rect, bool selected) = 0;
    virtual void OnRowInserting(int index) = 0;
    virtual void OnColInserting(int index) = 0;
    virtual void OnCellActivate(int row, int col) = 0;
    virtual void OnCellContextClick(int row, int col) = 0;
    // A double click on a row header (col -1) or a column header (row -1).
    virtual void OnHeaderDblClick(int row, int col) = 0;
    virtual void OnColResized(int col, int width) = 0;
    // The corner between the two scroll bars.
    virtual void PaintOutside(wxDC& dc, int cellsRight, int cellsBottom, int clientRight, int clientBottom);
    virtual void Initialise();

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag(int x, int y, bool apply);
    void Changed();

    GridModel m_model;
    wxScrollBar* m_hScroll = nullptr;
    wxScrollBar* m_vScroll = nullptr;
    wxFont m_font;
    int m_nDragRow = -1;
    int m_nDragCol = -1;
    int m_nDragX = 0;
    int m_nDragY = 0;
    Rect m_rcRowDrag;
    Rect m_rcColDrag;
    bool m_bRowDragging = false;
    bool m_bColDragging = false;
    bool m_bCreated = false;
};

}  // namespace corv::controls
