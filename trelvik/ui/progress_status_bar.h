// The main frame's status bar: the message pane, and a 200 by 10 pixel progress bar 10 pixels from its
// right end that shows a running calculation.
#pragma once

#include <wx/statusbr.h>

class wxGauge;

namespace trelvik {

class CProgressStatusBar : public wxStatusBar {
public:
    explicit CProgressStatusBar(wxWindow* parent);

    void SetRange(int range);
    void SetPos(int pos);
    int GetPos() const;
    int GetRange() const;
    wxGauge* Progress() const { return m_wndProgress; }

private:
    void OnSize(wxSizeEvent& event);
    wxGauge* m_wndProgress = nullptr;
};

}  // namespace trelvik
