/*
 * Holds the menu logic that needs no window: searching the item tree, reading labels and access
 * keys, moving the highlight, and sizing and placing popup items. The functions keep no state
 * between calls. LayoutPopup turns a list of item sizes into one rectangle per item in the same
 * order, so the index ItemAt returns is also the index into that list. The Find functions return
 * pointers into the caller's tree, which adding or removing items can invalidate.
 */
#include "orvanta/controls/menu_model.h"

#include <algorithm>
#include <cctype>

namespace corv::controls {

namespace {

// The cast matters where char is signed: std::toupper is undefined for negative values such as the
// bytes of a non-ASCII character.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

MenuItem* FindMenuItem(MenuItem& menu, int id)
{
    for (MenuItem& item : menu.items) {
        // Popups and separators normally have id 0, so without these tests a search for 0 would
        // find them.
        if (!item.popup && !item.separator && item.id == id)
            return &item;
        if (item.popup)
            if (MenuItem* found = FindMenuItem(item, id))
                return found;
    }
    return nullptr;
}

// Two passes, so that the menu's own items win over its submenus even when a submenu with the same
// command stands earlier.
MenuItem* FindMenuOf(MenuItem& menu, int id)
{
    for (MenuItem& item : menu.items)
        if (!item.popup && !item.separator && item.id == id)
            return &menu;
    for (MenuItem& item : menu.items)
        if (item.popup)
            if (MenuItem* found = FindMenuOf(item, id))
                return found;
    return nullptr;
}

TextParts SplitAtTab(std::string_view text)
{
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos)
        return TextParts{std::string(text), {}};
    // Only the first tab splits: "Open\tCtrl+O" gives "Open" and "Ctrl+O", and further tabs stay
    // in the shortcut.
    TextParts parts{std::string(text.substr(0, tab)), std::string(text.substr(tab + 1))};
    if (tab == 0)
        parts.shortcut.clear();
    return parts;
}

ShownLabel StripAccessMarks(std::string_view label)
{
    ShownLabel shown;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) {
            ++i;
            // The first mark wins, and the position is a byte offset into the shown text: "Save
            // &As" becomes "Save As" with underline 5. For "&&" the second "&" is added as plain
            // text.
            if (label[i] != '&' && shown.underline < 0)
                shown.underline = static_cast<int>(shown.text.size());
        } else if (label[i] == '&') {
            continue;  // a lone "&" at the end marks nothing
        }
        shown.text += label[i];
    }
    return shown;
}

char AccessKeyOf(std::string_view text)
{
    const std::size_t amp = text.find('&');
    if (amp == std::string_view::npos || amp + 1 >= text.size())
        return 0;
    return Upper(text[amp + 1]);
}

