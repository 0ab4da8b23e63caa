// Geometry and selection of the scrolling grid: fixed header rows and columns that never scroll, a body of
// scrolling rows and columns, the selected cell (or row, or column), scroll steps, keyboard moves and the
// sizes that a border drag gives. The window that draws it lives in ui/grid_wnd.
#pragma once

#include <cstdint>
#include <vector>

#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

inline constexpr int kGridBarThickness = 16;

struct GridBars {
    bool horizontal = false;
    bool vertical = false;
    Rect hBar, vBar, cells;
};

enum class GridKey { Tab, Enter, Left, Right, Up, Down, PageUp, PageDown, Other };

class GridModel {
public:
    // Fills the size arrays with the default sizes; scrolling rows start locked, scrolling columns unlocked.
    void Initialise(int fixedRows, int fixedCols, int rows, int cols, int defRowHeight, int defColWidth);

    int FixedRows() const { return static_cast<int>(m_fixedRowHeights.size()); }
    int FixedCols() const { return static_cast<int>(m_fixedColWidths.size()); }
    int Rows() const { return static_cast<int>(m_rowHeights.size()); }
    int Cols() const { return static_cast<int>(m_colWidths.size()); }
    int RowHeight(int row, bool fixed) const;
    int ColWidth(int col, bool fixed) const;
    bool RowLocked(int row) const;
    bool ColLocked(int col) const;

    // Out-of-range indexes do nothing and return false.
    bool SetRowHeight(int row, int height, bool fixed);
    bool SetColWidth(int col, int width, bool fixed);
    bool SetRowResizable(int row, bool resizable);
    bool SetColResizable(int col, bool resizable);

    // index -1 appends; an index beyond the count fails. A new row gets the default height, locked; a new column
    // the default width, locked when inserted and resizable when appended. A selection at or after an inserted
    // scrolling row or column moves with it.
    bool AddRow(bool fixed, int index);
    bool AddCol(bool fixed, int index);
    // index -1 removes the last; an empty set or an index at or beyond the count fails. Removing the selected
    // row or column clears the selection; removing one before it keeps the same row or column selected.
    bool DeleteRow(bool fixed, int index);
    bool DeleteCol(bool fixed, int index);

    // Client-coordinate rectangles. A scrolling index before the first shown one counts as the first shown one;
    // an index beyond its count gives width or height 0.
    Rect CornerRect(int fixedRow, int fixedCol) const;
    Rect ColHeaderRect(int fixedRow, int col) const;
    Rect RowHeaderRect(int row, int fixedCol) const;
    Rect CellRect(int row, int col) const;

    int RowFromPoint(int x, int y) const;
    int ColFromPoint(int x, int y) const;
    // The row whose bottom edge lies at y or y - 1, inside the row-header area; its header cell comes back in
    // rect. -1 without fixed columns or when nothing matches. Columns likewise.
    int RowBorderFromPoint(int x, int y, Rect& rect) const;
    int ColBorderFromPoint(int x, int y, Rect& rect) const;

    // Lays out the scroll bars for a client size and keeps the cells area.
    GridBars LayoutBars(int clientWidth, int clientHeight);
    const Rect& Cells() const { return m_cells; }
    int VScrollMax() const;
    int HScrollMax() const { return Cols(); }
    bool IsCellVisible(int row, int col) const;

    int FirstRow() const { return m_firstRow; }
    int FirstCol() const { return m_firstCol; }
    int SelRow() const { return m_selRow; }
    int SelCol() const { return m_selCol; }
    void ClearSelection() { m_selRow = m_selCol = -1; }

    // Scrolling; each returns whether the first shown row or column changed.
    bool LineUp();
    bool LineDown();
    bool PageUp();
    bool PageDown();
    bool ScrollRowsTo(int position);
    bool LineLeft();
    bool LineRight();
    bool PageLeft();
    bool PageRight();
    bool ScrollColsTo(int position);

    // A left press at a point: a hit row becomes the selected row, a hit column with it the selected column
    // (without a column hit the column stays). A hit column alone selects nothing. Returns whether anything
    // was selected.
    bool PressAt(int x, int y);

    // A key; returns true when the key was taken (Right on the last column and Down on the last row are taken
    // and change nothing). Enter is reported through activated.
    bool Key(GridKey key, bool& activated);

    // The sizes that a border drag ended at a pointer position gives.
    int RowDragHeight(int row, int y) const;
    int ColDragWidth(int col, int x) const;

private:
    bool LastRowFitsFrom(int first) const;
    int FixedWidth() const;
    int FixedHeight() const;

    std::vector<std::uint16_t> m_fixedRowHeights, m_fixedColWidths, m_rowHeights, m_colWidths;
    std::vector<std::uint16_t> m_rowLocked, m_colLocked;
    int m_defRowHeight = 20;
    int m_defColWidth = 60;
    int m_firstRow = 0;
    int m_firstCol = 0;
    int m_selRow = -1;
    int m_selCol = -1;
    Rect m_cells;
};

}  // namespace corv::controls
