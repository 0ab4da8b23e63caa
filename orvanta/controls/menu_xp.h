// Building a side-bar menu: items with an accelerator get its key text after a tab, a side bar runs down the
// left of the outermost popup, separators and submenus are appended in order. Every entry appended here
// carries a record with its text, icon and kind, from which the menu draws it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvanta/controls/accel_key_text.h"
#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/toolbar_images.h"

namespace corv::controls {

// The record of an entry of a side-bar menu. The menu takes entry data as its own only when it carries the
// signature.
struct CMenuXPItem {
    static constexpr std::uint32_t kSignature = 0x0505A0A0;

    std::uint32_t dwSignature = kSignature;
    int nId = 0;
    bool bSeparator = false;
    bool bSideBar = false;
    bool bIconOnly = false;
    std::string strText;
    PixelRows hIcon;  // width 0: no icon
    int nSize = 16;   // icon size in pixels

    bool HasIcon() const { return hIcon.width > 0 && hIcon.height > 0; }
};

// A font as a menu keeps it: face, height in pixels, weight, italic. No face and height 0: the desktop's menu
// font.
struct MenuFont {
    std::string face;
    int height = 0;
    int weight = 400;
    bool italic = false;
};

class CMenuXP {
public:
    // The side bar: its caption and width in pixels (the width of the bar's own entry). The entry appended
    // next starts the column beside it.
    void AppendSideBar(std::string text, int width);
    // Appends the item; with an accelerator whose text is not empty, a tab and that text follow the item's
    // text. `icon` (width 0 for none) is drawn in the item's box.
    void AppendItem(MenuItem item, const ACCEL* accel = nullptr, PixelRows icon = {});
    void AppendPopup(std::string text, CMenuXP submenu, PixelRows icon = {});
    // A separator; it starts no column, and the entry after it starts none either unless asked again.
    void AppendSeparator();
    // The entry appended next (an item or a popup) starts a new column, without or with a line between the
    // columns; the one after it goes on in that column.
    void Break() { m_bBreak = true; }
    void BreakBar() { m_bBarBreak = true; }
    // The font the entries are measured with (their text is drawn in the menu's own font).
    void SetMenuFont(MenuFont font) { m_fontMenu = std::move(font); }
    const MenuFont& GetMenuFont() const { return m_fontMenu; }

    MenuItem* FindMenuOf(int id) { return controls::FindMenuOf(m_menu, id); }
    static MenuCharResult OnMenuChar(char key, const MenuItem& menu, int highlighted)
    {
        return MenuChar(menu.items, key, highlighted);
    }

    MenuItem& Menu() { return m_menu; }
    const MenuItem& Menu() const { return m_menu; }
    const std::string& SideBarText() const { return m_sideBarText; }
    int SideBarWidth() const { return m_sideBarWidth; }

private:
    MenuItem m_menu = MenuItem::Popup("", {});
    std::string m_sideBarText;
    int m_sideBarWidth = 0;
    bool m_bBreak = false;
    bool m_bBarBreak = false;
    MenuFont m_fontMenu;
};

// The buttons of a menu bar over a side-bar menu, one per top-level entry. An entry with a record shows the
// record's text and its icon, when it has one (the icons are numbered in order; -1 without one); an entry
// without a record shows its menu text, at most 80 characters, and keeps the image of the button before it
// (-1 for the first).
struct XpBarButton {
    std::string text;
    int image = -1;
    const PixelRows* icon = nullptr;  // the icon that takes number `image` when this button adds one
};
std::vector<XpBarButton> XpBarButtons(const MenuItem& menu);

// The text of a top-level entry as its button shows it and as its access key is looked for.
std::string XpBarItemText(const MenuItem& item);

}  // namespace corv::controls
