// The authority-code dialog of the APN catalogue: one masked field that takes an authority code of at most
// 15 characters, however the text arrives (typed, pasted, dropped), and OK, which keeps the code for the opener.
// The program builds it, but no window opens it: the APN list edits the catalogue without asking for a code.
#pragma once

#include "orvanta/core/ui/grey_dialog.h"

#include <array>
#include <cstddef>
#include <string>

class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

class CApnAuthorityDlg : public CGreyDialog {
public:
    enum { IDC_AUTHORITY_CODE = 1457 };
    static constexpr std::size_t kCodeLength = 15;

    explicit CApnAuthorityDlg(wxWindow* parent);

    // After OK: the code as the field held it; empty before and after Cancel.
    const std::string& Code() const { return m_code; }

    wxTextCtrl* CodeEdit() const { return m_edit; }
    wxWindow* Button(int id) const;

private:
    void OnOK();

    std::string m_code;
    wxTextCtrl* m_edit = nullptr;
    std::array<controls::CShadeButton*, 2> m_buttons{};
};

}  // namespace corv
