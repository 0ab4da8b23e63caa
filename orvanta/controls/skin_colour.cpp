/*
 * Per-channel colour arithmetic without state; results are truncated to bytes.
 */
#include "orvanta/controls/skin_colour.h"

#include <algorithm>

namespace corv::controls {

Rgb ShiftColor(Rgb colour, int shade)
{
    const int channels[3] = {colour.r, colour.g, colour.b};
    int k = shade;
    if (shade > 0) {
        // The channel with the least room limits all three, which keeps their differences: (250,
        // 100, 0) shifted by 20 becomes (255, 105, 5).
        for (int c : channels)
            k = std::min(k, c + shade > 255 ? 255 - c : shade);
    } else {
        for (int c : channels)
            k = std::max(k, c + shade < 0 ? -c : shade);
    }
    return {static_cast<std::uint8_t>(colour.r + k), static_cast<std::uint8_t>(colour.g + k),
            static_cast<std::uint8_t>(colour.b + k)};
}

Rgb DimColor(Rgb colour, double factor)
{
    // Written as a negated range test so that a NaN factor also returns the colour unchanged.
    if (!(factor > 0.0 && factor <= 1.0))
        return colour;
    auto dim = [factor](std::uint8_t c) { return static_cast<std::uint8_t>(c - factor * c); };
    return {dim(colour.r), dim(colour.g), dim(colour.b)};
}

Rgb GreyOf(Rgb colour)
{
    const auto grey = static_cast<std::uint8_t>(0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b);
    return {grey, grey, grey};
}

}  // namespace corv::controls
