// What a user would find wrong with the layout of a window, read from the toolkit's own geometry: a control
// that lies partly outside the area of the window holding it (clipped, or out of reach), one that covers a
// sibling, one narrower or lower than its content needs, a text (caption of a button or a group box, tree item,
// list header or cell, chart legend) cut by the room it gets, and a report list whose columns do not fit it. A scrolled area counts with its whole scrollable size
// only in a direction in which it shows a scroll bar: what lies beyond its visible part is reachable only then.
#pragma once

#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/positioning/ui/gnss_charts.h"

#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corv::test {

inline std::string DescribeWindow(wxWindow* w)
{
    std::string text = w->GetClassInfo() ? wxString(w->GetClassInfo()->GetClassName()).utf8_string() : "window";
    const wxString label = w->GetLabel();
    if (!label.empty())
        text += " \"" + label.utf8_string() + "\"";
    text += " id " + std::to_string(w->GetId());
    const wxRect r = w->GetRect();
    text += " at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
            std::to_string(r.height);
    return text;
}

// Windows whose children are laid out by us; the children of any other control are its own business. A tab
// control of ours holds the pages of its tabs.
// (dynamic_cast throughout, not wxDynamicCast: the latter casts a window down before it checks its class.)
inline bool HoldsControls(wxWindow* w)
{
    return dynamic_cast<wxPanel*>(w) || dynamic_cast<wxBookCtrlBase*>(w) || dynamic_cast<wxStaticBox*>(w) ||
           dynamic_cast<controls::CPageTabCtrl*>(w);
}

// Whether the window shows the user a scroll bar in the direction: the toolkit has one (and the mouse wheel
// scrolls) only while the range to scroll is larger than the part shown.
inline bool ScrollBarShown(wxWindow* w, int orient)
{
    return w->CanScroll(orient) && w->GetScrollRange(orient) > w->GetScrollThumb(orient);
}

// The area children of `holder` may use, in the coordinates their GetRect() is given in.
inline wxRect UsableArea(wxWindow* holder)
{
    if (auto* scrolled = dynamic_cast<wxScrollHelperBase*>(holder)) {
        // Only a direction in which a scroll bar shows extends the area beyond what it shows: the bar is how
        // the user learns there is more, and what it reaches is what the user can scroll to.
        int stepX = 0, stepY = 0;
        scrolled->GetScrollPixelsPerUnit(&stepX, &stepY);
        const wxPoint origin = scrolled->CalcScrolledPosition(wxPoint(0, 0));
        const wxSize client = holder->GetClientSize();
        const bool alongX = stepX > 0 && ScrollBarShown(holder, wxHORIZONTAL);
        const bool alongY = stepY > 0 && ScrollBarShown(holder, wxVERTICAL);
        const int reachX = alongX ? holder->GetScrollRange(wxHORIZONTAL) * stepX : client.x;
        const int reachY = alongY ? holder->GetScrollRange(wxVERTICAL) * stepY : client.y;
        return wxRect(alongX ? origin.x : 0, alongY ? origin.y : 0, std::max(reachX, client.x),
                      std::max(reachY, client.y));
    }
    // A group box's children sit inside its frame, in coordinates of the whole box.
    if (dynamic_cast<wxStaticBox*>(holder))
        return wxRect(wxPoint(0, 0), holder->GetSize());
    return wxRect(wxPoint(0, 0), holder->GetClientSize());
}

// The width the caption of a button or a group box needs, or 0: a button of ours draws its caption itself,
// with a few pixels of its frame on each side; a group box's caption (its legend) sits in its top edge, after
// the frame's corner.
inline int CaptionNeeds(wxWindow* w)
{
    // wxAnyButton carries no class information of its own (its wxDynamicCast takes any control): dynamic_cast.
    if (!dynamic_cast<wxAnyButton*>(w) && !dynamic_cast<controls::CIconButton*>(w) && !dynamic_cast<wxStaticBox*>(w))
        return 0;
    const wxString caption = wxControl::RemoveMnemonics(w->GetLabel());
    if (caption.empty())
        return 0;
    return w->GetTextExtent(caption).x + (dynamic_cast<wxStaticBox*>(w) ? 24 : 8);
}

