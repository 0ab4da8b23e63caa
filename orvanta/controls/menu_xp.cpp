#include "orvanta/controls/menu_xp.h"

namespace corv::controls {

void CMenuXP::AppendSideBar(std::string text, int width)
{
    m_sideBarText = std::move(text);
    m_sideBarWidth = width;
}

void CMenuXP::AppendItem(MenuItem item, const ACCEL* accel)
{
    if (accel) {
        std::string keys;
        CAccelKeyText(accel).GetText(keys);
        if (!keys.empty())
            item.text += "\t" + keys;
    }
    m_menu.items.push_back(std::move(item));
}

void CMenuXP::AppendPopup(std::string text, CMenuXP submenu)
{
    m_menu.items.push_back(MenuItem::Popup(std::move(text), std::move(submenu.m_menu.items)));
}

void CMenuXP::AppendSeparator()
{
    m_menu.items.push_back(MenuItem::Separator());
}

}  // namespace corv::controls
