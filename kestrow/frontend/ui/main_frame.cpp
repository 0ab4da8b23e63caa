#include "kestrow/frontend/ui/main_frame.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/kestrow_view.h"

namespace corv::kestrow {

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
    const int widths[] = {-1, 60, 60, 60};
    status->SetStatusWidths(4, widths);
    status->SetStatusText("CAP", 1);
    status->SetStatusText("NUM", 2);
    status->SetStatusText("SCRL", 3);
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);

    m_view = new CKestrowView(this, factory, libraries);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    // The frame takes the size of the view's form.
    Fit();
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    CAboutDlg about(this);
    about.ShowModal();
}

}  // namespace corv::kestrow
