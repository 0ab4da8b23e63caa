// The page bar: the left column of the main window, one big-icon item per page of the module family's page
// set. A click asks the page host to show the page of the same index.
#pragma once

#include <wx/panel.h>

namespace corv {

class CIconBar;

class COutbarView : public wxPanel {
public:
    static constexpr int IDC_PAGE_BAR = 101;
    static constexpr unsigned WM_PAGEBAR_CLICK = 2043;

    COutbarView(wxWindow* parent, int family);

    CIconBar* Bar() const { return m_bar; }
    // Handler of the bar's click notice: for the page bar, the index goes to the page host as WM_SHOW_PAGE.
    long OnPageBarClick(int index, int barId);

private:
    void OnSize(wxSizeEvent& event);

    CIconBar* m_bar = nullptr;
};

}  // namespace corv
