// The colour picker's palette: a grey column and the 216 colours of six steps per channel on a 10-pixel
// grid, a preview strip below, where it opens beside its button, and what a press, a move and a release
// over it mean.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvanta/controls/skin_colour.h"

namespace corv::controls {

inline constexpr int kPaletteWidth = 191;
inline constexpr int kPaletteHeight = 150;
inline constexpr int kPaletteColumns = 19;
inline constexpr int kPaletteRows = 12;
inline constexpr int kPaletteGridHeight = 120;  // the cells; the preview strip lies below

// The colour of cell `index` (column + 19 x row, 0 to 227).
Rgb PaletteCellColour(int index);
// The cell at a point of the palette (its top-left corner 0,0), or -1 on a grid line or outside the cells.
int PaletteCellAt(int x, int y);
// "#RRGGBB".
std::string ColourText(Rgb colour);

struct PaletteRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where the palette opens: at the button's left edge one pixel above its bottom, kept inside the screen.
PaletteRect PalettePlacement(const PaletteRect& button, int screenWidth, int screenHeight);

// What the pointer does while the palette is open. Positions are screen coordinates.
class PaletteTracker {
public:
    // Opening: current and initial colour are the button's.
    void Open(Rgb colour, int pressX, int pressY);
    // The pointer moved to a screen point. `insidePalette` with (px, py) relative to the palette's corner;
    // `pixel` is the colour under the pointer. Returns true when the preview changed.
    bool Move(int screenX, int screenY, bool insidePalette, int px, int py, Rgb pixel);
    // A release: the colour picked, or nothing (the opening click released in place keeps the palette open).
    std::optional<Rgb> Release(int screenX, int screenY) const;
    // A press inside the open palette.
    void Press(int screenX, int screenY);

    Rgb Current() const { return m_current; }
    Rgb Initial() const { return m_initial; }
    int Cell() const { return m_cell; }
    bool Moved() const { return m_moved; }

private:
    Rgb m_current;
    Rgb m_initial;
    int m_cell = -1;
    int m_pressX = 0, m_pressY = 0;
    bool m_moved = false;
    bool m_openingPress = false;  // the last press is the one that opened the palette
};

}  // namespace corv::controls
