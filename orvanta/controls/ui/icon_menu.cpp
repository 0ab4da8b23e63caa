/*
 * Keeps the command images and fonts of an icon menu and turns them into a style for its popups.
 * Toolbar strips are cut into bitmaps held in one list, while a second list pairs commands with
 * indexes into the first. ImageOf reads that pairing when a menu is made owner drawn, and Style
 * hands out the bitmaps. A plain load has to come before any addition, since it fixes the image
 * size that added toolbars must match.
 */
#include "orvanta/controls/ui/icon_menu.h"

#include <wx/settings.h>

#include "orvanta/controls/ui/toolbar_resources.h"

namespace corv::controls {

COutBarIconMenu::COutBarIconMenu() : m_hMenuFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT))
{
    SetBoldFont();
}

void COutBarIconMenu::SetBoldFont()
{
    m_hBoldFont = m_hMenuFont;
    m_hBoldFont.SetNumericWeight(700);
}

bool COutBarIconMenu::LoadToolbarImages(int id) { return TakeImages(id, false); }

bool COutBarIconMenu::AddToolbarImages(int id) { return TakeImages(id, true); }

bool COutBarIconMenu::TakeImages(int id, bool append)
{
    const ToolbarResourceEntry* entry = FindToolbarResource(id);
    if (!entry)
        return false;
    const ToolbarResource& toolbar = entry->toolbar;
    if (toolbar.imageWidth <= 0 || toolbar.imageHeight <= 0)
        return false;
    // Added images share one size with the list, so a 16 by 16 toolbar is refused after a 20 by 20
    // one, before anything has changed.
    if (append && (!m_haveList || toolbar.imageWidth != m_nImageWidth || toolbar.imageHeight != m_nImageHeight))
        return false;
    if (!append) {
        m_nImageWidth = toolbar.imageWidth;
        m_nImageHeight = toolbar.imageHeight;
        m_images.clear();
        m_pImageMap.clear();
        m_haveList = true;
    }
    const std::vector<int> commands = ImageCommands(toolbar);
    // Indexes of an added toolbar start after the images already held: with 5 in the list, its
    // commands map to 5, 6 and so on.
    const int first = static_cast<int>(m_images.size());
    if (entry->strip.IsOk()) {
        // The key colour shows the button face, as the list's background colour.
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        for (const Rect& r : SliceStrip(entry->strip.GetWidth(), entry->strip.GetHeight(), m_nImageWidth,
                                        static_cast<int>(commands.size()))) {
            wxImage image = entry->strip.GetSubImage(wxRect(r.left, r.top, r.Width(), r.Height()));
            // A strip lower than the image size is filled up at the bottom with the key colour,
            // which the replacement below turns into button face.
            if (image.GetHeight() != m_nImageHeight)
                image.Resize(wxSize(m_nImageWidth, m_nImageHeight), wxPoint(0, 0), kImageKey, kImageKey, kImageKey);
            image.Replace(kImageKey, kImageKey, kImageKey, face.Red(), face.Green(), face.Blue());
            m_images.emplace_back(image);
        }
    }
    // Only images the list holds are mapped: a command whose image is missing gets none.
    for (std::size_t n = 0; n < commands.size(); ++n) {
        const int image = first + static_cast<int>(n);
        if (image < static_cast<int>(m_images.size()))
            m_pImageMap.push_back({image, commands[n]});
    }
    return true;
}

int COutBarIconMenu::ImageOf(int command) const
{
    // The first pair wins, so a command found in two toolbars keeps the image of the one taken
    // first.
    for (const CommandImage& pair : m_pImageMap)
        if (pair.nCommand == command)
            return pair.nImage;
    return -1;
}

void COutBarIconMenu::MakeOwnerDrawn(MenuItem& menu)
{
    MakeIconMenuOwnerDrawn(menu, [this](int command) { return ImageOf(command); });
}

void COutBarIconMenu::UpdateItemStates(MenuItem& menu, wxEvtHandler* target)
{
    for (auto it = menu.items.rbegin(); it != menu.items.rend(); ++it) {
        MenuItem& item = *it;
        if (item.popup) {
            UpdateItemStates(item, target);
        } else if (!item.separator && item.id != 0) {
            const CommandState state = QueryCommandState(target, item.id, nullptr);
            item.disabled = !state.enabled;
            item.checked = state.checked;
        }
    }
}

PopupMenuStyle COutBarIconMenu::Style() const
{
    PopupMenuStyle style;
    style.look = MenuLook::Icon;
    style.font = m_hMenuFont;
    style.boldFont = m_hBoldFont;
    style.iconImages = m_images;
    style.iconImageSize = wxSize(m_nImageWidth, m_nImageHeight);
    return style;
}

}  // namespace corv::controls
