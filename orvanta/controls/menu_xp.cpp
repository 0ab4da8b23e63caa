/*
 * Builds popup menus whose entries carry a CMenuXPItem record, and describes the entries of a menu
 * as bar buttons. AppendSideBar leaves a column break pending, and the next append of whatever
 * kind uses it up, so the order of calls shapes the menu. XpBarButtons prefers the text and icon
 * of a record and falls back to the entry's own text, cut to length.
 */
#include "orvanta/controls/menu_xp.h"

#include <memory>

namespace corv::controls {

namespace {

std::shared_ptr<CMenuXPItem> Record(int id, const std::string& text, PixelRows icon)
{
    auto record = std::make_shared<CMenuXPItem>();
    record->nId = id;
    record->strText = text;
    record->hIcon = std::move(icon);
    return record;
}

// The first `count` characters of a UTF-8 text; a character is its lead byte with the bytes that follow it.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            continue;
        // Stops at the lead byte of the first character too many, so the last one kept has all its
        // bytes.
        if (characters++ == count)
            break;
    }
    return text.substr(0, end);
}

}  // namespace

void CMenuXP::AppendSideBar(std::string text, int width)
{
    m_sideBarText = std::move(text);
    m_sideBarWidth = width;
    m_bBreak = true;
    m_bBarBreak = false;
}

void CMenuXP::AppendItem(MenuItem item, const ACCEL* accel, PixelRows icon)
{
    if (accel) {
        std::string keys;
        CAccelKeyText(accel).GetText(keys);
        if (!keys.empty())
            item.text += "\t" + keys;
    }
    // The record takes the text as it is now, so the accelerator keys have to be added before
    // this.
    item.data = Record(item.id, item.text, std::move(icon));
    item.columnBreak = m_bBreak;
    item.barBreak = m_bBarBreak;
    m_bBreak = m_bBarBreak = false;
    m_menu.items.push_back(std::move(item));
}

void CMenuXP::AppendPopup(std::string text, CMenuXP submenu, PixelRows icon)
{
    MenuItem popup = MenuItem::Popup(std::move(text), std::move(submenu.m_menu.items));
    // The parameter text has been moved from by now; popup.text holds the string.
    popup.data = Record(0, popup.text, std::move(icon));
    popup.columnBreak = m_bBreak;
    popup.barBreak = m_bBarBreak;
    m_bBreak = m_bBarBreak = false;
    m_menu.items.push_back(std::move(popup));
}

void CMenuXP::AppendSeparator()
{
    MenuItem separator = MenuItem::Separator();
    separator.data = Record(0, std::string(), PixelRows{});
    separator.data->bSeparator = true;
    // A separator uses up a pending break without starting a column itself.
    m_bBreak = m_bBarBreak = false;
    m_menu.items.push_back(std::move(separator));
}

std::string XpBarItemText(const MenuItem& item)
{
    if (item.data)
        return item.data->strText;
    return FirstCharacters(item.text, 80);
}

std::vector<XpBarButton> XpBarButtons(const MenuItem& menu)
{
    std::vector<XpBarButton> buttons;
    int image = -1;
    int icons = 0;
    for (const MenuItem& item : menu.items) {
        XpBarButton button;
        button.text = XpBarItemText(item);
        if (item.data) {
            image = -1;
            if (item.data->HasIcon()) {
                // Numbers count only entries with an icon: if the first and third of three
                // recorded entries have one, the images are 0, -1 and 1.
                image = icons++;
                // Points into the menu's record, which must outlive the button.
                button.icon = &item.data->hIcon;
            }
        }
        button.image = image;
        buttons.push_back(std::move(button));
    }
    return buttons;
}

}  // namespace corv::controls
