// The program's toolbar resources by number: the description of a toolbar and its strip of images, kept where
// every control can find them. The program puts its toolbars here as it builds its command bars.
#pragma once

#include <wx/image.h>

#include "orvanta/controls/toolbar_images.h"

namespace corv::controls {

struct ToolbarResourceEntry {
    ToolbarResource toolbar;
    wxImage strip;  // invalid: the toolbar has no bitmap
};

// UI thread only.
void SetToolbarResource(int id, ToolbarResource toolbar, wxImage strip);
// Null when there is no toolbar of that number.
const ToolbarResourceEntry* FindToolbarResource(int id);
void RemoveToolbarResource(int id);

}  // namespace corv::controls
