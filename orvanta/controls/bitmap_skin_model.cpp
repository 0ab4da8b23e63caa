/*
 * Picks the skin button's bitmap by priority, disabled before pushed before hover before focus,
 * and finds a radio button's group by scanning its siblings' start marks.
 */
#include "orvanta/controls/bitmap_skin_model.h"

namespace corv::controls {

int ClampDrawMode(int mode) { return mode > 1 ? BSB_DRAW_TILE : mode < 0 ? BSB_DRAW_NATURAL : mode; }

int ChooseSkinBitmap(bool disabled, bool pushedOrChecked, bool hover, bool focused, const bool have[5])
{
    if (disabled)
        return have[BSB_DISABLED] ? BSB_DISABLED : BSB_NONE;
    if (pushedOrChecked)
        return have[BSB_PUSHED] ? BSB_PUSHED : BSB_NONE;
    if (!have[BSB_NORMAL])
        return BSB_NONE;
    if (hover && have[BSB_HOVER])
        return BSB_HOVER;
    if (focused && have[BSB_FOCUS])
        return BSB_FOCUS;
    return BSB_NORMAL;
}

std::vector<std::size_t> OtherGroupMembers(const std::vector<bool>& groupStarts, std::size_t index)
{
    std::vector<std::size_t> out;
    const std::size_t n = groupStarts.size();
    if (index >= n)
        return out;
    // Walks back to the group's start, or to sibling 0 if none is marked. With starts at 0 and 3,
    // index 1 yields 0 and 2.
    std::size_t first = index;
    while (first > 0 && !groupStarts[first])
        --first;
    for (std::size_t i = first; i < n; ++i) {
        if (i > first && groupStarts[i])
            break;
        if (i != index)
            out.push_back(i);
    }
    return out;
}

}  // namespace corv::controls
