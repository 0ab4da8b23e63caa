// A self-drawn tab control that owns up to 16 pages: each page is made by the caller's factory as a child of
// the control, placed below the tabs, and only the page of the selected tab is shown. A click on a tab shows its
// page and sends EVT_TAB_PAGE_SELECTED (the tab index as the event's int) to that page.
#pragma once

#include <wx/window.h>

#include <functional>
#include <vector>

#include "orvanta/controls/page_tab_logic.h"

namespace corv::controls {

wxDECLARE_EVENT(EVT_TAB_PAGE_SELECTED, wxCommandEvent);

class CPageTabCtrl : public wxWindow {
public:
    using PageFactory = std::function<wxWindow*(wxWindow* parent)>;

    CPageTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);

    // False when 16 pages are already added.
    bool AddPage(const wxString& title, PageFactory make);
    // Makes every page and its tab, shows page 0, then lays the pages out.
    void CreatePages();
    // Places every page below the tabs and shows page 0, hiding the others, whatever page is current.
    void LayoutPages();
    // The page of the tab drawn selected; null before CreatePages.
    wxWindow* GetCurrentPage() const;
    // -1 for an index that names no page; otherwise shows that page, selects its tab and returns the previous
    // current index.
    int SetCurrentPage(int index);
    int GetSelectedTab() const { return m_nSelectedTab; }

    // The tabs' rectangles in client coordinates.
    const std::vector<Rect>& Tabs() const { return m_tabs; }
    void Render(wxDC& dc);

protected:
    // As large as the largest page needs, below the row of tabs.
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void MeasureTabs();

    PageTabModel m_model;
    std::vector<wxString> m_pszTitles;
    std::vector<PageFactory> m_factories;
    std::vector<wxWindow*> m_pPages;
    std::vector<Rect> m_tabs;
    int m_nSelectedTab = 0;
};

}  // namespace corv::controls
