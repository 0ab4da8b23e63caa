#include "platform/wx/question.h"

#include <wx/generic/msgdlgg.h>

namespace corv {

int AskQuestion(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    style |= wxYES_NO;
    wxGenericMessageDialog dialog(parent, text, caption, style);
    // Without a Cancel button the dialog would take Escape for its affirmative answer; the close button ends
    // the dialog through the same identifier.
    dialog.SetEscapeId(style & wxCANCEL ? wxID_CANCEL : wxID_NO);
    switch (dialog.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_CANCEL: return style & wxCANCEL ? wxCANCEL : wxNO;
    default: return wxNO;
    }
}

bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption)
{
    return AskQuestion(parent, text, caption, wxYES_NO | wxICON_QUESTION) == wxYES;
}

}  // namespace corv
