#include "kestrow/frontend/ui/main_frame.h"

#include <dlfcn.h>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/kestrow_view.h"

namespace corv::kestrow {
namespace {

const char* const kLockTexts[] = {"CAP", "NUM", "SCRL"};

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

CMainFrame::CMainFrame(IEngineFactory& factory, IKestrowLibraries& libraries)
    : wxFrame(nullptr, wxID_ANY, kKestrowTitle)
{
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About This Tool");
    auto* menus = new wxMenuBar;
    menus->Append(help, "&Help");
    SetMenuBar(menus);
    wxToolBar* tools = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
    tools->AddTool(wxID_ABOUT, "About", wxArtProvider::GetBitmap(wxART_HELP, wxART_TOOLBAR, wxSize(16, 16)),
                   "About This Tool");
    tools->Realize();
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

    m_view = new CKestrowView(this, factory, libraries);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    // The frame takes the size of the view's form.
    Fit();
}

CMainFrame::~CMainFrame()
{
    m_lockTimer.Stop();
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
