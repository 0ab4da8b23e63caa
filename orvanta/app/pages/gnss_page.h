// The GNSS page of module families 1 and 2: the positioning room's GNSS window inside a feature page of the
// host. The main frame's map-type change reaches it as EVT_MAP_TYPE_CHANGED.
#pragma once

#include "orvanta/app/pages/feature_page.h"

namespace corv {

class CGnssPanel;

class CGnssPage : public CFeaturePage {
public:
    explicit CGnssPage(wxWindow* parent);
    void NavigateMapPane(int pane, const std::filesystem::path& file) override;
    CGnssPanel* Panel() const { return m_panel; }

private:
    CGnssPanel* m_panel = nullptr;
};

}  // namespace corv