// Buttons, check boxes, captions and lists at least as large as their caption or items need; a one-line edit
// at least as wide as its text or five digits, whichever is wider (no narrower than a value typed there).
inline bool ContentFits(wxWindow* w, std::string* why)
{
    if (dynamic_cast<wxTreeCtrl*>(w))
        return true;  // its items are measured one by one (TreeItemFaults)
    const wxSize size = w->GetSize();
    wxSize needs(0, 0);
    if (dynamic_cast<wxAnyButton*>(w) || dynamic_cast<controls::CIconButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
        dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w))
        needs = w->GetBestSize();
    if (auto* text = dynamic_cast<wxStaticText*>(w);
        text && !text->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END))
        needs = text->GetTextExtent(text->GetLabel());
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w); edit && !edit->IsMultiLine()) {
        const wxSize value = edit->GetTextExtent(edit->GetValue());
        const wxSize digits = edit->GetTextExtent("00000");
        // The text and a few pixels of the entry's inner margin; the entry's frame comes on top of that. A
        // text longer than half its holder's width (a file path) cannot be shown whole in any edit there: the
        // edit then takes at least half that width and scrolls its text.
        const int half = w->GetParent() ? w->GetParent()->GetClientSize().x / 2 : value.x;
        needs = wxSize(std::max(std::min(value.x, half), digits.x) + 8, 0);
    }
    needs.x = std::max(needs.x, CaptionNeeds(w));
    if (size.x >= needs.x && size.y >= needs.y)
        return true;
    *why = "needs " + std::to_string(needs.x) + "x" + std::to_string(needs.y);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
        *why += " for \"" + edit->GetValue().utf8_string() + "\"";
    return false;
}

// Every item of the tree a user can see without expanding anything lies with its whole text inside the tree's
// width: a class name cut at the right edge reads as another name.
inline void TreeItemFaults(wxTreeCtrl* tree, std::vector<std::string>& faults)
{
    const int width = tree->GetClientSize().x;
    std::vector<wxTreeItemId> open;
    const wxTreeItemId root = tree->GetRootItem();
    if (!root.IsOk())
        return;
    if (tree->HasFlag(wxTR_HIDE_ROOT))
        open.push_back(root);
    else {
        wxRect r;
        if (tree->GetBoundingRect(root, r, true) && r.GetRight() >= width)
            faults.push_back(DescribeWindow(tree) + ": item \"" + tree->GetItemText(root).utf8_string() +
                             "\" is cut at the right");
        if (tree->IsExpanded(root))
            open.push_back(root);
    }
    while (!open.empty()) {
        const wxTreeItemId parent = open.back();
        open.pop_back();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
             item = tree->GetNextChild(parent, cookie)) {
            wxRect r;
            if (tree->GetBoundingRect(item, r, true) && r.GetRight() >= width)
                faults.push_back(DescribeWindow(tree) + ": item \"" + tree->GetItemText(item).utf8_string() +
                                 "\" needs " + std::to_string(r.GetRight() + 1) + " of " + std::to_string(width) +
                                 " pixels");
            if (tree->IsExpanded(item))
                open.push_back(item);
        }
    }
}

// A report list: its columns fit the list or a scroll bar reaches them, each cell holds one line, and the header and the cells of every
// column but the last show their whole text. The last column takes what the list has left; a long text there
// (a message body) ends in an ellipsis and is read whole by opening its row.
inline void ListCellFaults(wxListCtrl* list, std::vector<std::string>& faults)
{
    const int columns = list->GetColumnCount();
    int total = 0;
    for (int c = 0; c < columns; ++c)
        total += list->GetColumnWidth(c);
    if (total > list->GetClientSize().x && !ScrollBarShown(list, wxHORIZONTAL))
        faults.push_back(DescribeWindow(list) + " has columns " + std::to_string(total) +
                         " wide, more than it shows, and no scroll bar to reach them");
    // The list's own margins around a cell's text.
    constexpr int kCellMargin = 8;
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    auto cellFault = [&](const wxString& text, int column, int rowHeight, const std::string& where) {
        if (text.find_first_of("\r\n") != wxString::npos) {
            faults.push_back(DescribeWindow(list) + ": " + where + " \"" + text.utf8_string() +
                             "\" runs over more than one line");
            return;
        }
        const wxSize extent = dc.GetTextExtent(text);
        if (column + 1 < columns && extent.x + kCellMargin > list->GetColumnWidth(column))
            faults.push_back(DescribeWindow(list) + ": " + where + " \"" + text.utf8_string() + "\" needs " +
                             std::to_string(extent.x + kCellMargin) + " pixels, its column has " +
                             std::to_string(list->GetColumnWidth(column)));
        if (rowHeight > 0 && extent.y > rowHeight)
            faults.push_back(DescribeWindow(list) + ": " + where + " \"" + text.utf8_string() +
                             "\" is higher than its row");
    };
    for (int c = 0; c < columns; ++c) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, header);
        cellFault(header.GetText(), c, 0, "header " + std::to_string(c));
    }
    for (long row = 0; row < list->GetItemCount(); ++row) {
        wxRect rect;
        const int height = list->GetItemRect(row, rect) ? rect.height : 0;
        for (int c = 0; c < columns; ++c)
            cellFault(list->GetItemText(row, c), c, height,
                      "cell " + std::to_string(row) + "," + std::to_string(c));
    }
}

