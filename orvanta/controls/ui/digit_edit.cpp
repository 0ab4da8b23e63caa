#include "orvanta/controls/ui/digit_edit.h"

#include "orvanta/controls/edit_filters.h"
#include "orvanta/controls/ui/edit_keys.h"

#include <wx/clipbrd.h>
#include <wx/utils.h>

namespace corv {

CDigitEdit::CDigitEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style | wxWANTS_CHARS)
{
    Bind(wxEVT_KEY_DOWN, &CDigitEdit::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CDigitEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CDigitEdit::OnPaste, this);
}

bool CDigitEdit::KeyAllowed(const wxKeyEvent& event)
{
    if (controls::IsEditingKey(event))
        return true;
    if (event.ControlDown() || event.AltDown() || event.MetaDown())
        return false;
    const int code = event.GetKeyCode();
    if ((code >= '0' && code <= '9') || (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9))
        return true;
    switch (code) {
    case WXK_BACK:
    case WXK_DELETE:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_NUMPAD_DELETE:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
        return true;
    default:
        return false;
    }
}

void CDigitEdit::OnKeyDown(wxKeyEvent& event)
{
    if (KeyAllowed(event))
        event.Skip();
}

void CDigitEdit::OnChar(wxKeyEvent& event)
{
    const wxChar ch = event.GetUnicodeKey();
    // Editing keys come as control characters or without a character at all.
    if (ch == WXK_NONE || ch < WXK_SPACE || ch == WXK_DELETE || DigitEditCharAllowed(static_cast<char32_t>(ch)))
        event.Skip();
}

void CDigitEdit::OnPaste(wxClipboardTextEvent& event)
{
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    const std::u32string chars(text.ToStdWstring().begin(), text.ToStdWstring().end());
    if (DigitEditPasteAllowed(chars))
        event.Skip();
    else
        wxBell();
}

}  // namespace corv
