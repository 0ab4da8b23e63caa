// The TCP/UDP page: the data-connection room's TCP/UDP window inside a feature page of the host, with the hooks
// the host and the receive path call (APN edit, settings, received lines and data, the APN lookup by SIM).
#pragma once

#include "orvanta/app/pages/feature_page.h"
#include "orvanta/databases/apn_lookup.h"
#include "platform/secrets.h"

#include <string>
#include <string_view>

namespace corv {

class CTcpUdpPanel;

class CTcpUdpPage : public CFeaturePage {
public:
    explicit CTcpUdpPage(wxWindow* parent);
    ~CTcpUdpPage() override;

    wxTextCtrl* ApnEdit() override;
    wxTextCtrl* UserNameEdit() const;
    wxTextCtrl* PasswordEdit() const;
    void SaveSettings() override;
    long OnRxLine(std::string_view line) override;
    // Data the receive dispatcher took from the module's stream while the page is shown.
    void AppendReceived(const std::string& text);
    bool EchoMode() const;
    // Fills the APN, user-name and password edits with the first Internet access point of the network, unless
    // it is the network loaded last. Any thread.
    void LoadApnFromDb(std::string mcc, std::string mnc);

    CTcpUdpPanel* Panel() const { return m_panel; }

private:
    SecretStore m_secrets;
    CTcpUdpPanel* m_panel = nullptr;
    ApnLookup m_apnLookup;
};

extern CTcpUdpPage* g_pTcpUdpPage;

}  // namespace corv
