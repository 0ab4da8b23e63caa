/*
 * Builds the frame around a docking manager and keeps three things in step: the layouts (m_layout,
 * m_userToolbars), the toolbar windows with their panes, and the stored settings. At start the
 * layouts are read, a pane is made for each toolbar, and the stored perspective is laid over them.
 * OnCustomize() lends copies to CToolbarCustomizeDlg; after OK the edited layouts come back, the
 * windows are rebuilt from them and SaveLayout() writes them. Commands travel as ids that
 * FindToolCommand() resolves. Menu choices and toolbar buttons both reach the frame as wxEVT_MENU.
 */
#include "kestrow/frontend/ui/main_frame.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <cstdio>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/rearrangectrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/kestrow_view.h"
#include "platform/wx/message_box.h"
#include "platform/wx/question.h"

namespace corv::kestrow {
namespace {

// The order is that of status panes 1 to 3 and of the states array in ShowLockKeys(): pane n shows
// entry n - 1.
const char* const kLockTexts[] = {"CAP", "NUM", "SCRL"};

// The commands a toolbar can hold: those of the menu.
struct ToolCommand {
    int id;
    const char* label;
    const char* help;
    wxArtID art;
};
// An entry here reaches the default layout, the dialog's list and the toolbars by itself, but its
// id also needs a wxEVT_MENU handler on the frame, as wxID_ABOUT has.
const ToolCommand kToolCommands[] = {{wxID_ABOUT, "About", "About This Tool", wxART_HELP}};

// The Standard toolbar as the program makes it: every command.
std::vector<int> DefaultCommands()
{
    std::vector<int> ids;
    for (const ToolCommand& command : kToolCommands)
        ids.push_back(command.id);
    return ids;
}

// Null for an id the table lacks; callers check before they use the result.
const ToolCommand* FindToolCommand(int id)
{
    for (const ToolCommand& command : kToolCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// The pane name, which also picks the settings section, ties the stored arrangement to this
// toolbar; a new value would cut that tie. The title below is only shown.
const char* const kStandardToolbar = "Standard";
const char* const kStandardToolbarTitle = "Standard";
const char* const kLayoutSection = "Layout";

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
    // A missing function counts as Scroll Lock off, so the program still runs where GDK does not
    // offer it.
    if (!display || !keymap || !state)
        return false;
    void* shown = display();
    void* keys = shown ? keymap(shown) : nullptr;
    return keys && state(keys) != 0;
}

// Bitmap 330 of the About box: a module on its board, with its chip and its pins.
wxBitmap AboutPicture()
{
    wxBitmap picture(64, 48);
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0x1B, 0x5E, 0x20)));
    dc.DrawRoundedRectangle(4, 4, 56, 40, 4);
    dc.SetBrush(wxBrush(wxColour(0xD4, 0xAF, 0x37)));
    // x runs 10, 16 and so on to 52, so each edge gets eight pins of 3 by 5 pixels. The top row
    // covers y 6 to 10 and the bottom row 37 to 41, both inside the board, which covers 4 to 43.
    for (int x = 10; x < 56; x += 6) {
        dc.DrawRectangle(x, 6, 3, 5);
        dc.DrawRectangle(x, 37, 3, 5);
    }
    dc.SetBrush(wxBrush(wxColour(0x20, 0x20, 0x20)));
    dc.DrawRectangle(18, 14, 28, 20);
    // The bitmap has to leave the device context before anything else uses it.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About This Tool")
{
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    top->Add(new wxStaticBitmap(this, kAboutPictureId, AboutPicture()), 0, wxTOP | wxBOTTOM | wxRIGHT, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(new wxStaticText(this, 1107, kKestrowTitle), 0, wxBOTTOM, 6);
    texts->Add(new wxStaticText(this, wxID_ANY, kKestrowLatestUpdate), 0);
    top->Add(texts, 1, wxALL, 10);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALL, 10);
    SetSizerAndFit(top);
}

// Edits its own copy of the toolbars, which the caller reads back only after OK, so Cancel has
// nothing to undo. Row n of m_bars stands for m_toolbars[n]; an insertion or removal has to change
// both at the same place. Visibility goes into the entry at once, but the order and ticks of the
// commands live in m_commands until KeepCommands() fetches them.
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
    auto* barButtons = new wxGridSizer(2, 6, 6);
    auto* reset = new wxButton(this, wxID_ANY, "&Reset");
    auto* made = new wxButton(this, wxID_ANY, "&New...");
    m_rename = new wxButton(this, wxID_ANY, "Re&name...");
    m_delete = new wxButton(this, wxID_ANY, "&Delete");
    for (wxButton* button : {reset, made, m_rename, m_delete})
        barButtons->Add(button, 0, wxEXPAND);
    left->Add(barButtons, 0, wxEXPAND | wxTOP, 6);
    lists->Add(left, 0, wxEXPAND | wxALL, 8);
    auto* right = new wxBoxSizer(wxVERTICAL);
    m_commandsSizer = new wxBoxSizer(wxVERTICAL);
    m_commandsSizer->Add(new wxStaticText(this, wxID_ANY, "Commands:"), 0, wxBOTTOM, 4);
    right->Add(m_commandsSizer, 1, wxEXPAND);
    // Every command of the program, to put on the selected toolbar.
    right->Add(new wxStaticText(this, wxID_ANY, "All commands:"), 0, wxTOP | wxBOTTOM, 4);
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    m_all = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(150, 60)));
    for (const ToolCommand& command : kToolCommands)
        m_all->Append(command.label);
    m_all->SetSelection(0);
    all->Add(m_all, 1, wxEXPAND);
    auto* add = new wxButton(this, wxID_ANY, "&Add");
    all->Add(add, 0, wxLEFT, 6);
    right->Add(all, 0, wxEXPAND);
    lists->Add(right, 1, wxEXPAND | wxALL, 8);
    top->Add(lists, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    // Called before SetSizerAndFit(), so that the commands list counts in the dialog's fitted
    // size.
    ShowCommands();
    EnableUserButtons();
    SetSizerAndFit(top);

    m_bars->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        // The ticks and order on show belong to the toolbar still in m_selected, so they are
        // fetched before the index moves on; afterwards they would land in the newly chosen
        // toolbar.
        KeepCommands();
        m_selected = m_bars->GetSelection();
        ShowCommands();
        EnableUserButtons();
        Layout();
    });
    made->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNew(); });
    m_rename->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRename(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    m_bars->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
        const unsigned at = static_cast<unsigned>(event.GetInt());
        if (at < m_toolbars.size())
            m_toolbars[at].layout.shown = m_bars->IsChecked(at);
    });
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        ToolbarEntry* bar = Selected();
        if (!bar)
            return;
        // No KeepCommands() is needed here: the defaults replace whatever the list holds, and
        // ShowCommands() rebuilds the list from them.
        bar->layout = bar->defaults;
        bar->reset = true;
        m_bars->Check(static_cast<unsigned>(m_selected), true);
        ShowCommands();
        Layout();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        // The last chance to fetch the list's state; Skip() then lets wxDialog's own handler close
        // the dialog with wxID_OK.
        KeepCommands();
        event.Skip();
    }, wxID_OK);
}

