/*
 * Integer arithmetic for a progress bar: the filled width for a position, and the number and
 * colours of the gradient bands.
 */
#include "orvanta/controls/shaded_progress.h"

#include <algorithm>
#include <cstdlib>

namespace corv::controls {

int ProgressFill(int lower, int upper, int pos, int width)
{
    if (upper <= lower || width <= 0 || pos <= lower)
        return 0;
    if (pos >= upper)
        return width;
    // Multiplying before dividing keeps the fraction: position 1 of 0 to 3 on 100 pixels fills 33.
    const long long num = static_cast<long long>(pos - lower) * width;
    return static_cast<int>(num / (upper - lower));
}

int GradientSteps(Rgb start, Rgb end)
{
    const int steps = std::max({std::abs(end.r - start.r), std::abs(end.g - start.g), std::abs(end.b - start.b)});
    return std::max(steps, 1);
}

Rgb GradientBand(Rgb start, Rgb end, int steps, int i)
{
    steps = std::max(steps, 1);
    // Band `steps` would be exactly the end colour, so the last band, steps - 1, stops one step
    // short of it.
    const auto channel = [&](int a, int b) { return static_cast<std::uint8_t>(a + i * (b - a) / steps); };
    return {channel(start.r, end.r), channel(start.g, end.g), channel(start.b, end.b)};
}

}  // namespace corv::controls
