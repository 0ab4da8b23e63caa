/*
 * Keeps the row and column sizes, scroll position and selection of a grid and derives cell
 * rectangles, hit tests and scroll steps from them. Positions are not stored: rectangles are
 * summed from the sizes, starting at the first shown row or column, so a new size or scroll
 * position shows in the next query. LayoutBars stores the cells area that scroll limits, key moves
 * and drag sizes read, so it must run before those and again when the client size or the contents
 * change. Row scrolling carries the selected row along, while column scrolling leaves the selected
 * column alone.
 */
#include "orvanta/controls/grid_model.h"

#include <algorithm>

namespace corv::controls {
namespace {

using Sizes = std::vector<std::uint16_t>;

bool InRange(const Sizes& v, int i) { return i >= 0 && i < static_cast<int>(v.size()); }

// Adds the sizes from index from up to, but not including, to. Both ends are cut to the vector, so
// a bound past the end gives the sum of what is there and a reversed range gives 0.
int SumBefore(const Sizes& v, int from, int to)
{
    int sum = 0;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(v.size()); ++i)
        sum += v[static_cast<std::size_t>(i)];
    return sum;
}

int SizeOf(const Sizes& v, int i) { return InRange(v, i) ? v[static_cast<std::size_t>(i)] : 0; }

// Sizes are stored in 16 bits; a plain cast would wrap 70000 to 4464, while the clamp gives 65535,
// and a negative size becomes 0.
std::uint16_t Clamp16(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

void GridModel::Initialise(int fixedRows, int fixedCols, int rows, int cols, int defRowHeight, int defColWidth)
{
    m_defRowHeight = defRowHeight;
    m_defColWidth = defColWidth;
    m_fixedRowHeights.assign(static_cast<std::size_t>(std::max(fixedRows, 0)), Clamp16(defRowHeight));
    m_fixedColWidths.assign(static_cast<std::size_t>(std::max(fixedCols, 0)), Clamp16(defColWidth));
    m_rowHeights.assign(static_cast<std::size_t>(std::max(rows, 0)), Clamp16(defRowHeight));
    m_colWidths.assign(static_cast<std::size_t>(std::max(cols, 0)), Clamp16(defColWidth));
    m_rowLocked.assign(m_rowHeights.size(), 1);
    m_colLocked.assign(m_colWidths.size(), 0);
    m_firstRow = m_firstCol = 0;
    m_selRow = m_selCol = -1;
}

int GridModel::RowHeight(int row, bool fixed) const { return SizeOf(fixed ? m_fixedRowHeights : m_rowHeights, row); }
int GridModel::ColWidth(int col, bool fixed) const { return SizeOf(fixed ? m_fixedColWidths : m_colWidths, col); }
bool GridModel::RowLocked(int row) const { return SizeOf(m_rowLocked, row) != 0; }
bool GridModel::ColLocked(int col) const { return SizeOf(m_colLocked, col) != 0; }

bool GridModel::SetRowHeight(int row, int height, bool fixed)
{
    Sizes& v = fixed ? m_fixedRowHeights : m_rowHeights;
    if (!InRange(v, row))
        return false;
    v[static_cast<std::size_t>(row)] = Clamp16(height);
    return true;
}

bool GridModel::SetColWidth(int col, int width, bool fixed)
{
    Sizes& v = fixed ? m_fixedColWidths : m_colWidths;
    if (!InRange(v, col))
        return false;
    v[static_cast<std::size_t>(col)] = Clamp16(width);
    return true;
}

bool GridModel::SetRowResizable(int row, bool resizable)
{
    if (!InRange(m_rowLocked, row))
        return false;
    m_rowLocked[static_cast<std::size_t>(row)] = resizable ? 0 : 1;
    return true;
}

bool GridModel::SetColResizable(int col, bool resizable)
{
    if (!InRange(m_colLocked, col))
        return false;
    m_colLocked[static_cast<std::size_t>(col)] = resizable ? 0 : 1;
    return true;
}

bool GridModel::AddRow(bool fixed, int index)
{
    Sizes& v = fixed ? m_fixedRowHeights : m_rowHeights;
    const int count = static_cast<int>(v.size());
    if (index < -1 || index > count)
        return false;
    const int at = index == -1 ? count : index;
    v.insert(v.begin() + at, Clamp16(m_defRowHeight));
    if (!fixed) {
        // The lock flags run parallel to m_rowHeights, so both must grow at the same index; fixed
        // rows have no flags.
        m_rowLocked.insert(m_rowLocked.begin() + at, 1);
        if (m_selRow >= at)
            ++m_selRow;
    }
    return true;
}

bool GridModel::AddCol(bool fixed, int index)
{
    Sizes& v = fixed ? m_fixedColWidths : m_colWidths;
    const int count = static_cast<int>(v.size());
    if (index < -1 || index > count)
        return false;
    const int at = index == -1 ? count : index;
    v.insert(v.begin() + at, Clamp16(m_defColWidth));
    if (!fixed) {
        m_colLocked.insert(m_colLocked.begin() + at, index == -1 ? 0 : 1);
        if (m_selCol >= at)
            ++m_selCol;
    }
    return true;
}

bool GridModel::DeleteRow(bool fixed, int index)
{
    Sizes& v = fixed ? m_fixedRowHeights : m_rowHeights;
    const int count = static_cast<int>(v.size());
    if (count == 0 || index < -1 || index >= count)
        return false;
    const int at = index == -1 ? count - 1 : index;
    v.erase(v.begin() + at);
    if (!fixed) {
        m_rowLocked.erase(m_rowLocked.begin() + at);
        // Dropping the selected row drops the selected column too, because ClearSelection resets
        // both.
        if (m_selRow == at)
            ClearSelection();
        else if (m_selRow > at)
            --m_selRow;
        // Keeps the first shown row on an existing row when the last ones go, or at 0 when none is
        // left.
        m_firstRow = std::min(m_firstRow, std::max(Rows() - 1, 0));
    }
    return true;
}

bool GridModel::DeleteCol(bool fixed, int index)
{
    Sizes& v = fixed ? m_fixedColWidths : m_colWidths;
    const int count = static_cast<int>(v.size());
    if (count == 0 || index < -1 || index >= count)
        return false;
    const int at = index == -1 ? count - 1 : index;
    v.erase(v.begin() + at);
    if (!fixed) {
        m_colLocked.erase(m_colLocked.begin() + at);
        if (m_selCol == at)
            ClearSelection();
        else if (m_selCol > at)
            --m_selCol;
        m_firstCol = std::min(m_firstCol, Cols());
    }
    return true;
}

int GridModel::FixedWidth() const { return SumBefore(m_fixedColWidths, 0, FixedCols()); }
int GridModel::FixedHeight() const { return SumBefore(m_fixedRowHeights, 0, FixedRows()); }

Rect GridModel::CornerRect(int fixedRow, int fixedCol) const
{
    const int x = SumBefore(m_fixedColWidths, 0, fixedCol);
    const int y = SumBefore(m_fixedRowHeights, 0, fixedRow);
    return Rect{x, y, x + SizeOf(m_fixedColWidths, fixedCol), y + SizeOf(m_fixedRowHeights, fixedRow)};
}

Rect GridModel::ColHeaderRect(int fixedRow, int col) const
{
    const int x = FixedWidth() + SumBefore(m_colWidths, m_firstCol, std::max(col, m_firstCol));
    const int y = SumBefore(m_fixedRowHeights, 0, fixedRow);
    return Rect{x, y, x + SizeOf(m_colWidths, col), y + SizeOf(m_fixedRowHeights, fixedRow)};
}

Rect GridModel::RowHeaderRect(int row, int fixedCol) const
{
    const int x = SumBefore(m_fixedColWidths, 0, fixedCol);
    const int y = FixedHeight() + SumBefore(m_rowHeights, m_firstRow, std::max(row, m_firstRow));
    return Rect{x, y, x + SizeOf(m_fixedColWidths, fixedCol), y + SizeOf(m_rowHeights, row)};
}

Rect GridModel::CellRect(int row, int col) const
{
    const int x = FixedWidth() + SumBefore(m_colWidths, m_firstCol, std::max(col, m_firstCol));
    const int y = FixedHeight() + SumBefore(m_rowHeights, m_firstRow, std::max(row, m_firstRow));
    return Rect{x, y, x + SizeOf(m_colWidths, col), y + SizeOf(m_rowHeights, row)};
}

int GridModel::RowFromPoint(int x, int y) const
{
    if (Rows() == 0 || Cols() == 0 || x >= CellRect(0, Cols() - 1).right)
        return -1;
    for (int r = m_firstRow; r < Rows(); ++r) {
        const Rect c = CellRect(r, 0);
        // Both edges are exclusive: a row from 20 to 40 is hit at 21 to 39, and a point on a
        // border hits nothing.
        if (c.top < y && y < c.bottom)
            return r;
        if (c.top >= y)
            break;
    }
    return -1;
}

int GridModel::ColFromPoint(int x, int y) const
{
    if (Rows() == 0 || Cols() == 0 || y >= CellRect(Rows() - 1, 0).bottom)
        return -1;
    for (int c = m_firstCol; c < Cols(); ++c) {
        const Rect r = CellRect(0, c);
        if (r.left < x && x < r.right)
            return c;
        if (r.left >= x)
            break;
    }
    return -1;
}

int GridModel::RowBorderFromPoint(int x, int y, Rect& rect) const
{
    if (FixedCols() == 0 || x > FixedWidth())
        return -1;
    for (int r = m_firstRow; r < Rows(); ++r) {
        const Rect h = RowHeaderRect(r, 0);
        if (h.bottom == y || h.bottom == y - 1) {
            rect = h;
            return r;
        }
        if (h.bottom > y)
            break;
    }
    return -1;
}

int GridModel::ColBorderFromPoint(int x, int y, Rect& rect) const
{
    if (FixedRows() == 0 || y > FixedHeight())
        return -1;
    for (int c = m_firstCol; c < Cols(); ++c) {
        const Rect h = ColHeaderRect(0, c);
        if (h.right == x || h.right == x - 1) {
            rect = h;
            return c;
        }
        if (h.right > x)
            break;
    }
    return -1;
}

GridBars GridModel::LayoutBars(int clientWidth, int clientHeight)
{
    GridBars bars;
    const int t = kGridBarThickness;
    // The sum starts at the first shown column, so columns scrolled away are not counted; the
    // m_firstCol test keeps the bar there for scrolling back. The bar thickness is taken off
    // whether or not the other bar shows, so the two tests do not depend on each other.
    bars.horizontal = clientWidth - t < FixedWidth() + SumBefore(m_colWidths, m_firstCol, Cols()) || m_firstCol > 0;
    bars.vertical = clientHeight - t < FixedHeight() + SumBefore(m_rowHeights, m_firstRow, Rows()) || m_firstRow > 0;
    const int cellsRight = clientWidth - (bars.vertical ? t : 0);
    const int cellsBottom = clientHeight - (bars.horizontal ? t : 0);
    bars.hBar = Rect{0, clientHeight - t, cellsRight, clientHeight};
    bars.vBar = Rect{clientWidth - t, 0, clientWidth, cellsBottom};
    bars.cells = Rect{0, 0, cellsRight, cellsBottom};
    m_cells = bars.cells;
    return bars;
}

bool GridModel::LastRowFitsFrom(int first) const
{
    if (Rows() == 0)
        return true;
    return FixedHeight() + SumBefore(m_rowHeights, first, Rows()) <= m_cells.bottom;
}

// Finds the smallest first row from which all remaining rows fit. Ten rows of 20 under a header of
// 20, with the cells ending at 100, give 6, as four rows fit; if not even the last row fits, its
// own index is the limit.
int GridModel::VScrollMax() const
{
    for (int first = 0; first < Rows(); ++first)
        if (LastRowFitsFrom(first))
            return first;
    return std::max(Rows() - 1, 0);
}

bool GridModel::IsCellVisible(int row, int col) const
{
    if (row < m_firstRow || col < m_firstCol)
        return false;
    const Rect c = CellRect(row, col);
    return c.left < m_cells.right && c.top < m_cells.bottom;
}

bool GridModel::LineUp()
{
    if (m_firstRow <= 0)
        return false;
    --m_firstRow;
    // The selection moves with the scroll position, so Key must not move it again after calling
    // this; row 0 stays selected.
    if (m_selRow > 0)
        --m_selRow;
    return true;
}

bool GridModel::LineDown()
{
    // Stops once the last row ends above the bottom of the cells area, and in any case when the
    // last row is the first shown.
    if (Rows() == 0 || CellRect(Rows() - 1, 0).bottom < m_cells.bottom || m_firstRow >= Rows() - 1)
        return false;
    ++m_firstRow;
    if (m_selRow >= 0 && m_selRow < Rows() - 1)
        ++m_selRow;
    return true;
}

bool GridModel::PageUp()
{
    if (m_firstRow <= 0)
        return false;
    m_firstRow = std::max(m_firstRow - 4, 0);
    if (m_selRow >= 0)
        m_selRow = std::max(m_selRow - 4, 0);
    return true;
}

// Takes smaller steps near the end: 1, 2 or 3 rows when the rest would fit from 1, 3 or 6 rows
// further down, otherwise 4. In the ten-row example at VScrollMax, row 0 goes to 3, 5 and 6, and
// from there one row at a time up to the last.
bool GridModel::PageDown()
{
    int step = 4;
    if (LastRowFitsFrom(m_firstRow + 1))
        step = 1;
    else if (LastRowFitsFrom(m_firstRow + 3))
        step = 2;
    else if (LastRowFitsFrom(m_firstRow + 6))
        step = 3;
    step = std::min(step, Rows() - 1 - m_firstRow);
    if (step <= 0)
        return false;
    m_firstRow += step;
    if (m_selRow >= 0)
        m_selRow = std::min(m_selRow + step, Rows() - 1);
    return true;
}

bool GridModel::ScrollRowsTo(int position)
{
    position = std::clamp(position, 0, std::max(Rows() - 1, 0));
    if (position == m_firstRow)
        return false;
    // Shifts the selection by the scrolled distance: from first row 2 to 6, selected row 5 becomes
    // 9 if the grid has it. An empty grid has already returned, so the upper bound is not
    // negative.
    if (m_selRow >= 0)
        m_selRow = std::clamp(m_selRow + position - m_firstRow, 0, Rows() - 1);
    m_firstRow = position;
    return true;
}

bool GridModel::LineLeft()
{
    if (m_firstCol <= 0)
        return false;
    --m_firstCol;
    return true;
}

bool GridModel::LineRight()
{
    if (m_firstCol >= Cols())
        return false;
    ++m_firstCol;
    return true;
}

bool GridModel::PageLeft() { return ScrollColsTo(m_firstCol - 4); }
bool GridModel::PageRight() { return ScrollColsTo(m_firstCol + 4); }

bool GridModel::ScrollColsTo(int position)
{
    // Scrolling may go one past the last column, which leaves no scrolling column visible, and
    // DeleteCol keeps the same limit; rows stop at the last row instead.
    position = std::clamp(position, 0, Cols());
    if (position == m_firstCol)
        return false;
    m_firstCol = position;
    return true;
}

bool GridModel::PressAt(int x, int y)
{
    const int row = RowFromPoint(x, y);
    if (row < 0)
        return false;
    m_selRow = row;
    const int col = ColFromPoint(x, y);
    if (col >= 0)
        m_selCol = col;
    return true;
}

bool GridModel::Key(GridKey key, bool& activated)
{
    activated = false;
    // Page keys work without a selection and count as taken even when nothing scrolls.
    if (key == GridKey::PageUp)
        return PageUp(), true;
    if (key == GridKey::PageDown)
        return PageDown(), true;
    if (m_selRow < 0 && m_selCol < 0)
        return false;
    switch (key) {
    case GridKey::Tab:
        if (m_selCol + 1 < Cols()) {
            ++m_selCol;
        } else if (m_selRow + 1 < Rows()) {
            ++m_selRow;
            // Wraps to the first shown column, not to column 0; after the last cell the selection
            // returns to the first shown row as well.
            m_selCol = m_firstCol;
        } else {
            m_selRow = m_firstRow;
            m_selCol = m_firstCol;
        }
        return true;
    case GridKey::Enter:
        activated = true;
        return true;
    case GridKey::Left:
        // LineLeft does not touch the selected column, so the step below is still needed; Up and
        // Down differ, as LineUp and LineDown move the selected row themselves.
        if (m_selCol <= m_firstCol)
            LineLeft();
        if (m_selCol > 0)
            --m_selCol;
        return true;
    case GridKey::Up:
        if (m_selRow > m_firstRow)
            --m_selRow;
        else
            LineUp();
        return true;
    case GridKey::Right:
        if (m_selCol >= Cols() - 1)
            return true;
        ++m_selCol;
        // Scrolls until the selected column fits or is itself the first shown, which ends the loop
        // for a column wider than the area. With a header and columns of 60 and a right limit of
        // 240, column 3 ends at 300, so one step brings it to 240.
        while (CellRect(std::max(m_selRow, 0), m_selCol).right > m_cells.right && m_firstCol < m_selCol)
            LineRight();
        return true;
    case GridKey::Down:
        if (m_selRow >= Rows() - 1)
            return true;
        if (CellRect(m_selRow + 1, 0).bottom <= m_cells.bottom)
            ++m_selRow;
        else
            LineDown();
        return true;
    default:
        return false;
    }
}

// The pointer's pixel belongs to the row: a header top at 40 and y 59 give 20. A pointer above the
// top gives 1, so a drag cannot shrink a row to nothing, and one below the cells area counts as
// its last pixel.
int GridModel::RowDragHeight(int row, int y) const
{
    const Rect header = RowHeaderRect(row, 0);
    return std::max(std::min(y, m_cells.bottom - 1), header.top) - header.top + 1;
}

int GridModel::ColDragWidth(int col, int x) const
{
    const Rect header = ColHeaderRect(0, col);
    return std::max(std::min(x, m_cells.right - 1), header.left) - header.left + 1;
}

}  // namespace corv::controls
