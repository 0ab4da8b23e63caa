// The icon popup menu: entries drawn with the toolbar image of their command in a square box beside the text,
// etched separators, centred titles of submenu entries at the outermost level, embossed grey text for
// disabled entries and the default entry in bold. The images come from the program's toolbar resources.
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/font.h>

#include <vector>

#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/ui/popup_menu.h"

namespace corv::controls {

class COutBarIconMenu {
public:
    // Transparent colour of the toolbar bitmaps the menu takes its images from.
    static constexpr unsigned char kImageKey = 192;

    COutBarIconMenu();

    // Takes the images of the toolbar resource `id` in place of those it had: the image size from the
    // toolbar, the n-th command (separators skipped) mapped to the n-th image. False when there is no such
    // toolbar or its image size is empty; a toolbar without a bitmap gives a list without images.
    bool LoadToolbarImages(int id);
    // The same for a further toolbar: its images appended, its commands mapped to them. False also when no
    // images were loaded yet or the toolbar's image size differs from theirs (nothing is added then).
    bool AddToolbarImages(int id);
    // Every entry of the menu, submenus included, draws itself from now on with the text (cut to 127
    // characters) and the image of its command it has now.
    void MakeOwnerDrawn(MenuItem& menu);
    // The enabled and checked state of every command of the menu, submenus included, from the target's update
    // handlers; a command that no handler takes is disabled.
    void UpdateItemStates(MenuItem& menu, wxEvtHandler* target);
    // Makes the bold font (the default entry's) again from the menu font.
    void SetBoldFont();

    const wxFont& MenuFont() const { return m_hMenuFont; }
    const wxFont& BoldFont() const { return m_hBoldFont; }
    int ImageWidth() const { return m_nImageWidth; }
    int ImageHeight() const { return m_nImageHeight; }
    int ImageCount() const { return static_cast<int>(m_images.size()); }
    // The image mapped to the command; -1 for none.
    int ImageOf(int command) const;
    const wxBitmap& Image(int index) const { return m_images[static_cast<std::size_t>(index)]; }
    // How the popups of this menu are drawn.
    PopupMenuStyle Style() const;

private:
    bool TakeImages(int id, bool append);

    wxFont m_hBoldFont;
    wxFont m_hMenuFont;
    int m_nImageWidth = 20;
    int m_nImageHeight = 20;
    bool m_haveList = false;
    std::vector<wxBitmap> m_images;
    struct CommandImage {
        int nImage;
        int nCommand;
    };
    std::vector<CommandImage> m_pImageMap;
};

}  // namespace corv::controls
