// The flat combo box's looks: when it rises, sinks and flattens, and which rectangles its frame is drawn from.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/controls/skin_colour.h"
#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

enum class FlatLook { Normal, Raised, Pressed };

struct FlatComboState {
    bool lButtonDown = false;
    bool raised = false;
    bool hasFocus = false;
};

struct FlatTimerStep {
    bool stopTimer = false;
    std::optional<FlatLook> draw;  // the look to draw now, if any
};

// One step of the hover poll, given whether the pointer lies inside the control's window rectangle.
FlatTimerStep FlatComboTimerStep(FlatComboState& state, bool pointerInside);

struct FlatFrameColours {
    Rgb face, shadow, hilite;
};

// One outline: a plain rectangle when topLeft == bottomRight, else a 3-D rectangle.
struct FrameStroke {
    Rect rect;
    Rgb topLeft, bottomRight;
    friend bool operator==(const FrameStroke&, const FrameStroke&) = default;
};

// The strokes of the frame in a look; buttonLook false draws only the plain border (as on losing the focus).
std::vector<FrameStroke> FlatComboFrame(const Rect& client, int buttonWidth, FlatLook look, bool enabled,
                                        const FlatFrameColours& colours, bool buttonLook = true);

}  // namespace corv::controls