int FindAccessKeyItem(const std::vector<std::string>& texts, char key)
{
    const char wanted = Upper(key);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const char access = AccessKeyOf(texts[i]);
        // The test for 0 keeps a key of 0 from matching a text without an access key.
        if (access != 0 && access == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

MenuCharResult MenuChar(const std::vector<MenuItem>& items, char key, int highlighted)
{
    const char wanted = Upper(key);
    std::vector<int> matches;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& text = items[i].text;
        for (std::size_t p = text.find('&'); p != std::string::npos && p + 1 < text.size();
             p = text.find('&', p + 1))
            if (Upper(text[p + 1]) == wanted) {
                matches.push_back(static_cast<int>(i));
                // A text may hold several marks, but its item counts once; a second entry would
                // turn a sole match from Execute into Select.
                break;
            }
    }
    if (matches.empty())
        return {};
    if (matches.size() == 1)
        return MenuCharResult{MenuCharResult::Execute, matches.front()};
    // The matches are in ascending order. With matches 1 and 4, highlight 1 moves on to 4, and
    // highlight 4 goes back to 1.
    for (int index : matches)
        if (index > highlighted)
            return MenuCharResult{MenuCharResult::Select, index};
    return MenuCharResult{MenuCharResult::Select, matches.front()};
}

int WrapMenuIndex(int index, int count)
{
    if (count <= 0)
        return -1;
    if (index < 0)
        return count - 1;
    if (index >= count)
        return 0;
    return index;
}

bool ApplyShowAccel(bool current, bool show, bool keyboardCuesAlways)
{
    // Only hiding can be refused, namely when the desktop always wants the underlines.
    if (show != current && (show || !keyboardCuesAlways))
        return show;
    return current;
}

int NextSelectable(const std::vector<MenuItem>& items, int from, int direction)
{
    const int count = static_cast<int>(items.size());
    if (count == 0)
        return -1;
    int index = from;
    if (index < 0)
        index = direction > 0 ? -1 : count;
    // At most one full round, ending on the starting item itself, so a sole selectable item is
    // found again and a menu of separators ends the loop.
    for (int step = 0; step < count; ++step) {
        // The remainder can be negative, hence the added count: from 0 backwards among 5 items, -1
        // becomes 4.
        index = ((index + direction) % count + count) % count;
        if (!items[static_cast<std::size_t>(index)].separator)
            return index;
    }
    return -1;
}

ItemSize MeasureBarMenuItem(int labelWidth, int labelHeight, int shortcutWidth)
{
    ItemSize size;
    size.height = std::max(labelHeight, 26);
    // A label 60 wide and 20 high gives height 26 and width 13 + 60 + 32 = 105; a shortcut of 40
    // adds 13 + 40, making 158.
    size.width = size.height / 2 + labelWidth + 32;
    if (shortcutWidth > 0)
        size.width += size.height / 2 + shortcutWidth;
    return size;
}

ItemSize MeasureOrangeMenuItem(std::string_view text)
{
    return ItemSize{7 * static_cast<int>(text.size()), 23};
}

ItemSize MeasureIconMenuItem(bool separator, bool outermostTitle, int textWidth, int textHeight, int imageWidth,
                             int imageHeight)
{
    if (separator)
        return ItemSize{10, 6};
    if (textWidth == 0)
        return ItemSize{100, imageHeight + 5};
    if (outermostTitle)
        return ItemSize{textWidth, textHeight};
    const int height = std::max(imageHeight + 5, textHeight);
    // A text of 60 by 15 with a 16 by 16 image gives height 21 and width 60 + 17 + 21 = 98.
    return ItemSize{textWidth + 17 + std::max(imageWidth, height), height};
}

PopupLayout LayoutPopup(const std::vector<ItemSize>& sizes, int sideBarWidth, int border)
{
    PopupLayout layout;
    layout.sideBarWidth = std::max(sideBarWidth, 0);
    layout.border = std::max(border, 0);
    int left = layout.border + layout.sideBarWidth;
    int bottom = layout.border;
    for (std::size_t first = 0; first < sizes.size();) {
        // Starting one past first gives each column at least one item, so the loop always
        // advances, and a break flag on the very first item has no effect.
        std::size_t end = first + 1;
        while (end < sizes.size() && !sizes[end].newColumn && !sizes[end].divider)
            ++end;
        if (first > 0 && sizes[first].divider) {
            // If the column before ends at 81, the line is at 82 and the next column starts at 85.
            layout.dividers.push_back(left + kColumnDividerWidth / 2 - 1);
            left += kColumnDividerWidth;
        }
        int widest = 0;
        for (std::size_t i = first; i < end; ++i)
            widest = std::max(widest, sizes[i].width);
        int top = layout.border;
        for (std::size_t i = first; i < end; ++i) {
            layout.items.push_back(Rect{left, top, left + widest, top + sizes[i].height});
            top += sizes[i].height;
        }
        bottom = std::max(bottom, top);
        left += widest;
        first = end;
    }
    layout.width = left + layout.border;
    // The tallest column sets the height; without items only the two borders remain.
    layout.height = bottom + layout.border;
    return layout;
}

int ItemAt(const PopupLayout& layout, int x, int y)
{
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const Rect& r = layout.items[i];
        // Right and bottom edges are outside, so a point on the edge between two items belongs to
        // just one of them.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

std::string CutToCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0, chars = 0;
    while (end < text.size() && chars < count) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;  // continuation bytes belong to the character begun before
        ++chars;
    }
    return std::string(text.substr(0, end));
}

// Can be run again after entries were added, since existing icon records are not replaced.
void MakeIconMenuOwnerDrawn(MenuItem& menu, const std::function<int(int command)>& imageOf, int depth)
{
    for (auto it = menu.items.rbegin(); it != menu.items.rend(); ++it) {
        MenuItem& item = *it;
        if (item.popup) {
            // The submenu is walked even if its own entry gets no record, for instance because its
            // text is empty.
            MakeIconMenuOwnerDrawn(item, imageOf, depth + 1);
            if (!item.text.empty() && !item.icon) {
                const int kind = depth == 0 ? kIconMenuTopTitle : kIconMenuSubTitle;
                item.icon = std::make_shared<IconMenuItem>(
                    IconMenuItem{kind, kind, CutToCharacters(item.text, kIconMenuTextChars)});
            }
        } else if (item.separator) {
            if (!item.icon && !item.data)
                item.icon = std::make_shared<IconMenuItem>(IconMenuItem{kIconMenuSeparator, kIconMenuSeparator, "--"});
        } else if (!item.icon && !item.data) {
            // An empty imageOf must not be called, as std::function would throw; the image is then
            // -1.
            item.icon = std::make_shared<IconMenuItem>(
                IconMenuItem{imageOf ? imageOf(item.id) : -1, item.id, CutToCharacters(item.text, kIconMenuTextChars)});
        }
    }
}

}  // namespace corv::controls
