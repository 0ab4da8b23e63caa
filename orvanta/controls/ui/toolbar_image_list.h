// Three image lists for toolbar-style images (normal, hot, disabled): the hot and disabled images are made
// from the normal ones by colour arithmetic, keeping the transparent colour of 24-bit images.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include <vector>

#include "orvanta/controls/toolbar_images.h"

class wxDC;

namespace corv::controls {

wxImage ToWxImage(const PixelRows& rows, std::optional<Rgb> key);
PixelRows FromWxImage(const wxImage& image, bool keepAlpha);

class CToolBarImageList {
public:
    enum { STATE_NORMAL = 0, STATE_HOT = 1, STATE_DISABLED = 2 };

    virtual ~CToolBarImageList() = default;

    // `trueColour` exactly 1 gives 32-bit lists (the desktop shows them all); anything else 16 colours with
    // the key as transparent colour and no hot or disabled list.
    bool Create(int cx, int cy, int trueColour, int initialCount);
    // Cuts the strip into images of the list's width, side by side, and adds each with its hot and disabled
    // copies. A strip with alpha keeps it in 32-bit lists; every other strip is keyed with RGB(0,128,0).
    bool AddBitmap(const wxImage& strip);
    // 0 normal, 1 hot, 2 disabled; null for another index or a list that does not exist.
    const std::vector<wxBitmap>* GetImageList(int index) const;
    int GetImageCount() const { return static_cast<int>(m_listNormal.size()); }
    // Draws the image 16 x 15 pixels with its top-left corner at (x, y).
    bool DrawImage(wxDC& dc, int x, int y, int state, int index) const;
    // The image at its own size, for toolbars.
    wxBitmap Image(int state, int index) const;

    int m_nColorFlag = 4;
    int m_cx = -1;
    int m_cy = -1;

private:
    std::vector<wxBitmap> m_listNormal, m_listHot, m_listDisabled;
    std::vector<wxBitmap> m_masks;  // 16-colour lists: the monochrome shape of each image
};

}  // namespace corv::controls
