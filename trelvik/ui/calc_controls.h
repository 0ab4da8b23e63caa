// The two small controls of the About and credits boxes: a text that opens a web address when clicked,
// and a bar painted as a speckled colour gradient that shimmers while its timer runs.
#pragma once

#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <string>

namespace trelvik {

// A click opens the address (its text when it has none) with the desktop's opener, a program run with the
// address as its one argument (no shell). When the opener ends well the link takes the visited colour; when
// it cannot be started or ends with a failure, the link beeps and keeps its colour.
class CHyperLink : public wxStaticText {
public:
    CHyperLink(wxWindow* parent, wxWindowID id, const wxString& text, const wxString& address = wxEmptyString);
    bool Visited() const { return m_bVisited; }
    // The program that opens addresses ("xdg-open" unless told).
    void SetOpener(const std::string& opener) { m_strOpener = opener; }
    // Clicks whose address could not be opened (each gave the beep), and opens still under way.
    int Failures() const { return m_nFailures; }
    int OpensRunning() const { return m_nOpensRunning; }

private:
    void OnClicked(wxMouseEvent& event);
    void OnOpened(bool ok);

    wxColour m_crLink{0, 0, 255};
    wxColour m_crVisited{128, 0, 128};
    bool m_bVisited = false;
    wxString m_strAddress;
    std::string m_strOpener = "xdg-open";
    int m_nFailures = 0;
    int m_nOpensRunning = 0;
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
