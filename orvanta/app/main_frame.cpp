#include "orvanta/app/main_frame.h"

#include <wx/display.h>
#include <wx/panel.h>

#include <algorithm>

CMainFrame::CMainFrame(const corv::SysParamSettings& settings) : wxFrame(nullptr, wxID_ANY, "Orvanta")
{
    auto* pages = new wxPanel(this, wxID_ANY);
    pages->SetBackgroundColour(wxColour(static_cast<unsigned char>(settings.srbkColor_r),
                                        static_cast<unsigned char>(settings.srbkColor_g),
                                        static_cast<unsigned char>(settings.srbkColor_b)));
    PlaceFromSettings(settings);
}

void CMainFrame::PlaceFromSettings(const corv::SysParamSettings& settings)
{
    if (settings.showmaximized) {
        Maximize(true);
        return;
    }
    wxRect work = wxDisplay(0u).GetClientArea();
    int width = std::max(settings.nwidth, 200), height = std::max(settings.nheight, 150);
    int x = width < work.GetRight() ? (work.GetRight() - width) / 2 : 0;
    int y = height < work.GetBottom() ? (work.GetBottom() - height) / 2 : 0;
    SetSize(x, y, width, height);
}
