#include "orvanta/controls/ui/statics.h"

namespace corv::controls {

CHighlightStatic::CHighlightStatic(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxStaticText(parent, id, label, pos, size, style)
{
    SetForegroundColour(wxColour(0, 0, 255));
    SetBackgroundColour(wxColour(236, 233, 216));
}

CTransparentStatic::CTransparentStatic(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxStaticText(parent, id, label, pos, size, style)
{
    // A label of GTK draws on its parent's background; only the font is its own.
    SetFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_MEDIUM));
    SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
}

}  // namespace corv::controls
