// The tabbed page control's bookkeeping and geometry: up to 16 pages, which one is current, where the tabs sit
// and where every page is placed below them.
#pragma once

#include <vector>

#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

class PageTabModel {
public:
    static constexpr int kMaxPages = 16;

    // False once 16 pages are added; otherwise the next page index is taken.
    bool AddPage();
    int PageCount() const { return m_nPages; }
    int Current() const { return m_nCurrent; }
    // -1 for an index that names no page; otherwise makes it current and returns the previous current index.
    int SetCurrentPage(int index);

private:
    int m_nPages = 0;
    int m_nCurrent = 0;
};

// Tabs side by side along the top, each as wide as its caption plus padding.
inline constexpr int kTabPadding = 8;  // on each side of a caption
inline constexpr int kTabTop = 2;
std::vector<Rect> LayoutTabs(const std::vector<int>& captionWidths, int captionHeight);

// The tab under a point, -1 for none.
int TabFromPoint(const std::vector<Rect>& tabs, int x, int y);

// Where every page goes: from tab 0's left edge, one pixel below it, to 2 pixels short of the client's right
// and bottom edges.
Rect PageRect(const Rect& client, const Rect& firstTab);

}  // namespace corv::controls
