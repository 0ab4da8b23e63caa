#include "orvanta/controls/ui/rich_edits.h"

#include "orvanta/controls/edit_filters.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace corv::controls {

namespace {

std::u32string ToU32(const wxString& text)
{
    std::u32string out;
    for (wxUniChar ch : text)
        out.push_back(static_cast<char32_t>(ch.GetValue()));
    return out;
}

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

}  // namespace

wxString ClipboardText()
{
    wxString text;
    wxClipboardLocker lock;
    if (!!lock && wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
    }
    return text;
}

CHexRichEdit::CHexRichEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style | wxTE_RICH2)
{
    Bind(wxEVT_CHAR, &CHexRichEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CHexRichEdit::OnPaste, this);
}

void CHexRichEdit::OnChar(wxKeyEvent& event)
{
    if (!m_bHexOnly) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (IsPaste(event) || key == WXK_BACK || key == WXK_DELETE) {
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

void CHexRichEdit::OnPaste(wxClipboardTextEvent& event)
{
    if (!m_bHexOnly || HexEditPasteAllowed(ToU32(ClipboardText())))
        event.Skip();
}

CPhoneNumberRichEdit::CPhoneNumberRichEdit(wxWindow* parent, wxWindowID id, const wxString& value,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style | wxTE_RICH2)
{
    Bind(wxEVT_CHAR, &CPhoneNumberRichEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CPhoneNumberRichEdit::OnPaste, this);
}

void CPhoneNumberRichEdit::OnChar(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (IsPaste(event) || key == WXK_BACK || key == WXK_DELETE || key == WXK_LEFT || key == WXK_RIGHT) {
        event.Skip();
        return;
    }
    if (event.ControlDown() || event.AltDown())
        return;
    const wxChar ch = event.GetUnicodeKey();
    if (ch != WXK_NONE && PhoneEditCharAllowed(static_cast<char32_t>(ch)))
        event.Skip();
}

void CPhoneNumberRichEdit::OnPaste(wxClipboardTextEvent& event)
{
    if (PhoneEditPasteAllowed(ToU32(ClipboardText())))
        event.Skip();
}

}  // namespace corv::controls