// The pointer goes into m_toolbars, so it is good only until an entry is added or erased. A
// negative index, which the list gives when nothing is selected, yields null.
ToolbarEntry* CToolbarCustomizeDlg::Selected()
{
    if (m_selected < 0 || static_cast<std::size_t>(m_selected) >= m_toolbars.size())
        return nullptr;
    return &m_toolbars[static_cast<std::size_t>(m_selected)];
}

void CToolbarCustomizeDlg::EnableUserButtons()
{
    const ToolbarEntry* bar = Selected();
    m_rename->Enable(bar && bar->userId != 0);
    m_delete->Enable(bar && bar->userId != 0);
}

// Cancel, a blank name and a duplicate all return an empty string, so callers just stop on one.
// Spaces at both ends go first: " Tools " becomes "Tools" and clashes with an existing "Tools",
// while "tools" passes because case counts. The standard toolbar's title is taken as well.
std::string CToolbarCustomizeDlg::AskName(const wxString& title, const wxString& proposal, const ToolbarEntry* renamed)
{
    wxTextEntryDialog ask(this, "Toolbar name:", title, proposal);
    if (ask.ShowModal() != wxID_OK)
        return {};
    const std::string name = ask.GetValue().Strip(wxString::both).utf8_string();
    wxString refusal;
    if (name.empty())
        refusal = "A toolbar needs a name.";
    // The toolbar being renamed is left out by its address, so confirming its unchanged name is
    // accepted.
    for (const ToolbarEntry& bar : m_toolbars)
        if (&bar != renamed && bar.title == name)
            refusal = wxString::Format("There is already a toolbar named \"%s\".", wxString::FromUTF8(name));
    if (refusal.empty())
        return name;
    ShowMessageBox(refusal, "Customize", wxOK | wxICON_WARNING, this);
    return {};
}

