#include "trelvik/ui/numeric_edit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <string>

#include "trelvik/document/number_text.h"
#include "trelvik/views/view_text.h"

namespace trelvik {

// The edit the program makes itself has the sunken client edge.
CNumericEdit::CNumericEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size, wxBORDER_SUNKEN)
{
    Bind(wxEVT_CHAR, &CNumericEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CNumericEdit::OnPaste, this);
    Bind(wxEVT_TEXT, &CNumericEdit::OnText, this);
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
    const int typed = NumericCharTyped(text.utf8_string(), from, to, ch);
    if (typed != 0 && (control || TypingRoom(text.length(), from, to) > 0)) {
        if (typed == ch)
            event.Skip();
        else
            WriteText(wxString(static_cast<wxChar>(typed)));  // in place of the selection, as a key goes in
        return;
    }
    wxBell();
}

// A paste by key goes in where the caret is, replacing the selection, unfiltered: only the limit applies to
// it. A paste that would pass the limit is refused whole, with the beep, and the edit keeps what it held.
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
    if (pasted.length() > TypingRoom(GetValue().length(), from, to)) {
        wxBell();
        return;
    }
    WriteText(pasted);
}

void CNumericEdit::DoSetValue(const wxString& value, int flags)
{
    m_accepted = value;
    wxTextCtrl::DoSetValue(value, flags);
}

// Every change the user makes arrives here, whatever made it: a key, a paste by key or by the middle button,
// a drop. What went in is taken as it stands (the keys were filtered as they were typed; Calculate names a
// text that is no number); only the limit applies: a change that puts in more than the room the limit
// leaves is refused whole, with the beep, and the edit holds again what it held, its selection as it was.
void CNumericEdit::OnText(wxCommandEvent& event)
{
    event.Skip();
    if (m_bCorrecting) return;
    const wxString now = GetValue();
    if (now == m_accepted) return;
    // The change is one run of the old text replaced by one run of the new: the longest common start and,
    // of what is left, the longest common end.
    std::size_t head = 0;
    const std::size_t oldLen = m_accepted.length(), newLen = now.length();
    while (head < oldLen && head < newLen && m_accepted[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < oldLen - head && tail < newLen - head && m_accepted[oldLen - 1 - tail] == now[newLen - 1 - tail])
        ++tail;
    const std::size_t inserted = newLen - head - tail;
    if (inserted == 0 ||
        inserted <= TypingRoom(oldLen, static_cast<long>(head), static_cast<long>(oldLen - tail))) {
        m_accepted = now;
        return;
    }
    wxBell();
    m_bCorrecting = true;
    const wxString held = m_accepted;
    ChangeValue(held);  // sets m_accepted
    SetSelection(static_cast<long>(head), static_cast<long>(oldLen - tail));
    m_bCorrecting = false;
}

void CNumericEdit::OnKillFocus(wxFocusEvent& event)
{
    const std::string text = GetValue().ToStdString();
    // A text that is no number (read from a file written elsewhere) stays as it is, so that Calculate can
    // name it rather than a tidy number (its leading digits, or 0) taking its place unseen.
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
