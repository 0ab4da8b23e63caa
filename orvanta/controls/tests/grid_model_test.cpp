// The grid's geometry, selection, scrolling, keys and border drags, without a display.
#include <gtest/gtest.h>

#include "orvanta/controls/grid_model.h"

namespace corv::controls {
namespace {

// One fixed row of 20, one fixed column of 40; 10 rows of 20 and 6 columns of 60; a 316 x 136 client, so the
// cells area is 300 x 120 with both bars: five rows and four columns show (the fourth in part).
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.Initialise(1, 1, 10, 6, 20, 60);
        grid.SetColWidth(0, 40, true);
        bars = grid.LayoutBars(316, 136);
    }
    GridModel grid;
    GridBars bars;
};

TEST_F(GridFixture, BarsAndRectangles)
{
    EXPECT_TRUE(bars.horizontal);
    EXPECT_TRUE(bars.vertical);
    EXPECT_EQ(bars.cells, (Rect{0, 0, 300, 120}));
    EXPECT_EQ(bars.hBar, (Rect{0, 120, 300, 136}));
    EXPECT_EQ(bars.vBar, (Rect{300, 0, 316, 120}));
    EXPECT_EQ(grid.CornerRect(0, 0), (Rect{0, 0, 40, 20}));
    EXPECT_EQ(grid.ColHeaderRect(0, 2), (Rect{160, 0, 220, 20}));
    EXPECT_EQ(grid.RowHeaderRect(3, 0), (Rect{0, 80, 40, 100}));
    EXPECT_EQ(grid.CellRect(3, 2), (Rect{160, 80, 220, 100}));
    EXPECT_EQ(grid.CellRect(3, 6).Width(), 0);  // beyond the columns
    EXPECT_EQ(grid.VScrollMax(), 5);            // rows 5..9 fill exactly the 100 pixels below the header
    EXPECT_EQ(grid.HScrollMax(), 6);

    // Scrolled: the headers stay, the body moves; an index before the first shown one counts as the first.
    grid.ScrollRowsTo(2);
    grid.ScrollColsTo(1);
    EXPECT_EQ(grid.CornerRect(0, 0), (Rect{0, 0, 40, 20}));
    EXPECT_EQ(grid.CellRect(3, 2), (Rect{100, 40, 160, 60}));
    EXPECT_EQ(grid.CellRect(0, 0), (Rect{40, 20, 100, 40}));
    EXPECT_FALSE(grid.IsCellVisible(1, 3));
    EXPECT_TRUE(grid.IsCellVisible(6, 4));
    EXPECT_FALSE(grid.IsCellVisible(7, 4));  // its top is the cells bottom
}

TEST(GridBars, AGridThatFitsShowsNoBarsAndDoesNotScroll)
{
    GridModel grid;
    grid.Initialise(1, 1, 3, 2, 20, 60);
    const GridBars bars = grid.LayoutBars(400, 300);
    EXPECT_FALSE(bars.horizontal);
    EXPECT_FALSE(bars.vertical);
    EXPECT_EQ(bars.cells, (Rect{0, 0, 400, 300}));
    EXPECT_FALSE(grid.LineDown());
    EXPECT_EQ(grid.FirstRow(), 0);
}

TEST_F(GridFixture, PointsToRowsColumnsAndBorders)
{
    struct Case {
        int x, y, row, col;
    } cases[] = {
        {50, 30, 0, 0},    {45, 85, 3, 0},  {299, 119, 4, 4}, {100, 30, 0, -1}, {160, 30, 0, -1},  // on an edge
        {50, 40, -1, 0},   {20, 30, 0, -1}, {50, 10, -1, 0},  {420, 30, -1, -1},                    // past columns
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grid.RowFromPoint(c.x, c.y), c.row) << c.x << "," << c.y;
        EXPECT_EQ(grid.ColFromPoint(c.x, c.y), c.col) << c.x << "," << c.y;
    }
    struct Border {
        int x, y, row, col;
    } borders[] = {{10, 40, 0, -1}, {10, 41, 0, -1}, {10, 42, -1, -1}, {41, 40, -1, -1},
                   {100, 10, -1, 0}, {101, 5, -1, 0}, {102, 5, -1, -1}, {100, 21, -1, -1}};
    for (const auto& b : borders) {
        Rect r;
        EXPECT_EQ(grid.RowBorderFromPoint(b.x, b.y, r), b.row) << b.x << "," << b.y;
        EXPECT_EQ(grid.ColBorderFromPoint(b.x, b.y, r), b.col) << b.x << "," << b.y;
    }
    Rect header;
    ASSERT_EQ(grid.RowBorderFromPoint(5, 60, header), 1);
    EXPECT_EQ(header, (Rect{0, 40, 40, 60}));
}