void CToolbarCustomizeDlg::OnNew()
{
    std::vector<int> taken;
    for (const ToolbarEntry& bar : m_toolbars)
        if (bar.userId != 0)
            taken.push_back(bar.userId);
    if (taken.size() >= static_cast<std::size_t>(kMaxUserToolbars)) {
        ShowMessageBox(wxString::Format("There are already %d user toolbars, as many as there can be. Delete one to "
                                        "make a new one.",
                                        kMaxUserToolbars),
                       "Customize", wxOK | wxICON_WARNING, this);
        return;
    }
    // Finds the smallest free id from 1: with 1 and 3 taken the loop stops at 2. As fewer than
    // kMaxUserToolbars are taken, the id cannot exceed that limit.
    int id = 1;
    while (std::find(taken.begin(), taken.end(), id) != taken.end())
        ++id;
    const std::string name = AskName("New Toolbar", wxString::Format("Custom %d", id), nullptr);
    if (name.empty())
        return;
    // m_selected still names the old toolbar here, so its list is fetched before the new row takes
    // over. SetSelection() called from code sends no wxEVT_LISTBOX, which is why the steps of that
    // handler are repeated below.
    KeepCommands();
    ToolbarEntry bar;
    bar.userId = id;
    bar.name = UserToolbar{id, name, {}}.PaneName();
    bar.title = name;
    bar.layout.shown = true;
    m_toolbars.push_back(std::move(bar));
    const int at = m_bars->Append(wxString::FromUTF8(name));
    m_bars->Check(static_cast<unsigned>(at), true);
    m_bars->SetSelection(at);
    m_selected = at;
    ShowCommands();
    EnableUserButtons();
    Layout();
}

void CToolbarCustomizeDlg::OnRename()
{
    ToolbarEntry* bar = Selected();
    if (!bar || bar->userId == 0)
        return;
    const std::string name = AskName("Rename Toolbar", wxString::FromUTF8(bar->title), bar);
    if (name.empty())
        return;
    // Only the title changes; the id, by which OnCustomize() pairs entries with existing toolbars,
    // stays.
    bar->title = name;
    m_bars->SetString(static_cast<unsigned>(m_selected), wxString::FromUTF8(name));
}

void CToolbarCustomizeDlg::OnDelete()
{
    const ToolbarEntry* bar = Selected();
    if (!bar || bar->userId == 0)
        return;
    if (!AskYesNo(this, wxString::Format("Delete the toolbar \"%s\"?", wxString::FromUTF8(bar->title)), "Customize"))
        return;
    m_toolbars.erase(m_toolbars.begin() + m_selected);
    m_bars->Delete(static_cast<unsigned>(m_selected));
    // Falls back to the first row, the standard toolbar, which cannot be deleted and so is there.
    // KeepCommands() must not run before ShowCommands(): m_commands still holds the deleted
    // toolbar's commands and would write its order and ticks into the standard one.
    m_selected = 0;
    m_bars->SetSelection(0);
    ShowCommands();
    EnableUserButtons();
    Layout();
}

