// The docking of the main window's toolbars. A toolbar docks on a side of the window or floats in a small
// frame of its own, owned by the window and kept above it; the frame is wide enough to show its caption whole.
// Dragged by that caption, or by the toolbar's gripper, onto a side of the window, the toolbar shows where it
// will go and docks there when the button is let go. Onto a side means just outside it or on the band just
// inside it: a window at the screen's edge, or one the screen holds tight, leaves the pointer no room outside.
//
// The floating frames follow their drags themselves: the toolkit's own frame counts a drag only from moves of
// a few pixels at most, and so never saw one made in larger steps (a quick hand, a busy machine, a window
// manager that moves the frame in its own steps), which left the toolbar floating for good.
#pragma once

#include <wx/aui/aui.h>

#include <vector>

namespace corv::kestrow {

class CToolbarDocking : public wxAuiManager {
public:
    wxAuiFloatingFrame* CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane) override;

    // Every floating toolbar lies whole on the work area of the screen it is on, or of the first screen when
    // it is on none: one left beside or past the screen's edge at the last close comes back on it.
    void KeepFloatingOnScreen();

    // Holds the floating toolbars back until the window is on the screen, then shows them above it: a frame
    // shown before its owner would lie under it on a display without a window manager.
    void HoldFloatingBack();
    void ShowHeldBack();

    // The floating frames' drags: moved with the button down (the first move starts the drag), and let go.
    void FloatingDragMoved(wxWindow* pane, bool started);
    void FloatingDragEnded(wxWindow* pane);

protected:
    // A toolbar that a drop would leave floating docks on the side whose band just inside the window the
    // pointer is on.
    bool ProcessDockResult(wxAuiPaneInfo& target, const wxAuiPaneInfo& newPos) override;

private:
    std::vector<wxWindow*> m_heldBack;
};

}  // namespace corv::kestrow