inline void CollectLayoutFaults(wxWindow* holder, std::vector<std::string>& faults)
{
    const wxRect area = UsableArea(holder);
    std::vector<wxWindow*> shown;
    for (wxWindow* child : holder->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        shown.push_back(child);
        const wxRect r = child->GetRect();
        if (!area.Contains(r))
            faults.push_back(DescribeWindow(child) + " lies outside the reachable part " + std::to_string(area.x) +
                             "," + std::to_string(area.y) + " " + std::to_string(area.width) + "x" +
                             std::to_string(area.height) + " of " + DescribeWindow(holder));
        if (r.width <= 0 || r.height <= 0)
            faults.push_back(DescribeWindow(child) + " has no area");
        std::string why;
        if (!ContentFits(child, &why))
            faults.push_back(DescribeWindow(child) + " is narrower or lower than its content: " + why);
        if (auto* list = dynamic_cast<wxListCtrl*>(child); list && list->InReportView())
            ListCellFaults(list, faults);
        if (auto* tree = dynamic_cast<wxTreeCtrl*>(child))
            TreeItemFaults(tree, faults);
        if (auto* chart = dynamic_cast<CChartContrl_columnar*>(child))
            for (const auto& place : chart->LegendPlaces())
                if (place.drawn.GetRight() >= place.roomEnd)
                    faults.push_back(DescribeWindow(chart) + ": legend \"" + place.text + "\" needs up to x " +
                                     std::to_string(place.drawn.GetRight() + 1) + ", its room ends at " +
                                     std::to_string(place.roomEnd));
        if (HoldsControls(child))
            CollectLayoutFaults(child, faults);
    }
    // A group box holds the controls drawn inside it; any other two siblings must not share pixels.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (dynamic_cast<wxStaticBox*>(shown[i]) || dynamic_cast<wxStaticBox*>(shown[j]))
                continue;
            if (shown[i]->GetRect().Intersects(shown[j]->GetRect()))
                faults.push_back(DescribeWindow(shown[i]) + " overlaps " + DescribeWindow(shown[j]));
        }
}

// Only the texts a window cuts: the captions of its buttons and group boxes, the headers and cells of its report
// lists; UI thread.
inline void CollectCaptionFaults(wxWindow* holder, std::vector<std::string>& faults)
{
    for (wxWindow* child : holder->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        if (const int needs = CaptionNeeds(child); needs > child->GetSize().x)
            faults.push_back(DescribeWindow(child) + " cuts its caption: it needs " + std::to_string(needs) +
                             " pixels");
        if (auto* list = dynamic_cast<wxListCtrl*>(child); list && list->InReportView())
            ListCellFaults(list, faults);
        CollectCaptionFaults(child, faults);
    }
}
inline std::vector<std::string> CaptionFaults(wxWindow* window)
{
    std::vector<std::string> faults;
    CollectCaptionFaults(window, faults);
    return faults;
}

// Every fault found in the window's shown descendants; UI thread.
inline std::vector<std::string> LayoutFaults(wxWindow* window)
{
    std::vector<std::string> faults;
    CollectLayoutFaults(window, faults);
    return faults;
}

}  // namespace corv::test