void CToolbarCustomizeDlg::OnAdd()
{
    const int chosen = m_all->GetSelection();
    if (!Selected() || chosen < 0 || chosen >= static_cast<int>(std::size(kToolCommands)))
        return;
    // Edits not yet fetched would be lost when ShowCommands() rebuilds the list. The call also
    // refills layout.commands, so it has to come before the search below.
    KeepCommands();
    ToolbarLayout& layout = Selected()->layout;
    const int id = kToolCommands[chosen].id;
    // A command already on the toolbar is shown where it stands, not added twice; a new one goes
    // to the end.
    auto held = std::find_if(layout.commands.begin(), layout.commands.end(), [id](const auto& c) { return c.id == id; });
    if (held != layout.commands.end())
        held->shown = true;
    else
        layout.commands.push_back({id, true});
    ShowCommands();
    Layout();
}

// Replaces the control outright, as wxRearrangeCtrl takes its items and their order when it is
// made. Edits not fetched by KeepCommands() are lost here. Callers run Layout() afterwards to give
// the new control its place, except the constructor, which fits the sizer instead.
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
        // An id without an entry in the table is listed by its number, so the operator can still
        // move or hide it and it stays in the layout.
        items.Add(known ? wxString(known->label) : wxString::Format("%d", command.id));
        // The control marks an unticked item by the complement of its index: shown, hidden, shown
        // gives 0, -2, 2. A minus sign could not hide item 0, whereas ~0 is -1.
        order.Add(command.shown ? index : ~index);
    }
    m_commands = new wxRearrangeCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(220, 140)), order, items);
    m_commandsSizer->Add(m_commands, 1, wxEXPAND);
}

// Translates the control's order back into commands. With A, B, C in the layout and an order of 2,
// -1, 1, the result is C shown, A hidden, B shown. The indices refer to the layout as it was when
// ShowCommands() built the control, so after a call the control must be rebuilt or the dialog
// closed: a second call would apply the same reordering twice.
void CToolbarCustomizeDlg::KeepCommands()
{
    if (!m_commands || m_selected < 0 || static_cast<std::size_t>(m_selected) >= m_toolbars.size())
        return;
    ToolbarLayout& layout = m_toolbars[static_cast<std::size_t>(m_selected)].layout;
    // The ids are looked up in this copy while the layout itself is emptied and refilled.
    const std::vector<ToolbarCommand> before = layout.commands;
    layout.commands.clear();
    for (int item : m_commands->GetList()->GetCurrentOrder()) {
        const bool shown = item >= 0;
        const std::size_t index = static_cast<std::size_t>(shown ? item : ~item);
        if (index < before.size())
            layout.commands.push_back({before[index].id, shown});
    }
}

