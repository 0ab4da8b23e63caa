// A small flat push button: a light grey face, a raised frame that sinks while the button is held, and a
// centred caption, embossed while the button is disabled. A click, or Space let go after it went down on the
// focused button, sends a button event.
#pragma once

#include <wx/control.h>

namespace corv::controls {

class CMyFlatButton : public wxControl {
public:
    CMyFlatButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    bool IsPressed() const { return m_pressed; }
    bool AcceptsFocus() const override { return true; }
    void Render(wxDC& dc);

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void DrawButton(wxDC& dc, wxRect rect);
    void DrawFrame(wxDC& dc, wxRect& rect);
    void DrawCaption(wxDC& dc, const wxRect& rect, const wxString& text);

    void Click();
    void OnKey(wxKeyEvent& event);

    bool m_pressed = false;
    bool m_spaceDown = false;  // Space went down on the button: its release clicks
};

}  // namespace corv::controls
