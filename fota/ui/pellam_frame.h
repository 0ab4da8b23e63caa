// The downloader's main window: the form view, the "Config" and "&Help" menus, Enter for Start and Ctrl+C
// for copying from the log pane. Closing while rows run asks first, then stops the rows and closes once
// their threads have ended. When the last row ends while that question is up, the question goes and the
// window says that the downloads have ended, asking again whether to quit.
#pragma once

#include "fota/ui/pellam_view.h"

#include <wx/frame.h>

namespace corv::fota {

class CMainFrame : public wxFrame {
public:
    // Menu and key commands. wx takes ids below 32767 only: the framework's About and Copy are wx's own,
    // Setting the first id after them.
    enum { ID_SETTING = wxID_HIGHEST + 1, ID_APP_ABOUT = wxID_ABOUT, ID_EDIT_COPY = wxID_COPY };

    CMainFrame(CPellamView::Context context);

    CPellamView* View() const { return m_view; }

private:
    void OnClose(wxCloseEvent& event);
    // "Downloads are running. Stop them and quit?": true for Yes.
    bool AskWhileRowsRun();
    void OnAbout();

    CPellamView* m_view = nullptr;
    bool m_bClosing = false;
    // The quit question of a close while rows run is up; the last row ended while it was.
    bool m_bAsking = false;
    bool m_bRowsEndedBehindQuestion = false;
};

// The About box: "About This Tool", "CorvFOTA_V1.0".
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

}  // namespace corv::fota
