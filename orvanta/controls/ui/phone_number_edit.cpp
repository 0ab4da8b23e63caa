#include "orvanta/controls/ui/phone_number_edit.h"

namespace corv::controls {

CPhoneNumberRichEdit::CPhoneNumberRichEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size, wxTE_RICH2)
{
    Bind(wxEVT_CHAR, &CPhoneNumberRichEdit::OnChar, this);
}

bool CPhoneNumberRichEdit::CharAllowed(wxChar ch) { return (ch >= '0' && ch <= '9') || ch == '+'; }

void CPhoneNumberRichEdit::OnChar(wxKeyEvent& event)
{
    const wxChar ch = event.GetUnicodeKey();
    // Editing keys come as control characters or without a character at all; shortcuts pass too.
    if (ch == WXK_NONE || ch < WXK_SPACE || ch == WXK_DELETE || event.ControlDown() || CharAllowed(ch))
        event.Skip();
}

}  // namespace corv::controls
