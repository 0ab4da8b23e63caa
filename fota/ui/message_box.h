// The tools' message boxes: wx's own dialog rather than the desktop's, so that its buttons are ordinary
// buttons that keys and clicks reach on any display.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace corv::fota {

// Shows the text with the style's buttons and returns the button chosen (wxID_OK ...). Questions are asked
// through platform/wx/question.h.
int MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style = wxOK);

}  // namespace corv::fota
