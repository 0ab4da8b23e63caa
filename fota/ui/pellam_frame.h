// The downloader's main window: the form view, the "Config" and "&Help" menus, Enter for Start and Ctrl+C
// for copying from the log pane; Ctrl+N, Ctrl+O and Ctrl+S act on the document, which holds no data, and the
// last four files opened or saved are kept in the profile values; the other edit keys and F6 and Shift+F6 do
// nothing. Closing while rows run asks first, then stops the rows and closes once
// their threads have ended. When the last row ends while that question is up, the question goes and the
// window says that the downloads have ended, asking again whether to quit.
#pragma once

#include "fota/ui/pellam_view.h"
#include "platform/wx/document_shell.h"

#include <wx/frame.h>

#include <optional>

namespace corv::fota {

// The program's document: it holds no data.
using CPellamDoc = CEmptyDocument;

class CMainFrame : public wxFrame {
public:
    // Menu and key commands. wx takes ids below 32767 only: the framework's About and Copy are wx's own,
    // Setting the first id after them.
    enum { ID_SETTING = wxID_HIGHEST + 1, ID_APP_ABOUT = wxID_ABOUT, ID_EDIT_COPY = wxID_COPY };

    // The recent files are kept in the program's profile values, or in `registry` when given.
    explicit CMainFrame(CPellamView::Context context, std::optional<Registry> registry = std::nullopt);

    CPellamView* View() const { return m_view; }
    CDocumentShell& Document() { return m_document; }

private:
    void OnClose(wxCloseEvent& event);
    // "Downloads are running. Stop them and quit?": true for Yes.
    bool AskWhileRowsRun();
    void OnAbout();

    CPellamView* m_view = nullptr;
    CDocumentShell m_document;
    bool m_bClosing = false;
    // The quit question of a close while rows run is up; the last row ended while it was.
    bool m_bAsking = false;
    bool m_bRowsEndedBehindQuestion = false;
};

// The About box: "About This Tool", its icon and its picture, "CorvFOTA_V1.0".
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

}  // namespace corv::fota
