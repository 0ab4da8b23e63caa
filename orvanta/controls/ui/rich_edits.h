// Two edits whose keyboard gives only the characters their content needs: a hex field (while its hex mode is
// on: hex digits and blanks of the main keyboard, never the keypad) and a phone-number field (digits and "+"). Only keys are filtered: a paste or an
// input method puts its text in as it is, and the code that uses the text checks it (the dial command takes
// only a dialable number, a PDU only hex digits).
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
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    bool m_bHexOnly = false;
};

class CPhoneNumberRichEdit : public wxTextCtrl {
public:
    CPhoneNumberRichEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

private:
    void OnChar(wxKeyEvent& event);
};

}  // namespace corv::controls
