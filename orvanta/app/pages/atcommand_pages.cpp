#include "orvanta/app/pages/atcommand_pages.h"

#include "orvanta/app/user_prompt.h"
#include "platform/wx/message_box.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/databases/ui/atcommand_panel.h"
#include "orvanta/databases/ui/script_panel.h"

#include "orvanta/controls/ui/relabelled_dialogs.h"
#include "platform/wx/file_dialog_language.h"

#include <wx/sizer.h>

#include <optional>
#include <wx/textctrl.h>

namespace corv {
namespace {

void Fill(wxWindow* page, wxWindow* panel)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    page->SetSizer(sizer);
}

// Load opens the relabelled dialog over the main window, Save as the English-labelled one; both start in the
// folder with the pattern "*.ini".
std::string ChooseScriptFile(const std::filesystem::path& dir, bool save)
{
    const std::string start = (dir / "*.ini").string();
    const std::string filter = "Script file (*.ini)|*.ini||";
    if (save) {
        // A save starts in the user's own folder.
        const std::string home = (std::filesystem::path(wxGetHomeDir().utf8_string()) / "*.ini").string();
        controls::CFileDialog_englishtext dialog(false, "", home, filter);
        return dialog.DoModal() == wxID_OK ? dialog.GetPathName() : std::string();
    }
    CFileDialog_language dialog(true, "", start, filter);
    return dialog.DoModal() == wxID_OK ? dialog.GetPathName() : std::string();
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
    // After the page's own layout has placed the search field.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { CheckMidViewWidth(); });
    });
}

namespace {

// Where `window` starts, across from the left of the sizer, when every item of the sizers on its way has its
// minimal width: what the layout gives it once the page is wide enough, however narrow the page is now.
std::optional<int> NaturalLeft(wxSizer* sizer, const wxWindow* window)
{
    const auto* box = dynamic_cast<wxBoxSizer*>(sizer);
    const bool across = box && box->GetOrientation() == wxHORIZONTAL;
    int before = 0;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (!item->IsShown())
            continue;
        const int border = item->GetFlag() & wxLEFT ? item->GetBorder() : 0;
        if (item->GetWindow() == window)
            return before + border;
        if (item->GetSizer())
            if (const auto inner = NaturalLeft(item->GetSizer(), window))
                return before + border + *inner;
        if (across) {
            item->CalcMin();
            before += item->GetMinSizeWithBorder().x;
        }
    }
    return std::nullopt;
}

}  // namespace

int CAtCommandPage::NeededMidViewWidth() const
{
    const wxTextCtrl* search = m_panel->Search();
    const std::optional<int> left = m_panel->GetSizer() ? NaturalLeft(m_panel->GetSizer(), search) : std::nullopt;
    return m_panel->GetPosition().x + left.value_or(search->GetPosition().x) + search->GetBestSize().x + 19;
}

void CAtCommandPage::CheckMidViewWidth()
{
    auto* host = dynamic_cast<CTestView1*>(GetParent());
    if (!host || GetClientSize().x <= 0)
        return;
    // Only a wider need is taken: the other pages are laid out to fit the configured column, and a narrower
    // one would cut them.
    const int needed = NeededMidViewWidth();
    if (needed > host->MidViewWidth())
        host->NeedMidViewWidth(needed);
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
            ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK);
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
