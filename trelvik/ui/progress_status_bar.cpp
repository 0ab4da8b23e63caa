/*
 * Keeps a gauge as a child of a one-field status bar, hands range and position straight to it, and
 * places it by hand when the bar is resized.
 */
#include "trelvik/ui/progress_status_bar.h"

#include <wx/gauge.h>

namespace trelvik {

namespace {
constexpr int kProgressId = 118;
}

// No size grip: the frame is sized by maximizing and restoring only, not by dragging a corner.
CProgressStatusBar::CProgressStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP)
{
    SetFieldsCount(1);
    m_wndProgress = new wxGauge(this, kProgressId, 1000, wxDefaultPosition, wxSize(200, 10),
                                wxGA_HORIZONTAL | wxGA_SMOOTH);
    Bind(wxEVT_SIZE, &CProgressStatusBar::OnSize, this);
}

void CProgressStatusBar::SetRange(int range) { m_wndProgress->SetRange(range); }
void CProgressStatusBar::SetPos(int pos) { m_wndProgress->SetValue(pos); }
int CProgressStatusBar::GetPos() const { return m_wndProgress->GetValue(); }
int CProgressStatusBar::GetRange() const { return m_wndProgress->GetRange(); }

void CProgressStatusBar::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    // 210 is the 200 pixel width plus the gap; at a client height of 24 the top is (24 - 10) / 2 +
    // 1 = 8.
    m_wndProgress->SetSize(size.x - 210, (size.y - 10) / 2 + 1, 200, 10);
    // Lets the status bar's own size handling run too.
    event.Skip();
}

}  // namespace trelvik
