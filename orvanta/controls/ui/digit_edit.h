// An edit that takes digits only: typed keys other than digits and a few editing keys are swallowed (Tab and
// Enter too, so the field keeps the focus), characters are checked after the keyboard layout made them, and
// pasted text is taken only when it is all digits.
#pragma once

#include <wx/textctrl.h>

namespace corv {

class CDigitEdit : public wxTextCtrl {
public:
    CDigitEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // Whether a key press (by key code and modifiers) gets through to the edit.
    static bool KeyAllowed(const wxKeyEvent& event);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
};

}  // namespace corv
