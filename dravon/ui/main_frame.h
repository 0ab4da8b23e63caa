// Dravon's main window: the form view, the menu Config > Option and Help > About, and the edit keys.
#pragma once

#include <wx/frame.h>

#include <filesystem>

namespace corv::dravon {

class CDravonPrompt;
class CPellamView;

class CMainFrame : public wxFrame {
public:
    // Config > Option (command 32771 of the menu resource, beyond the ids wx menus accept).
    enum { ID_OPTION = wxID_HIGHEST + 1 };

    CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt);

    CPellamView* View() const { return m_view; }

private:
    void OnClose(wxCloseEvent& event);
    void OnAbout(wxCommandEvent& event);

    CPellamView* m_view = nullptr;
};

}  // namespace corv::dravon
