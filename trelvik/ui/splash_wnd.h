// The picture shown while Trelvik starts. It goes away after a few seconds, or at once when the user
// presses a key or a mouse button anywhere in the program; that press goes no further.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

class wxEvent;

namespace trelvik {

class CSplashWnd : public wxFrame {
public:
    static constexpr int kWidth = 473;
    static constexpr int kHeight = 349;
    static constexpr int kShowMs = 3000;

    static void EnableSplashScreen(bool enable);
    static void ShowSplashScreen(wxWindow* parent);
    static void HideSplashScreen();
    static CSplashWnd* Current();
    // True when the event was a key or button press that closed the splash (and must be dropped).
    static bool PreTranslateAppMessage(const wxEvent& event);

    static wxBitmap SplashPicture();

private:
    explicit CSplashWnd(wxWindow* parent);
    ~CSplashWnd() override;

    wxBitmap m_bitmap;
    wxTimer m_timer;
};

}  // namespace trelvik
