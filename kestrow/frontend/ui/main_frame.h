// The upgrade tool's main window: the Help menu with the About box, a toolbar with its one button, a status
// bar and the view. Only the About command has a key or menu entry: the framework's New and Open, which
// would build the view a second time, are not offered.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/libraries.h"

namespace corv::kestrow {

class CKestrowView;

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

class CMainFrame : public wxFrame {
public:
    CMainFrame(IEngineFactory& factory, IKestrowLibraries& libraries);
    ~CMainFrame() override;
    CKestrowView* View() const { return m_view; }

private:
    void OnAbout(wxCommandEvent& event);
    // The lock-key panes of the status bar follow the keys' states.
    void ShowLockKeys();
    CKestrowView* m_view = nullptr;
    wxTimer m_lockTimer;
};

}  // namespace corv::kestrow
