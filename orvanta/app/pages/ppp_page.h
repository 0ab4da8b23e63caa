// The PPP dial page: the data-connection room's PPP window inside a feature page of the host, with the APN
// lookup for the SIM's network and the hooks the host's receive path and modem-line notices call.
#pragma once

#include "orvanta/app/pages/feature_page.h"
#include "orvanta/databases/apn_lookup.h"

#include <atomic>
#include <string>
#include <string_view>

namespace corv {

class CPppDialPanel;

class CPppDialPage : public CFeaturePage {
public:
    explicit CPppDialPage(wxWindow* parent);

    wxTextCtrl* ApnEdit() override;
    void SaveSettings() override;
    // A modem-line text while a dial or terminate runs (UI thread).
    void AppendModemStatus(const std::string& text);
    // Every received block while a dial or terminate runs or the link is up (UI thread).
    void OnPortBytes(std::string_view octets);
    // Fills APN, user name and password from the catalogue for the SIM's network, unless it is the network
    // loaded last. Any thread.
    void LoadApnFromDb(std::string mcc, std::string mnc);

    CPppDialPanel* Panel() const { return m_panel; }
    wxTextCtrl* UserNameEdit() const;
    wxTextCtrl* PasswordEdit() const;

private:
    CPppDialPanel* m_panel = nullptr;
    ApnLookup m_apnLookup;
};

// 1 while the PPP page's dial or terminate thread runs.
extern std::atomic<int> g_bPppDialRunning;

}  // namespace corv
