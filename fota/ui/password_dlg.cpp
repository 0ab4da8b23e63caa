/*
 * Asks for a word and ends with wxID_OK only if it matches the one in the program's secrets file.
 * Create builds the controls and must succeed before ShowModal, which uses them at once. The
 * stored word is fetched anew at each opening and each OK, so a change to the file needs no new
 * dialog.
 */
#include "fota/ui/password_dlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv::fota {
namespace {

// Where the installation keeps the access word: [Passwords] Access of Pellam's secrets file.
constexpr const char* kSecretsProgram = "pellam";
constexpr const char* kSection = "Passwords";
constexpr const char* kKey = "Access";

}  // namespace

CPasswordDlg::CPasswordDlg() : m_secrets(SecretStore::ForProgram(kSecretsProgram)) {}

bool CPasswordDlg::Create(wxWindow* parent)
{
    if (!wxDialog::Create(parent, wxID_ANY, "Password"))
        return false;
    m_edit = new wxTextCtrl(this, IDC_EDIT_PASSWORD, "", wxDefaultPosition, wxSize(220, -1),
                            wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    m_reason = new wxStaticText(this, wxID_ANY, "");

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_edit, 0, wxEXPAND | wxALL, 12);
    top->Add(m_reason, 0, wxLEFT | wxRIGHT, 12);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, &CPasswordDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &CPasswordDlg::OnOK, this, wxID_OK);
    // With wxTE_PROCESS_ENTER the edit raises this event on Enter instead of pressing the default
    // button, so it needs its own binding.
    m_edit->Bind(wxEVT_TEXT_ENTER, &CPasswordDlg::OnOK, this);
    m_edit->SetFocus();
    return true;
}

int CPasswordDlg::ShowModal()
{
    Prepare();
    return wxDialog::ShowModal();
}

void CPasswordDlg::OnInitDialog(wxInitDialogEvent& event)
{
    Prepare();
    event.Skip();
}

void CPasswordDlg::Prepare()
{
    m_edit->ChangeValue("");
    m_edit->SetFocus();
    std::string why;
    AccessWord(why);
    ShowReason(why);
}

void CPasswordDlg::OnOK(wxCommandEvent&)
{
    std::string why;
    const std::optional<std::string> word = AccessWord(why);
    // Without a stored word the comparison is not made and no entry is accepted.
    const bool right = word && PasswordMatches(m_edit->GetValue().utf8_string(), *word);
    // The entry is cleared whatever the outcome. After a mismatch why is empty, so the dialog just
    // stays open with a blank field.
    m_edit->ChangeValue("");
    ShowReason(why);
    if (right)
        EndModal(wxID_OK);
}

std::optional<std::string> CPasswordDlg::AccessWord(std::string& why) const
{
    // Checked first, so that a file problem is shown with its own text and not as a missing word.
    if (Status usable = m_secrets.CheckFile(); !usable) {
        why = usable.error().text;
        return std::nullopt;
    }
    std::optional<std::string> word = m_secrets.Get(kSection, kKey);
    // An empty stored word counts as none; otherwise an empty entry could match it.
    if (!word || word->empty()) {
        why = std::string("No access word is set: [") + kSection + "] " + kKey + " in " + m_secrets.Path().string();
        return std::nullopt;
    }
    why.clear();
    return word;
}

void CPasswordDlg::ShowReason(const std::string& why)
{
    const wxString text = wxString::FromUTF8(why);
    if (m_reason->GetLabel() == text)
        return;
    m_reason->SetLabel(text);
    // The label's new length changes the space needed, so the dialog is laid out and resized
    // around it.
    Layout();
    Fit();
}

}  // namespace corv::fota
