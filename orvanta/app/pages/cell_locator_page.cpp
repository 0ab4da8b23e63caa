/*
 * Hosts the cell locator panel in a page and hands it, through a CellLocatorServices struct, what
 * it needs from the application: the AT channel, shared flags, map pages, the settings folder, the
 * secret store and dialogs. The constructor fills the struct and then moves it into the panel, so
 * a service has to be set before the panel is made. After that the page passes the APN edit,
 * saving, map pane loads and the map type event straight on to the panel.
 */
#include "orvanta/app/pages/cell_locator_page.h"

#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/positioning/maps/map_pages.h"
#include "orvanta/positioning/ui/cell_locator_panel.h"
#include "platform/secrets.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace corv {

CCellLocatorPage::CCellLocatorPage(wxWindow* parent)
    : CFeaturePage(parent, PageKind::CellLocator, 239),
      m_secrets(std::make_unique<SecretStore>(SecretStore::ForProgram("Orvanta")))
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    CellLocatorServices services;
    services.channel = []() -> AtChannel* {
        // Looked up again on each call, because the port can be closed or reopened while the page
        // lives. The result is null while no port is open, so the caller has to test it.
        return g_pMainView && g_pMainView->SerialPort() ? &g_pMainView->Port().Channel() : nullptr;
    };
    services.family = COrvantaApp::GetModuleFamily();
    if (app) {
        services.busy = &app->m_bBusy;
        services.pdpActive = &app->m_bLocatorPdpActive;
        // The map kind is read at call time and follows later changes; the page paths and the
        // folder below are copied once, here.
        services.mapKind = [app] { return app->m_sysParam.GoogleMap; };
        services.mapPages = {app->m_strGoogleMapPage, app->m_strBaiduMapPage};
        services.paramDir = app->m_strParamDir;
        services.simNetwork = [app] { return std::make_pair(app->m_strMcc, app->m_strMnc); };
        services.bigMap.pageFolder = app->m_strGoogleMapPage.parent_path();
        services.bigMap.settings = LoadMapPageSettings(app->m_strParamDir / kSysParamFile, nullptr);
        services.bigMap.mainWindowSize = wxSize(app->m_sysParam.nwidth, app->m_sysParam.nheight);
    }
    services.secrets = m_secrets.get();
    services.messageBox = [this](const std::string& text) {
        // The lambda borrows text by reference, which holds because CallOnUi returns only after
        // the box has been shown on the UI thread.
        CallOnUi([&] { ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this); });
    };
    services.chooseReplayFile = [this] {
        // The plain open dialog: an existing file only, no read-only box.
        CFileChooserDialog dialog(this, true, "", "", "txt files (*.txt)|*.txt|||", CFileChooserDialog::PlainLabels(true));
        return dialog.ShowModal() == wxID_OK ? dialog.GetPathName() : std::string();
    };
    services.display = [](int kind, const std::string& text) { DisplayText(kind, text); };
    // The data view's time stamps, as the reload of a log sets them (in memory; sysparam.ini keeps its value).
    services.setShowTime = [app](int showtime) {
        // Returns the value it replaces: with showtime at 1, a call with 0 returns 1 and leaves
        // both the view and m_sysParam at 0. Without a data view nothing changes and the result is
        // 0.
        CTestView2* view = g_pMainFrame ? g_pMainFrame->DataView() : nullptr;
        if (!view)
            return 0;
        DataViewSettings settings = view->Settings();
        const int was = settings.showtime;
        settings.showtime = showtime;
        view->SetSettings(settings);
        if (app)
            app->m_sysParam.showtime = showtime;
        return was;
    };
    m_panel = new CCellLocatorPanel(this, std::move(services));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(EVT_MAP_TYPE_CHANGED, [this](wxCommandEvent&) { m_panel->OnMapTypeChanged(); });
}

// Defined here, where SecretStore is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
CCellLocatorPage::~CCellLocatorPage() = default;

wxTextCtrl* CCellLocatorPage::ApnEdit() { return m_panel->ApnEdit(); }

void CCellLocatorPage::SaveSettings() { m_panel->SaveSettings(); }

void CCellLocatorPage::NavigateMapPane(int pane, const std::filesystem::path& file)
{
    m_panel->NavigatePane(pane, file);
}

}  // namespace corv
