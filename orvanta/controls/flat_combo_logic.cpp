/*
 * Turns button, hover, focus and enabled state into a flat combo box's look changes and the
 * ordered outlines that draw each look, without drawing anything itself.
 */
#include "orvanta/controls/flat_combo_logic.h"

namespace corv::controls {
namespace {

Rect Deflate(Rect r, int d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

}  // namespace

// Asks for a drawing only when raised changes, so repeated polls with the same input do not
// redraw. A held button wins over hover and focus, and the poll goes on only while the pointer is
// inside or the focus is held.
FlatTimerStep FlatComboTimerStep(FlatComboState& state, bool pointerInside)
{
    FlatTimerStep step;
    if (state.lButtonDown) {
        step.stopTimer = true;
        if (state.raised) {
            step.draw = FlatLook::Pressed;
            state.raised = false;
        }
    } else if (pointerInside || state.hasFocus) {
        if (!state.raised) {
            state.raised = true;
            step.draw = FlatLook::Raised;
        }
    } else {
        step.stopTimer = true;
        if (state.raised) {
            step.draw = FlatLook::Normal;
            state.raised = false;
        }
    }
    return step;
}

std::vector<FrameStroke> FlatComboFrame(const Rect& client, int buttonWidth, FlatLook look, bool enabled,
                                        const FlatFrameColours& c, bool buttonLook)
{
    std::vector<FrameStroke> strokes;
    auto plain = [&](Rect r, Rgb colour) { strokes.push_back({r, colour, colour}); };

    Rect r = client;
    if (look == FlatLook::Normal)
        strokes.push_back({r, c.face, c.face});
    else
        strokes.push_back({r, c.shadow, c.hilite});
    r = Deflate(r, 1);
    plain(r, enabled ? c.face : c.hilite);
    r = Deflate(r, 1);
    Rect button{r.right - buttonWidth, r.top, r.right, r.bottom};
    plain(button, c.face);
    button = Deflate(button, 1);
    plain(button, c.face);
    if (!enabled || !buttonLook)
        return strokes;

    // Undoes the last inset at top and bottom only: with client 0,0,100,20 and a button width of
    // 10 the rectangle goes from 89,3,97,17 to 89,2,97,18.
    button.top -= 1;
    button.bottom += 1;
    switch (look) {
    case FlatLook::Normal:
        plain(button, c.hilite);
        button.left -= 1;
        plain(button, c.hilite);
        break;
    case FlatLook::Raised:
        strokes.push_back({button, c.hilite, c.shadow});
        break;
    case FlatLook::Pressed:
        button.Offset(1, 1);
        strokes.push_back({button, c.shadow, c.hilite});
        break;
    }
    return strokes;
}

}  // namespace corv::controls
