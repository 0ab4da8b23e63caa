/*
 * Runs the main window around one document and a form for each structure, of which one is shown.
 * Typed texts go from the shown form into the document through SaveActiveView before a switch, a
 * save or the question about changes; an opened document goes the other way through ReloadViews.
 * Paths that replace the document on the user's command first pass SaveModified, whose false means
 * stop. Most command handlers run their work inside GuardedUi with the shared prompt. Settings,
 * the recent files and the forms' scaling with the window state are kept here too.
 */
#include "trelvik/ui/main_frame.h"

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/iconbndl.h>
#include <wx/printdlg.h>
#include <wx/menu.h>
#include <wx/mimetype.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/wx/printing.h"
#include "trelvik/ui/about_dlg.h"
#include "trelvik/ui/progress_status_bar.h"
#include "trelvik/ui/structure_bar.h"
#include "trelvik/ui/trelvik_icon.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/shell_logic.h"

namespace trelvik {
namespace {

constexpr const char* kHelpFile = "trelzcalc.html";
constexpr const char* kHelpViewer = "xdg-open";

// Whether an executable of that name lies in a folder of PATH.
bool ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    // The comparison includes the end so that an empty last entry is searched too: for "/bin:" the
    // second round starts at 5, finds an empty folder and takes it as the current one. The next
    // start is 6 and ends the loop.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code ec;
        // Folders can carry the execute permission as well, so the candidate must also be a
        // regular file.
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate, ec))
            return true;
        start = end + 1;
    }
    return false;
}
// The program's picture in the sizes window managers and task bars ask for.
wxIconBundle ProgramIcons()
{
    // The drawing is a vector picture, so each size below is rendered from it rather than shrunk
    // from one bitmap.
    const wxBitmapBundle picture = wxBitmapBundle::FromSVG(kTrelvikIconSvg, wxSize(128, 128));
    wxIconBundle icons;
    for (const int side : {16, 24, 32, 48, 64, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(picture.GetBitmap(wxSize(side, side)));
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    return icons;
}

constexpr const char* kFileFilter = "Impedance Records(*.Zo)|*.Zo";

std::string DocumentTitle(const std::string& path)
{
    return path.empty() ? std::string("Untitled") : std::filesystem::path(path).filename().string();
}

}  // namespace

CMainFrame::CMainFrame(corv::Registry& registry, CTrelvikPrompt& prompt)
    : wxFrame(nullptr, wxID_ANY, kWindowTitle, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_registry(registry),
      m_prompt(prompt)
{
    // Imperial units are the default when the setting has not been stored.
    m_bImperialUnits = m_registry.GetInt(kSettingsSection, kImperialUnitsKey, 1) != 0;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        // The stored names count from File1. Empty slots are skipped, which keeps the list in
        // memory without gaps.
        std::string file = m_registry.GetString(kRecentSection, "File" + std::to_string(i));
        if (!file.empty()) m_recent.push_back(std::move(file));
    }

    SetIcons(ProgramIcons());
    // Needs the unit setting and the recent files read above: the check mark and the recent
    // entries are made from them.
    BuildMenus();
    m_wndStatusBar = new CProgressStatusBar(this);
    SetStatusBar(m_wndStatusBar);

    auto* column = new wxBoxSizer(wxVERTICAL);
    m_wndToolBar = new CStructureBar(
        this, [this](int s) { SwitchView(s); }, [this](const wxString& text) { SetStatusText(text); });
    column->Add(m_wndToolBar, 0, wxEXPAND);
    wxSize largest;
    for (int s = 0; s < kStructureCount; ++s) {
        CStructureView* view = CreateStructureView(this, *this, s);
        m_pView[static_cast<std::size_t>(s)] = view;
        // Hidden forms are measured too, so the window is large enough for whichever form is
        // switched to later.
        largest.IncTo(view->GetBestSize());
        view->Show(s == m_nStructure);
        column->Add(view, 1, wxEXPAND);
    }
    SetSizer(column);
    ActiveView()->CalculateButton()->SetDefault();
    SetClientSize(wxSize(std::max(largest.x, m_wndToolBar->GetBestSize().x),
                         largest.y + m_wndToolBar->GetBestSize().y));
    // Window managers maximize only a window they may resize; the frame never gets smaller than its form.
    SetMinSize(GetSize());
    Centre();

    ReloadViews();
    UpdateTitle();
    m_printFonts.CreatePrintFonts();
    DragAcceptFiles(true);
    // The handlers are bound once all the forms exist, because a size event can lead to
    // ScaleViews, which walks through every one of them.
    Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
    Bind(wxEVT_MAXIMIZE, &CMainFrame::OnMaximize, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    // Gives the scaler the size of the finished, unmaximized window as its starting point.
    FollowWindowState(false);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenus()
{
    auto* menuBar = new wxMenuBar;
    m_pFileMenu = new wxMenu;
    m_pFileMenu->Append(wxID_NEW, "&New\tCtrl+N");
    m_pFileMenu->Append(wxID_OPEN, "&Open...\tCtrl+O");
    m_pFileMenu->Append(wxID_SAVE, "&Save\tCtrl+S");
    m_pFileMenu->Append(wxID_SAVEAS, "Save &As...");
    m_pFileMenu->AppendSeparator();
    m_pFileMenu->Append(wxID_PRINT, "&Print\tCtrl+P");
    m_pFileMenu->Append(wxID_PREVIEW, "Print Pre&view");
    m_pFileMenu->Append(wxID_PRINT_SETUP, "P&rint Setup...");
    // The two separators in a row hold the place of the recent files; RebuildRecentMenu inserts
    // between them.
    m_pFileMenu->AppendSeparator();
    m_pFileMenu->AppendSeparator();
    m_pFileMenu->Append(wxID_EXIT, "E&xit");
    menuBar->Append(m_pFileMenu, "&File");

    auto* structures = new wxMenu;
    const auto& order = MenuOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const StructureInfo& info = Structure(order[i]);
        // The menu carries a wx id in place of the command number; OnStructureCommand adds
        // kCommandIdOffset to get the command back.
        structures->Append(WxIdOfCommand(info.menuCommand), info.menuText, info.menuText);
        Bind(wxEVT_MENU, &CMainFrame::OnStructureCommand, this, WxIdOfCommand(info.menuCommand));
        if (i == 4 || i == 10) structures->AppendSeparator();
    }
    structures->AppendSeparator();
    structures->AppendCheckItem(ID_IMPERIAL_UNITS, "Imperial Time Delay Units")->Check(m_bImperialUnits);
    menuBar->Append(structures, "&Structure");

    auto* help = new wxMenu;
    help->Append(ID_HELP_CONTENTS, "&Contents\tF1");
    help->AppendSeparator();
    help->Append(wxID_ABOUT, "About &Impedance Calculator...");
    menuBar->Append(help, "&Help");
    SetMenuBar(menuBar);
    RebuildRecentMenu();

    Bind(wxEVT_MENU, &CMainFrame::OnFileNew, this, wxID_NEW);
    Bind(wxEVT_MENU, &CMainFrame::OnFileOpen, this, wxID_OPEN);
    Bind(wxEVT_MENU, &CMainFrame::OnFileSave, this, wxID_SAVE);
    Bind(wxEVT_MENU, &CMainFrame::OnFileSaveAs, this, wxID_SAVEAS);
    // One handler serves the whole range of ids and works out the entry from the distance to
    // wxID_FILE1.
    Bind(wxEVT_MENU, &CMainFrame::OnRecentFile, this, wxID_FILE1, wxID_FILE1 + kRecentFileCount - 1);
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &CMainFrame::OnImperialUnits, this, ID_IMPERIAL_UNITS);
    Bind(wxEVT_MENU, &CMainFrame::OnHelpContents, this, ID_HELP_CONTENTS);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &CMainFrame::OnFilePrint, this, wxID_PRINT);
    Bind(wxEVT_MENU, &CMainFrame::OnFilePrintPreview, this, wxID_PREVIEW);
    Bind(wxEVT_MENU, &CMainFrame::OnFilePrintSetup, this, wxID_PRINT_SETUP);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateFilePrint, this, wxID_PRINT);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateFilePrint, this, wxID_PREVIEW);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateFilePrint, this, wxID_PRINT_SETUP);
}

