#include "orvanta/app/about_dlg.h"

#include "orvanta/app/startup.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace corv {

std::string CAboutDlg::ProductText()
{
    const std::string version = ProgramVersion();
    const std::size_t second = version.find('.', version.find('.') + 1);
    return "CorvaneWirelessKit_V" + version.substr(0, second);
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, 100, "Information")
{
    const wxColour back(180, 200, 220);
    SetBackgroundColour(back);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* product = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(ProductText()));
    product->SetFont(product->GetFont().Bold());
    sizer->Add(product, 0, wxALL, 12);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Version " + wxString::FromUTF8(ProgramVersion())), 0,
               wxLEFT | wxRIGHT | wxBOTTOM, 12);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Corvane module toolbox"), 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    // The box has no visible button: Esc or the close box end it.
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->Hide();
    ok->Disable();
    sizer->Add(ok);
    SetSizerAndFit(sizer);
    // Nothing in the box takes the keyboard: the box itself does, so that Esc reaches it. Without a Cancel
    // button the toolkit's own Esc handling finds nothing to press.
    SetCanFocus(true);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        SetFocus();
        event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
}

}  // namespace corv
