/*
 * Clears to one colour in a handler the constructor binds, through the event's own device context
 * or, when it brings none, a client one.
 */
#include "orvanta/controls/ui/green_back_wnd.h"

#include <wx/dcclient.h>

namespace corv::controls {

CGreenBackWnd::CGreenBackWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE)
{
    // This style has erase events sent, which the handler below needs.
    SetBackgroundStyle(wxBG_STYLE_ERASE);
    Bind(wxEVT_ERASE_BACKGROUND, [this](wxEraseEvent& event) {
        const auto fill = [this](wxDC& dc) {
            dc.SetBackground(wxBrush(wxColour(0, 255, 0)));
            dc.Clear();
        };
        if (wxDC* dc = event.GetDC()) {
            fill(*dc);
        } else {
            wxClientDC client(this);
            fill(client);
        }
    });
}

}  // namespace corv::controls
