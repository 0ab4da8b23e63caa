// A window manager on the test's display, for the tests of what a window does when a user maximizes and
// restores it: the virtual display has none, and a request to maximize does nothing there. Only the tests
// that make one have it; every other test keeps its bare display.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace corv::test {

class WindowManager {
public:
    // Starts openbox on the display of the tests, with settings of its own (windows without a frame drawn
    // round them), and waits until it manages the screen; on the UI thread.
    WindowManager();
    // Ends it by its process id.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it came up and took the screen.
    bool Running() const { return m_bManaging; }

private:
    std::filesystem::path m_settings;  // a folder of its own: its settings and its cache
    pid_t m_pid = -1;
    bool m_bManaging = false;
};

// Asks the window manager to maximize or to restore the frame, as a task bar or a key of the manager does: a
// request to the screen's root window, which the manager answers by giving the frame its new size. Returns
// once the display server has taken the request; the answer is for the test to wait for. Any thread. A double click on
// the manager's title bar would do the same, but the manager counts two clicks as one double click only when
// the display server stamps them within its double-click time, which a busy machine does not keep.
bool RequestMaximized(wxTopLevelWindow* frame, bool maximized);

// The size of the frame's window on the display server (the toolkit's frame without what a window manager
// draws round it): what the manager gave it last. UI thread.
wxSize ServerSize(wxTopLevelWindow* frame);

// Where the frame's window lies on the screen as the display server has it now (the toolkit takes a new place
// at once, before the server or a window manager put the window there); wxDefaultPosition when it has no
// window. UI thread.
wxPoint ServerPosition(wxTopLevelWindow* frame);

// Asks the window to close as a window manager does when its close box is clicked (the protocol message
// that ends in the toolkit's close event), on the bare display too. False when it could not be sent.
bool ClickCloseBox(wxTopLevelWindow* window);

// The display server's id of the frame, for the tools that act on it as a task bar does (xdotool); 0 when it
// has none yet. UI thread.
unsigned long ServerWindowId(wxTopLevelWindow* frame);

// Whether `upper` lies above `lower` in the display server's stacking order: the windows themselves on a bare
// display, the frames a window manager put round them under one. False when either has no window on the
// server. UI thread.
bool StackedAbove(wxTopLevelWindow* upper, wxTopLevelWindow* lower);

// The server's id of the window `window` is kept above as its owner (the transient-for hint a window manager
// reads), 0 when it names none. UI thread.
unsigned long OwnerWindowId(wxTopLevelWindow* window);

}  // namespace corv::test
