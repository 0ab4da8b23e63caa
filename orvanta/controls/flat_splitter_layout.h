// The column rules of the main window's three-column splitter: the page bar column is 107 pixels, the page
// host column the configured middle width W, the data view the rest; the bar between the first two columns
// cannot be dragged and the second bar never ends left of its configured place.
#pragma once

#include <array>

namespace corv {

inline constexpr int kPageBarColumnWidth = 107;
inline constexpr int kSplitterBarWidth = 4;

// Ideal column widths for a client width: 107, W and what is left after both bars (never below 0).
std::array<int, 3> SplitterColumnWidths(int clientWidth, int midViewWidth);

// A press at x (splitter client coordinates) starts a bar drag only at or right of W.
bool SplitterPressStartsDrag(int x, int midViewWidth);
// While a bar is pressed, a pointer left of W + 107 snaps the columns back to 107 and W.
bool SplitterMoveSnapsBack(bool pressed, int x, int midViewWidth);
// Middle column width when the dragged bar is let go at x: its left edge follows the pointer, but never left
// of the configured width.
int SplitterMiddleWidthAfterDrag(int x, int midViewWidth);

}  // namespace corv
