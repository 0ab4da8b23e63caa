/*
 * Two small modal dialogs, a password prompt and a confirmation, whose ShowModal result tells the
 * caller whether to go on.
 */
#include "kestrow/frontend/ui/dlg_password.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/secrets.h"

namespace corv::kestrow {

CDlg_Password::CDlg_Password(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Password")
{
    // wxTE_PROCESS_ENTER is needed for the edit to send the wxEVT_TEXT_ENTER event bound below.
    m_edit = new wxTextCtrl(this, IDC_PASSWORD_EDIT, "", wxDefaultPosition, wxSize(220, -1),
                            wxTE_PASSWORD | wxTE_CENTRE | wxTE_PROCESS_ENTER);
    m_edit->SetFont(wxFontInfo(wxSize(7, 18)).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans").Weight(wxFONTWEIGHT_SEMIBOLD));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_edit, 0, wxEXPAND | wxALL, 10);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(sizer);
    // Replaces wxDialog's own OK handling, which would close the prompt without checking the
    // entry.
    Bind(wxEVT_BUTTON, &CDlg_Password::OnOK, this, wxID_OK);
    m_edit->Bind(wxEVT_TEXT_ENTER, &CDlg_Password::OnOK, this);
    m_edit->SetFocus();
}

void CDlg_Password::OnOK(wxCommandEvent&)
{
    m_strPassword = m_edit->GetValue().utf8_string();
    const bool right = PasswordMatches(m_strPassword, m_strExpected);
    // The entry is wiped from the member and the edit whatever the outcome, so the caller cannot
    // read it from m_strPassword afterwards; the result is kept in right.
    m_strPassword.clear();
    m_edit->ChangeValue("");
    if (right)
        EndModal(wxID_OK);
}

CWriteFlashId::CWriteFlashId(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Write Flash ID")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("请确认是否把新的Flash ID增加到白名单中?")), 0, wxALL, 12);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(sizer);
}

}  // namespace corv::kestrow
