// The downloader's main window: the form view, the "Config" and "&Help" menus, Enter for Start and Ctrl+C
// for copying from the log pane. Closing while rows run asks first, then stops the rows and closes once
// their threads have ended.
#pragma once

#include "fota/ui/pellam_view.h"

#include <wx/frame.h>

namespace corv::fota {

class CMainFrame : public wxFrame {
public:
    enum { ID_SETTING = 32771, ID_APP_ABOUT = 57664, ID_EDIT_COPY = 57634 };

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
