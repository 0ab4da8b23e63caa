/*
 * Counts pages, tracks the current one and lays out the tabs, whose rectangles TabFromPoint
 * searches and whose first one anchors PageRect.
 */
#include "orvanta/controls/page_tab_logic.h"

namespace corv::controls {

bool PageTabModel::AddPage()
{
    if (m_nPages >= kMaxPages)
        return false;
    ++m_nPages;
    return true;
}

int PageTabModel::SetCurrentPage(int index)
{
    // Without pages every index is refused, although the current index already stands at 0 for the
    // first page.
    if (index < 0 || index >= m_nPages)
        return -1;
    const int previous = m_nCurrent;
    m_nCurrent = index;
    return previous;
}

std::vector<Rect> LayoutTabs(const std::vector<int>& captionWidths, int captionHeight)
{
    std::vector<Rect> tabs;
    int x = 2;
    for (int width : captionWidths) {
        // Captions 40 and 60 wide give tabs from 2 to 58 and 58 to 134.
        const Rect tab{x, kTabTop, x + width + 2 * kTabPadding, kTabTop + captionHeight + 8};
        tabs.push_back(tab);
        x = tab.right;
    }
    return tabs;
}

int TabFromPoint(const std::vector<Rect>& tabs, int x, int y)
{
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Rect& t = tabs[i];
        // Half-open edges give x = 58 in that layout to the second tab only.
        if (x >= t.left && x < t.right && y >= t.top && y < t.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

Rect PageRect(const Rect& client, const Rect& firstTab)
{
    const int top = firstTab.bottom + 1;
    return Rect{firstTab.left, top, firstTab.left + (client.right - firstTab.left - 2),
                top + (client.bottom - top - 2)};
}

}  // namespace corv::controls
