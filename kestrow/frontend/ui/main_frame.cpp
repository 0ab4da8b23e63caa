#include "kestrow/frontend/ui/main_frame.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/rearrangectrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/kestrow_view.h"

namespace corv::kestrow {
namespace {

const char* const kLockTexts[] = {"CAP", "NUM", "SCRL"};

// The commands a toolbar can hold: those of the menu.
struct ToolCommand {
    int id;
    const char* label;
    const char* help;
    wxArtID art;
};
const ToolCommand kToolCommands[] = {{wxID_ABOUT, "About", "About This Tool", wxART_HELP}};

// The Standard toolbar as the program makes it: every command.
std::vector<int> DefaultCommands()
{
    std::vector<int> ids;
    for (const ToolCommand& command : kToolCommands)
        ids.push_back(command.id);
    return ids;
}

const ToolCommand* FindToolCommand(int id)
{
    for (const ToolCommand& command : kToolCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

const char* const kStandardToolbar = "Standard";
const char* const kStandardToolbarTitle = "Standard";
const char* const kLayoutSection = "Layout";
// The settings' section of a toolbar's commands.
std::string ToolbarSection(const std::string& name)
{
    return "Toolbar-" + name;
}

// Scroll Lock's state as the display's keyboard map keeps it. The toolkit's key-state call reads Caps Lock and
// Num Lock as locks but Scroll Lock only as a key held down, so its lock state comes from GDK itself, which the
// toolkit has already loaded (looked up at run time: the program is built without GTK's headers). An X
// keyboard map makes Scroll Lock a lock only when a modifier is bound to it (as "add mod3 = Scroll_Lock"
// does); without one the key has no state to show and the pane stays empty.
bool ScrollLockOn()
{
    using DisplayGet = void* (*)();
    using KeymapGet = void* (*)(void*);
    using StateGet = int (*)(void*);
    static const auto display = reinterpret_cast<DisplayGet>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto keymap = reinterpret_cast<KeymapGet>(::dlsym(RTLD_DEFAULT, "gdk_keymap_get_for_display"));
    static const auto state = reinterpret_cast<StateGet>(::dlsym(RTLD_DEFAULT, "gdk_keymap_get_scroll_lock_state"));
    if (!display || !keymap || !state)
        return false;
    void* shown = display();
    void* keys = shown ? keymap(shown) : nullptr;
    return keys && state(keys) != 0;
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About This Tool")
{
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(new wxStaticText(this, 1107, kKestrowTitle), 0, wxBOTTOM, 6);
    texts->Add(new wxStaticText(this, wxID_ANY, kKestrowLatestUpdate), 0);
    top->Add(texts, 1, wxALL, 10);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALL, 10);
    SetSizerAndFit(top);
}

CToolbarCustomizeDlg::CToolbarCustomizeDlg(wxWindow* parent, std::vector<ToolbarEntry> toolbars)
    : wxDialog(parent, wxID_ANY, "Customize", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_toolbars(std::move(toolbars))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Toolbars:"), 0, wxBOTTOM, 4);
    m_bars = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(160, 140)));
    for (const ToolbarEntry& bar : m_toolbars) {
        const int at = m_bars->Append(wxString::FromUTF8(bar.title));
        m_bars->Check(static_cast<unsigned>(at), bar.layout.shown);
    }
    if (!m_toolbars.empty())
        m_bars->SetSelection(0);
    left->Add(m_bars, 1, wxEXPAND);
    auto* reset = new wxButton(this, wxID_ANY, "&Reset");
    left->Add(reset, 0, wxTOP, 6);
    lists->Add(left, 0, wxEXPAND | wxALL, 8);
    m_commandsSizer = new wxBoxSizer(wxVERTICAL);
    m_commandsSizer->Add(new wxStaticText(this, wxID_ANY, "Commands:"), 0, wxBOTTOM, 4);
    lists->Add(m_commandsSizer, 1, wxEXPAND | wxALL, 8);
    top->Add(lists, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    ShowCommands();
    SetSizerAndFit(top);

    m_bars->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        KeepCommands();
        m_selected = m_bars->GetSelection();
        ShowCommands();
        Layout();
    });
    m_bars->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
        const unsigned at = static_cast<unsigned>(event.GetInt());
        if (at < m_toolbars.size())
            m_toolbars[at].layout.shown = m_bars->IsChecked(at);
    });
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_selected < 0 || static_cast<std::size_t>(m_selected) >= m_toolbars.size())
            return;
        ToolbarEntry& bar = m_toolbars[static_cast<std::size_t>(m_selected)];
        bar.layout = bar.defaults;
        bar.reset = true;
        m_bars->Check(static_cast<unsigned>(m_selected), true);
        ShowCommands();
        Layout();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        KeepCommands();
        event.Skip();
    }, wxID_OK);
}

