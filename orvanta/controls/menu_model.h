// Menus apart from drawing: the item tree of a menu bar or popup, the texts of its items (label, access key,
// accelerator part), the keyboard rules of the menu bar and the popups, and the geometry of popup items with
// their hit test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

struct CMenuXPItem;

// The icon menu's record of an entry it draws: the image (-1 none) or, for the entries that are not commands,
// the kind (kIconMenuSubTitle, kIconMenuSeparator, kIconMenuTopTitle); the command or that kind; the text as
// the record keeps it (at most kIconMenuTextChars characters).
inline constexpr int kIconMenuSubTitle = -2;   // the entry of a submenu below the outermost level
inline constexpr int kIconMenuSeparator = -3;
inline constexpr int kIconMenuTopTitle = -4;   // the entry of a submenu at the outermost level
inline constexpr std::size_t kIconMenuTextChars = 127;
struct IconMenuItem {
    int nImage = -1;
    int nCommand = 0;
    std::string szText;
};

struct MenuItem {
    int id = 0;  // command; 0 for separators and popups
    std::string text;  // "&" marks the access key, a tab starts the accelerator part
    bool separator = false;
    bool checked = false;
    bool disabled = false;
    bool popup = false;  // opens `items` as a submenu
    bool columnBreak = false;  // starts a new column of the popup
    bool barBreak = false;     // starts a new column, with a line between the two
    bool isDefault = false;    // the menu's default entry (the icon menu draws it bold)
    std::vector<MenuItem> items;
    // The record of an entry that draws itself (the side-bar menu's); null for a plain entry.
    std::shared_ptr<CMenuXPItem> data;
    // The icon menu's record, once it draws the entry itself; null before.
    std::shared_ptr<IconMenuItem> icon;

    static MenuItem Command(int id, std::string text)
    {
        MenuItem item;
        item.id = id;
        item.text = std::move(text);
        return item;
    }
    static MenuItem Separator()
    {
        MenuItem item;
        item.separator = true;
        return item;
    }
    static MenuItem Popup(std::string text, std::vector<MenuItem> items)
    {
        MenuItem item;
        item.text = std::move(text);
        item.popup = true;
        item.items = std::move(items);
        return item;
    }
};

// The first item with the command, searched depth first; null when none has it.
MenuItem* FindMenuItem(MenuItem& menu, int id);
// This menu when one of its own items has the command, else the first submenu (depth first) that has it.
MenuItem* FindMenuOf(MenuItem& menu, int id);

struct TextParts {
    std::string label;     // before the first tab
    std::string shortcut;  // after it; empty when the tab is the first character
};
TextParts SplitAtTab(std::string_view text);

// The label as shown, "&&" kept as one "&", and the position of the underlined character (-1 for none).
struct ShownLabel {
    std::string text;
    int underline = -1;
};
ShownLabel StripAccessMarks(std::string_view label);

// The character after the first "&", upper-cased; 0 when there is none.
char AccessKeyOf(std::string_view text);

// The first text whose access key matches the character (compared upper-cased); -1 when none does.
int FindAccessKeyItem(const std::vector<std::string>& texts, char key);

// What a typed character does in an open popup: nothing, choose an item, or select one.
struct MenuCharResult {
    enum Action { None, Execute, Select } action = None;
    int index = -1;
};
// Items whose text has "&" followed by the character (upper-cased) match. One match is chosen; of several,
// the first after the highlighted item is selected (the first match when none follows).
MenuCharResult MenuChar(const std::vector<MenuItem>& items, char key, int highlighted);

// The first `count` characters of a UTF-8 text (a character is never split).
std::string CutToCharacters(std::string_view text, std::size_t count);

// Gives every entry of the menu, submenus first and each level from its last entry to its first, a record of
// the icon menu: an entry that opens a submenu and has a text gets kIconMenuTopTitle at the outermost level
// (`depth` 0) and kIconMenuSubTitle below it; a command its text (cut) and the image `imageOf` gives its
// command (-1: none); a separator kIconMenuSeparator and the text "--". Entries that have a record keep it.
void MakeIconMenuOwnerDrawn(MenuItem& menu, const std::function<int(int command)>& imageOf, int depth = 0);

// Index wrap of the menu bar: below 0 becomes count - 1, at or above count becomes 0.
int WrapMenuIndex(int index, int count);

// Underlines of access keys: a new value is taken when it differs and either shows them or the desktop does
// not ask for them always. Returns the value in force afterwards.
bool ApplyShowAccel(bool current, bool show, bool keyboardCuesAlways);

// Next item the keyboard can highlight from `from` in direction +1 or -1, wrapping; separators are skipped.
// From -1, +1 gives the first such item and -1 the last. -1 when there is none.
int NextSelectable(const std::vector<MenuItem>& items, int from, int direction);

// Size of one popup item from the measured label (height and width) and shortcut width (0 for none): the
// height is the label height but at least 26; the width is height / 2 + label width + 32, plus height / 2 +
// shortcut width when there is a shortcut.
struct ItemSize {
    int width = 0;
    int height = 0;
    bool newColumn = false;  // the item starts a new column (ignored for the first item)
    bool divider = false;    // ... with a line between the columns
};
ItemSize MeasureBarMenuItem(int labelWidth, int labelHeight, int shortcutWidth);

// The orange menu: 7 pixels per character of the text by 23.
ItemSize MeasureOrangeMenuItem(std::string_view text);
// The icon menu: a separator is 10 by 6, an empty text 100 by image height + 5; other entries are as high
// as the image plus 5 or the text, whichever is more, and as wide as the text + 17 + the larger of the
// image width and that height. A title of the outermost level measures as its text.
ItemSize MeasureIconMenuItem(bool separator, bool outermostTitle, int textWidth, int textHeight, int imageWidth,
                             int imageHeight);

// Items stacked from the top of a popup beside an optional side bar, in columns where an item starts one;
// every item as wide as the widest of its column. A line between two columns takes kColumnDividerWidth
// pixels, its shadow half at `dividers[i]` and its light half one pixel right.
inline constexpr int kColumnDividerWidth = 4;
struct PopupLayout {
    int sideBarWidth = 0;
    int border = 1;
    std::vector<Rect> items;
    std::vector<int> dividers;
    int width = 0;
    int height = 0;
    Rect SideBar() const { return Rect{border, border, border + sideBarWidth, height - border}; }
};
PopupLayout LayoutPopup(const std::vector<ItemSize>& sizes, int sideBarWidth, int border = 1);
// The item under a point of the popup's client area; -1 for none (a border, the side bar, outside).
int ItemAt(const PopupLayout& layout, int x, int y);

}  // namespace corv::controls
