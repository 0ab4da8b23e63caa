// A combo box drawn flat: a thin border and a flat drop-down button that rise while the pointer is over the
// control or it has the focus, and sink while the left button is held down. Alt+key typed in it goes nowhere.
#pragma once

#include <wx/odcombo.h>
#include <wx/timer.h>

#include "orvanta/controls/flat_combo_logic.h"

namespace corv::controls {

class CFlatComboBox : public wxOwnerDrawnComboBox {
public:
    CFlatComboBox(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  const wxArrayString& choices = wxArrayString(), long style = 0);

    // The look drawn last, and whether the button look is drawn with it (not after the focus went).
    FlatLook CurrentLook() const { return m_look; }
    bool ButtonLookShown() const { return m_buttonLook; }
    bool PollRunning() const { return m_timer.IsRunning(); }
    int ButtonWidth() const { return m_cxButton; }
    void Render(wxDC& dc);

private:
    void ReadColours();
    void TimerStep();
    void Draw(FlatLook look, bool buttonLook = true);
    bool PointerInside() const;
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnChildFocus(wxFocusEvent& event);
    void OnChildKillFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    int m_cxButton = 16;
    FlatComboState m_state;
    FlatFrameColours m_colours;
    FlatLook m_look = FlatLook::Normal;
    bool m_buttonLook = true;
    wxTimer m_timer;
};

}  // namespace corv::controls
