// The "APN selection" dialog: the SIM's network codes, read-only, and a drop-down list of the access point
// names that the APN catalogue holds for that network and for the dialog's type (Internet or WAP). Choosing a
// name fills the user name and password of its row and, in WAP mode only, where they are shown, the MMS
// centre, the proxy address and the port. OK keeps the chosen name and the five texts for the opener.
#pragma once

#include "orvanta/core/ui/grey_dialog.h"
#include "orvanta/databases/apn_record.h"
#include "orvanta/databases/db_session.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

struct ApnSelectionContext {
    DbLocation db;
    std::FILE* log = nullptr;  // the temporary log for open failures
    // The SIM's codes (the application's m_strSimMcc and m_strSimMnc).
    std::string mcc;
    std::string mnc;
    int type = kApnTypeInternet;  // kApnTypeInternet or kApnTypeWap
};

// What OK keeps: the chosen name and the five texts as the dialog shows them then.
struct ApnSelection {
    std::string apn;
    std::string userName;
    std::string password;
    std::string url;    // WAP only
    std::string proxy;  // WAP only
    std::string port;   // WAP only
    bool operator==(const ApnSelection&) const = default;
};

class CApnSelectionDlg : public CGreyDialog {
public:
    enum {
        IDD = 350,
        IDC_LOCAL_MCC = 1466,
        IDC_LOCAL_MNC = 1467,
        IDC_RECOMMENDED_APN = 1468,
        IDC_USER_NAME = 1469,
        IDC_USER_PASSWORD = 1470,
        IDC_MMSC_URL = 1471,
        IDC_PROXY_ADDRESS = 1472,
        IDC_PROXY_PORT = 1473,
    };

    CApnSelectionDlg(wxWindow* parent, ApnSelectionContext context);

    // After OK: what was kept; empty texts before and after Cancel.
    const ApnSelection& Selection() const { return m_selection; }

    wxChoice* ApnChoice() const { return m_apn; }
    wxTextCtrl* Edit(int id) const;
    wxWindow* Button(int id) const;

private:
    void OnInitDialog();
    void OnSelchangeApn();
    void OnOK();

    ApnSelectionContext m_context;
    std::vector<ApnRecord> m_rows;  // the rows the drop-down list offers, in its order
    ApnSelection m_selection;
    wxTextCtrl* m_mcc = nullptr;
    wxTextCtrl* m_mnc = nullptr;
    wxChoice* m_apn = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    // The WAP fields with their labels: shown in WAP mode only.
    std::array<wxTextCtrl*, 3> m_wapEdits{};
    std::array<wxStaticText*, 3> m_wapLabels{};
    std::array<controls::CShadeButton*, 2> m_buttons{};
};

}  // namespace corv
