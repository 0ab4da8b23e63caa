// The password prompt of the ten-channel page (template 337) and the Write Flash confirmation (template
// 338). The prompt closes with OK only when the entry, upper-cased, equals the expected password; a wrong
// entry empties the edit and keeps the prompt open.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace corv::kestrow {

enum PasswordControl : int {
    IDC_PASSWORD_EDIT = 1119,
};

class CDlg_Password : public wxDialog {
public:
    explicit CDlg_Password(wxWindow* parent);

    std::string m_strPassword;  // the entry
    std::string m_strExpected;  // set by the caller before ShowModal

private:
    void OnOK(wxCommandEvent& event);
    wxTextCtrl* m_edit = nullptr;
};

class CWriteFlashId : public wxDialog {
public:
    explicit CWriteFlashId(wxWindow* parent);
};

}  // namespace corv::kestrow
