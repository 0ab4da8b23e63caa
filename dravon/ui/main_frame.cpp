#include "dravon/ui/main_frame.h"

#include "dravon/ui/about_dlg.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/pellam_view.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <exception>

namespace corv::dravon {

namespace {
constexpr const char* kProgramTitle = "Dravon_V1.0";
}  // namespace

CMainFrame::CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt)
    : CMainFrame(std::move(folder), prompt, DravonRegistry())
{
}

CMainFrame::CMainFrame(std::filesystem::path folder, CDravonPrompt& prompt, corv::Registry registry)
    : wxFrame(nullptr, wxID_ANY, "Dravon", wxPoint(0, 0), wxSize(1200, 900)),
      m_prompt(prompt),
      m_shell(*this, CDocumentShell::Options{kProgramTitle, std::move(registry),
                                             [&prompt](const std::string& text) { prompt.MessageBox(text); }, {}})
{
    auto* config = new wxMenu;
    config->Append(ID_OPTION, "&Option");
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About");
    auto* bar = new wxMenuBar;
    bar->Append(config, "&Config");
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    const std::vector<wxAcceleratorEntry> keys = StandardKeyEntries(kKeyEdit | kKeyNew | kKeyOpen | kKeySave | kKeyPanes);
    BindFrameKeys(*this, keys);

    m_view = new CPellamView(this, std::move(folder), prompt);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    // The frame shrinks to fit the form.
    SetClientSize(m_view->GetBestSize());

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_view->OnOption(); }, ID_OPTION);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_view->OptionEnabled()); }, ID_OPTION);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
    for (int id : {wxID_COPY, wxID_CUT, wxID_PASTE, wxID_UNDO})
        Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { m_view->OnEditCommand(id); }, id);
    // New and Open do not make the view again: the server, its peers and its logs go on.
    m_shell.BindCommands();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);

    m_view->OnInitialUpdate();
    SetTitle(kProgramTitle);
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    CAboutDlg dialog(this);
    dialog.ShowModal();
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // The workers are stopped and joined and every connection is closed before the windows go.
    try {
        m_view->OnDestroy();
    } catch (const std::exception&) {
        // closing goes on: the sockets die with the process
    }
    event.Skip();
}

}  // namespace corv::dravon
