// The Domain parse tool of the Tool menu: a host name in, its IPv4 addresses out, from the machine's own
// resolver. It does not talk to the module.
#pragma once

#include "orvanta/core/domain_lookup.h"
#include "orvanta/core/ui/grey_dialog.h"

#include <functional>
#include <memory>
#include <string>

class wxTextCtrl;

namespace corv {

class CDomainParseDlg : public CGreyDialog {
public:
    enum { IDD = 168, IDC_GET_IP = 1092, IDC_HOST = 1093, IDC_UNUSED = 1094, IDC_RESULT = 1095 };

    // `message` shows a message box (the program's prompt); `resolver` looks names up.
    CDomainParseDlg(wxWindow* parent, std::function<void(const std::string&)> message = {},
                    HostResolver resolver = ResolveIpv4);

    ~CDomainParseDlg() override;

    // Starts the lookup of the typed name on a worker; the answer is shown when it comes.
    void OnGetIpAddress();
    bool LookupRunning() const { return m_running; }

    wxTextCtrl* HostEdit() const { return m_host; }
    wxTextCtrl* ResultEdit() const { return m_result; }

private:
    struct Link;
    void ShowAnswer(const Result<std::vector<std::string>>& found);

    std::shared_ptr<Link> m_link;  // shared with the worker; cut when the dialog goes
    bool m_running = false;
    std::function<void(const std::string&)> m_message;
    HostResolver m_resolver;
    wxTextCtrl* m_host = nullptr;
    wxTextCtrl* m_result = nullptr;
};

}  // namespace corv
