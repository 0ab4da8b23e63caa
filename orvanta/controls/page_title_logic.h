// What the page title bar shows, apart from drawing it: the signal level from a +CSQ value, the incoming-call
// blink driven by received lines and two timers, and where the right-hand items go.
#pragma once

#include <chrono>
#include <string_view>

namespace corv {

// Signal level 0 to 5 from the signal quality of a +CSQ reply (0 to 31, 99 not known). The UMTS/HSPA family
// (1) reaches full bars at 15, the others at 31.
int CsqToSignalLevel(int family, int csq);
// Bitmap resource of the signal graphic for a level; 0 when the level draws none.
int SignalBitmapFor(int level);

// True for the lines that mean the module is ringing: a whole "RING" line or an extended "+CRING:" report.
bool IsRingLine(std::string_view line);
bool IsNoCarrierLine(std::string_view line);

// The "Incoming Call" blink: each ring line (re)starts a 480 ms toggle and a 6 s stop; NO CARRIER stops it.
// Time comes from the caller, so the bar can drive it from its timers and tests from a fake clock.
class CallBlink {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kTogglePeriod{480};
    static constexpr std::chrono::milliseconds kRingTimeout{6000};

    // Returns true when the line changed the blink (started, restarted or stopped it).
    bool OnRxLine(std::string_view line, TimePoint now);
    // Applies the toggles and the stop that are due at `now`; true when the notice's visibility changed.
    bool Advance(TimePoint now);

    bool Ringing() const { return m_ringing; }
    // m_bCallBlink: the notice is in its visible half.
    bool Visible() const { return m_bCallBlink; }
    // When Advance next has something to do; only meaningful while ringing.
    TimePoint NextDeadline() const;

private:
    void Stop();

    bool m_ringing = false;
    bool m_bCallBlink = false;
    TimePoint m_nextToggle{};
    TimePoint m_stopAt{};
};

// Where the right-hand items of the strip go: against the middle column's configured width W, not the strip's
// own width.
struct TitleBarPlacement {
    int signalX, signalY;
    int noticeLeft, noticeTop, noticeRight, noticeBottom;
};
TitleBarPlacement PlaceTitleBarItems(int midViewWidth, int noticeTextWidth, int noticeTextHeight);

}  // namespace corv
