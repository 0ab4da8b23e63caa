// What the module pages and their dialogs build their controls from: the grey behind them, the dark red of their
// captions, the shaded blue button, the caption label, the text of an edit and received bytes as text.
#pragma once

#include "orvanta/controls/ui/shade_button.h"

#include <wx/colour.h>
#include <wx/strconv.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

namespace corv::controls {

inline const wxColour kPageGrey(205, 205, 205);
inline const wxColour kCaptionRed(153, 51, 51);

// A shaded blue button with its caption in the pages' red; a width of -1 fits the caption.
inline CShadeButton* PageShadeButton(wxWindow* parent, int id, const wxString& label, wxSize size)
{
    auto* b = new CShadeButton(parent, id, label, wxDefaultPosition, size);
    b->SetTextColor(kCaptionRed);
    b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    return b;
}

inline wxStaticText* CaptionLabel(wxWindow* parent, const wxString& text, int id = wxID_ANY)
{
    auto* l = new wxStaticText(parent, id, text);
    l->SetForegroundColour(kCaptionRed);
    return l;
}

inline std::string EditText(const wxTextCtrl* edit) { return edit->GetValue().utf8_string(); }

// Received bytes as a box shows them: UTF-8 where they are, otherwise one character per byte, so text in
// another coding or a binary byte still shows instead of leaving the box empty.
inline wxString BytesText(const std::string& bytes)
{
    wxString text = wxString::FromUTF8(bytes);
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

}  // namespace corv::controls