void CMainFrame::RebuildRecentMenu()
{
    // The old entries go first, because the new ones reuse their ids. The list may be shorter than
    // the range, so an id is looked up before it is destroyed.
    for (int i = 0; i < kRecentFileCount; ++i)
        if (m_pFileMenu->FindItem(wxID_FILE1 + i)) m_pFileMenu->Destroy(wxID_FILE1 + i);
    // The list sits between the separator after Print Setup and the one before Exit.
    size_t at = 0;
    m_pFileMenu->FindChildItem(wxID_PRINT_SETUP, &at);
    // Skips Print Setup and the separator after it. Print Setup stands at position 7, so the first
    // recent file goes to position 9 and pushes the second separator down.
    at += 2;
    for (std::size_t i = 0; i < m_recent.size(); ++i) {
        const wxString label = wxString::Format("&%zu %s", i + 1, wxString::FromUTF8(m_recent[i]));
        m_pFileMenu->Insert(at + i, wxID_FILE1 + static_cast<int>(i), label);
    }
}

void CMainFrame::AddRecentFile(const std::string& path)
{
    std::error_code ec;
    // The full, normalized path makes one entry of the same file reached by different spellings:
    // "/work/a/../b.Zo" and "/work/b.Zo" both become the latter.
    std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) full = path;
    // An entry already in the list is taken out and put in front, so it moves up instead of
    // appearing twice; the oldest one drops off when the list is full.
    std::erase(m_recent, full);
    m_recent.insert(m_recent.begin(), full);
    if (m_recent.size() > static_cast<std::size_t>(kRecentFileCount)) m_recent.resize(kRecentFileCount);
    WriteRecentFiles();
}

