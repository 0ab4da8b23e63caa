// The colour palette: its cells, the grid's hit test, where it opens, and what presses, moves and releases
// pick.
#include "orvanta/controls/color_palette.h"

#include <gtest/gtest.h>

#include <set>

namespace corv::controls {
namespace {

TEST(ColourPalette, CellsGreysAndTheColourCube)
{
    struct Cell {
        int index;
        Rgb colour;
    };
    const Cell cells[] = {
        {0, {255, 255, 255}},            {19, {232, 232, 232}},           {19 * 9, {48, 48, 48}},
        {19 * 10, {23, 23, 23}},         {19 * 11, {0, 0, 0}},            {1, {0, 0, 0}},
        {20, {0, 0, 51}},                {19 * 5 + 1, {0, 0, 255}},       {2, {0, 51, 0}},
        {7, {51, 0, 0}},                 {19 * 6 + 1, {153, 0, 0}},       {19 * 11 + 18, {255, 255, 255}},
        {19 * 5 + 18, {102, 255, 255}},  {-1, {0, 0, 0}},                 {228, {0, 0, 0}},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(PaletteCellColour(c.index), c.colour) << c.index;

    // Every colour of the cube appears exactly once in columns 1 to 18.
    std::set<int> seen;
    for (int row = 0; row < kPaletteRows; ++row)
        for (int column = 1; column < kPaletteColumns; ++column) {
            const Rgb c = PaletteCellColour(column + kPaletteColumns * row);
            seen.insert(c.r << 16 | c.g << 8 | c.b);
        }
    EXPECT_EQ(seen.size(), 216u);

    const std::pair<std::pair<int, int>, int> hits[] = {
        {{0, 0}, 0},     {{8, 8}, 0},   {{9, 0}, -1},   {{10, 0}, 1},   {{0, 9}, -1}, {{185, 115}, 18 + 19 * 11},
        {{5, 125}, -1},  {{-1, 3}, -1}, {{190, 3}, -1}, {{15, 25}, 1 + 19 * 2},
    };
    for (const auto& [at, index] : hits)
        EXPECT_EQ(PaletteCellAt(at.first, at.second), index) << at.first << "," << at.second;
    EXPECT_EQ(ColourText({0x12, 0xAB, 0x00}), "#12AB00");
}

TEST(ColourPalette, OpensBesideItsButtonInsideTheScreen)
{
    struct Case {
        PaletteRect button;
        int x, y;
    };
    const Case cases[] = {
        {{100, 100, 40, 20}, 100, 119},
        {{1200, 100, 40, 20}, 1280 - kPaletteWidth, 119},  // right edge
        {{-30, 100, 40, 20}, 0, 119},                        // left edge
        {{100, 1000, 40, 20}, 100, 1019 - 151},              // bottom edge: above the button's bottom
    };
    for (const Case& c : cases) {
        const PaletteRect r = PalettePlacement(c.button, 1280, 1024);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, kPaletteWidth);
        EXPECT_EQ(r.height, kPaletteHeight);
    }
}

TEST(ColourPalette, PressesMovesAndReleases)
{
    const Rgb initial{1, 2, 3};
    PaletteTracker t;
    // The opening click released in place keeps the palette open.
    t.Open(initial, 500, 500);
    EXPECT_FALSE(t.Release(500, 500));
    // Into a cell, then a click there picks the cell's colour.
    EXPECT_TRUE(t.Move(515, 521, true, 15, 25, {}));
    EXPECT_EQ(t.Cell(), 1 + 19 * 2);
    t.Press(515, 521);
    EXPECT_EQ(t.Release(515, 521), PaletteCellColour(1 + 19 * 2));
    // Dragging from the button onto a cell picks on release.
    t.Open(initial, 500, 500);
    t.Move(505, 505, true, 5, 5, {});
    EXPECT_EQ(t.Release(505, 505), PaletteCellColour(0));
    // The preview strip brings back the button's colour; a grid line keeps the preview.
    t.Open(initial, 500, 500);
    t.Move(501, 501, true, 15, 5, {});
    t.Move(502, 502, true, 19, 5, {});
    EXPECT_EQ(t.Current(), PaletteCellColour(1));
    t.Move(503, 503, true, 50, 130, {});
    EXPECT_EQ(t.Current(), initial);
    // Outside the palette the pipette previews and picks the pixel under the pointer.
    t.Move(900, 20, false, 0, 0, {9, 8, 7});
    EXPECT_EQ(t.Release(900, 20), (Rgb{9, 8, 7}));
}

}  // namespace
}  // namespace corv::controls
