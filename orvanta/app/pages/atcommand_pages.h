// The AT Command page and the script page ("Tessel"): the catalogue room's windows inside feature pages of
// the host, wired to the page host's port and the caption strip.
#pragma once

#include "orvanta/app/pages/feature_page.h"

namespace corv {

class CAtCommandPanel;
class CScriptPanel;

class CAtCommandPage : public CFeaturePage {
public:
    explicit CAtCommandPage(wxWindow* parent);
    CAtCommandPanel* Panel() const { return m_panel; }
    // The middle column's width the page's controls need: the right edge of the search field, in the page's
    // coordinates, with it and every control before it at their natural widths, and a margin of 19 pixels.
    int NeededMidViewWidth() const;

private:
    // On every size change: a column narrower than the page needs takes the needed width for the next start.
    void CheckMidViewWidth();

    CAtCommandPanel* m_panel = nullptr;
};

class CScriptPage : public CFeaturePage {
public:
    explicit CScriptPage(wxWindow* parent);
    // Rows 1 to 20 from the default script file (the host calls it the first time it shows the page).
    void LoadScriptFile();
    // Rows 1 to 20 into the script file last loaded with LoadScript.
    void SaveScript();
    void SaveSettings() override { SaveScript(); }
    CScriptPanel* Panel() const { return m_panel; }

private:
    CScriptPanel* m_panel = nullptr;
};

}  // namespace corv
