#include "orvanta/core/ui/grey_dialog.h"

#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace corv {

void ApplyGreyLook(wxWindow* window)
{
    window->SetBackgroundColour(kGreyDialogBack);
    for (wxWindow* child : window->GetChildren()) {
        // dynamic_cast, not wxDynamicCast: the latter casts down before it checks the class.
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBox*>(child)) {
            child->SetForegroundColour(kGreyDialogText);
            child->SetBackgroundColour(kGreyDialogBack);
        } else if (dynamic_cast<wxPanel*>(child)) {
            ApplyGreyLook(child);
        }
    }
    window->Refresh();
}

void CGreyDialog::Init()
{
    // Derived dialogs add their controls after construction; the colours are set when the dialog is shown.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        ApplyGreyLook(this);
        event.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            ApplyGreyLook(this);
        event.Skip();
    });
}

}  // namespace corv
