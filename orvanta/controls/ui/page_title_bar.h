// The caption strip across the top of the page host: the page name, a status text, the module's signal level
// as bars, and a blinking "Incoming Call" notice while the module rings.
#pragma once

#include "orvanta/controls/page_title_logic.h"
#include "platform/clock.h"

#include <wx/colour.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <string_view>

namespace corv {

class CPageTitleBar : public wxWindow {
public:
    static constexpr int kBarWidth = 3000;
    static constexpr int kBarHeight = 26;
    // The band's colours from top to bottom and the status text's colour.
    static const wxColour kTitleBandTop;
    static const wxColour kTitleBandBottom;
    static const wxColour kTitleStatusText;

    explicit CPageTitleBar(Clock& clock = SystemClock());
    ~CPageTitleBar() override;

    // Creates the strip's window at (x, y) as a hidden child; false when it was created already.
    bool CreateBar(int x, int y, wxWindow* parent);

    // The middle column's configured width, read at every paint; the right-hand items are placed against it.
    void SetMidViewWidthSource(std::function<int()> source) { m_midViewWidth = std::move(source); }

    // User-interface thread: the page name.
    void SetTitle(std::string_view title);
    // Any thread: a worker's change is carried out on the user-interface thread, so it never meets a paint.
    void SetStatusText(std::string_view text);
    void SetSignalLevel(int level);
    void SetSignalFromCsq(int family, int csq);

    // A received line (the strip is a line receiver); user-interface thread. Returns 1.
    long OnWmRxLine(std::string_view line);

    const std::string& Title() const { return m_strTitle; }
    const std::string& StatusText() const { return m_strStatus; }
    int SignalLevel() const { return m_nSignalLevel; }
    bool CallBlinkVisible() const { return m_blink.Visible(); }
    bool Ringing() const { return m_blink.Ringing(); }

private:
    // Runs fn here when on the user-interface thread, else queues it to this window while it exists.
    void OnUi(std::function<void()> fn);
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);
    void ArmTimer();
    int MidViewWidth() const;

    Clock& m_clock;
    std::function<int()> m_midViewWidth;
    std::string m_strTitle;
    std::string m_strStatus;
    int m_nSignalLevel = 0;
    int m_nBarWidth = 0;
    int m_nBarHeight = 0;
    CallBlink m_blink;
    wxTimer m_timer;
    bool m_alive = false;  // guarded by the class's lock; workers queue calls only while it is set
};

// The one page title bar while it exists; null before and after.
extern CPageTitleBar* g_pPageTitleBar;

}  // namespace corv
