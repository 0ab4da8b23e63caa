// The cell-locator page: the positioning room's locator window inside a feature page of the host. The main
// frame's map-type change reaches it as EVT_MAP_TYPE_CHANGED.
#pragma once

#include "orvanta/app/pages/feature_page.h"

#include <memory>

namespace corv {

class CCellLocatorPanel;
class SecretStore;

class CCellLocatorPage : public CFeaturePage {
public:
    explicit CCellLocatorPage(wxWindow* parent);
    ~CCellLocatorPage() override;
    wxTextCtrl* ApnEdit() override;
    void SaveSettings() override;
    void NavigateMapPane(int pane, const std::filesystem::path& file) override;
    CCellLocatorPanel* Panel() const { return m_panel; }

private:
    std::unique_ptr<SecretStore> m_secrets;
    CCellLocatorPanel* m_panel = nullptr;
};

}  // namespace corv
