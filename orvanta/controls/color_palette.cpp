#include "orvanta/controls/color_palette.h"

#include <cstdio>

namespace corv::controls {
namespace {

constexpr std::uint8_t kGreys[kPaletteRows] = {255, 232, 209, 186, 163, 140, 117, 94, 71, 48, 23, 0};
constexpr std::uint8_t kSteps[6] = {0, 51, 102, 153, 204, 255};

}  // namespace

Rgb PaletteCellColour(int index)
{
    if (index < 0 || index >= kPaletteColumns * kPaletteRows)
        return {};
    const int column = index % kPaletteColumns;
    const int row = index / kPaletteColumns;
    if (column == 0)
        return {kGreys[row], kGreys[row], kGreys[row]};
    // Filled column by column, top to bottom, in two blocks of six rows: blue steps with every cell, green
    // when blue wraps, red when green wraps; the top block holds the first three reds.
    const int block = row / 6;
    const int n = block * 108 + (column - 1) * 6 + row % 6;
    return {kSteps[n / 36], kSteps[(n / 6) % 6], kSteps[n % 6]};
}

int PaletteCellAt(int x, int y)
{
    if (x < 0 || y < 0 || y >= kPaletteGridHeight || x >= kPaletteColumns * 10)
        return -1;
    if (x % 10 == 9 || y % 10 == 9)
        return -1;  // the grid lines between the cells
    return x / 10 + kPaletteColumns * (y / 10);
}

std::string ColourText(Rgb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    return text;
}

PaletteRect PalettePlacement(const PaletteRect& button, int screenWidth, int screenHeight)
{
    PaletteRect r{button.x, button.y + button.height - 1, kPaletteWidth, kPaletteHeight};
    if (r.x + r.width > screenWidth)
        r.x = screenWidth - r.width;
    if (r.x < 0)
        r.x = 0;
    if (r.y + r.height > screenHeight)
        r.y = button.y + button.height - 1 - (kPaletteHeight + 1);
    return r;
}

void PaletteTracker::Open(Rgb colour, int pressX, int pressY)
{
    m_current = m_initial = colour;
    m_cell = -1;
    Press(pressX, pressY);
    m_openingPress = true;
}

void PaletteTracker::Press(int screenX, int screenY)
{
    m_pressX = screenX;
    m_pressY = screenY;
    m_moved = false;
    m_openingPress = false;
}

bool PaletteTracker::Move(int screenX, int screenY, bool insidePalette, int px, int py, Rgb pixel)
{
    if (screenX == m_pressX && screenY == m_pressY)
        return false;
    m_moved = true;
    const Rgb before = m_current;
    if (insidePalette && py < kPaletteGridHeight) {
        const int cell = PaletteCellAt(px, py);
        if (cell != m_cell && cell >= 0)
            m_current = PaletteCellColour(cell);
        m_cell = cell;
    } else if (insidePalette) {
        // The preview strip: back to the colour the button had.
        m_current = m_initial;
        m_cell = -1;
    } else {
        m_current = pixel;  // the pipette: whatever lies under the pointer
        m_cell = -1;
    }
    return !(before == m_current);
}

std::optional<Rgb> PaletteTracker::Release(int screenX, int screenY) const
{
    // The release of the click that opened the palette picks nothing unless the pointer moved: the user
    // chooses with a second click, or by dragging from the button onto a colour.
    if (m_moved || (!m_openingPress && screenX == m_pressX && screenY == m_pressY))
        return m_current;
    return std::nullopt;
}

}  // namespace corv::controls