void CMainFrame::RemoveRecentFile(const std::string& path)
{
    // The comparison is by exact text, so the path has to be given in the form in which the list
    // holds it.
    std::erase(m_recent, path);
    WriteRecentFiles();
}

void CMainFrame::WriteRecentFiles()
{
    for (int i = 0; i < kRecentFileCount; ++i) {
        // Slots beyond the end of the list are written empty. Otherwise a removed file would still
        // stand in the settings and come back at the next start.
        const std::string value = i < static_cast<int>(m_recent.size()) ? m_recent[static_cast<std::size_t>(i)] : "";
        (void)m_registry.WriteString(kRecentSection, "File" + std::to_string(i + 1), value);
    }
    RebuildRecentMenu();
}

void CMainFrame::Startup(const std::string& commandLineFile)
{
    // A settings file that is refused (a FIFO, a device, a folder, or far too large) is neither read nor
    // written: the user learns that the unit and the recent files will not be kept, and why.
    if (const auto settings = corv::ProfileFile::Load(m_registry.Path()); !settings)
        m_prompt.MessageBox("The settings are not read or saved: " + settings.error().text, wxOK | wxICON_EXCLAMATION);
    // Whatever stands under the name is opened: one that is no record this program reads (a folder, a
    // FIFO, a device, a file too large) is refused by the open with its message, rather than passed over
    // for an empty document without a word.
    const std::string file = ChooseStartupFile(commandLineFile, m_recent.empty() ? std::string() : m_recent.front(),
                                               [](const std::string& p) {
                                                   std::error_code ec;
                                                   return std::filesystem::exists(p, ec);
                                               });
    // A file that cannot be read leaves the new, empty document: its message says why, under its full name.
    if (file.empty()) return;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    OpenDocumentFile(ec ? file : full.lexically_normal().string());
}

