// The feature pages of the messaging, data-connection and positioning rooms as the page host sees them, until
// those rooms bring their own: each page is an empty panel under its name that carries the hooks the host and
// the receive path call (APN edit, settings, map panes, line and notice receivers).
#pragma once

#include "orvanta/app/pages/feature_page.h"
#include "orvanta/databases/apn_lookup.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class wxTextCtrl;

namespace corv {

class CStandInPage : public CFeaturePage {
public:
    CStandInPage(wxWindow* parent, PageKind kind, int templateId, const char* name);

    int m_nSettingsSaved = 0;

protected:
    wxTextCtrl* AddApnEdit();
    // The user-name edit (1027) and the password edit (masked) beside the APN edit.
    void AddApnLoginEdits(int passwordId);
    // Fills the APN, user-name and password edits with the first Internet access point of the network, unless
    // it is the network loaded last. Any thread: the catalogue is read on the calling thread, the edits are
    // written on the UI thread.
    void LoadApnFields(const std::string& mcc, const std::string& mnc);

    wxTextCtrl* m_apn = nullptr;
    wxTextCtrl* m_userName = nullptr;
    wxTextCtrl* m_password = nullptr;
    ApnLookup m_apnLookup;

public:
    wxTextCtrl* UserNameEdit() const { return m_userName; }
    wxTextCtrl* PasswordEdit() const { return m_password; }
    const ApnLookup& Lookup() const { return m_apnLookup; }
};

class CTcpUdpPage : public CStandInPage {
public:
    explicit CTcpUdpPage(wxWindow* parent);
    ~CTcpUdpPage() override;
    wxTextCtrl* ApnEdit() override { return m_apn; }
    void SaveSettings() override { ++m_nSettingsSaved; }
    void AppendReceived(const std::string& text) { m_received.push_back(text); }
    void LoadApnFromDb(std::string mcc, std::string mnc) { LoadApnFields(mcc, mnc); }

    int m_bEchoMode = 0;
    int m_bConnClosed = 0;
    int m_bPdpDeactivated = 0;
    std::vector<std::string> m_received;
};

class CPppDialPage : public CStandInPage {
public:
    explicit CPppDialPage(wxWindow* parent);
    wxTextCtrl* ApnEdit() override { return m_apn; }
    void SaveSettings() override { ++m_nSettingsSaved; }
    void AppendModemStatus(const std::string& text) { m_modemStatus.push_back(text); }
    void LoadApnFromDb(std::string mcc, std::string mnc) { LoadApnFields(mcc, mnc); }
    std::vector<std::string> m_modemStatus;
};

extern CTcpUdpPage* g_pTcpUdpPage;
// 1 while the PPP page's dial or terminate thread runs.
extern std::atomic<int> g_bPppDialRunning;

}  // namespace corv
