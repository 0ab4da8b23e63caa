// The questions every program asks its user ("Stop them and quit?", "Replace it?", "Save the changes?"): a
// box of the toolkit's own buttons, so that keys and clicks reach it on any display. Escape and the box's
// close button give the answer that changes nothing: Cancel when the box offers it, otherwise No; that answer
// is also the default button, so Enter never replaces or drops anything.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace corv {

// A style flag of AskQuestion for a question whose No drops something and whose Yes keeps it: Yes is then the
// default, Escape's and the close button's answer.
inline constexpr long kQuestionYesLosesNothing = 0x00200000;

// Shows the text with the buttons of `style` (wxYES_NO, optionally with wxCANCEL, and an icon flag) and
// returns the button chosen as wxMessageBox does: wxYES, wxNO or wxCANCEL.
int AskQuestion(wxWindow* parent, const wxString& text, const wxString& caption, long style = wxYES_NO);

// A Yes/No question: true only when the user chose Yes.
bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption);

}  // namespace corv