void CMainFrame::RunShellCommand(const ShellCommand& command)
{
    if (command.kind != ShellCommand::FilePrint && command.kind != ShellCommand::FilePrintTo) {
        // A command without a file to open passes an empty name, which leaves the choice to
        // ChooseStartupFile.
        Startup(command.kind == ShellCommand::FileOpen ? command.file : std::string());
        return;
    }
    // The print verbs: the file opens, its page is printed, and the program ends, printed or not.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(command.file, ec);
    // A print with a named printer goes straight there. Without a name, PrintPage shows the print
    // dialog unless a printer was chosen before.
    if (OpenDocumentFile(ec ? command.file : full.lexically_normal().string()))
        PrintPage(false, command.kind == ShellCommand::FilePrintTo ? command.printer : std::string());
    // The forced close cannot be vetoed, so OnClose ends the program without asking about changes.
    Close(true);
}

void CMainFrame::UpdateTitle() { SetTitle(wxString::FromUTF8(FrameTitle(m_doc.GetPathName()))); }

void CMainFrame::ReloadViews()
{
    // Hidden forms are loaded as well, so a later switch shows the present document and not an
    // earlier one.
    for (CStructureView* view : m_pView) view->OnInitialUpdate();
}

bool CMainFrame::SaveActiveView()
{
    CStructureView* view = ActiveView();
    if (!view) return true;
    view->ResetResults();
    return view->SaveToDoc();
}

void CMainFrame::SwitchView(int index)
{
    if (index < 0 || index >= kStructureCount || index == m_nStructure) return;
    // A running calculation keeps its form on screen; the request to switch is dropped.
    if (ActiveView()->IsCalculating()) return;
    if (!SaveActiveView()) return;
    // Fetched before m_nStructure changes, because ActiveView follows that index.
    CStructureView* old = ActiveView();
    m_nStructure = m_nLoadedStructure = index;
    old->Hide();
    ActiveView()->Show();
    // Enter in a field presses the shown form's Calculate, not that of the form created last.
    ActiveView()->CalculateButton()->SetDefault();
    // The sizer passes over hidden windows, so the newly shown form gets its place and size only
    // by a new layout.
    Layout();
    ActiveView()->Refresh();
    m_wndStatusBar->SetPos(0);
}

void CMainFrame::OnSize(wxSizeEvent& event)
{
    event.Skip();  // the frame lays out the switcher and the shown view as before
    FollowWindowState(false);
}

void CMainFrame::OnMaximize(wxMaximizeEvent& event)
{
    // The toolkit may tell of the new state before or after the new size: both ask the same.
    event.Skip();
    FollowWindowState(false);
}

void CMainFrame::OnIconize(wxIconizeEvent& event)
{
    event.Skip();
    FollowWindowState(event.IsIconized());
}

void CMainFrame::FollowWindowState(bool minimized)
{
    const wxSize client = GetClientSize();
    // Zero stands for no change. A minimized window is reported to the scaler with size 0 by 0; a
    // size event that arrives while the window is iconized matches no branch and leaves the forms
    // alone.
    int factor = 0;
    if (minimized)
        factor = m_scaler.Restored(0, 0);
    else if (IsMaximized())
        factor = m_scaler.Maximized(client.x, client.y);
    else if (!IsIconized())
        factor = m_scaler.Restored(client.x, client.y);
    if (factor > 0) ScaleViews(factor);
}

void CMainFrame::ScaleViews(int factor)
{
    // Every form, the hidden ones too, so that a switch after a maximize shows its form enlarged.
    for (CStructureView* view : m_pView) {
        for (wxWindow* child : view->GetChildren()) {
            const bool editOrButton = dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxAnyButton*>(child) ||
                                      dynamic_cast<wxCheckBox*>(child);
            // Ids that wx hands out by itself are negative, so the second argument tells controls
            // with an id of their own from plain labels and the like.
            const ScaleRule rule = RuleOfControl(child->GetId(), child->GetId() >= 0, editOrButton);
            const wxRect r = child->GetRect();
            // The input is the control's present rectangle, not its first one, so a repeated call
            // would start from the already scaled place.
            const ControlRect to = ScaleControl({r.x, r.y, r.width, r.height}, rule, factor);
            // A coordinate of -1 normally tells wx to keep the old value; the flag makes it count
            // as a real position.
            child->SetSize(to.left, to.top, to.width, to.height, wxSIZE_ALLOW_MINUS_ONE);
            child->Refresh();
        }
        view->Refresh();
    }
}

