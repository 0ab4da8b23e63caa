// The two small controls of the About and credits boxes: a text that opens a web address when clicked,
// and a bar painted as a speckled colour gradient that shimmers while its timer runs.
#pragma once

#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace trelvik {

class CHyperLink : public wxStaticText {
public:
    CHyperLink(wxWindow* parent, wxWindowID id, const wxString& text, const wxString& address = wxEmptyString);
    bool Visited() const { return m_bVisited; }

private:
    void OnClicked(wxMouseEvent& event);

    wxColour m_crLink{0, 0, 255};
    wxColour m_crVisited{128, 0, 128};
    bool m_bVisited = false;
    wxString m_strAddress;
};

class CAnimatedBar : public wxWindow {
public:
    static constexpr int kCell = 4;
    CAnimatedBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Starts (on) or stops the repaint timer with that id and interval.
    void SetAnimation(int timerId, bool on, int intervalMs);
    bool IsAnimating() const { return m_timer.IsRunning(); }
    // Paints the bar into a DC of its size.
    void DrawItem(wxDC& dc, const wxRect& rect);

private:
    void OnPaint(wxPaintEvent& event);
    wxTimer m_timer;
};

}  // namespace trelvik
