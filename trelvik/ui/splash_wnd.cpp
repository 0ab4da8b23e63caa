#include "trelvik/ui/splash_wnd.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>

#include "trelvik/ui/structure_picture.h"
#include "trelvik/views/shell_logic.h"

namespace trelvik {
namespace {

bool g_bShowSplash = false;
CSplashWnd* g_pSplashWnd = nullptr;

// Sees every event of the program before its window does, while the splash is up.
class SplashFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        return CSplashWnd::PreTranslateAppMessage(event) ? Event_Processed : Event_Skip;
    }
};
SplashFilter g_filter;

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { g_bShowSplash = enable; }

CSplashWnd* CSplashWnd::Current() { return g_pSplashWnd; }

wxBitmap CSplashWnd::SplashPicture()
{
    wxBitmap bitmap(kWidth, kHeight);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(0, 0, kWidth, kHeight), wxColour(20, 40, 90), wxColour(90, 130, 190), wxSOUTH);
    DrawCrossSection(dc, wxRect(74, 130, 325, 200), 6, true, true, false);
    dc.SetTextForeground(*wxWHITE);
    wxFont big(wxFontInfo(30).Bold());
    dc.SetFont(big);
    dc.DrawText(kProgramName, 30, 24);
    dc.SetFont(wxFontInfo(11));
    dc.DrawText("Differential Controlled Impedance Calculator", 32, 80);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void CSplashWnd::ShowSplashScreen(wxWindow* parent)
{
    if (!g_bShowSplash || g_pSplashWnd) return;
    g_pSplashWnd = new CSplashWnd(parent);
    wxEvtHandler::AddFilter(&g_filter);
    g_pSplashWnd->Show();
    g_pSplashWnd->Update();
}

void CSplashWnd::HideSplashScreen()
{
    if (!g_pSplashWnd) return;
    CSplashWnd* splash = g_pSplashWnd;
    g_pSplashWnd = nullptr;
    wxEvtHandler::RemoveFilter(&g_filter);
    splash->m_timer.Stop();
    splash->Hide();
    splash->Destroy();
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) top->Update();
}

bool CSplashWnd::PreTranslateAppMessage(const wxEvent& event)
{
    if (!g_pSplashWnd) return false;
    const wxEventType type = event.GetEventType();
    // GTK reports presses on frame decorations to the window manager, not to the program: the client-area
    // presses and the keys are what reaches it.
    if (type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
        type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN) {
        HideSplashScreen();
        return true;
    }
    return false;
}

CSplashWnd::CSplashWnd(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, kProgramName, wxDefaultPosition, wxSize(kWidth, kHeight),
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR),
      m_bitmap(SplashPicture()),
      m_timer(this)
{
    // The picture as a child gives the window its size on every desktop, with or without a window manager.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticBitmap(this, wxID_ANY, m_bitmap), 0);
    SetSizerAndFit(sizer);
    Centre();
    // The program does not wait for the picture: it stays a few seconds while the window comes up.
    Bind(wxEVT_TIMER, [](wxTimerEvent&) { HideSplashScreen(); });
    m_timer.StartOnce(kShowMs);
}

CSplashWnd::~CSplashWnd()
{
    if (g_pSplashWnd == this) {
        g_pSplashWnd = nullptr;
        wxEvtHandler::RemoveFilter(&g_filter);
    }
}


}  // namespace trelvik