bool CMainFrame::OpenDocumentFile(const std::string& path)
{
    const corv::Result<std::int32_t> loaded = m_doc.OnOpenDocument(path);
    if (!loaded) {
        m_prompt.MessageBox(loaded.error().text, wxOK | wxICON_EXCLAMATION);
        return false;
    }
    m_nLoadedStructure = *loaded;
    AddRecentFile(path);
    // Must come before SwitchView, which first stores the shown form into the document: with the
    // old texts still in that form, they would overwrite what was just loaded.
    ReloadViews();
    UpdateTitle();
    if (m_nLoadedStructure != m_nStructure) SwitchView(m_nLoadedStructure);
    return true;
}

void CMainFrame::RefreshDelayUnits()
{
    for (CStructureView* view : m_pView) view->UpdateDelayUnits();
}

void CMainFrame::CalculationRunning(bool running)
{
    wxMenuBar* bar = GetMenuBar();
    // While a calculation runs, the menus and the switcher are disabled, so neither can replace
    // the document or the form under it. The call with false enables them again.
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) bar->EnableTop(i, !running);
    m_wndToolBar->Enable(!running);
}

bool CMainFrame::SaveModified()
{
    // What was typed into the form on screen belongs to the document before it is asked about: every path
    // that replaces or closes the document asks the same question about the same texts.
    if (!SaveActiveView()) return false;
    if (!m_doc.IsModified()) return true;
    const std::string question = "Save changes to " + DocumentTitle(m_doc.GetPathName()) + "?";
    switch (m_prompt.MessageBox(question, wxYES_NO | wxCANCEL | wxICON_EXCLAMATION)) {
    // The result of the save is the answer: if it fails, or the file dialog is cancelled, the
    // caller stops and the changes stay in the window.
    case wxYES: return m_doc.GetPathName().empty() ? DoSaveAs() : DoSave(m_doc.GetPathName());
    case wxNO: return true;
    // Cancel, like a message closed without an answer, stops the caller.
    default: return false;
    }
}

bool CMainFrame::DoSave(const std::string& path)
{
    SaveActiveView();
    // The shown structure is stored with the record; OnOpenDocument returns an index from which
    // OpenDocumentFile picks the form to show.
    const corv::Status saved = m_doc.OnSaveDocument(path, m_nStructure);
    if (!saved) {
        m_prompt.MessageBox(saved.error().text, wxOK | wxICON_EXCLAMATION);
        return false;
    }
    // The list and the title take the new path only after the save has succeeded.
    AddRecentFile(path);
    UpdateTitle();
    return true;
}

bool CMainFrame::DoSaveAs()
{
    wxFileDialog dialog(this, "Save As", wxEmptyString, wxString::FromUTF8(DocumentTitle(m_doc.GetPathName())),
                        kFileFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // A cancelled dialog counts as not saved, which also stops a close or an open that was waiting
    // in SaveModified.
    if (dialog.ShowModal() != wxID_OK) return false;
    std::filesystem::path path = dialog.GetPath().utf8_string();
    if (!path.has_extension()) path += ".Zo";
    return DoSave(path.string());
}

void CMainFrame::OnStructureCommand(wxCommandEvent& event)
{
    GuardedUi(m_prompt, [&] { SwitchView(StructureOfCommand(event.GetId() + kCommandIdOffset)); });
}

void CMainFrame::OnFileNew(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        if (!SaveModified()) return;
        // The document is replaced as a whole. The forms still hold the old texts until
        // ReloadViews, and the shown structure stays the same.
        m_doc = CImpedanceCalculatorDoc();
        m_doc.OnNewDocument();
        ReloadViews();
        UpdateTitle();
    });
}

