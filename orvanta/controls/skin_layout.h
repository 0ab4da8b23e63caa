// Where a skinned dialog puts its background bitmap in each of its 13 layouts, and the shape a key colour
// cuts out of a bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "orvanta/controls/skin_colour.h"
#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

inline constexpr int kSkinLayoutCount = 13;

// One copy of the bitmap: the destination rectangle (stretched when its size differs from the bitmap's).
using SkinPlacement = Rect;

// The copies of a w x h bitmap for a W x H client area. Centring halves shift right, so they round down also
// when negative (a bitmap larger than the client area goes to negative coordinates). Tiles start at 0 and
// step by the bitmap size while inside the client area. An unknown layout or an empty size gives nothing.
std::vector<SkinPlacement> SkinPlacements(int layout, int clientW, int clientH, int bitmapW, int bitmapH);

// Result of setting a layout: 2 above 12 (the layout stays), else 0.
int CheckSkinLayout(int layout);

// Rows of the shape that remain once every pixel of the key colour is cut out, as one-row rectangles.
// `rgb` holds 24-bit rows top row first, `stride` bytes apart; every column counts, the last ones included.
std::vector<Rect> ShapeRuns(const std::uint8_t* rgb, int width, int height, int stride, Rgb key);

}  // namespace corv::controls
