// Dravon's main window: the form view, the menu Config > Option and Help > About, the edit keys, the
// document keys (Ctrl+N new, Ctrl+O open, Ctrl+S save) and the pane keys (F6, Shift+F6).
#pragma once

#include "dravon/ui/pellam_doc.h"
#include "platform/wx/document_shell.h"

#include <wx/frame.h>

#include <filesystem>
#include <string>

namespace corv::dravon {

class CDravonPrompt;
class CPellamView;

class CMainFrame : public wxFrame {
public:
    // Config > Option (command 32771 of the menu resource, beyond the ids wx menus accept).
    enum { ID_OPTION = wxID_HIGHEST + 1 };

    // The recent files are kept in the program's profile values.
    CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt);
    CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt, corv::Registry registry);

    CPellamView* View() const { return m_view; }
    // Opens the file as the document (a file named on the command line, or one chosen with Ctrl+O): it becomes
    // the title and the first recent file. False, after a message that names the file and why, when it cannot.
    bool OpenDocumentFile(const std::string& path) { return m_shell.OpenDocumentFile(path); }
    const CPellamDoc& Document() const { return m_shell.Document(); }
    const CRecentFileList& RecentFiles() const { return *m_shell.RecentFiles(); }

private:
    void OnClose(wxCloseEvent& event);
    void OnAbout(wxCommandEvent& event);

    CDravonPrompt& m_prompt;
    CPellamView* m_view = nullptr;
    // The document with its commands (New, Open, Save) and the recent files; the frame has one pane.
    CDocumentShell m_shell;
};

}  // namespace corv::dravon
