/*
 * Computes where copies of a background bitmap go and which pixel runs of a bitmap survive a key
 * colour. Both functions only return rectangles and leave the drawing to the caller.
 */
#include "orvanta/controls/skin_layout.h"

namespace corv::controls {

int CheckSkinLayout(int layout) { return layout < 0 || layout >= kSkinLayoutCount ? 2 : 0; }

std::vector<SkinPlacement> SkinPlacements(int layout, int cw, int ch, int w, int h)
{
    std::vector<SkinPlacement> out;
    // The tile loops step by w and h, so a size of 0 would never let them end.
    if (w <= 0 || h <= 0)
        return out;
    auto once = [&](int x, int y) { out.push_back({x, y, x + w, y + h}); };
    auto acrossAt = [&](int y) {
        // The last tile may reach past the client edge: a width of 100 with 40-pixel tiles gives
        // copies at 0, 40 and 80.
        for (int x = 0; x < cw; x += w)
            once(x, y);
    };
    auto downAt = [&](int x) {
        for (int y = 0; y < ch; y += h)
            once(x, y);
    };
    const int midX = (cw - w) >> 1;
    const int midY = (ch - h) >> 1;
    switch (layout) {
    case 0:
        for (int y = 0; y < ch; y += h)
            acrossAt(y);
        break;
    case 1: once(midX, midY); break;
    case 2:
        if (cw > 0 && ch > 0)
            out.push_back({0, 0, cw, ch});
        break;
    case 3: acrossAt(0); break;
    case 4: acrossAt(ch - h); break;
    case 5: downAt(0); break;
    case 6: downAt(cw - w); break;
    case 7: once(0, 0); break;
    case 8: once(cw - w, 0); break;
    case 9: once(midX, 0); break;
    case 10: once(0, ch - h); break;
    case 11: once(cw - w, ch - h); break;
    case 12: once(midX, ch - h); break;
    default: break;
    }
    return out;
}

std::vector<Rect> ShapeRuns(const std::uint8_t* rgb, int width, int height, int stride, Rgb key)
{
    std::vector<Rect> runs;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb + static_cast<std::size_t>(y) * stride;
        int start = -1;
        // x runs one past the last column, where `inside` is false without reading a pixel, so a
        // run touching the right edge is closed too. A row of key, other, other, key gives the run
        // from 1 to 3.
        for (int x = 0; x <= width; ++x) {
            const bool inside = x < width && !(row[3 * x] == key.r && row[3 * x + 1] == key.g && row[3 * x + 2] == key.b);
            if (inside && start < 0)
                start = x;
            if (!inside && start >= 0) {
                runs.push_back({start, y, x, y + 1});
                start = -1;
            }
        }
    }
    return runs;
}

}  // namespace corv::controls
