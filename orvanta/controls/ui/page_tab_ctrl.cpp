/*
 * Draws a row of text tabs above a bordered body and shows one child window at a time in that
 * body. AddPage only records a title and a factory; CreatePages later builds the windows, measures
 * the tabs and places the pages, and until then clicks find no page. Titles, factories, windows
 * and tab rectangles share one index, and the selection is kept both in the model and in
 * m_nSelectedTab. A click or SetCurrentPage swaps the visible window, but only a click sends
 * EVT_TAB_PAGE_SELECTED.
 */
#include "orvanta/controls/ui/page_tab_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace corv::controls {

wxDEFINE_EVENT(EVT_TAB_PAGE_SELECTED, wxCommandEvent);

CPageTabCtrl::CPageTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style; Render then has to fill the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPageTabCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CPageTabCtrl::OnLeftDown, this);
    Bind(wxEVT_SIZE, &CPageTabCtrl::OnSize, this);
}

bool CPageTabCtrl::AddPage(const wxString& title, PageFactory make)
{
    // The empty factory is tested first, so it never reaches the model; a page the model refuses
    // leaves both lists untouched and their indices in step.
    if (!make || !m_model.AddPage())
        return false;
    m_pszTitles.push_back(title);
    m_factories.push_back(std::move(make));
    return true;
}

void CPageTabCtrl::CreatePages()
{
    // Starting at the number of windows already made lets a later call build only the pages added
    // since. A null result is stored too, to keep the indices aligned, which is why users of
    // m_pPages test for null.
    for (std::size_t i = m_pPages.size(); i < m_factories.size(); ++i) {
        wxWindow* page = m_factories[i](this);
        m_pPages.push_back(page);
    }
    // Must come before LayoutPages, which does nothing while m_tabs is empty and takes the page
    // area from the first tab.
    MeasureTabs();
    // wxWidgets caches the best size, and both the new pages and the tab sizes change it.
    InvalidateBestSize();
    for (std::size_t i = 0; i < m_pPages.size(); ++i)
        if (m_pPages[i])
            m_pPages[i]->Show(i == 0);
    LayoutPages();
    Refresh();
}

void CPageTabCtrl::MeasureTabs()
{
    std::vector<int> widths;
    int height = 0;
    for (const wxString& title : m_pszTitles) {
        const wxSize extent = GetTextExtent(title);
        widths.push_back(extent.x);
        // All tabs share the height of the tallest title.
        height = std::max(height, extent.y);
    }
    m_tabs = LayoutTabs(widths, height);
}

void CPageTabCtrl::LayoutPages()
{
    if (m_tabs.empty())
        return;
    const wxSize client = GetClientSize();
    const Rect area = PageRect(Rect{0, 0, client.x, client.y}, m_tabs[0]);
    for (std::size_t i = 0; i < m_pPages.size(); ++i) {
        if (!m_pPages[i])
            continue;
        // A control still smaller than its tabs (before its first layout) gives its pages no area.
        m_pPages[i]->SetSize(area.left, area.top, std::max(0, area.Width()), std::max(0, area.Height()));
        m_pPages[i]->Raise();
        m_pPages[i]->Show(i == 0);
    }
}

wxWindow* CPageTabCtrl::GetCurrentPage() const
{
    if (m_nSelectedTab < 0 || m_nSelectedTab >= static_cast<int>(m_pPages.size()))
        return nullptr;
    return m_pPages[static_cast<std::size_t>(m_nSelectedTab)];
}

// Returns the index that was current before, or -1 for an index out of range, which changes
// nothing. A page may be chosen before its window exists, hence the size checks on m_pPages.
int CPageTabCtrl::SetCurrentPage(int index)
{
    const int previous = m_model.Current();
    if (index < 0 || index >= m_model.PageCount())
        return -1;
    if (index != previous) {
        if (previous < static_cast<int>(m_pPages.size()) && m_pPages[static_cast<std::size_t>(previous)])
            m_pPages[static_cast<std::size_t>(previous)]->Hide();
        if (index < static_cast<int>(m_pPages.size()) && m_pPages[static_cast<std::size_t>(index)])
            m_pPages[static_cast<std::size_t>(index)]->Show();
        m_model.SetCurrentPage(index);
        m_nSelectedTab = index;
        Refresh();
    }
    return previous;
}

void CPageTabCtrl::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    const int tab = TabFromPoint(m_tabs, event.GetX(), event.GetY());
    if (tab < 0 || tab >= static_cast<int>(m_pPages.size()))
        return;
    const int current = m_model.Current();
    if (tab != current) {
        if (m_pPages[static_cast<std::size_t>(current)])
            m_pPages[static_cast<std::size_t>(current)]->Hide();
        m_model.SetCurrentPage(tab);
        if (m_pPages[static_cast<std::size_t>(tab)])
            m_pPages[static_cast<std::size_t>(tab)]->Show();
    }
    const bool changed = tab != m_nSelectedTab;
    m_nSelectedTab = tab;
    Refresh();
    // A click on the tab already selected only repaints. The event goes to the page's own handler
    // with the page's id, synchronously and after the page is shown; as a command event it climbs
    // to the parents if left unhandled.
    if (changed && m_pPages[static_cast<std::size_t>(tab)]) {
        wxCommandEvent selected(EVT_TAB_PAGE_SELECTED, m_pPages[static_cast<std::size_t>(tab)]->GetId());
        selected.SetEventObject(this);
        selected.SetInt(tab);
        m_pPages[static_cast<std::size_t>(tab)]->GetEventHandler()->ProcessEvent(selected);
    }
}

wxSize CPageTabCtrl::DoGetBestSize() const
{
    wxSize pages(0, 0);
    for (wxWindow* page : m_pPages)
        if (page)
            pages.IncTo(page->GetBestSize());
    if (m_tabs.empty())
        return pages;
    // The page area lies below the tabs and 2 pixels inside the control's right and bottom edges.
    const Rect& first = m_tabs[0];
    // With a first tab at left 4 and bottom 24 and a largest page of 300 by 200, this gives 306 by
    // 227.
    return wxSize(first.left + pages.x + 2, first.bottom + 1 + pages.y + 2);
}

void CPageTabCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The pages follow the control's size; which one shows stays as it is.
    if (!m_tabs.empty()) {
        const wxSize client = GetClientSize();
        const Rect area = PageRect(Rect{0, 0, client.x, client.y}, m_tabs[0]);
        for (wxWindow* page : m_pPages)
            if (page)
                page->SetSize(area.left, area.top, std::max(0, area.Width()), std::max(0, area.Height()));
    }
    Refresh();
}

void CPageTabCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CPageTabCtrl::Render(wxDC& dc)
{
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour hilite = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const int bodyTop = m_tabs.empty() ? 0 : m_tabs[0].bottom;
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The body's frame is drawn before the tabs so that they paint over its top line.
    dc.DrawRectangle(0, bodyTop, client.x, client.y - bodyTop);
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        Rect t = m_tabs[i];
        const bool selected = static_cast<int>(i) == m_nSelectedTab;
        if (selected)
            t.top -= 2;
        dc.SetBrush(wxBrush(selected ? hilite : face));
        dc.SetPen(wxPen(shadow));
        dc.DrawRectangle(t.left, t.top, t.Width(), t.Height() + (selected ? 1 : 0));
        const wxSize extent = dc.GetTextExtent(m_pszTitles[i]);
        dc.DrawText(m_pszTitles[i], t.left + (t.Width() - extent.x) / 2, t.top + (t.Height() - extent.y) / 2);
    }
}

}  // namespace corv::controls
