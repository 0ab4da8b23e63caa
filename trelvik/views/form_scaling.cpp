/*
 * Works out how controls move when the frame is maximized and when it returns. FormScaler turns
 * client sizes into one factor, which ScaleControl applies to a rectangle under the rule from
 * RuleOfControl. A restored size must have been reported before Maximized can give a factor.
 */
#include "trelvik/views/form_scaling.h"

#include <algorithm>
#include <cstdint>

namespace trelvik {
namespace {

// value × factor / 10000, truncated towards zero.
int Scale(int value, int factor)
{
    // The product is formed in 64 bits, since a coordinate times a factor can exceed an int.
    return static_cast<int>(static_cast<std::int64_t>(value) * factor / kScaleUnit);
}

int Ratio(int to, int from)
{
    return static_cast<int>(static_cast<std::int64_t>(to) * kScaleUnit / from);
}

}  // namespace

ScaleRule RuleOfControl(int id, bool hasId, bool editOrButton)
{
    if (id == IDC_CORNER_ICON) return ScaleRule::RightEdge;
    if ((!hasId || id == IDC_SIDE_ICON) && !editOrButton) return ScaleRule::MoveOnly;
    return editOrButton ? ScaleRule::KeepHeight : ScaleRule::Whole;
}

ControlRect ScaleControl(const ControlRect& r, ScaleRule rule, int factor)
{
    switch (rule) {
    case ScaleRule::RightEdge: {
        // With left 90, width 10 and factor 15000 the right edge goes from 100 to 150, so left
        // becomes 140.
        const int right = Scale(r.left + r.width, factor);
        return {right - r.width, Scale(r.top, factor), r.width, r.height};
    }
    case ScaleRule::MoveOnly: return {Scale(r.left, factor), Scale(r.top, factor), r.width, r.height};
    case ScaleRule::KeepHeight:
        return {Scale(r.left, factor), Scale(r.top, factor), Scale(r.width, factor), r.height};
    case ScaleRule::Whole:
        return {Scale(r.left, factor), Scale(r.top, factor), Scale(r.width, factor), Scale(r.height, factor)};
    }
    return r;
}

int FormScaler::Maximized(int cx, int cy)
{
    // A repeated call neither enlarges twice nor replaces the size that Restored divides by.
    if (m_bScaled) return 0;
    m_maximizedWidth = cx;
    m_maximizedHeight = cy;
    if (m_restoredWidth <= 0 || m_restoredHeight <= 0) return 0;
    // The smaller growth is taken so that both directions fit: 1000 by 800 to 1500 by 1000 gives
    // 12500.
    const int factor = std::min(Ratio(cx, m_restoredWidth), Ratio(cy, m_restoredHeight));
    if (factor <= kScaleUnit) return 0;
    m_bScaled = true;
    return factor;
}

int FormScaler::Restored(int cx, int cy)
{
    if (cx > 0) m_restoredWidth = cx;
    if (cy > 0) m_restoredHeight = cy;
    if (!m_bScaled) return 0;
    m_bScaled = false;
    // The larger ratio undoes the smaller growth: 6666 and 8000 give 8000, the inverse of 12500.
    return std::max(Ratio(m_restoredWidth, m_maximizedWidth), Ratio(m_restoredHeight, m_maximizedHeight));
}

}  // namespace trelvik
