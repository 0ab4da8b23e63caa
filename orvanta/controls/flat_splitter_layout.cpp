/*
 * Computes the splitter's column widths and drag limits from the client width, the configured
 * middle width and the pointer position alone.
 */
#include "orvanta/controls/flat_splitter_layout.h"

#include <algorithm>

namespace corv {

std::array<int, 3> SplitterColumnWidths(int clientWidth, int midViewWidth)
{
    const int middle = std::max(0, midViewWidth);
    // Both bars come off too: 800 wide with a middle of 200 leaves 485.
    const int rest = clientWidth - kPageBarColumnWidth - middle - 2 * kSplitterBarWidth;
    return {kPageBarColumnWidth, middle, std::max(0, rest)};
}

bool SplitterPressStartsDrag(int x, int midViewWidth) { return x >= midViewWidth; }

bool SplitterMoveSnapsBack(bool pressed, int x, int midViewWidth)
{
    return pressed && x < midViewWidth + kPageBarColumnWidth;
}

int SplitterMiddleWidthAfterDrag(int x, int midViewWidth)
{
    return std::max(midViewWidth, x - kPageBarColumnWidth - kSplitterBarWidth);
}

}  // namespace corv
