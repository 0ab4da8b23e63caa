// The start guide shown once before the main window opens: pages that introduce the program, one of which
// offers the choice of the module family. The Guidance command shows it again without the choice.
#pragma once

#include "orvanta/app/start_guide.h"

#include <wx/dialog.h>

class wxButton;
class wxToggleButton;

namespace corv {

class CStartDlg : public wxDialog {
public:
    enum { IDC_PRE = 1391, IDC_NEXT = 1392, IDC_START = 1393, IDC_FAMILY0 = 1398, IDC_FAMILY1, IDC_FAMILY2 };

    CStartDlg(wxWindow* parent, int family, bool startMode);

    int Family() const { return m_guide.m_nFamily; }
    const StartGuide& Guide() const { return m_guide; }

    void OnPre();
    void OnNext();
    void OnFamily(int family);

private:
    void ShowPage();
    void DrawPage(wxDC& dc);
    void OnPaint(wxPaintEvent& event);

    StartGuide m_guide;
    wxButton* m_pre = nullptr;
    wxButton* m_next = nullptr;
    wxButton* m_start = nullptr;
    wxToggleButton* m_family[3] = {};
};

}  // namespace corv
