// A window shown for as long as a task runs: shown when the guard is made, hidden when it ends. Usable on a
// worker's stack: from another thread the window is shown and hidden on the window's thread, in order, and the
// worker never waits for it. The window must outlive the guard.
#pragma once

#include "platform/wx/ui_thread.h"

#include <wx/weakref.h>
#include <wx/window.h>

namespace corv {

class CWindowShowGuard {
public:
    explicit CWindowShowGuard(wxWindow* window) : m_window(window) { Show(true); }
    ~CWindowShowGuard() { Show(false); }
    CWindowShowGuard(const CWindowShowGuard&) = delete;
    CWindowShowGuard& operator=(const CWindowShowGuard&) = delete;

private:
    void Show(bool show)
    {
        if (IsUiThread()) {
            if (m_window)
                m_window->Show(show);
            return;
        }
        (void)RunOnUi([window = m_window, show]() mutable {
            if (window)
                window->Show(show);
        });
    }

    wxWeakRef<wxWindow> m_window;
};

}  // namespace corv
