// The generated 8-bit background patterns of the shade button: a palette running from the shadow colour
// through the face colour to the highlight colour, and pixels from one of eight shapes plus noise.
#pragma once

#include <cstdint>

#include "orvanta/controls/dib.h"
#include "orvanta/controls/skin_colour.h"

namespace corv::controls {

// A 15-bit pseudo-random generator (0..32767), the same on every platform, so a pattern made with a given
// seed looks the same everywhere. The noise and stroke formulas are scaled for exactly this range.
class Rand15 {
public:
    explicit Rand15(std::uint32_t seed = 1) : m_state(seed) {}
    virtual ~Rand15() = default;
    virtual int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7fff);
    }

private:
    std::uint32_t m_state;
};

struct ShadePatterns {
    CDib normal;
    CDib highlighted;
};

struct ShadeParams {
    int type = 4;
    int granularity = 8;  // 0..255: strength of the noise
    int highlight = 20;   // percent toward the highlight colour for the hovered pattern
    int colouring = 5;    // percent toward `colour` for both patterns
    Rgb colour{55, 55, 255};
};

// Builds both patterns for a button of w x h pixels. A button too small for the shapes (under 6 pixels wide
// or 2 high) gets a plain face-coloured pattern; a size of 0 or less gives empty patterns.
ShadePatterns MakeShadePatterns(const ShadeParams& params, int width, int height, const SystemColours& colours,
                                Rand15& rng);

}  // namespace corv::controls
