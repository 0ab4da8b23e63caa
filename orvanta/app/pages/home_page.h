// The Home page: the core's Home window inside a feature page of the host, wired to the host's port, the
// application's flags and settings, the data view and the caption strip.
#pragma once

#include "orvanta/app/pages/feature_page.h"

namespace corv {

class CHomePanel;

class CHomePage : public CFeaturePage {
public:
    explicit CHomePage(wxWindow* parent);
    // Shows the port settings summary again (the host calls it on every switch to the page).
    void FormatPortSummary();
    CHomePanel* Panel() const { return m_panel; }
    int m_nPortSummaryRefreshes = 0;

private:
    CHomePanel* m_panel = nullptr;
};

}  // namespace corv
