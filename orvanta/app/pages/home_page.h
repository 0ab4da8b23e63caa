// The Home page: the core's Home window inside a feature page of the host, wired to the host's port, the
// application's flags and settings, the data view and the caption strip.
#pragma once

#include "orvanta/app/pages/feature_page.h"
#include "orvanta/core/port_enum.h"

namespace corv {

// The record of the port the Home page connected to (kind and interface decide the port that gets the
// module's unsolicited results); unchanged by a Connect to a port that is none of the module's.
extern ModulePortInfo g_connectedPortInfo;

class CHomePanel;

class CHomePage : public CFeaturePage {
public:
    explicit CHomePage(wxWindow* parent);
    // Shows the port settings summary again (the host calls it on every switch to the page).
    void FormatPortSummary();
    CHomePanel* Panel() const { return m_panel; }
    // The open port failed: the page closes it and shows Connect again.
    void OnPortLost();
    int m_nPortSummaryRefreshes = 0;

private:
    CHomePanel* m_panel = nullptr;
};

}  // namespace corv