// The steps depend on each other: the manager needs its window before it gets panes, ApplyLayout()
// needs a pane to size and show, and the stored perspective finds panes by name, so it can only
// place those already added.
CMainFrame::CMainFrame(IEngineFactory& factory, IKestrowLibraries& libraries)
    : wxFrame(nullptr, wxID_ANY, kKestrowTitle),
      m_document(*this, CDocumentShell::Options{kKestrowTitle, FrameworkRegistry("Kestrow"),
                                                [this](const std::string& text) {
                                                    ShowMessageBox(wxString::FromUTF8(text), "Kestrow",
                                                                   wxOK | wxICON_WARNING, this);
                                                },
                                                {}})
{
    // The framework's standard keys without New and Open (a second creation of the page must not happen).
    const std::vector<wxAcceleratorEntry> keys = StandardKeyEntries(kKeySave | kKeyEdit | kKeyPanes);
    BindFrameKeys(*this, keys);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_document.OnFileSave(); }, wxID_SAVE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_document.OnPane(true); }, ID_NEXT_PANE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_document.OnPane(false); }, ID_PREV_PANE);
    m_document.BindEditKeys();

    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About This Tool");
    auto* menus = new wxMenuBar;
    menus->Append(help, "&Help");
    SetMenuBar(menus);
    // The menu bar of this toolkit stays where it is; a right click on it offers the pane menu.
    menus->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { ShowPaneMenu(); });

    m_aui.SetManagedWindow(this);
    m_toolbar = MakeToolbar();
    m_layout = ReadToolbarLayout(m_settings, ToolbarSection(kStandardToolbar), DefaultCommands());

    wxStatusBar* status = CreateStatusBar(4);
    // The Caps Lock, Num Lock and Scroll Lock panes: each shows its text while its key is on, nothing while
    // it is off, and is wide enough for the text.
    int widths[] = {-1, 0, 0, 0};
    // Pane n takes the width of kLockTexts[n - 1] plus 24 DPI-scaled pixels; the -1 above gives
    // pane 0 the rest of the bar.
    for (int pane = 1; pane < 4; ++pane)
        widths[pane] = status->GetTextExtent(kLockTexts[pane - 1]).x + status->FromDIP(24);
    status->SetStatusWidths(4, widths);
    ShowLockKeys();
    m_lockTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowLockKeys(); });
    // Polling also catches a lock key pressed while another window has the focus, when this one
    // gets no key event.
    m_lockTimer.Start(250);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &CMainFrame::OnCustomize, this, ID_VIEW_CUSTOMIZE);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // A floating toolbar's close box hides the toolbar, as clearing it in the customise dialog does: the
    // dialog shows it hidden, and so does the next start.
    Bind(wxEVT_AUI_PANE_CLOSE, [this](wxAuiManagerEvent& event) {
        // Only the layouts change here; SaveLayout() writes them when the window closes or the
        // customise dialog is confirmed.
        if (const wxAuiPaneInfo* pane = event.GetPane()) {
            if (pane->window == m_toolbar)
                m_layout.shown = false;
            for (UserToolbar& user : m_userToolbars)
                if (pane->name == wxString::FromUTF8(user.PaneName()))
                    user.layout.shown = false;
        }
        event.Skip();
    });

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
    m_userToolbars = ReadUserToolbars(m_settings, DefaultCommands());
    for (const UserToolbar& user : m_userToolbars)
        AddUserToolbar(user);
    const wxString stored = wxString::FromUTF8(m_settings.GetString(kLayoutSection, "Panes"));
    // With false the manager does not lay out yet; Update() below does so once, after visibility
    // and captions have been set.
    if (!stored.empty())
        m_aui.LoadPerspective(stored, false);
    // The stored places of the toolbars; whether each is shown, and a user toolbar's name, as its own settings say.
    m_aui.GetPane(m_toolbar).Show(m_layout.shown);
    for (const UserToolbar& user : m_userToolbars)
        m_aui.GetPane(user.PaneName()).Caption(wxString::FromUTF8(user.name)).Show(user.layout.shown);
    // A toolbar that floated where the screen no longer is comes back on it, once the window is shown.
    m_aui.KeepFloatingOnScreen();
    // Show() releases what is held here. The call comes before Update(), which could otherwise put
    // a floating toolbar on the screen ahead of the frame.
    m_aui.HoldFloatingBack();
    m_aui.Update();
    // The frame takes the size of the view's form, with the toolbar where it docks.
    const wxSize want = m_view->GetBestSize();
    const wxSize have = m_view->GetSize();
    // The first Update() has given the view its real size, so the difference is what it still
    // lacks. If it wants 500 by 400 and has 420 by 430, the client area grows by 80 and 0; a view
    // with room to spare is not shrunk. The second Update() lays the panes out in the new size.
    SetClientSize(GetClientSize() + wxSize(std::max(0, want.x - have.x), std::max(0, want.y - have.y)));
    m_aui.Update();
}

// Returns an empty toolbar that is a child of the frame but not yet a pane; callers add it to
// m_aui and then fill it with ApplyLayout().
wxAuiToolBar* CMainFrame::MakeToolbar()
{
    // Every toolbar gets the customise button: the overflow button's menu ends with "Customize...".
    auto* toolbar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER | wxAUI_TB_OVERFLOW);
    wxAuiToolBarItemArray prepend, append;
    wxAuiToolBarItem customize;
    customize.SetKind(wxITEM_NORMAL);
    customize.SetId(ID_VIEW_CUSTOMIZE);
    customize.SetLabel(kCustomizeText);
    append.Add(customize);
    toolbar->SetCustomOverflowItems(prepend, append);
    toolbar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this](wxAuiToolBarEvent&) { ShowPaneMenu(); });
    return toolbar;
}

