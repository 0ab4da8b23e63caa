// The About box: the program's name and version with an animated bar, and the credits behind a
// double-click on its lower rule, where the bar wanders about.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

namespace trelvik {

class CAnimatedBar;
class CHyperLink;

class CAboutDlg : public wxDialog {
public:
    // `opener`: the program that opens the link's address.
    explicit CAboutDlg(wxWindow* parent, const std::string& opener = "xdg-open");
    CHyperLink* Link() const { return m_pLink; }
    wxString VersionText() const;
    wxRect CreditsRule() const { return m_rcRule; }
    CAnimatedBar* Bar() const { return m_pBar; }

private:
    void OnLButtonDblClk(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

    CAnimatedBar* m_pBar = nullptr;
    CHyperLink* m_pLink = nullptr;
    wxStaticText* m_pVersion = nullptr;
    wxRect m_rcRule;
};

class CCreditsDlg : public wxDialog {
public:
    explicit CCreditsDlg(wxWindow* parent);
    int Mode() const { return m_nMode; }
    int Ticks() const { return m_nTicks; }

private:
    void OnTimer(wxTimerEvent& event);
    void Step();
    void NewDirection();
    void NewSize(wxRect& bar);
    void Turn();
    void Clamp(wxRect bar);

    CAnimatedBar* m_pBar = nullptr;
    wxTimer m_timer;
    int m_nCountdown = 60;
    int m_nMode = 0;
    int m_dx = 0, m_dy = 0;
    int m_nTicks = 0;
};

}  // namespace trelvik
