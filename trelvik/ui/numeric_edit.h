// The edit of every dimension: digits and one decimal point only, at most nine characters typed or
// pasted, the number tidied when the edit loses the focus, and the Up and Down arrows moving through the
// form. The limit is the edit's own and not the toolkit's: GTK refuses any longer text as a whole, the
// program's own included, and a tidied or loaded number would be lost.
#pragma once

#include <wx/textctrl.h>

class wxClipboardTextEvent;

namespace trelvik {

class CNumericEdit : public wxTextCtrl {
public:
    CNumericEdit(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);

    // Set when Up must not leave the edit (the first edit of a group).
    void SetGroupStart(bool group) { m_bGroup = group; }

private:
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    bool m_bGroup = false;
};

}  // namespace trelvik
