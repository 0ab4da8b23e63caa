/*
 * Keeps a text field to digits by checking the routes by which text can enter. A key press passes
 * OnKeyDown first and then, as the character the layout made of it, OnChar; a paste is judged as a
 * whole in OnPaste, and a value set by the program in DoSetValue. OnText is the net behind them:
 * it puts back m_lastDigits, so that member must hold an accepted text at all times.
 */
#include "orvanta/controls/ui/digit_edit.h"

#include "orvanta/controls/edit_filters.h"
#include "orvanta/controls/ui/edit_keys.h"

#include <wx/clipbrd.h>
#include <wx/utils.h>

#include <algorithm>

namespace corv {

CDigitEdit::CDigitEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxTextCtrl(parent, id, wxString(), pos, size, style | wxWANTS_CHARS)
{
    // The base gets an empty string and the value goes through DoSetValue's check instead, so a
    // refused initial value leaves the field empty.
    ChangeValue(value);
    Bind(wxEVT_TEXT, &CDigitEdit::OnText, this);
    Bind(wxEVT_KEY_DOWN, &CDigitEdit::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CDigitEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CDigitEdit::OnPaste, this);
}

bool CDigitEdit::KeyAllowed(const wxKeyEvent& event)
{
    if (controls::IsEditingKey(event))
        return true;
    // The editing combinations have already returned, so Ctrl+5 or Ctrl+V ends here. Shift is not
    // tested: Shift+5 passes by its key code, and OnChar then judges the character it makes.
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

namespace {

bool AllDigits(const wxString& text)
{
    // An empty text passes, which lets the field be cleared.
    for (wxUniChar ch : text)
        if (!DigitEditCharAllowed(static_cast<char32_t>(ch.GetValue())))
            return false;
    return true;
}

}  // namespace

void CDigitEdit::DoSetValue(const wxString& value, int flags)
{
    if (!AllDigits(value)) {
        wxBell();
        return;
    }
    wxTextCtrl::DoSetValue(value, flags);
    m_lastDigits = GetValue();
}

void CDigitEdit::OnText(wxCommandEvent& event)
{
    if (m_restoring)
        return;
    const wxString now = GetValue();
    if (AllDigits(now)) {
        m_lastDigits = now;
        event.Skip();
        return;
    }
    // Text that came in some other way than a typed key or a checked paste: the field goes back to its digits
    // once the toolkit has finished the insertion, and nobody hears of the refused text.
    const long caret = std::min<long>(GetInsertionPoint(), static_cast<long>(m_lastDigits.length()));
    // Text events that arrive before the deferred call runs are dropped, so the refused text
    // cannot replace m_lastDigits and a second restore is not queued.
    m_restoring = true;
    CallAfter([this, caret] {
        ChangeValue(m_lastDigits);
        m_restoring = false;
        SetInsertionPoint(caret);
        wxBell();
    });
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
