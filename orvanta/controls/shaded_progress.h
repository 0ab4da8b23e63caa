// Geometry of the shaded progress bar: how much of the width the position fills and the colour bands of
// its gradient.
#pragma once

#include "orvanta/controls/skin_colour.h"

namespace corv::controls {

// Pixels filled for the position between the bounds: none at or below the lower bound, the whole width at
// or above the upper one. A range whose bounds are equal (or reversed) fills nothing.
int ProgressFill(int lower, int upper, int pos, int width);

// Number of colour bands across the full width: the largest difference of one colour channel, at least 1
// (equal colours give one band of the start colour).
int GradientSteps(Rgb start, Rgb end);
// Colour of band i of `steps`: each channel start + i * (end - start) / steps, truncated.
Rgb GradientBand(Rgb start, Rgb end, int steps, int i);

}  // namespace corv::controls
