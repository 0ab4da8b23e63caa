// The Domain parse tool of the Tool menu: a host name in, its IPv4 addresses out, from the machine's own
// resolver. It does not talk to the module.
#pragma once

#include "orvanta/core/domain_lookup.h"
#include "orvanta/core/ui/grey_dialog.h"

#include <functional>
#include <string>

class wxTextCtrl;

namespace corv {

class CDomainParseDlg : public CGreyDialog {
public:
    enum { IDD = 168, IDC_GET_IP = 1092, IDC_HOST = 1093, IDC_UNUSED = 1094, IDC_RESULT = 1095 };

    // `message` shows a message box (the program's prompt); `resolver` looks names up.
    CDomainParseDlg(wxWindow* parent, std::function<void(const std::string&)> message = {},
                    HostResolver resolver = ResolveIpv4);

    void OnGetIpAddress();

    wxTextCtrl* HostEdit() const { return m_host; }
    wxTextCtrl* ResultEdit() const { return m_result; }

private:
    std::function<void(const std::string&)> m_message;
    HostResolver m_resolver;
    wxTextCtrl* m_host = nullptr;
    wxTextCtrl* m_result = nullptr;
};

}  // namespace corv
