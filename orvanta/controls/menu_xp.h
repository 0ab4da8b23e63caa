// Building a side-bar menu: items with an accelerator get its key text after a tab, a side bar runs down the
// left of the outermost popup, separators and submenus are appended in order.
#pragma once

#include <string>

#include "orvanta/controls/accel_key_text.h"
#include "orvanta/controls/menu_model.h"

namespace corv::controls {

class CMenuXP {
public:
    // The side bar: its caption and width in pixels (the width of the bar's own entry).
    void AppendSideBar(std::string text, int width);
    // Appends the item; with an accelerator whose text is not empty, a tab and that text follow the item's text.
    void AppendItem(MenuItem item, const ACCEL* accel = nullptr);
    void AppendPopup(std::string text, CMenuXP submenu);
    void AppendSeparator();

    MenuItem* FindMenuOf(int id) { return controls::FindMenuOf(m_menu, id); }
    static MenuCharResult OnMenuChar(char key, const MenuItem& menu, int highlighted)
    {
        return MenuChar(menu.items, key, highlighted);
    }

    MenuItem& Menu() { return m_menu; }
    const std::string& SideBarText() const { return m_sideBarText; }
    int SideBarWidth() const { return m_sideBarWidth; }

private:
    MenuItem m_menu = MenuItem::Popup("", {});
    std::string m_sideBarText;
    int m_sideBarWidth = 0;
};

}  // namespace corv::controls
