// A window that fills its client area with pure green whenever its background is erased, and does nothing
// else.
#pragma once

#include <wx/window.h>

namespace corv::controls {

class CGreenBackWnd : public wxWindow {
public:
    CGreenBackWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
};

}  // namespace corv::controls
