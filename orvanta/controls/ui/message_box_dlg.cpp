/*
 * Builds a fixed layout: a standard button sizer holds OK and Cancel, a spacer gives the empty
 * area above them, and closing is left to wxDialog's own handling of the two standard ids.
 */
#include "orvanta/controls/ui/message_box_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace corv::controls {

CMyMessageboxDlg::CMyMessageboxDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Dialog")
{
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(120);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    // At least 320 wide; -1 leaves the height to the sizer.
    top->SetMinSize(wxSize(320, -1));
    SetSizerAndFit(top);
    CentreOnParent();
    // The keyboard starts on OK, the first button, so that Return takes it.
    Bind(wxEVT_INIT_DIALOG, [this, ok](wxInitDialogEvent& event) {
        event.Skip();
        ok->SetFocus();
    });
}

}  // namespace corv::controls