// Leaves m_aui.Update() to the caller, so that several toolbars can be added with a single new
// layout of the window.
void CMainFrame::AddUserToolbar(const UserToolbar& user)
{
    wxAuiToolBar* toolbar = MakeToolbar();
    m_aui.AddPane(toolbar, wxAuiPaneInfo()
                               .Name(user.PaneName())
                               .Caption(wxString::FromUTF8(user.name))
                               .ToolbarPane()
                               .Top()
                               .Dockable(true)
                               .Floatable(true));
    ApplyLayout(toolbar, user.layout);
}

// Matches the operator's name first, then finds the window through the pane name. The result is
// also null when the pane is missing, as the manager then hands back an empty pane without a
// window.
wxAuiToolBar* CMainFrame::UserToolbarNamed(const std::string& name)
{
    for (const UserToolbar& user : m_userToolbars)
        if (user.name == name)
            return dynamic_cast<wxAuiToolBar*>(m_aui.GetPane(user.PaneName()).window);
    return nullptr;
}

// Rebuilds the tools from nothing, so it can run again on a toolbar in use. Hidden and unknown
// commands get no button but stay in the layout. The new size and visibility take effect at the
// caller's next Update().
void CMainFrame::ApplyLayout(wxAuiToolBar* toolbar, const ToolbarLayout& layout)
{
    toolbar->ClearTools();
    for (const ToolbarCommand& command : layout.commands) {
        const ToolCommand* known = FindToolCommand(command.id);
        if (known && command.shown)
            toolbar->AddTool(known->id, known->label, wxArtProvider::GetBitmap(known->art, wxART_TOOLBAR, wxSize(16, 16)),
                             known->help);
    }
    // Realize() works out the size from the tools, so it comes after the last AddTool() and before
    // GetBestSize().
    toolbar->Realize();
    wxAuiPaneInfo& pane = m_aui.GetPane(toolbar);
    if (pane.IsOk())
        pane.BestSize(toolbar->GetBestSize()).Show(layout.shown);
}

// The caller owns the menu and has to delete it.
wxMenu* CMainFrame::MakeContextMenu(const std::string& name)
{
    if (name != kEditMenuName)
        return nullptr;
    auto* menu = new wxMenu;
    menu->Append(wxID_CUT, "Cu&t\tCtrl+X");
    menu->Append(wxID_COPY, "&Copy\tCtrl+C");
    menu->Append(wxID_PASTE, "&Paste\tCtrl+V");
    return menu;
}

// The result says whether the name is known, not whether anything was chosen: closing the menu
// without a choice still gives true.
bool CMainFrame::ShowContextMenu(const std::string& name, const wxPoint& at)
{
    std::unique_ptr<wxMenu> menu(MakeContextMenu(name));
    if (!menu)
        return false;
    // The text field the menu is for keeps the focus while the menu is open.
    wxWindow* focus = wxWindow::FindFocus();
    // This call returns the chosen id instead of sending the command, which leaves room to give
    // the focus back first; the edit command then finds the text field it is meant for.
    const int chosen = GetPopupMenuSelectionFromUser(*menu, at);
    if (chosen == wxID_NONE)
        return true;
    if (focus)
        focus->SetFocus();
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
    return true;
}

void CMainFrame::ShowPaneMenu()
{
    wxMenu menu;
    menu.Append(ID_VIEW_CUSTOMIZE, kCustomizeText);
    // PopupMenu() returns only once the menu is closed, so a menu on the stack lives long enough.
    // Its command goes to OnCustomize().
    PopupMenu(&menu);
}

