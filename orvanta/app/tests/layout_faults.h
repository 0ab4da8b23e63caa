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

// Windows whose children are laid out by us; the children of any other control are its own business.
inline bool HoldsControls(wxWindow* w)
{
    return wxDynamicCast(w, wxPanel) || wxDynamicCast(w, wxBookCtrlBase) || wxDynamicCast(w, wxStaticBox);
}

// The area children of `holder` may use, in the coordinates their GetRect() is given in.
inline wxRect UsableArea(wxWindow* holder)
{
    if (auto* scrolled = dynamic_cast<wxScrollHelperBase*>(holder)) {
        // Only a direction the area scrolls in extends it beyond what it shows.
        int stepX = 0, stepY = 0;
        scrolled->GetScrollPixelsPerUnit(&stepX, &stepY);
        const wxPoint origin = scrolled->CalcScrolledPosition(wxPoint(0, 0));
        const wxSize virt = holder->GetVirtualSize();
        const wxSize client = holder->GetClientSize();
        return wxRect(origin, wxSize(stepX > 0 ? std::max(virt.x, client.x) : client.x,
                                     stepY > 0 ? std::max(virt.y, client.y) : client.y));
    }
    // A group box's children sit inside its frame, in coordinates of the whole box.
    if (wxDynamicCast(holder, wxStaticBox))
        return wxRect(wxPoint(0, 0), holder->GetSize());
    return wxRect(wxPoint(0, 0), holder->GetClientSize());
}

// Buttons, check boxes, captions and lists at least as large as their caption or items need; a one-line edit
// at least as wide as its text or five digits, whichever is wider (no narrower than a value typed there).
inline bool ContentFits(wxWindow* w, std::string* why)
{
    // A tree scrolls sideways to long items by design; what it shows is not cut.
    if (wxDynamicCast(w, wxTreeCtrl))
        return true;
    const wxSize size = w->GetSize();
    wxSize needs(0, 0);
    if (wxDynamicCast(w, wxAnyButton) || dynamic_cast<controls::CIconButton*>(w) || wxDynamicCast(w, wxCheckBox) ||
        wxDynamicCast(w, wxRadioButton) || wxDynamicCast(w, wxChoice) || wxDynamicCast(w, wxComboBox))
        needs = w->GetBestSize();
    if (auto* text = wxDynamicCast(w, wxStaticText);
        text && !text->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END))
        needs = text->GetTextExtent(text->GetLabel());
    if (auto* edit = wxDynamicCast(w, wxTextCtrl); edit && !edit->IsMultiLine()) {
        const wxSize value = edit->GetTextExtent(edit->GetValue());
        const wxSize digits = edit->GetTextExtent("00000");
        // The text and a few pixels of the entry's inner margin; the entry's frame comes on top of that.
        needs = wxSize(std::max(value.x, digits.x) + 8, 0);
    }
    if (size.x >= needs.x && size.y >= needs.y)
        return true;
    *why = "needs " + std::to_string(needs.x) + "x" + std::to_string(needs.y);
    if (auto* edit = wxDynamicCast(w, wxTextCtrl))
        *why += " for \"" + edit->GetValue().utf8_string() + "\"";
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
