// Trelvik's main window: menus, the view switcher, the fifteen structure views of which one is shown,
// the status bar with its progress bar; the document, its files and the recent-file list, the delay
// unit setting and the switch between structures.
#pragma once

#include <wx/cmndata.h>
#include <wx/frame.h>

#include <array>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "trelvik/document/impedance_doc.h"
#include "trelvik/views/form_scaling.h"
#include "trelvik/ui/calc_printout.h"
#include "trelvik/ui/structure_view.h"
#include "trelvik/views/shell_logic.h"

namespace trelvik {

class CStructureBar;

// wx window and menu ids stay below 32767: a command number becomes the id less this offset.
inline constexpr int kCommandIdOffset = 20000;
inline constexpr int WxIdOfCommand(int command) { return command - kCommandIdOffset; }

enum {
    ID_HELP_CONTENTS = WxIdOfCommand(32805),
    ID_IMPERIAL_UNITS = WxIdOfCommand(32840),
};

class CMainFrame : public wxFrame, public CViewHost {
public:
    CMainFrame(corv::Registry& registry, CTrelvikPrompt& prompt);
    ~CMainFrame() override;

    // The start-up chain: the file named on the command line, else the first recent file, else
    // "Example.Zo" in the working folder, else a new document.
    void Startup(const std::string& commandLineFile);
    // The same for a command of the shell: open as above, or (the print verbs) open the file, print its page
    // without the print dialog (with it while no printer was chosen) on the printer named or the one chosen,
    // and close the window.
    void RunShellCommand(const ShellCommand& command);
    const wxPrintData& PrintData() const { return m_printData; }

    void SwitchView(int index);
    bool SaveActiveView();
    bool OpenDocumentFile(const std::string& path);
    void RefreshDelayUnits();

    int CurrentStructure() const { return m_nStructure; }
    CStructureView* View(int index) const { return m_pView[static_cast<std::size_t>(index)]; }
    CStructureView* ActiveView() const { return View(m_nStructure); }
    CStructureBar* Switcher() const { return m_wndToolBar; }
    const std::vector<std::string>& RecentFiles() const { return m_recent; }

    // CViewHost
    CImpedanceCalculatorDoc& Document() override { return m_doc; }
    bool ImperialUnits() const override { return m_bImperialUnits; }
    CProgressStatusBar* ProgressBar() override { return m_wndStatusBar; }
    CTrelvikPrompt& Prompt() override { return m_prompt; }
    void CalculationRunning(bool running) override;

private:
    void BuildMenus();
    void UpdateTitle();
    void ReloadViews();
    bool SaveModified();
    bool DoSave(const std::string& path);
    bool DoSaveAs();
    void AddRecentFile(const std::string& path);
    void RemoveRecentFile(const std::string& path);
    void WriteRecentFiles();
    // Prints the shown page, straight to the printer chosen before, else through the print dialog; `printer`
    // names another printer to print on without the dialog. False when it was not printed.
    bool PrintPage(bool prompt, const std::string& printer = {});
    void RebuildRecentMenu();

    void OnStructureCommand(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnFileSave(wxCommandEvent& event);
    void OnFileSaveAs(wxCommandEvent& event);
    void OnRecentFile(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnImperialUnits(wxCommandEvent& event);
    void OnHelpContents(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnFilePrint(wxCommandEvent& event);
    void OnFilePrintPreview(wxCommandEvent& event);
    void OnFilePrintSetup(wxCommandEvent& event);
    void OnUpdateFilePrint(wxUpdateUIEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMaximize(wxMaximizeEvent& event);
    void OnIconize(wxIconizeEvent& event);
    // Enlarges the forms when the frame is maximized, brings them back when it is restored or minimized.
    void FollowWindowState(bool minimized);
    void ScaleViews(int factor);

    corv::Registry& m_registry;
    CTrelvikPrompt& m_prompt;
    CImpedanceCalculatorDoc m_doc;
    std::array<CStructureView*, kStructureCount> m_pView{};
    CProgressStatusBar* m_wndStatusBar = nullptr;
    CStructureBar* m_wndToolBar = nullptr;
    wxMenu* m_pFileMenu = nullptr;
    int m_nStructure = 0;
    int m_nLoadedStructure = 0;
    bool m_bImperialUnits = true;
    std::vector<std::string> m_recent;
    CPrintFonts m_printFonts;
    wxPrintData m_printData;
    FormScaler m_scaler;
    bool m_bPrinterChosen = false;  // a printer was chosen in the print dialog: Print goes straight to it
};

}  // namespace trelvik
