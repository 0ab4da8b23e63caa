// A small semi-transparent popup with two lines about a piece of the data display: the AT command and its
// function. Its owner fills the texts and the painted area, places it and shows it; Enter and Escape do not
// close it.
#pragma once

#include <wx/dialog.h>

namespace corv::controls {

class CDataHintDlg : public wxDialog {
public:
    explicit CDataHintDlg(wxWindow* parent);

    wxRect m_rcHint;  // the painted area, client coordinates; empty: nothing of its own is painted
    wxString m_strAt;
    wxString m_strFunction;

private:
    void OnPaint(wxPaintEvent& event);
    wxFont m_font;
};

}  // namespace corv::controls
