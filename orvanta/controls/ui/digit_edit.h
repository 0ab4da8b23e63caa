// An edit that takes digits only: typed keys other than digits, Backspace, Delete and the keys every edit takes
// (edit_keys.h) are swallowed, Enter and Ctrl+V included; characters are checked after the keyboard layout made
// them, and pasted text is taken only when it is all digits. Whatever way text arrives besides (a middle click that
// pastes the selection, a drop, a value the program sets), a text that is not all digits is refused: the
// field goes back to what it held and the insertion point stays where it was.
#pragma once

#include <wx/textctrl.h>

namespace corv {

class CDigitEdit : public wxTextCtrl {
public:
    CDigitEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // Whether a key press (by key code and modifiers) gets through to the edit.
    static bool KeyAllowed(const wxKeyEvent& event);

protected:
    void DoSetValue(const wxString& value, int flags) override;

private:
    void OnText(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);

    wxString m_lastDigits;  // the last text the field held that was all digits
    bool m_restoring = false;
};

}  // namespace corv
