// The upgrade tool's main window: the Help menu with the About box, a toolbar with its one button, a status
// bar and the view. Besides About, the framework's standard keys: Ctrl+S saves the document (it holds no
// data), the edit keys act in the text field that has the focus, F6 and Shift+F6 find no other pane. The
// framework's New and Open, which would build the view a second time, are not offered. The context menu "Edit"
// (Cut, Copy, Paste) is registered under its name; nothing in the window shows it by itself.
//
// The toolbar docks on any side of the window or floats (toolbar_docking.h). Its customise button, a right click on it or on the
// menu bar offer "Customize...": a dialog that shows and hides the toolbars and their commands, orders the
// commands and resets a toolbar; there the operator also makes toolbars of their own (up to 10), which dock
// and carry the customise button like the standard one. Where the toolbars sit and what they hold is kept in the program's settings
// (registry.ini) and comes back at the next start.
#pragma once

#include <wx/aui/aui.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/libraries.h"
#include "kestrow/frontend/toolbar_layout.h"
#include "kestrow/frontend/ui/toolbar_docking.h"
#include "platform/registry.h"
#include "platform/wx/document_shell.h"

class wxButton;
class wxCheckListBox;
class wxListBox;
class wxRearrangeCtrl;

namespace corv::kestrow {

class CKestrowView;

// The program's document: it holds no data.
using CKestrowDoc = CEmptyDocument;

// The command of the customise button and of the pane menu.
inline constexpr int ID_VIEW_CUSTOMIZE = 126;
// The registered context menu of the edit commands (menu 119) and its name (string 306).
inline constexpr int IDR_POPUP_EDIT = 119;
inline constexpr const char* kEditMenuName = "Edit";
inline constexpr const char* kCustomizeText = "Customize...";

// The About box (template 100): icon 128, bitmap 330 as control 1047, the title 1107 and the date of the last
// update, OK.
inline constexpr int kAboutPictureId = 1047;
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

// A toolbar as the customise dialog edits it.
struct ToolbarEntry {
    std::string name;   // the pane's name in the settings
    std::string title;  // what the dialog calls it ("Standard")
    ToolbarLayout layout;
    ToolbarLayout defaults;
    bool reset = false;  // Reset was pressed: the toolbar also goes back to its place
    int userId = 0;      // a user toolbar's id; 0 for the standard toolbar
};

// The toolbar customisation dialog: the toolbars, each shown or hidden, and the commands of the selected one,
// shown or hidden and in their order; Reset gives the selected toolbar back its default commands. New...,
// Rename... and Delete make, name and remove user toolbars; Add puts the program's command chosen in the list
// of all commands on the selected toolbar. OK applies, Cancel and Escape leave every toolbar as it was.
class CToolbarCustomizeDlg : public wxDialog {
public:
    CToolbarCustomizeDlg(wxWindow* parent, std::vector<ToolbarEntry> toolbars);
    const std::vector<ToolbarEntry>& Toolbars() const { return m_toolbars; }

private:
    void ShowCommands();
    void KeepCommands();
    void OnNew();
    void OnRename();
    void OnDelete();
    void OnAdd();
    // The selected toolbar, or null.
    ToolbarEntry* Selected();
    // A name the operator typed for a user toolbar, trimmed; empty when it is refused (and said why).
    std::string AskName(const wxString& title, const wxString& proposal, const ToolbarEntry* renamed);
    // Rename and Delete are for user toolbars only.
    void EnableUserButtons();
    std::vector<ToolbarEntry> m_toolbars;
    int m_selected = 0;
    wxCheckListBox* m_bars = nullptr;
    wxButton* m_rename = nullptr;
    wxButton* m_delete = nullptr;
    wxListBox* m_all = nullptr;
    wxRearrangeCtrl* m_commands = nullptr;
    wxSizer* m_commandsSizer = nullptr;
};

class CMainFrame : public wxFrame {
public:
    CMainFrame(IEngineFactory& factory, IKestrowLibraries& libraries);
    ~CMainFrame() override;
    // Floating toolbars come on the screen with the window, above it.
    bool Show(bool show = true) override;
    CKestrowView* View() const { return m_view; }
    wxAuiManager& Docking() { return m_aui; }
    wxAuiToolBar* StandardToolbar() const { return m_toolbar; }
    // The user toolbar of that name, or null.
    wxAuiToolBar* UserToolbarNamed(const std::string& name);
    // The document (it holds no data) with its recent files.
    const CDocumentShell& Document() const { return m_document; }
    // The menu of a registered context menu ("Edit"), made anew; null for a name not registered.
    static wxMenu* MakeContextMenu(const std::string& name);
    // Shows the registered context menu of that name at a point of the window; its commands go to the window
    // (the edit commands act in the text field that has the focus). False for a name not registered.
    bool ShowContextMenu(const std::string& name, const wxPoint& at = wxDefaultPosition);

private:
    void OnAbout(wxCommandEvent& event);
    void OnCustomize(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // The pane menu, at a screen point.
    void ShowPaneMenu();
    // The lock-key panes of the status bar follow the keys' states.
    void ShowLockKeys();
    // A toolbar with the customise button and the pane menu on a right click.
    wxAuiToolBar* MakeToolbar();
    // Docks a new pane for the user toolbar.
    void AddUserToolbar(const UserToolbar& user);
    // Fills a toolbar from its layout and shows or hides it.
    void ApplyLayout(wxAuiToolBar* toolbar, const ToolbarLayout& layout);
    // Keeps the arrangement in the settings; the reason when it could not.
    std::string SaveLayout();

    Registry m_settings{"kestrow"};
    CDocumentShell m_document;
    CToolbarDocking m_aui;
    wxAuiToolBar* m_toolbar = nullptr;
    ToolbarLayout m_layout;
    std::vector<UserToolbar> m_userToolbars;
    CKestrowView* m_view = nullptr;
    wxTimer m_lockTimer;
};

}  // namespace corv::kestrow
