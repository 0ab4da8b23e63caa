#include "trelvik/ui/numeric_edit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include "trelvik/document/number_text.h"
#include "trelvik/views/view_text.h"

namespace trelvik {

CNumericEdit::CNumericEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size)
{
    Bind(wxEVT_CHAR, &CNumericEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CNumericEdit::OnPaste, this);
    Bind(wxEVT_KILL_FOCUS, &CNumericEdit::OnKillFocus, this);
    Bind(wxEVT_KEY_DOWN, &CNumericEdit::OnKeyDown, this);
}

void CNumericEdit::OnChar(wxKeyEvent& event)
{
    const int ch = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
    // Keys without a character (arrows, Home, Delete) and shortcuts are not typing.
    if (event.GetUnicodeKey() == WXK_NONE || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    long from = 0, to = 0;
    GetSelection(&from, &to);
    const wxString text = GetValue();
    const bool control = (ch >= 0 && ch < 0x20) || ch == 0x7F;  // Backspace, Delete and the like
    if (AcceptNumericChar(text.utf8_string(), from, to, ch) &&
        (control || TypingRoom(text.length(), from, to) > 0)) {
        event.Skip();
        return;
    }
    wxBell();
}

// Pasted text is not filtered, but only as much of it goes in as the limit leaves room for.
void CNumericEdit::OnPaste(wxClipboardTextEvent&)
{
    wxString pasted;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) pasted = data.GetText();
        wxTheClipboard->Close();
    }
    if (pasted.empty()) return;
    long from = 0, to = 0;
    GetSelection(&from, &to);
    const std::size_t room = TypingRoom(GetValue().length(), from, to);
    if (room == 0) {
        wxBell();
        return;
    }
    WriteText(pasted.Left(room));
}

void CNumericEdit::OnKillFocus(wxFocusEvent& event)
{
    const std::string text = GetValue().ToStdString();
    // A pasted text that is no number stays as it is, so that Calculate can name it rather than a tidy
    // number (its leading digits, or 0) taking its place unseen.
    if (!text.empty() && !IsWholeNumber(text)) {
        event.Skip();
        return;
    }
    const std::string tidy = NormaliseNumberText(text);
    if (tidy != text) SetValue(wxString::FromUTF8(tidy));
    event.Skip();
}

void CNumericEdit::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_DOWN: Navigate(wxNavigationKeyEvent::IsForward); return;
    case WXK_UP:
        if (!m_bGroup) Navigate(wxNavigationKeyEvent::IsBackward);
        return;
    default: event.Skip();
    }
}

}  // namespace trelvik
