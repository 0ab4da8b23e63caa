// The downloader's main window: the form view, the "Config" and "&Help" menus, Enter for Start and Ctrl+C
// for copying from the log pane. Closing while rows run asks first, then stops the rows and closes once
// their threads have ended.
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
    void OnAbout();

    CPellamView* m_view = nullptr;
    bool m_bClosing = false;
};

// The About box: "About This Tool", "CorvFOTA_V1.0".
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

}  // namespace corv::fota
