/*
 * Draws one tile per glyph, left to right, on a 24-bit bitmap filled with the key colour and
 * returns it as an image.
 */
#include "orvanta/controls/ui/command_art.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "orvanta/controls/toolbar_images.h"

namespace corv::controls {

wxImage MakeCommandStrip(const std::vector<CommandGlyph>& glyphs, int imageWidth, int imageHeight)
{
    const int count = static_cast<int>(glyphs.size());
    // A bitmap cannot have zero width, so an empty list still gives a strip one pixel wide.
    wxBitmap strip(std::max(count * imageWidth, 1), imageHeight, 24);
    {
        // The inner scope ends the DC before the bitmap is converted, which needs it deselected.
        wxMemoryDC dc(strip);
        dc.SetBackground(wxBrush(wxColour(kToolbarKey.r, kToolbarKey.g, kToolbarKey.b)));
        dc.Clear();
        // For 24 x 24 images the side is 20, the font 13 pixels high, and tile 1 starts at (26,
        // 2).
        const int side = std::min(imageWidth, imageHeight) - 4;
        wxFont font(wxFontInfo(wxSize(0, side * 2 / 3)).Family(wxFONTFAMILY_SWISS).Bold());
        dc.SetFont(font);
        for (int i = 0; i < count; ++i) {
            const CommandGlyph& glyph = glyphs[static_cast<std::size_t>(i)];
            const wxRect tile(i * imageWidth + (imageWidth - side) / 2, (imageHeight - side) / 2, side, side);
            dc.SetPen(wxPen(glyph.colour.ChangeLightness(60)));
            dc.SetBrush(wxBrush(glyph.colour));
            dc.DrawRoundedRectangle(tile, 3);
            dc.SetTextForeground(*wxWHITE);
            dc.DrawLabel(glyph.symbol, tile, wxALIGN_CENTER);
        }
    }
    return strip.ConvertToImage();
}

}  // namespace corv::controls
