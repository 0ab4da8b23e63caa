// Colour arithmetic of the skinned controls: lightening and darkening a state colour, the grey and dimmed
// copies of a button image, and the set of desktop colours the controls paint with.
#pragma once

#include <cstdint>

namespace corv::controls {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The desktop colours the controls use where a flat colour of the system is asked for.
struct SystemColours {
    Rgb face{240, 240, 240};        // button face
    Rgb text{0, 0, 0};              // button text
    Rgb shadow{160, 160, 160};      // button shadow
    Rgb highlight{255, 255, 255};   // button highlight
    Rgb light3d{227, 227, 227};     // inner light edge of a raised frame
    Rgb darkShadow3d{105, 105, 105};
};

// Adds the same amount to R, G and B, as much of `shade` as keeps every channel inside 0..255. The caller
// checks that shade lies in -255..255.
Rgb ShiftColor(Rgb colour, int shade);

// Each channel c becomes trunc(c - factor * c); a factor outside (0, 1] leaves the colour unchanged.
Rgb DimColor(Rgb colour, double factor);

// trunc(0.299 R + 0.587 G + 0.114 B) in all three channels.
Rgb GreyOf(Rgb colour);

}  // namespace corv::controls
