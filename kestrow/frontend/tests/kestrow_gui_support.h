// What Kestrow's window tests share: running code on the UI thread from the test thread, waiting for a
// condition there, and input sent through the simulator that counts only once the UI thread has handled it.
#pragma once

#include "platform/wx/testing/input_probe.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <thread>
#include <type_traits>

namespace corv::kestrow::gui {

// Runs f on the UI thread and returns its value.
template <class F>
auto Ui(F f)
{
    auto result = CallOnUi(f);
    if constexpr (std::is_same_v<decltype(result), bool>)
        return result;
    else
        return result.value();
}

// Polls the condition on the UI thread until it holds; false after the limit.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Ui(done)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The input simulator, made at its first use, which must be on the test thread: its constructor runs a pass
// of the event loop, which on the UI thread would hand out a click sent just before, and a dialog the click
// opens would then run inside the call the test waits for (off the UI thread that pass does nothing). Its
// calls are made on the UI thread: they ask the toolkit where the pointer is.
inline wxUIActionSimulator& Sim()
{
    static wxUIActionSimulator sim;
    return sim;
}

// Sends input through the simulator and waits until the UI thread has handled it: a button pressed before it
// saw the pointer come in does not count the click, and a key must have been handled before the test looks
// at what it did. A lone Ctrl press and release behind the input, seen by the display server, marks its end.
// A pointer move runs a pass of the event loop; the wait here leaves no input of before for it to hand out.
template <class Send>
void SendAndWait(Send send)
{
    wxUIActionSimulator& sim = Sim();
    Ui([&] {
        send(sim);
        sim.KeyDown(WXK_CONTROL);
    });
    ASSERT_TRUE(WaitFor([] { return test::ServerHasCtrlDown(); }));
    Ui([&] { sim.KeyUp(WXK_CONTROL); });
    ASSERT_TRUE(WaitFor([] { return !test::ServerHasCtrlDown(); }));
    Ui([] {});  // runs once the events queued ahead of it are handed out
}

// A left click at the point of the window's client area (its centre by default), as the mouse does it.
inline void Click(const std::function<wxWindow*()>& window, wxPoint at = wxDefaultPosition)
{
    const wxPoint point = Ui([&] {
        wxWindow* w = window();
        const wxRect rect = w->GetScreenRect();
        return at == wxDefaultPosition ? wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)
                                       : w->ClientToScreen(at);
    });
    SendAndWait([point](wxUIActionSimulator& sim) { sim.MouseMove(point); });
    SendAndWait([](wxUIActionSimulator& sim) { sim.MouseClick(); });
}

}  // namespace corv::kestrow::gui
