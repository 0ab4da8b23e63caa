// What a user would find wrong with the layout of a window, read from the toolkit's own geometry: a control
// that lies partly outside the area of the window holding it (clipped, or out of reach), one that covers a
// sibling, one narrower or lower than its content needs, and a report list whose columns do not fit it.
// A scrolled area counts with its whole scrollable size: what lies inside it can be scrolled to.
#pragma once

#include "orvanta/controls/ui/icon_button.h"

#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace corv::test {

inline std::string DescribeWindow(wxWindow* w)
{
    std::string text = w->GetClassInfo() ? w->GetClassInfo()->GetClassName().utf8_string() : "window";
    const wxString label = w->GetLabel();
    if (!label.empty())
        text += " \"" + label.utf8_string() + "\"";
    text += " id " + std::to_string(w->GetId());
    const wxRect r = w->GetRect();
    text += " at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
            std::to_string(r.height);
    return text;
}

// Windows whose children are laid out by us; the children of any other control are its own business.
inline bool HoldsControls(wxWindow* w)
{
    return wxDynamicCast(w, wxPanel) || wxDynamicCast(w, wxBookCtrlBase) || wxDynamicCast(w, wxStaticBox);
}

// The area children of `holder` may use, in the coordinates their GetRect() is given in.
inline wxRect UsableArea(wxWindow* holder)
{
    if (auto* scrolled = dynamic_cast<wxScrollHelperBase*>(holder)) {
        const wxPoint origin = scrolled->CalcScrolledPosition(wxPoint(0, 0));
        const wxSize virt = holder->GetVirtualSize();
        const wxSize client = holder->GetClientSize();
        return wxRect(origin, wxSize(std::max(virt.x, client.x), std::max(virt.y, client.y)));
    }
    wxRect area(wxPoint(0, 0), holder->GetClientSize());
    if (auto* box = wxDynamicCast(holder, wxStaticBox)) {
        int top = 0, other = 0;
        box->GetBordersForSizer(&top, &other);
        area.y += top;
        area.height -= top;
    }
    return area;
}

inline bool ContentFits(wxWindow* w, std::string* why)
{
    const wxSize size = w->GetSize();
    bool measured = false, widthOnly = false;
    if (wxDynamicCast(w, wxAnyButton) || dynamic_cast<controls::CIconButton*>(w) || wxDynamicCast(w, wxCheckBox) ||
        wxDynamicCast(w, wxRadioButton) || wxDynamicCast(w, wxChoice) || wxDynamicCast(w, wxComboBox) ||
        wxDynamicCast(w, wxSpinCtrl) || wxDynamicCast(w, wxSpinCtrlDouble))
        measured = true;
    if (auto* text = wxDynamicCast(w, wxStaticText))
        measured = !text->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END);
    if (auto* edit = wxDynamicCast(w, wxTextCtrl); edit && !edit->IsMultiLine())
        measured = widthOnly = true;
    if (!measured)
        return true;
    const wxSize best = w->GetBestSize();
    if (size.x >= best.x && (widthOnly || size.y >= best.y))
        return true;
    *why = "needs " + std::to_string(best.x) + "x" + std::to_string(best.y);
    return false;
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
            faults.push_back(DescribeWindow(child) + " lies outside " + DescribeWindow(holder));
        if (r.width <= 0 || r.height <= 0)
            faults.push_back(DescribeWindow(child) + " has no area");
        std::string why;
        if (!ContentFits(child, &why))
            faults.push_back(DescribeWindow(child) + " is narrower or lower than its content: " + why);
        if (auto* list = wxDynamicCast(child, wxListCtrl); list && list->InReportView()) {
            int columns = 0;
            for (int c = 0; c < list->GetColumnCount(); ++c)
                columns += list->GetColumnWidth(c);
            if (columns > list->GetClientSize().x)
                faults.push_back(DescribeWindow(child) + " has columns " + std::to_string(columns) +
                                 " wide, more than it shows");
        }
        if (HoldsControls(child))
            CollectLayoutFaults(child, faults);
    }
    // A group box holds the controls drawn inside it; any other two siblings must not share pixels.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (wxDynamicCast(shown[i], wxStaticBox) || wxDynamicCast(shown[j], wxStaticBox))
                continue;
            if (shown[i]->GetRect().Intersects(shown[j]->GetRect()))
                faults.push_back(DescribeWindow(shown[i]) + " overlaps " + DescribeWindow(shown[j]));
        }
}

// Every fault found in the window's shown descendants; UI thread.
inline std::vector<std::string> LayoutFaults(wxWindow* window)
{
    std::vector<std::string> faults;
    CollectLayoutFaults(window, faults);
    return faults;
}

}  // namespace corv::test
