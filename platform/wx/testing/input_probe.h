// Tells a GUI test when input sent through wxUIActionSimulator has been handled by the application.
//
// The display server passes simulated input on in order but in its own time: a test that reads a field right
// after typing, or presses the mouse button right after moving the pointer, may act before the application
// saw its input. Under load that happens, and a button pressed before it saw the pointer come in does not
// count the click. The probe watches every event the application handles (an event filter: it changes
// nothing), so the test can wait for the pointer's arrival, for its keys or for a repaint instead of waiting
// for a while.
//
// Create and destroy the probe on the user-interface thread; its questions may be asked from any thread.
#pragma once

#include <wx/event.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <cstddef>
#include <cstdlib>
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
            if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow)) {
                const wxPoint at = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
                std::lock_guard lock(m_lock);
                m_pointer = at;
                m_pointerSeen = true;
            }
        } else if (type == wxEVT_PAINT) {
            std::lock_guard lock(m_lock);
            ++m_paints[event.GetEventObject()];
        } else if (type == wxEVT_KEY_UP) {
            const int code = static_cast<wxKeyEvent&>(event).GetKeyCode();
            std::lock_guard lock(m_lock);
            ++m_keyUpsOf[code];
            // The modifiers around a key are not counted, so a typed text counts one per character.
            if (code != WXK_SHIFT && code != WXK_CONTROL && code != WXK_ALT)
                ++m_keyUps;
        }
        return Event_Skip;
    }

    // True once the last pointer move or entering the application handled was at `screen` (give or take a
    // pixel of rounding).
    bool PointerAt(const wxPoint& screen) const
    {
        std::lock_guard lock(m_lock);
        return m_pointerSeen && std::abs(m_pointer.x - screen.x) <= 1 && std::abs(m_pointer.y - screen.y) <= 1;
    }

    // Where the application last saw the pointer, for a failure's message.
    wxPoint LastPointer() const
    {
        std::lock_guard lock(m_lock);
        return m_pointer;
    }

    // Keys released so far, modifiers left out. A test notes the count before it types and waits until the
    // count has grown by the keys it typed.
    std::size_t KeyUps() const
    {
        std::lock_guard lock(m_lock);
        return m_keyUps;
    }

    // Releases of one key, modifiers included.
    std::size_t KeyUps(int code) const
    {
        std::lock_guard lock(m_lock);
        const auto found = m_keyUpsOf.find(code);
        return found == m_keyUpsOf.end() ? 0 : found->second;
    }

    // For input whose arrival shows nowhere (a pointer move over a disabled window, a key that must change
    // nothing): a lone Ctrl press and release sent behind it. Input is handled in the order sent, so once
    // BarrierPassed(mark) holds, everything sent before the barrier has been handled. Call on the thread
    // that drives the simulator; no other Ctrl release may be on its way.
    std::size_t SendBarrier(wxUIActionSimulator& sim) const
    {
        const std::size_t mark = KeyUps(WXK_CONTROL) + 1;
        sim.KeyDown(WXK_CONTROL);
        sim.KeyUp(WXK_CONTROL);
        return mark;
    }
    bool BarrierPassed(std::size_t mark) const { return KeyUps(WXK_CONTROL) >= mark; }

    // Paint events the window has had; a test that needs a repaint done notes the count before it asks for
    // one. The filter sees an event before its handlers, so a test that asks between two passes of the event
    // loop finds the painting finished.
    std::size_t Paints(const wxWindow* window) const
    {
        std::lock_guard lock(m_lock);
        const auto found = m_paints.find(window);
        return found == m_paints.end() ? 0 : found->second;
    }

private:
    mutable std::mutex m_lock;
    std::map<const void*, std::size_t> m_paints;
    wxPoint m_pointer;
    bool m_pointerSeen = false;
    std::size_t m_keyUps = 0;
    std::map<int, std::size_t> m_keyUpsOf;
};

}  // namespace corv::test
