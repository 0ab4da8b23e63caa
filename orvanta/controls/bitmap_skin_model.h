// Choices of the bitmap skin button: its kind, its draw mode, which state bitmap it shows, and which buttons
// of a radio group a checked radio button unchecks.
#pragma once

#include <cstddef>
#include <vector>

namespace corv::controls {

enum : int { BSB_PUSH = 0, BSB_CHECKBOX = 2, BSB_RADIO = 4 };
enum : int { BSB_DRAW_NATURAL = 0, BSB_DRAW_STRETCH = 1, BSB_DRAW_TILE = 2 };
enum : int { BSB_NORMAL = 0, BSB_PUSHED = 1, BSB_DISABLED = 2, BSB_HOVER = 3, BSB_FOCUS = 4, BSB_NONE = -1 };

// Above 1 counts as tiled, below 0 as natural size.
int ClampDrawMode(int mode);

// The bitmap a state shows (BSB_NONE: fill with the face colour). `have` lists normal, pushed, disabled,
// hover, focus.
int ChooseSkinBitmap(bool disabled, bool pushedOrChecked, bool hover, bool focused, const bool have[5]);

// The other members of the group of `index` among siblings in tab order: a group starts at a sibling marked as
// a group start and runs to the next one, wrapping round like the dialog manager's group walk.
std::vector<std::size_t> OtherGroupMembers(const std::vector<bool>& groupStarts, std::size_t index);

}  // namespace corv::controls
