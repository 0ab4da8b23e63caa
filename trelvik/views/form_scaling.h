// How Trelvik's forms follow the frame when it is maximized: every control of every form moves out in
// proportion to the frame's growth, and moves back when the frame is restored or minimized. Factors are
// in units of 1/10000 and every scaled figure is truncated, so that a maximize and restore can leave a
// control a pixel off where it was.
#pragma once

namespace trelvik {

inline constexpr int kScaleUnit = 10000;
inline constexpr int IDC_CORNER_ICON = 1073;  // the small icon at the bottom right of every form
inline constexpr int IDC_SIDE_ICON = 1085;    // the icon at the bottom left

// What an enlargement changes of a control.
enum class ScaleRule {
    RightEdge,   // the corner icon: its right edge and top move, its size stays
    MoveOnly,    // texts without an id and the side icon: left and top move, the size stays
    KeepHeight,  // edits and buttons (check boxes too): left, top and width scale, the height stays
    Whole,       // pictures and texts with an id: left, top, width and height scale
};

// The rule of a control by its id (`hasId` false for a text made without one) and whether it is an edit
// or a button.
ScaleRule RuleOfControl(int id, bool hasId, bool editOrButton);

struct ControlRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ControlRect&) const = default;
};

// Where a control lies after scaling by `factor` (1/10000), in its form's coordinates.
ControlRect ScaleControl(const ControlRect& rect, ScaleRule rule, int factor);

// The frame's side of it: the last restored and maximized client sizes and whether the forms are
// enlarged now. Each call gives the factor to scale every form's controls by, or 0 when they stay.
class FormScaler {
public:
    // The frame is maximized with this client size.
    int Maximized(int cx, int cy);
    // The frame is restored to this client size, or minimized (0 by 0).
    int Restored(int cx, int cy);
    bool Scaled() const { return m_bScaled; }

private:
    int m_restoredWidth = 0, m_restoredHeight = 0;
    int m_maximizedWidth = 0, m_maximizedHeight = 0;
    bool m_bScaled = false;
};

}  // namespace trelvik