void CToolbarCustomizeDlg::ShowCommands()
{
    if (m_commands) {
        m_commandsSizer->Detach(m_commands);
        m_commands->Destroy();
        m_commands = nullptr;
    }
    if (m_selected < 0 || static_cast<std::size_t>(m_selected) >= m_toolbars.size())
        return;
    const ToolbarLayout& layout = m_toolbars[static_cast<std::size_t>(m_selected)].layout;
    wxArrayString items;
    wxArrayInt order;
    for (const ToolbarCommand& command : layout.commands) {
        const ToolCommand* known = FindToolCommand(command.id);
        const int index = static_cast<int>(items.size());
        items.Add(known ? wxString(known->label) : wxString::Format("%d", command.id));
        order.Add(command.shown ? index : ~index);
    }
    m_commands = new wxRearrangeCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(220, 140)), order, items);
    m_commandsSizer->Add(m_commands, 1, wxEXPAND);
}

void CToolbarCustomizeDlg::KeepCommands()
{
    if (!m_commands || m_selected < 0 || static_cast<std::size_t>(m_selected) >= m_toolbars.size())
        return;
    ToolbarLayout& layout = m_toolbars[static_cast<std::size_t>(m_selected)].layout;
    const std::vector<ToolbarCommand> before = layout.commands;
    layout.commands.clear();
    for (int item : m_commands->GetList()->GetCurrentOrder()) {
        const bool shown = item >= 0;
        const std::size_t index = static_cast<std::size_t>(shown ? item : ~item);
        if (index < before.size())
            layout.commands.push_back({before[index].id, shown});
    }
}

CMainFrame::CMainFrame(IEngineFactory& factory, IKestrowLibraries& libraries)
    : wxFrame(nullptr, wxID_ANY, kKestrowTitle)
{
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About This Tool");
    auto* menus = new wxMenuBar;
    menus->Append(help, "&Help");
    SetMenuBar(menus);
    // The menu bar of this toolkit stays where it is; a right click on it offers the pane menu.
    menus->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { ShowPaneMenu(); });

    m_aui.SetManagedWindow(this);
    // Every toolbar gets the customise button: the overflow button's menu ends with "Customize...".
    m_toolbar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER | wxAUI_TB_OVERFLOW);
    wxAuiToolBarItemArray prepend, append;
    wxAuiToolBarItem customize;
    customize.SetKind(wxITEM_NORMAL);
    customize.SetId(ID_VIEW_CUSTOMIZE);
    customize.SetLabel(kCustomizeText);
    append.Add(customize);
    m_toolbar->SetCustomOverflowItems(prepend, append);
    m_toolbar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this](wxAuiToolBarEvent&) { ShowPaneMenu(); });
    m_layout = ReadToolbarLayout(m_settings, ToolbarSection(kStandardToolbar), DefaultCommands());

    wxStatusBar* status = CreateStatusBar(4);
    // The Caps Lock, Num Lock and Scroll Lock panes: each shows its text while its key is on, nothing while
    // it is off, and is wide enough for the text.
    int widths[] = {-1, 0, 0, 0};
    for (int pane = 1; pane < 4; ++pane)
        widths[pane] = status->GetTextExtent(kLockTexts[pane - 1]).x + status->FromDIP(24);
    status->SetStatusWidths(4, widths);
    ShowLockKeys();
    m_lockTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowLockKeys(); });
    m_lockTimer.Start(250);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &CMainFrame::OnCustomize, this, ID_VIEW_CUSTOMIZE);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);

    m_view = new CKestrowView(this, factory, libraries);
    m_aui.AddPane(m_view, wxAuiPaneInfo().Name("View").CenterPane());
    // The toolbar docks on every side or floats.
    m_aui.AddPane(m_toolbar, wxAuiPaneInfo()
                                 .Name(kStandardToolbar)
                                 .Caption(kStandardToolbarTitle)
                                 .ToolbarPane()
                                 .Top()
                                 .Dockable(true)
                                 .Floatable(true));
    ApplyLayout(m_toolbar, m_layout);
    const wxString stored = wxString::FromUTF8(m_settings.GetString(kLayoutSection, "Panes"));
    if (!stored.empty())
        m_aui.LoadPerspective(stored, false);
    // The stored place of the toolbar, and whether it is shown as its commands say.
    m_aui.GetPane(m_toolbar).Show(m_layout.shown);
    m_aui.Update();
    // The frame takes the size of the view's form, with the toolbar where it docks.
    const wxSize want = m_view->GetBestSize();
    const wxSize have = m_view->GetSize();
    SetClientSize(GetClientSize() + wxSize(std::max(0, want.x - have.x), std::max(0, want.y - have.y)));
    m_aui.Update();
}