void CMainFrame::OnFileOpen(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        // The question comes before the file dialog; cancelling that dialog afterwards leaves the
        // document in place.
        if (!SaveModified()) return;
        wxFileDialog dialog(this, "Open", wxEmptyString, wxEmptyString, kFileFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) OpenDocumentFile(dialog.GetPath().utf8_string());
    });
}

void CMainFrame::OnFileSave(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        if (m_doc.GetPathName().empty())
            DoSaveAs();
        else
            DoSave(m_doc.GetPathName());
    });
}

void CMainFrame::OnFileSaveAs(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] { DoSaveAs(); });
}

void CMainFrame::OnRecentFile(wxCommandEvent& event)
{
    GuardedUi(m_prompt, [&] {
        const auto index = static_cast<std::size_t>(event.GetId() - wxID_FILE1);
        if (index >= m_recent.size() || !SaveModified()) return;
        const std::string path = m_recent[index];
        // An entry whose file cannot be opened (gone, or no record) leaves the list once its message said why.
        if (!OpenDocumentFile(path)) RemoveRecentFile(path);
    });
}

// An ordinary close, which OnClose may still veto after asking about changes.
void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

void CMainFrame::OnImperialUnits(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        m_bImperialUnits = !m_bImperialUnits;
        (void)m_registry.WriteInt(kSettingsSection, kImperialUnitsKey, m_bImperialUnits ? 1 : 0);
        // The field decides, and the check mark is set to follow it, so the menu and the forms
        // cannot drift apart.
        GetMenuBar()->Check(ID_IMPERIAL_UNITS, m_bImperialUnits);
        RefreshDelayUnits();
    });
}

void CMainFrame::OnHelpContents(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        // The help is a page beside the program, opened with the desktop's viewer (xdg-open).
        // When it cannot be shown, the message says why: no file, no viewer, or the viewer failed.
        const std::filesystem::path help = corv::ExecutableDir() / kHelpFile;
        const std::string unable = "Unable to open the help file " + help.string() + ": ";
        std::error_code ec;
        // The tests run from the file to the viewer to the launch, so the message names the first
        // thing that stands in the way. The search of PATH tells a missing viewer from one that
        // failed to start.
        if (!std::filesystem::is_regular_file(help, ec))
            m_prompt.MessageBox(unable + "the file is missing.", wxOK | wxICON_EXCLAMATION);
        else if (!ProgramOnPath(kHelpViewer))
            m_prompt.MessageBox(unable + "no program to show it is installed (" + kHelpViewer +
                                    " was not found; it comes with the package xdg-utils).",
                                wxOK | wxICON_EXCLAMATION);
        else if (!wxLaunchDefaultApplication(help.string()))
            m_prompt.MessageBox(unable + kHelpViewer + " could not show it.", wxOK | wxICON_EXCLAMATION);
    });
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        // The browser from the settings becomes the program that the link in the dialog runs.
        CAboutDlg dialog(this, m_registry.GetString(kSettingsSection, kBrowserKey, kDefaultBrowser));
        dialog.ShowModal();
    });
}

// Print Setup always; Print and Print Preview while the shown result is current.
void CMainFrame::OnUpdateFilePrint(wxUpdateUIEvent& event)
{
    // The menus exist before the forms do, so an update may find no active view; printing then
    // stays disabled.
    event.Enable(event.GetId() == wxID_PRINT_SETUP || (ActiveView() && ActiveView()->IsResultCurrent()));
}

void CMainFrame::OnFilePrint(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        // Asked again here, since the result may have gone out of date after the menu item was
        // last updated.
        if (!ActiveView()->IsResultCurrent()) return;
        PrintPage(false);
    });
}

