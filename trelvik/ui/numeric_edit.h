// The edit of every dimension: typed keys are digits and one decimal point only (a decimal comma goes in as
// the point); at most nine characters, however the user puts text in (typed, pasted by key or by the middle
// button, dropped: text put in other than by keys goes in unfiltered, or, when it would pass the limit, not
// at all); the number tidied when the edit loses the focus, and the Up and Down arrows moving through the
// form. The limit and the filter are the edit's own and not the toolkit's: GTK refuses any longer text as a
// whole, the program's own included, and a tidied or loaded number would be lost; a text the program sets is
// taken whole.
#pragma once

#include <wx/textctrl.h>

class wxClipboardTextEvent;

namespace trelvik {

class CNumericEdit : public wxTextCtrl {
public:
    CNumericEdit(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);

    // Set when Up must not leave the edit (the first edit of a group).
    void SetGroupStart(bool group) { m_bGroup = group; }

protected:
    void DoSetValue(const wxString& value, int flags) override;

private:
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnText(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    bool m_bGroup = false;
    wxString m_accepted;           // the text as the program set it or the user's last change left it
    bool m_bCorrecting = false;    // the edit is putting back what the rule lets through
};

}  // namespace trelvik
