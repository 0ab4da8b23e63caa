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
    // A label of GTK has no window of its own and draws on its parent's background, which shows through
    // around its text; only the font is its own. (A transparent background style can only be asked for
    // before the window exists, and is not needed here.)
    SetFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_MEDIUM));
}

}  // namespace corv::controls
