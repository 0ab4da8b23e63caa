// The program's own command images, drawn in code: a rounded tile in the command's colour with a short
// white symbol, side by side on a strip whose free pixels are the toolbar key colour RGB(0,128,0).
#pragma once

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/string.h>

#include <vector>

namespace corv::controls {

struct CommandGlyph {
    wxColour colour;
    wxString symbol;  // one or two characters
};

wxImage MakeCommandStrip(const std::vector<CommandGlyph>& glyphs, int imageWidth, int imageHeight);

}  // namespace corv::controls
