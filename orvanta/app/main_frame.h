// The program's main window. For now it holds an empty page area on the data view's background colour,
// sized and placed from the settings.
#pragma once

#include "orvanta/core/settings.h"

#include <wx/frame.h>

class CMainFrame : public wxFrame {
public:
    explicit CMainFrame(const corv::SysParamSettings& settings);

    // Size and placement: maximised when showmaximized is set, else nwidth x nheight centred in the work
    // area (at 0,0 when larger than it).
    void PlaceFromSettings(const corv::SysParamSettings& settings);
};
