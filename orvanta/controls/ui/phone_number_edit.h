// The edit of a telephone number: the keyboard brings only digits, "+" and the editing keys; the program
// itself may put any dial character in (the keypad's "*" and "#").
#pragma once

#include <wx/textctrl.h>

namespace corv::controls {

class CPhoneNumberRichEdit : public wxTextCtrl {
public:
    CPhoneNumberRichEdit(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);

    static bool CharAllowed(wxChar ch);

private:
    void OnChar(wxKeyEvent& event);
};

}  // namespace corv::controls
