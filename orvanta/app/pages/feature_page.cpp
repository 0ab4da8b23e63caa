/*
 * Sets up the scrolling base that the feature pages share and turns the mouse wheel into page
 * scrolling over controls that would otherwise take it as a change of value. WheelScrollsPage
 * walks the window tree once, so controls added afterwards are not covered.
 */
#include "orvanta/app/pages/feature_page.h"

#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>

namespace corv {

CFeaturePage::CFeaturePage(wxWindow* parent, PageKind kind, int templateId)
    : wxScrolled<wxPanel>(parent, templateId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE | wxVSCROLL),
      m_kind(kind),
      m_templateId(templateId)
{
    // A horizontal rate of 0 turns sideways scrolling off; vertically one scroll unit is 10
    // pixels.
    SetScrollRate(0, 10);
}

namespace {

bool TakesWheelAsValue(wxWindow* w)
{
    return dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w) || dynamic_cast<wxComboCtrl*>(w) ||
           dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxSpinButton*>(w) || dynamic_cast<wxSpinCtrlDouble*>(w);
}

void RouteWheel(wxWindow* holder, CFeaturePage* page)
{
    for (wxWindow* child : holder->GetChildren()) {
        // Dialogs and frames owned by the page are separate windows, so their controls keep their
        // own wheel behaviour.
        if (child->IsTopLevel())
            continue;
        if (TakesWheelAsValue(child)) {
            child->Bind(wxEVT_MOUSEWHEEL, [page](wxMouseEvent& event) {
                // Handled here, so the control keeps its value; the page scrolls by it instead.
                wxMouseEvent forwarded(event);
                forwarded.SetEventObject(page);
                page->GetEventHandler()->ProcessEvent(forwarded);
            });
        }
        RouteWheel(child, page);
    }
}

}  // namespace

void CFeaturePage::WheelScrollsPage() { RouteWheel(this, this); }

}  // namespace corv
