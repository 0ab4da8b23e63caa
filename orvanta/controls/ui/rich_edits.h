// Two edits that take only the characters their content needs: a hex field (while its hex mode is on:
// hex digits and blanks) and a phone-number field (digits and "+"). Pasted text is checked the same way and
// refused whole when any character of it would have been refused typed.
#pragma once

#include <wx/textctrl.h>

namespace corv::controls {

class CHexRichEdit : public wxTextCtrl {
public:
    CHexRichEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    // Switches the filter; the text already in the field stays as it is.
    void SetHexOnly(bool on) { m_bHexOnly = on; }
    bool HexOnly() const { return m_bHexOnly; }

private:
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    bool m_bHexOnly = false;
};

class CPhoneNumberRichEdit : public wxTextCtrl {
public:
    CPhoneNumberRichEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

private:
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
};

// The clipboard's text, empty when it holds none.
wxString ClipboardText();

}  // namespace corv::controls
