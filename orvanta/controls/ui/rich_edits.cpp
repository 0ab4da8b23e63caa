#include "orvanta/controls/ui/rich_edits.h"

#include "orvanta/controls/edit_filters.h"
#include "orvanta/controls/ui/edit_keys.h"

namespace corv::controls {

namespace {

bool IsPaste(const wxKeyEvent& event)
{
    return event.ControlDown() && (event.GetKeyCode() == 'V' || event.GetKeyCode() == WXK_CONTROL_V);
}

// The key of a character typed with Ctrl held: the letter or digit on the key, upper case.
int ControlKey(const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key >= WXK_CONTROL_A && key <= WXK_CONTROL_Z)
        return 'A' + (key - WXK_CONTROL_A);
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// A key of the numeric keypad: its digits give the same characters as the main keyboard's, so they are told
// apart by the key, before a character is made of it.
bool IsKeypadKey(int key)
{
    return (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) || (key >= WXK_NUMPAD_SPACE && key <= WXK_NUMPAD_DIVIDE) ||
           (key >= WXK_MULTIPLY && key <= WXK_DIVIDE);
}

}  // namespace

CHexRichEdit::CHexRichEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style | wxTE_RICH2)
{
    Bind(wxEVT_KEY_DOWN, &CHexRichEdit::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CHexRichEdit::OnChar, this);
}

void CHexRichEdit::OnKeyDown(wxKeyEvent& event)
{
    // In hex mode the keypad types nothing, its digits included; a key swallowed here makes no character.
    if (m_bHexOnly && IsKeypadKey(event.GetKeyCode()))
        return;
    event.Skip();
}

void CHexRichEdit::OnChar(wxKeyEvent& event)
{
    if (!m_bHexOnly) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (IsPaste(event) || key == WXK_BACK || key == WXK_DELETE || IsEditingKey(event)) {
        event.Skip();
        return;
    }
    if (event.AltDown())
        return;
    // With Ctrl the keys of hex digits keep their meaning to the field (select all, copy); others are dropped.
    if (event.ControlDown()) {
        const int control = ControlKey(event);
        if ((control >= '0' && control <= '9') || (control >= 'A' && control <= 'F'))
            event.Skip();
        return;
    }
    const wxChar ch = event.GetUnicodeKey();
    if (ch != WXK_NONE && HexEditCharAllowed(static_cast<char32_t>(ch)))
        event.Skip();
}

CPhoneNumberRichEdit::CPhoneNumberRichEdit(wxWindow* parent, wxWindowID id, const wxString& value,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style | wxTE_RICH2)
{
    Bind(wxEVT_CHAR, &CPhoneNumberRichEdit::OnChar, this);
}

void CPhoneNumberRichEdit::OnChar(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (IsPaste(event) || key == WXK_BACK || key == WXK_DELETE || IsEditingKey(event)) {
        event.Skip();
        return;
    }
    if (event.ControlDown() || event.AltDown())
        return;
    const wxChar ch = event.GetUnicodeKey();
    if (ch != WXK_NONE && PhoneEditCharAllowed(static_cast<char32_t>(ch)))
        event.Skip();
}

}  // namespace corv::controls
