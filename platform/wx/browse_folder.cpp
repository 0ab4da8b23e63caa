#include "platform/wx/browse_folder.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <system_error>

namespace corv {

CBrowseFolderDialog::CBrowseFolderDialog(wxWindow* parent, const wxString& title, const std::string& startFolder)
    : wxDialog(parent, wxID_ANY, "Browse folder", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, title), 0, wxALL, 10);
    m_tree = new wxGenericDirCtrl(this, wxID_ANY, wxString::FromUTF8(startFolder), wxDefaultPosition,
                                  wxSize(360, 320), wxDIRCTRL_DIR_ONLY);
    top->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, -1),
                                wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    top->Add(m_status, 0, wxEXPAND | wxALL, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "CANCEL"));
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    ok->SetDefault();

    m_tree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent& event) {
        ShowSelection();
        event.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_folder = m_tree->GetPath().utf8_string();
        if (m_folder.empty())
            return;  // no folder of the file system selected
        EndModal(wxID_OK);
    }, wxID_OK);
    ShowSelection();
    m_tree->GetTreeCtrl()->SetFocus();
}

wxString CBrowseFolderDialog::StatusText() const { return m_status->GetLabel(); }

void CBrowseFolderDialog::ShowSelection()
{
    const wxString path = m_tree->GetPath();
    std::error_code ec;
    const bool isFolder = !path.empty() && std::filesystem::is_directory(path.utf8_string(), ec);
    m_status->SetLabel(isFolder ? path : wxString());
}

}  // namespace corv
