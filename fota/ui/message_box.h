// The tools' message boxes: wx's own dialog rather than the desktop's, so that its buttons are ordinary
// buttons that keys and clicks reach on any display.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace corv::fota {

// Shows the text with the style's buttons (wxOK, wxYES_NO, ...) and returns wxID_OK, wxID_YES, wxID_NO ...
int MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style = wxOK);

}  // namespace corv::fota
