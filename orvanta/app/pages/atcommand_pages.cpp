#include "orvanta/app/pages/atcommand_pages.h"

#include "orvanta/app/user_prompt.h"

#include <wx/msgdlg.h>

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/databases/ui/atcommand_panel.h"
#include "orvanta/databases/ui/script_panel.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>

namespace corv {
namespace {

void Fill(wxWindow* page, wxWindow* panel)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    page->SetSizer(sizer);
}

std::string ChooseScriptFile(const std::filesystem::path& dir, bool save)
{
    wxFileDialog dialog(nullptr, save ? "Save As" : "Open", wxString::FromUTF8(dir.string()), "*.ini",
                        "Script file (*.ini)|*.ini", save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

}  // namespace

CAtCommandPage::CAtCommandPage(wxWindow* parent) : CFeaturePage(parent, PageKind::AtCommand, 193)
{
    const CatalogueFiles files = GetCatalogueFiles();
    AtCommandPageServices services;
    services.catalogue = files.atc;
    services.log = files.log;
    services.send = [](const std::string& line, bool withCrLf) {
        if (g_pMainView)
            g_pMainView->SendCommand(line, 0, withCrLf);
    };
    m_panel = new CAtCommandPanel(this, std::move(services));
    Fill(this, m_panel);
}

CScriptPage::CScriptPage(wxWindow* parent) : CFeaturePage(parent, PageKind::Script, 262)
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    ScriptPageServices services;
    services.link = [] {
        ScriptLink link;
        if (g_pMainView && g_pMainView->SerialPort()) {
            PageHostPort& port = g_pMainView->Port();
            link.channel = &port.Channel();
            link.engine = &port.Engine();
            link.buffers = &port.Buffers();
        }
        link.portLoss = [] { return g_pMainView ? g_pMainView->LastPortLoss() : std::string(); };
        return link;
    };
    services.busy = app ? &app->m_bBusy : nullptr;
    services.scriptDir = app ? app->m_strExeDir : std::filesystem::path();
    services.status = [](const std::string& text) {
        if (g_pPageTitleBar)
            g_pPageTitleBar->SetStatusText(text);
    };
    services.messageBox = [](const std::string& text) {
        if (g_pMainView && g_pMainView->Prompt())
            g_pMainView->Prompt()->MessageBox(text, wxOK);
        else
            wxMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK);
    };
    const std::filesystem::path dir = services.scriptDir;
    services.chooseLoadFile = [dir] { return ChooseScriptFile(dir, false); };
    services.chooseSaveFile = [dir] { return ChooseScriptFile(dir, true); };
    m_panel = new CScriptPanel(this, std::move(services));
    Fill(this, m_panel);
}

void CScriptPage::LoadScriptFile() { m_panel->LoadScriptFile(); }

void CScriptPage::SaveScript() { m_panel->SaveScript(); }

}  // namespace corv