TEST_F(GridFixture, SelectionFollowsInsertAndDelete)
{
    ASSERT_TRUE(grid.PressAt(130, 70));  // row 2, column 1
    EXPECT_EQ(grid.SelRow(), 2);
    EXPECT_EQ(grid.SelCol(), 1);

    struct Step {
        const char* name;
        bool row;  // a row, else a column
        bool add;
        int index;
        bool ok;
        int selRow, selCol;
    } steps[] = {
        {"delete an earlier row: the same row stays selected", true, false, 0, true, 1, 1},
        {"insert an earlier row", true, true, 0, true, 2, 1},
        {"append a row", true, true, -1, true, 2, 1},
        {"delete a later row", true, false, 5, true, 2, 1},
        {"delete beyond the rows", true, false, 10, false, 2, 1},
        {"insert beyond the rows", true, true, 11, false, 2, 1},
        {"delete an earlier column", false, false, 0, true, 2, 0},
        {"insert an earlier column", false, true, 0, true, 2, 1},
        {"delete the selected row clears the selection", true, false, 2, true, -1, -1},
    };
    for (const auto& s : steps) {
        const bool ok = s.row ? (s.add ? grid.AddRow(false, s.index) : grid.DeleteRow(false, s.index))
                              : (s.add ? grid.AddCol(false, s.index) : grid.DeleteCol(false, s.index));
        EXPECT_EQ(ok, s.ok) << s.name;
        EXPECT_EQ(grid.SelRow(), s.selRow) << s.name;
        EXPECT_EQ(grid.SelCol(), s.selCol) << s.name;
    }
    // An inserted column starts locked, an appended one resizable; new rows are locked.
    ASSERT_TRUE(grid.AddCol(false, 1));
    ASSERT_TRUE(grid.AddCol(false, -1));
    EXPECT_TRUE(grid.ColLocked(1));
    EXPECT_FALSE(grid.ColLocked(grid.Cols() - 1));
    EXPECT_TRUE(grid.RowLocked(0));
    EXPECT_TRUE(grid.SetRowResizable(0, true));
    EXPECT_FALSE(grid.RowLocked(0));
    EXPECT_FALSE(grid.SetRowResizable(99, true));
    GridModel empty;
    EXPECT_FALSE(empty.DeleteRow(false, -1));
    EXPECT_FALSE(empty.DeleteCol(true, -1));
}

TEST_F(GridFixture, PressOnlyOnAColumnHeaderSelectsNothing)
{
    EXPECT_FALSE(grid.PressAt(130, 10));
    EXPECT_EQ(grid.SelRow(), -1);
    ASSERT_TRUE(grid.PressAt(20, 50));  // a row header: the row alone
    EXPECT_EQ(grid.SelRow(), 1);
    EXPECT_EQ(grid.SelCol(), -1);
}

