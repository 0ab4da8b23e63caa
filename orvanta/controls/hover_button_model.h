// Choices of the hover bitmap button: which of its four bitmaps a state shows and where its caption goes.
#pragma once

#include "orvanta/controls/skin_geometry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corv::controls {

enum : int { HBB_NORMAL = 0, HBB_PRESSED = 1, HBB_HOVER = 2, HBB_DISABLED = 3 };

struct HoverBitmapChoice {
    int index = HBB_NORMAL;
    bool offset = false;   // the normal bitmap stands in for a missing pressed one and moves with the press
    bool embossed = false; // disabled without a disabled bitmap: the normal one drawn greyed
};

HoverBitmapChoice ChooseHoverBitmap(bool pressed, bool hover, bool disabled, const bool have[4]);

// Caption rectangle of a textW x textH caption in `caption`: alignment 0 puts it a fifth of the free width from
// the left, 1 four fifths, 2 in the middle; it stands one pixel above the vertical centre.
Rect PlaceHoverCaption(const Rect& caption, int textW, int textH, int align);

// The caption broken into the lines it is drawn in, `width` pixels wide as `measure` gives them: lines end at
// a line break and, where the next word would not fit, at the blank before it; a word wider than the width
// keeps a line of its own.
std::vector<std::string> WrapHoverCaption(std::string_view text, int width,
                                          const std::function<int(std::string_view)>& measure);

}  // namespace corv::controls
