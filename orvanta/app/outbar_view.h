// The page bar: the left column of the main window, an outlook bar with one folder holding a big-icon item per
// page of the module family's page set. A click asks the page host to show the page of the same index and
// marks the item as the current page.
#pragma once

#include <wx/imaglist.h>
#include <wx/panel.h>

#include <memory>

namespace corv {

namespace controls {
class CGfxOutBarCtrl;
}

class COutbarView : public wxPanel {
public:
    static constexpr int IDC_PAGE_BAR = 101;
    static constexpr unsigned WM_PAGEBAR_CLICK = 2043;
    static constexpr int kIconSize = 32;

    COutbarView(wxWindow* parent, int family);
    ~COutbarView() override;

    controls::CGfxOutBarCtrl* Bar() const { return m_bar; }
    // Handler of the bar's click notice: for the page bar, the index goes to the page host as WM_SHOW_PAGE.
    long OnPageBarClick(int index, int barId);

private:
    void OnSize(wxSizeEvent& event);

    std::unique_ptr<wxImageList> m_images;
    controls::CGfxOutBarCtrl* m_bar = nullptr;
};

}  // namespace corv
