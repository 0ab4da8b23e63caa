// Tells a GUI test when input sent through wxUIActionSimulator has been handled by the application.
//
// The display server passes simulated input on in order but in its own time: a test that reads a field right
// after typing, or presses the mouse button right after moving the pointer, may act before the application
// saw its input. Under load that happens, and a button pressed before it saw the pointer come in does not
// count the click.
//
// The display server is the judge. Once it reports a state that the input sent last has made (the pointer
// where it was sent, a key down, or up again), it has processed everything sent before, and the events it
// made for this program arrived ahead of its answer, on the same connection: they wait in the toolkit's
// queue, and the event loop's next idle turn comes only once they were handed out (window_test.cpp asks for
// that turn; a call on the UI thread alone may come before them). The server is asked, not the windows, so
// this holds for native and disabled windows too, whose input the program may never see. A lone Ctrl press
// and release sent behind keys or clicks serves as the mark.
//
// The probe, an event filter that changes nothing, sees what the windows got: where the pointer was last
// reported, repaints, menus opened and closed. Create and destroy it on the user-interface thread; its
// questions may be asked from any thread. The server questions are asked on the user-interface thread.
#pragma once

#include <wx/event.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstddef>
#include <map>
#include <mutex>

namespace corv::test {

class InputProbe : public wxEventFilter {
public:
    InputProbe() { wxEvtHandler::AddFilter(this); }
    ~InputProbe() override { wxEvtHandler::RemoveFilter(this); }
    InputProbe(const InputProbe&) = delete;
    InputProbe& operator=(const InputProbe&) = delete;

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW) {
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) {
                const wxPoint at = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
                std::lock_guard lock(m_lock);
                m_pointer = at;
                m_pointerSeen = true;
            }
        } else if (type == wxEVT_PAINT) {
            std::lock_guard lock(m_lock);
            ++m_paints[event.GetEventObject()];
        } else if (type == wxEVT_DESTROY) {
            // A window made later at the same address starts from none.
            std::lock_guard lock(m_lock);
            m_paints.erase(event.GetEventObject());
        } else if (type == wxEVT_MENU_OPEN || type == wxEVT_MENU_CLOSE) {
            std::lock_guard lock(m_lock);
            ++(type == wxEVT_MENU_OPEN ? m_menusOpened : m_menusClosed);
        }
        return Event_Skip;
    }

    // True once the last pointer move or entering the application handled was at `screen`.
    bool PointerAt(const wxPoint& screen) const
    {
        std::lock_guard lock(m_lock);
        return m_pointerSeen && m_pointer == screen;
    }

    // Where the application last saw the pointer, for a failure's message.
    wxPoint LastPointer() const
    {
        std::lock_guard lock(m_lock);
        return m_pointer;
    }

    // Paint events the window has had; a test that needs a repaint done notes the count before it asks for
    // one. The filter sees an event before its handlers, so a test that asks between two passes of the event
    // loop finds the painting finished.
    std::size_t Paints(const wxWindow* window) const
    {
        std::lock_guard lock(m_lock);
        const auto found = m_paints.find(window);
        return found == m_paints.end() ? 0 : found->second;
    }

    // Menus of the menu bar and popup menus the toolkit opened and closed. A native menu takes the keyboard and
    // the pointer while it is open, so a test that opens one by keys waits for it to be open before it sends
    // the next key meant for it, and for it to be closed before it goes on elsewhere.
    std::size_t MenusOpened() const
    {
        std::lock_guard lock(m_lock);
        return m_menusOpened;
    }
    std::size_t MenusClosed() const
    {
        std::lock_guard lock(m_lock);
        return m_menusClosed;
    }

private:
    mutable std::mutex m_lock;
    std::size_t m_menusOpened = 0;
    std::size_t m_menusClosed = 0;
    std::map<const void*, std::size_t> m_paints;
    wxPoint m_pointer;
    bool m_pointerSeen = false;
};

// True while the display server has the pointer at `screen`.
inline bool ServerHasPointerAt(const wxPoint& screen)
{
    return wxGetMousePosition() == screen;
}

// True while the display server has the Ctrl key down.
inline bool ServerHasCtrlDown()
{
    return wxGetKeyState(WXK_CONTROL);
}

// The probe of a test program whose tests run on the user-interface thread: made there at its first use and
// kept for the program's life.
inline InputProbe& UiProbe()
{
    static InputProbe* const probe = new InputProbe;
    return *probe;
}

}  // namespace corv::test
