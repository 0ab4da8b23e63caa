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

// Pages with two map panes: each remembers the file last loaded into it.
class CMapPanesPage : public CStandInPage {
public:
    using CStandInPage::CStandInPage;
    void NavigateMapPane(int pane, const std::filesystem::path& file) override;
    std::filesystem::path m_mapPane[2];
};

class CCellLocatorPage : public CMapPanesPage {
public:
    explicit CCellLocatorPage(wxWindow* parent);
    wxTextCtrl* ApnEdit() override { return m_apn; }
    void SaveSettings() override { ++m_nSettingsSaved; }
};

class CGnssPage : public CMapPanesPage {
public:
    explicit CGnssPage(wxWindow* parent);
};


}  // namespace corv
