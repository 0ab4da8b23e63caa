#include "dravon/ui/about_dlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace corv::dravon {

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Dravon")
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    auto* version = new wxStaticText(this, IDC_VERSION, "Dravon_V1.0 (11.04.01.14.47)");
    version->SetFont(wxFont(wxSize(0, 17 * 4 / 5), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_SEMIBOLD, false,
                            "Verdana"));
    row->Add(version, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row);
    top->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
}

}  // namespace corv::dravon
