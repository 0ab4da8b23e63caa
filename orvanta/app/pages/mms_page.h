// The MMS page of module families 1 and 2: the messaging room's MMS window inside a feature page of the host.
#pragma once

#include "orvanta/app/pages/feature_page.h"

namespace corv {

class CMmsPanel;

class CMmsPage : public CFeaturePage {
public:
    explicit CMmsPage(wxWindow* parent);
    void SaveSettings() override;
    CMmsPanel* Panel() const { return m_panel; }

private:
    CMmsPanel* m_panel = nullptr;
};

}  // namespace corv
