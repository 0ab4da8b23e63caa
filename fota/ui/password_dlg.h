// The access-word prompt (dialog 130, "Password"): its edit is emptied whenever the prompt is shown; OK (or
// Return) takes the entry upper-cased and closes the prompt only when it is the configured access word, else
// it empties the entry and the prompt stays open. The access word is a setting of the installation, kept in
// Pellam's secrets file ([Passwords] Access); when none is set there, the prompt says so and takes no entry.
// The entry is masked, and neither it nor the word is shown or written anywhere.
#pragma once

#include "platform/secrets.h"

#include <wx/dialog.h>

#include <optional>
#include <string>

class wxStaticText;
class wxTextCtrl;

namespace corv::fota {

class CPasswordDlg : public wxDialog {
public:
    enum {
        IDC_EDIT_PASSWORD = 1005,
    };

    // A prompt without a window yet (as the view holds one); Create makes it.
    CPasswordDlg();
    bool Create(wxWindow* parent);

    // Empties the edit and lays the prompt out for what it has to say before it shows.
    int ShowModal() override;

    wxTextCtrl* Edit() const { return m_edit; }
    // Why the prompt takes no entry; empty while an access word is set.
    wxStaticText* ReasonText() const { return m_reason; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void Prepare();
    void OnOK(wxCommandEvent& event);
    // The configured access word, or nullopt with the reason there is none.
    std::optional<std::string> AccessWord(std::string& why) const;
    void ShowReason(const std::string& why);

    SecretStore m_secrets;
    wxTextCtrl* m_edit = nullptr;
    wxStaticText* m_reason = nullptr;
};

}  // namespace corv::fota
