// Two static texts: one in blue on a light beige background (the main window's highlight), and one drawn
// without a background of its own in a medium Arial-like font, so the window behind it shows through.
#pragma once

#include <wx/stattext.h>

namespace corv::controls {

class CHighlightStatic : public wxStaticText {
public:
    CHighlightStatic(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0);
};

class CTransparentStatic : public wxStaticText {
public:
    CTransparentStatic(wxWindow* parent, wxWindowID id, const wxString& label,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
};

}  // namespace corv::controls
