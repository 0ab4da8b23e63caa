#include "platform/wx/question.h"

#include "platform/wx/message_box.h"

#include <wx/button.h>

namespace corv {

int AskQuestion(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    style |= wxYES_NO;
    // The answer that changes nothing is also the default: Enter, or Enter pressed once too often, never
    // replaces, deletes or drops anything.
    const int safe = style & kQuestionYesLosesNothing ? wxID_YES : style & wxCANCEL ? wxID_CANCEL : wxID_NO;
    style &= ~(wxNO_DEFAULT | wxCANCEL_DEFAULT | kQuestionYesLosesNothing);
    if (safe != wxID_YES)
        style |= safe == wxID_CANCEL ? wxCANCEL_DEFAULT : wxNO_DEFAULT;
    CMessageBoxDialog dialog(parent, text, caption, style);
    // Without a Cancel button the dialog would take Escape for its affirmative answer; the close button ends
    // the dialog through the same identifier.
    dialog.SetEscapeId(safe);
    // The buttons are made when the box is shown: the safe one is made the default and takes the focus then.
    dialog.Bind(wxEVT_INIT_DIALOG, [&dialog, safe](wxInitDialogEvent& event) {
        event.Skip();
        if (auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(safe))) {
            button->SetDefault();
            button->SetFocus();
        }
    });
    switch (dialog.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_CANCEL: return style & wxCANCEL ? wxCANCEL : safe == wxID_YES ? wxYES : wxNO;
    default: return wxNO;
    }
}

bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption)
{
    return AskQuestion(parent, text, caption, wxYES_NO | wxICON_QUESTION) == wxYES;
}

}  // namespace corv
