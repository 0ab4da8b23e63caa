/*
 * Shows a row of overlapping tabs, one for each line of the names string, and reports a change of
 * selection through m_onChange. TabRect is the single source of the geometry, so painting and hit
 * testing agree on where a tab lies.
 */
#include "orvanta/controls/ui/folder_tab_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/tokenzr.h>

namespace corv::controls {
namespace {
const wxColour kGrey(205, 205, 205);
}  // namespace

CFolderTabCtrl::CFolderTabCtrl(wxWindow* parent, int id, const wxString& names)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, 24), wxFULL_REPAINT_ON_RESIZE)
{
    // Empty lines make no tab, as the tokenizer skips empty tokens when the delimiter is white
    // space: "A\n\nB" gives two tabs.
    wxStringTokenizer tokens(names, "\n");
    while (tokens.HasMoreTokens())
        m_names.push_back(tokens.GetNextToken());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFolderTabCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CFolderTabCtrl::OnLeftDown, this);
}

wxRect CFolderTabCtrl::TabRect(int index) const
{
    const int width = 110;
    // Tabs are 110 wide but start 102 apart: tab 0 covers x 4 to 113 and tab 1 starts at 106, so
    // neighbours share 8 pixels, the width of the slanted edge.
    return wxRect(4 + index * (width - 8), 0, width, GetClientSize().y - 2);
}

void CFolderTabCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kGrey));
    dc.Clear();
    dc.SetFont(GetFont());
    // The selected tab is drawn last, on top of its neighbours, as a folder tab hanging from the page.
    auto draw = [&](int i) {
        wxRect r = TabRect(i);
        wxPoint shape[] = {{r.x, r.y}, {r.x + 8, r.GetBottom()}, {r.GetRight() - 8, r.GetBottom()}, {r.GetRight(), r.y}};
        dc.SetBrush(wxBrush(i == m_selected ? *wxWHITE : kGrey));
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawPolygon(4, shape);
        dc.DrawLabel(m_names[static_cast<std::size_t>(i)], r, wxALIGN_CENTER);
    };
    for (int i = 0; i < TabCount(); ++i)
        if (i != m_selected)
            draw(i);
    // The range check keeps a selection without a tab from indexing m_names.
    if (m_selected >= 0 && m_selected < TabCount())
        draw(m_selected);
}

void CFolderTabCtrl::OnLeftDown(wxMouseEvent& event)
{
    // The selected tab lies on top: it wins where two tabs overlap.
    int hit = -1;
    if (m_selected >= 0 && m_selected < TabCount() && TabRect(m_selected).Contains(event.GetPosition()))
        hit = m_selected;
    // Among the unselected tabs the lower index wins: with tab 2 selected, x = 110 picks tab 0.
    for (int i = 0; hit < 0 && i < TabCount(); ++i)
        if (TabRect(i).Contains(event.GetPosition()))
            hit = i;
    if (hit < 0 || hit == m_selected)
        return;
    // The selection is stored before the callback runs, so the callback already sees the new tab.
    m_selected = hit;
    Refresh();
    if (m_onChange)
        m_onChange(hit);
}

}  // namespace corv::controls