// Sorts the edited entries into m_layout and users, then brings the windows in line by comparing
// users with the old m_userToolbars. That member is replaced only after both loops, since the
// deletion loop needs the old list. Cancel returns before anything is touched.
void CMainFrame::OnCustomize(wxCommandEvent&)
{
    // The standard toolbar is the first entry, and the dialog neither deletes nor moves it; the
    // use of front() below relies on that.
    std::vector<ToolbarEntry> bars{
        {kStandardToolbar, kStandardToolbarTitle, m_layout, ToolbarLayout::Default(DefaultCommands())}};
    for (const UserToolbar& user : m_userToolbars)
        bars.push_back({user.PaneName(), user.name, user.layout, ToolbarLayout{}, false, user.id});
    CToolbarCustomizeDlg dialog(this, bars);
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::vector<UserToolbar> users;
    for (const ToolbarEntry& edited : dialog.Toolbars()) {
        if (edited.userId != 0)
            users.push_back({edited.userId, edited.title, edited.layout});
        else
            m_layout = edited.layout;
    }
    ApplyLayout(m_toolbar, m_layout);
    // Dock() ends floating, and the zeros put the toolbar first in the first row at the top.
    if (dialog.Toolbars().front().reset)
        m_aui.GetPane(m_toolbar).Top().Row(0).Position(0).Layer(0).Dock();
    // Deleted user toolbars go; new ones dock; the others take their new names and commands.
    for (const UserToolbar& user : m_userToolbars) {
        // The comparison goes by id, as the name may have changed. A toolbar deleted and another
        // made while the dialog was open can share an id; the old one then counts as kept and
        // takes the new name and commands below.
        if (std::none_of(users.begin(), users.end(), [&user](const auto& kept) { return kept.id == user.id; })) {
            wxWindow* toolbar = m_aui.GetPane(user.PaneName()).window;
            // Detached first, as the manager would otherwise keep a pointer to a destroyed window.
            m_aui.DetachPane(toolbar);
            toolbar->Destroy();
        }
    }
    for (const UserToolbar& user : users) {
        wxAuiPaneInfo& pane = m_aui.GetPane(user.PaneName());
        // A missing pane marks a toolbar made in the dialog. This needs PaneName() to be the same
        // before and after a rename, or a renamed toolbar would get a second pane.
        if (!pane.IsOk()) {
            AddUserToolbar(user);
            continue;
        }
        pane.Caption(wxString::FromUTF8(user.name));
        // pane.frame is set only while the toolbar floats; the title of that small window is
        // changed directly.
        if (pane.frame)
            pane.frame->SetTitle(pane.caption);
        ApplyLayout(static_cast<wxAuiToolBar*>(pane.window), user.layout);
    }
    m_userToolbars = std::move(users);
    m_aui.Update();
    if (const std::string error = SaveLayout(); !error.empty())
        ShowMessageBox(wxString::FromUTF8("The toolbar arrangement cannot be kept for the next start: " + error),
                       "Kestrow", wxOK | wxICON_WARNING, this);
}

// Writes three parts and stops at the first failure, so a returned reason means that the parts
// after it were not written, while those before it were. An empty string means success.
std::string CMainFrame::SaveLayout()
{
    if (auto saved = WriteToolbarLayout(m_settings, ToolbarSection(kStandardToolbar), m_layout); !saved)
        return saved.error().text;
    if (auto saved = WriteUserToolbars(m_settings, m_userToolbars); !saved)
        return saved.error().text;
    if (auto saved = m_settings.WriteString(kLayoutSection, "Panes", m_aui.SavePerspective().utf8_string()); !saved)
        return saved.error().text;
    return {};
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // The window goes away: an arrangement that cannot be kept is lost, and the user is told why before it goes.
    if (const std::string error = SaveLayout(); !error.empty())
        ShowMessageBox(wxString::FromUTF8("The toolbar arrangement cannot be kept for the next start: " + error),
                       "Kestrow", wxOK | wxICON_WARNING, this);
    // Without Skip() the default handler would not run and the window would stay open.
    event.Skip();
}

bool CMainFrame::Show(bool show)
{
    // The frame goes on the screen before the floating toolbars the constructor held back, which
    // then come up above it.
    const bool changed = wxFrame::Show(show);
    if (show)
        m_aui.ShowHeldBack();
    return changed;
}

CMainFrame::~CMainFrame()
{
    m_lockTimer.Stop();
    // The manager hooks itself into the frame's event handling, so it has to let go before the
    // frame is destroyed.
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
        // Written only on a change, so the status bar is not redrawn at every tick of the timer.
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