void CMainFrame::ApplyLayout(wxAuiToolBar* toolbar, const ToolbarLayout& layout)
{
    toolbar->ClearTools();
    for (const ToolbarCommand& command : layout.commands) {
        const ToolCommand* known = FindToolCommand(command.id);
        if (known && command.shown)
            toolbar->AddTool(known->id, known->label, wxArtProvider::GetBitmap(known->art, wxART_TOOLBAR, wxSize(16, 16)),
                             known->help);
    }
    toolbar->Realize();
    wxAuiPaneInfo& pane = m_aui.GetPane(toolbar);
    if (pane.IsOk())
        pane.BestSize(toolbar->GetBestSize()).Show(layout.shown);
}

void CMainFrame::ShowPaneMenu()
{
    wxMenu menu;
    menu.Append(ID_VIEW_CUSTOMIZE, kCustomizeText);
    PopupMenu(&menu);
}

void CMainFrame::OnCustomize(wxCommandEvent&)
{
    std::vector<ToolbarEntry> bars{
        {kStandardToolbar, kStandardToolbarTitle, m_layout, ToolbarLayout::Default(DefaultCommands())}};
    CToolbarCustomizeDlg dialog(this, bars);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const ToolbarEntry& edited = dialog.Toolbars().front();
    m_layout = edited.layout;
    ApplyLayout(m_toolbar, m_layout);
    if (edited.reset)
        m_aui.GetPane(m_toolbar).Top().Row(0).Position(0).Layer(0).Dock();
    m_aui.Update();
    if (const std::string error = SaveLayout(); !error.empty())
        wxMessageBox(wxString::FromUTF8("The toolbar arrangement cannot be kept for the next start: " + error),
                     "Kestrow", wxOK | wxICON_WARNING, this);
}

std::string CMainFrame::SaveLayout()
{
    if (auto saved = WriteToolbarLayout(m_settings, ToolbarSection(kStandardToolbar), m_layout); !saved)
        return saved.error().text;
    if (auto saved = m_settings.WriteString(kLayoutSection, "Panes", m_aui.SavePerspective().utf8_string()); !saved)
        return saved.error().text;
    return {};
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // The window goes away: an arrangement that cannot be kept is only lost, and said on the error stream.
    if (const std::string error = SaveLayout(); !error.empty())
        std::fprintf(stderr, "Kestrow: the toolbar arrangement was not kept: %s\n", error.c_str());
    event.Skip();
}

CMainFrame::~CMainFrame()
{
    m_lockTimer.Stop();
    m_aui.UnInit();
}

void CMainFrame::ShowLockKeys()
{
    wxStatusBar* status = GetStatusBar();
    if (!status)
        return;
    const bool on[] = {wxGetKeyState(WXK_CAPITAL), wxGetKeyState(WXK_NUMLOCK), ScrollLockOn()};
    for (int pane = 1; pane < 4; ++pane) {
        const wxString text = on[pane - 1] ? kLockTexts[pane - 1] : "";
        if (status->GetStatusText(pane) != text)
            status->SetStatusText(text, pane);
    }
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    CAboutDlg about(this);
    about.ShowModal();
}

}  // namespace corv::kestrow
