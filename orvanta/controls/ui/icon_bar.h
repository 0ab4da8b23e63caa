// A vertical bar of big icons with a label under each, one item per entry, on a white background. A click on
// an item tells the owner the item's index and the bar's id. When the bar is taller than its window it scrolls.
#pragma once

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include <functional>
#include <string>
#include <vector>

namespace corv {

class CIconBar : public wxScrolledCanvas {
public:
    // Each item is twice the icon height tall.
    static constexpr int kIconSize = 32;
    static constexpr int kItemHeight = 2 * kIconSize;

    using ClickHandler = std::function<void(int index, int barId)>;

    CIconBar(wxWindow* parent, wxWindowID id);

    void InsertItem(int index, const std::string& text, const wxBitmap& icon);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const std::string& GetItemText(int index) const { return m_items[static_cast<std::size_t>(index)].text; }
    // The item's rectangle in the bar's own (unscrolled) coordinates.
    wxRect GetItemRect(int index) const;
    // Height of the whole bar: item count x icon height x 2.
    int GetBarHeight() const { return GetItemCount() * kItemHeight; }

    void SetClickHandler(ClickHandler handler) { m_onClick = std::move(handler); }

private:
    struct Item {
        std::string text;
        wxBitmap icon;
    };

    int HitTest(const wxPoint& windowPoint) const;
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);

    std::vector<Item> m_items;
    ClickHandler m_onClick;
    int m_pressed = -1;
    int m_hover = -1;
};

}  // namespace corv
