/*
 * Places a CTcpUdpPanel in a feature page and connects it to the application, the page host's port
 * and the secret store. Received lines, received data and settings calls pass straight through to
 * the panel, while the APN lookup is run here and its result written into the panel's edits. The
 * network loaded last is kept both in the lookup and in the panel, and the two are brought into
 * step at construction and after each successful load.
 */
#include "orvanta/app/pages/tcpudp_page.h"

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "orvanta/databases/catalogue_files.h"
#include "platform/wx/ui_thread.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace corv {

CTcpUdpPage* g_pTcpUdpPage = nullptr;

CTcpUdpPage::CTcpUdpPage(wxWindow* parent)
    : CFeaturePage(parent, PageKind::TcpUdp, 162), m_secrets(SecretStore::ForProgram("Orvanta"))
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    const int family = COrvantaApp::GetModuleFamily();
    TcpUdpPageServices services;
    services.family = family;
    services.link = [] {
        TcpUdpLink link;
        // Looked up at each call, so the panel gets the port of the moment; with no port the three
        // pointers keep their TcpUdpLink defaults.
        if (g_pMainView && g_pMainView->SerialPort()) {
            PageHostPort& port = g_pMainView->Port();
            link.channel = &port.Channel();
            link.engine = &port.Engine();
            link.buffers = &port.Buffers();
        }
        return link;
    };
    services.busy = app ? &app->m_bBusy : nullptr;
    services.contextActive = app ? &app->m_bTcpUdpActive : nullptr;
    services.paramDir = app ? app->m_strParamDir : std::filesystem::path();
    services.secrets = &m_secrets;
    // A job handed over while there is no main view is dropped without notice.
    services.enqueueJob = [](const AtJob& job) {
        if (g_pMainView)
            g_pMainView->Port().EnqueueAtJob(job);
    };
    // Shown means here that the host's current page index equals the index of the TCP/UDP page in
    // this family's page set.
    services.pageShown = [family] {
        return g_pMainView && g_pMainView->CurrentPage() == PageIndexOf(family, PageKind::TcpUdp);
    };
    // Without the application object the pair is two empty strings.
    services.simNetwork = [app] {
        return app ? std::make_pair(app->m_strMcc, app->m_strMnc) : std::pair<std::string, std::string>();
    };
    m_panel = new CTcpUdpPanel(this, services);
    // Has to follow the panel's construction: the lookup starts from the network the panel holds
    // as last loaded, so that one is not loaded again.
    m_apnLookup = ApnLookup(m_panel->m_strLastMcc, m_panel->m_strLastMnc);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
    g_pTcpUdpPage = this;
}

CTcpUdpPage::~CTcpUdpPage()
{
    if (g_pTcpUdpPage == this)
        g_pTcpUdpPage = nullptr;
}

wxTextCtrl* CTcpUdpPage::ApnEdit() { return m_panel->ApnEdit(); }

wxTextCtrl* CTcpUdpPage::UserNameEdit() const { return m_panel->UserNameEdit(); }

wxTextCtrl* CTcpUdpPage::PasswordEdit() const { return m_panel->PasswordEdit(); }

void CTcpUdpPage::SaveSettings() { m_panel->SaveSettings(); }

long CTcpUdpPage::OnRxLine(std::string_view line) { return m_panel->OnRxLine(line); }

void CTcpUdpPage::AppendReceived(const std::string& text) { m_panel->OnDispatchedData(text); }

bool CTcpUdpPage::EchoMode() const { return m_panel->EchoMode(); }

void CTcpUdpPage::LoadApnFromDb(std::string mcc, std::string mnc)
{
    const CatalogueFiles files = GetCatalogueFiles();
    const ApnLookup::Result result = m_apnLookup.LoadApnFromDb(files.apn, files.log, mcc, mnc);
    // Leaves both the edits and the panel's last network untouched unless the lookup filled the
    // fields.
    if (result.outcome != ApnLookup::Outcome::Filled)
        return;
    CallOnUi([this, &result] {
        m_panel->ApnEdit()->ChangeValue(wxString::FromUTF8(result.fields.apn));
        m_panel->UserNameEdit()->ChangeValue(wxString::FromUTF8(result.fields.userName));
        m_panel->PasswordEdit()->ChangeValue(wxString::FromUTF8(result.fields.password));
        // The panel's copy follows the lookup only after a fill, in the same UI-thread step that
        // changes the edits.
        m_panel->m_strLastMcc = m_apnLookup.m_strLastMcc;
        m_panel->m_strLastMnc = m_apnLookup.m_strLastMnc;
    });
}

}  // namespace corv
