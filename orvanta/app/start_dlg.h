// The start guide shown once before the main window opens: full-window pictures that introduce the program,
// one of which offers the choice of the module family with three picture buttons. The Guidance command shows
// it again without the choice.
#pragma once

#include "orvanta/app/start_guide.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <map>

namespace corv {

namespace controls {
class CHoverBitmapButton;
class CIconButton;
}  // namespace controls

class CStartDlg : public wxDialog {
public:
    enum { IDC_PRE = 1391, IDC_NEXT = 1392, IDC_START = 1393, IDC_FAMILY0 = 1398, IDC_FAMILY1, IDC_FAMILY2 };

    CStartDlg(wxWindow* parent, int family, bool startMode);

    int Family() const { return m_guide.m_nFamily; }
    const StartGuide& Guide() const { return m_guide; }
    // The picture family button 0, 1 or 2 shows now.
    int FamilyPicture(int button) const { return button >= 0 && button <= 2 ? m_familyPicture[button] : 0; }
    controls::CIconButton* FamilyButton(int button) const { return m_family[button]; }

private:
    void OnPre();
    void OnNext();
    void OnFamily(int family);
    void ShowPage();
    void SetFamilyPictures();
    const wxBitmap& Picture(int id);
    void DrawPage(wxDC& dc);
    void OnPaint(wxPaintEvent& event);

    StartGuide m_guide;
    controls::CHoverBitmapButton* m_pre = nullptr;
    controls::CHoverBitmapButton* m_next = nullptr;
    controls::CHoverBitmapButton* m_start = nullptr;
    controls::CIconButton* m_family[3] = {};
    int m_familyPicture[3] = {};
    std::map<int, wxBitmap> m_pictures;  // made once, on first use
    bool m_bPlaced = false;               // moved back to the corner after a window manager placed it
};

}  // namespace corv
