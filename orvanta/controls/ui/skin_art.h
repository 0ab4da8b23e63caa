// The program's own small pictures for its skinned controls, drawn in code so that they scale and need no
// files, and the desktop's stock images where one fits.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

namespace corv::controls {

enum class SkinArt {
    Connect,     // a plug
    Disconnect,  // a plug with a stroke through it
    Send,        // an arrow to the right
    Refresh,     // a round arrow
    Skin,        // the tiled background of skinned pages
    ButtonFace,  // a plain rounded face for bitmap buttons
    ButtonMask,  // its shape: black inside, white outside
};

// Pictures with a key colour where they are transparent (`kSkinArtKey`), ready for a mask.
wxBitmap MakeSkinArt(SkinArt art, int size, const wxColour& tint = wxColour(55, 55, 255));
inline const wxColour kSkinArtKey(255, 0, 255);

// A stock image of the desktop's icon theme (wxART_* ids), or the given fallback when the theme has none.
wxBitmap StockArt(const wxString& artId, int size, const wxBitmap& fallback);

}  // namespace corv::controls