bool CMainFrame::PrintPage(bool prompt, const std::string& printerName)
{
    CCalcPrintout printout(ActiveView()->PrintContentNow(), m_printFonts);
    // Straight to the printer once one was chosen (or one is named); until then the print dialog asks for one.
    if (!printerName.empty() || (!prompt && m_bPrinterChosen)) {
        // A copy, so that a printer named for this one job does not become the printer of later
        // ones.
        wxPrintData data = m_printData;
        if (!printerName.empty()) data.SetPrinterName(wxString::FromUTF8(printerName));
        if (const corv::Status printed = corv::PrintStraight(this, printout, data); !printed) {
            m_prompt.MessageBox(printed.error().text, wxOK | wxICON_EXCLAMATION);
            return false;
        }
        return true;
    }
    wxPrintDialogData data(m_printData);
    // The printout has a single page, so the dialog's range is fixed at 1 to 1.
    data.SetMinPage(1);
    data.SetMaxPage(1);
    data.SetFromPage(1);
    data.SetToPage(1);
    wxPrinter printer(&data);
    if (printer.Print(this, &printout, true)) {
        // Kept after a successful print: from then on, a call without the prompt goes straight to
        // this printer.
        corv::KeepChosenPrinter(m_printData, printer);
        m_bPrinterChosen = true;
        return true;
    }
    // Print returns false for a cancelled dialog too; only a real error gets a message.
    if (wxPrinter::GetLastError() == wxPRINTER_ERROR)
        m_prompt.MessageBox("The page could not be printed.", wxOK | wxICON_EXCLAMATION);
    return false;
}

void CMainFrame::OnFilePrintPreview(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        if (!ActiveView()->IsResultCurrent()) return;
        // Taken once for both printouts, so the preview and a print started from it show the same
        // values even if the form is edited meanwhile.
        const PrintContent content = ActiveView()->PrintContentNow();
        // The preview owns both printouts: the first draws on the screen, the second is used by
        // its Print button. Both refer to the frame's fonts.
        auto* preview = new wxPrintPreview(new CCalcPrintout(content, m_printFonts),
                                           new CCalcPrintout(content, m_printFonts), &m_printData);
        if (!preview->IsOk()) {
            // Nothing has taken the preview over yet, so it is deleted here, and its two printouts
            // go with it.
            delete preview;
            m_prompt.MessageBox("The print preview could not be shown.", wxOK | wxICON_EXCLAMATION);
            return;
        }
        auto* previewFrame = new wxPreviewFrame(preview, this, "Print Preview", wxDefaultPosition, wxSize(700, 820));
        // A preview frame builds its canvas and control bar in Initialize, so this has to come
        // before Show.
        previewFrame->Initialize();
        previewFrame->Centre();
        previewFrame->Show();
    });
}

void CMainFrame::OnFilePrintSetup(wxCommandEvent&)
{
    GuardedUi(m_prompt, [&] {
        wxPageSetupDialogData data(m_printData);
        wxPageSetupDialog dialog(this, &data);
        // The settings change on OK alone; a cancelled dialog leaves the earlier ones.
        if (dialog.ShowModal() == wxID_OK) m_printData = dialog.GetPageSetupDialogData().GetPrintData();
    });
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event)
{
    GuardedUi(m_prompt, [&] {
        // Drops do not come through the disabled menus, so a running calculation is tested for
        // here, before the user is asked about changes. Of several dropped files the first is
        // opened.
        if (event.GetNumberOfFiles() < 1 || ActiveView()->IsCalculating() || !SaveModified()) return;
        OpenDocumentFile(event.GetFiles()[0].utf8_string());
    });
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    GuardedUi(m_prompt, [&] {
        // The calculation is told to stop before the question and before the forms are destroyed.
        ActiveView()->CancelCalculation();
        // A close that cannot be vetoed skips the question altogether, because an answer of Cancel
        // could not be honoured.
        if (event.CanVeto() && !SaveModified()) {
            event.Veto();
            return;
        }
        // wx delays the deletion of a frame until its pending events are handled, so the rest of
        // this handler still runs on a live object.
        Destroy();
    });
}

}  // namespace trelvik
