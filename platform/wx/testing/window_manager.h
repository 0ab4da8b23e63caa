// A window manager on the test's display, for the tests of what a window does when a user maximizes and
// restores it: the virtual display has none, and a request to maximize does nothing there. Only the tests
// that make one have it; every other test keeps its bare display.
#pragma once

#include <sys/types.h>

class wxTopLevelWindow;

namespace corv::test {

class WindowManager {
public:
    // Starts openbox, with its stock settings, on the display of the tests and waits until it manages the
    // screen; on the UI thread.
    WindowManager();
    // Ends it by its process id.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it came up and took the screen.
    bool Running() const { return m_bManaging; }

private:
    pid_t m_pid = -1;
    bool m_bManaging = false;
};

// Double clicks the middle of the title bar that the window manager drew over the frame, which maximizes a
// restored frame and restores a maximized one. False when the frame has no title bar.
bool DoubleClickTitleBar(wxTopLevelWindow* frame);

// Asks the window to close as a window manager does when its close box is clicked (the protocol message
// that ends in the toolkit's close event), on the bare display too. False when it could not be sent.
bool ClickCloseBox(wxTopLevelWindow* window);

// The display server's id of the frame, for the tools that act on it as a task bar does (xdotool); 0 when it
// has none yet. UI thread.
unsigned long ServerWindowId(wxTopLevelWindow* frame);

}  // namespace corv::test
