/*
 * Hosts the PPP dial panel in a page, links it to the open port and fills in the access point
 * fields for the SIM's network. Received bytes and modem line texts come in through the page and
 * go on to the panel. The lookup object remembers the last network, starting from the values the
 * panel holds, and a new hit is written to the panel on the UI thread.
 */
#include "orvanta/app/pages/ppp_page.h"

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "platform/secrets.h"
#include "platform/wx/ui_thread.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace corv {

std::atomic<int> g_bPppDialRunning{0};

CPppDialPage::CPppDialPage(wxWindow* parent) : CFeaturePage(parent, PageKind::Ppp, 218)
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    PppPageServices services;
    services.link = [] {
        PppPortLink link;
        // Without an open port the three functions stay empty, and calling an empty std::function
        // throws, so they have to be tested before use.
        if (g_pMainView && g_pMainView->SerialPort()) {
            CTestView1* view = g_pMainView;
            link.sendCommand = [view](const std::string& text, bool crlf) { view->SendCommand(text, 0, crlf); };
            link.sendBytes = [view](std::string_view octets) { view->SendBytes(octets.data(), int(octets.size())); };
            link.setRxHex = [view](bool on) { view->Port().Receive().SetRxAsHex(on); };
        }
        return link;
    };
    services.showAsText = [] {
        CallOnUi([] {
            // Converts only when the view is in hex mode, so repeated calls do no further work
            // once it shows text.
            if (g_pDisplayView && g_pDisplayView->m_bHexView == 1)
                g_pDisplayView->ConvertToText();
        });
    };
    services.busy = app ? &app->m_bBusy : nullptr;
    services.online = app ? &app->m_bPppOnline : nullptr;
    services.dialRunning = &g_bPppDialRunning;
    services.paramDir = app ? app->m_strParamDir : std::filesystem::path();
    services.simNetwork = [app] {
        // Both branches need the same type, hence the spelled-out pair of empty strings when there
        // is no application.
        return app ? std::make_pair(app->m_strMcc, app->m_strMnc) : std::pair<std::string, std::string>();
    };
    services.secretsFile = SecretStore::ForProgram("Orvanta").Path();
    m_panel = new CPppDialPanel(this, services);
    // Has to follow the creation of the panel, which supplies the last network codes that the
    // lookup starts from.
    m_apnLookup = ApnLookup(m_panel->LastMcc(), m_panel->LastMnc());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
}

wxTextCtrl* CPppDialPage::ApnEdit() { return m_panel->ApnEdit(); }

wxTextCtrl* CPppDialPage::UserNameEdit() const
{
    // The result is null if no such child exists or if it is not a text control.
    return dynamic_cast<wxTextCtrl*>(m_panel->FindWindow(CPppDialPanel::IDC_USER));
}

wxTextCtrl* CPppDialPage::PasswordEdit() const
{
    return dynamic_cast<wxTextCtrl*>(m_panel->FindWindow(CPppDialPanel::IDC_PASSWORD));
}

void CPppDialPage::SaveSettings() { m_panel->SaveSettings(); }

void CPppDialPage::AppendModemStatus(const std::string& text) { m_panel->AppendModemStatus(text); }

void CPppDialPage::OnPortBytes(std::string_view octets) { m_panel->OnPortBytes(octets); }

void CPppDialPage::LoadApnFromDb(std::string mcc, std::string mnc)
{
    const CatalogueFiles files = GetCatalogueFiles();
    const ApnLookup::Result result = m_apnLookup.LoadApnFromDb(files.apn, files.log, mcc, mnc);
    // Any outcome other than Filled leaves the fields as they are, so what the user typed survives
    // a failed or skipped lookup.
    if (result.outcome != ApnLookup::Outcome::Filled)
        return;
    // The lookup above runs on the calling thread and only the control updates move to the UI
    // thread. The lambda borrows locals by reference, so it has to finish before this function
    // returns.
    CallOnUi([this, &result, &mcc, &mnc] {
        m_panel->SetApnFields(result.fields.apn, result.fields.userName, result.fields.password);
        m_panel->SetLastNetwork(mcc, mnc);
    });
}

}  // namespace corv