TEST_F(GridFixture, ScrollingMovesTheSelectionWithTheRows)
{
    ASSERT_TRUE(grid.PressAt(130, 30));  // row 0
    struct Step {
        const char* name;
        bool (GridModel::*scroll)();
        bool moved;
        int firstRow, selRow;
    } steps[] = {
        {"line up at the top", &GridModel::LineUp, false, 0, 0},
        {"line down", &GridModel::LineDown, true, 1, 1},
        {"page down by 3: the last row fits from 6 rows on", &GridModel::PageDown, true, 4, 4},
        {"line down", &GridModel::LineDown, true, 5, 5},
        {"line down while the last row still reaches the bottom", &GridModel::LineDown, true, 6, 6},
        {"line down once the last row ends above the bottom", &GridModel::LineDown, false, 6, 6},
        {"page up", &GridModel::PageUp, true, 2, 2},
        {"page up stops at 0", &GridModel::PageUp, true, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ((grid.*s.scroll)(), s.moved) << s.name;
        EXPECT_EQ(grid.FirstRow(), s.firstRow) << s.name;
        EXPECT_EQ(grid.SelRow(), s.selRow) << s.name;
    }
    // Columns scroll without moving the selection, every column can be scrolled out.
    const int col = grid.SelCol();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(grid.LineRight());
    EXPECT_FALSE(grid.LineRight());
    EXPECT_EQ(grid.FirstCol(), 6);
    EXPECT_TRUE(grid.PageLeft());
    EXPECT_EQ(grid.FirstCol(), 2);
    EXPECT_EQ(grid.SelCol(), col);
}

TEST_F(GridFixture, KeysMoveTheSelection)
{
    bool activated = false;
    EXPECT_FALSE(grid.Key(GridKey::Down, activated));  // nothing selected
    ASSERT_TRUE(grid.PressAt(130, 30));             // row 0, column 1
    struct Step {
        GridKey key;
        int selRow, selCol, firstRow, firstCol;
    } steps[] = {
        {GridKey::Right, 0, 2, 0, 0}, {GridKey::Right, 0, 3, 0, 0},
        {GridKey::Right, 0, 4, 0, 1},  // column 4 ends past the cells: scrolls one column
        {GridKey::Left, 0, 3, 0, 1},  {GridKey::Left, 0, 2, 0, 1},
        {GridKey::Left, 0, 1, 0, 1},  {GridKey::Left, 0, 0, 0, 0},  // at the first shown column: scrolls back
        {GridKey::Down, 1, 0, 0, 0},  {GridKey::Down, 2, 0, 0, 0},  {GridKey::Down, 3, 0, 0, 0},
        {GridKey::Down, 4, 0, 0, 0},  {GridKey::Down, 5, 0, 1, 0},  // the next row does not fit: line down
        {GridKey::Up, 4, 0, 1, 0},    {GridKey::Up, 3, 0, 1, 0},    {GridKey::Up, 2, 0, 1, 0},
        {GridKey::Up, 1, 0, 1, 0},    {GridKey::Up, 0, 0, 0, 0},    // at the first shown row: line up
        {GridKey::Tab, 0, 1, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(grid.Key(s.key, activated));
        EXPECT_EQ(grid.SelRow(), s.selRow);
        EXPECT_EQ(grid.SelCol(), s.selCol);
        EXPECT_EQ(grid.FirstRow(), s.firstRow);
        EXPECT_EQ(grid.FirstCol(), s.firstCol);
    }
    EXPECT_TRUE(grid.Key(GridKey::Enter, activated));
    EXPECT_TRUE(activated);
}

TEST_F(GridFixture, LastCellEdges)
{
    grid.ScrollRowsTo(5);
    grid.ScrollColsTo(2);
    ASSERT_TRUE(grid.PressAt(250, 110));  // row 9, column 5 (the last cell)
    ASSERT_EQ(grid.SelRow(), 9);
    ASSERT_EQ(grid.SelCol(), 5);
    bool activated = false;
    for (GridKey key : {GridKey::Right, GridKey::Down}) {
        EXPECT_TRUE(grid.Key(key, activated));  // taken, nothing changes
        EXPECT_EQ(grid.SelRow(), 9);
        EXPECT_EQ(grid.SelCol(), 5);
        EXPECT_EQ(grid.FirstRow(), 5);
        EXPECT_EQ(grid.FirstCol(), 2);
    }
    EXPECT_TRUE(grid.Key(GridKey::Tab, activated));  // wraps to the first shown cell
    EXPECT_EQ(grid.SelRow(), 5);
    EXPECT_EQ(grid.SelCol(), 2);
}

TEST_F(GridFixture, BorderDragsEndWithinTheCells)
{
    EXPECT_EQ(grid.RowDragHeight(1, 70), 31);   // header top 40
    EXPECT_EQ(grid.RowDragHeight(1, 500), 80);  // stops at the cells bottom
    EXPECT_EQ(grid.RowDragHeight(1, 10), 1);
    EXPECT_EQ(grid.ColDragWidth(0, 129), 90);   // header left 40
    EXPECT_EQ(grid.ColDragWidth(0, 900), 260);  // stops at the cells right
}

}  // namespace
}  // namespace corv::controls
