/*
 * Hosts the GNSS panel in a page and connects it to the AT port, the map settings, the colours and
 * the port settings dialog. The constructor builds a GnssPageServices struct and moves it into the
 * panel. From then on the page forwards map pane loads and map type changes, and has the port list
 * refreshed whenever it is shown.
 */
#include "orvanta/app/pages/gnss_page.h"

#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/core/port_enum.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/positioning/gnss/gnss_ports.h"
#include "orvanta/positioning/maps/map_pages.h"
#include "orvanta/positioning/ui/gnss_panel.h"
#include "platform/paths.h"
#include "platform/wx/message_box.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace corv {

CGnssPage::CGnssPage(wxWindow* parent) : CFeaturePage(parent, PageKind::Gnss, 339)
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    GnssPageServices services;
    services.atPortOpen = [] { return g_pMainView && g_pMainView->SerialPort() != nullptr; };
    services.sendAtCommand = [](const std::string& command) {
        // Without a main view the command is dropped silently, so atPortOpen is the way to learn
        // beforehand whether a port is there.
        if (g_pMainView)
            g_pMainView->SendCommand(command, 0, true);
    };
    if (app) {
        services.busy = &app->m_bBusy;
        const SysParamSettings& s = app->m_sysParam;
        // The filter is copied into the lambda when the page is made, so a later change of
        // nmea_filter does not reach this list; the map kind below is read afresh each time.
        services.listPorts = [filter = s.nmea_filter] { return ListGnssPorts(filter); };
        services.mapKind = [app] { return app->m_sysParam.GoogleMap; };
        services.mapPages = {app->m_strGoogleMapPage, app->m_strBaiduMapPage};
        const MapPageSettings map = LoadMapPageSettings(app->m_strParamDir / kSysParamFile, nullptr);
        services.centreLatitude = map.centreLatitude;
        services.centreLongitude = map.centreLongitude;
        services.receivedColour = wxColour(s.RdataColor_r, s.RdataColor_g, s.RdataColor_b);
        services.sentColour = wxColour(s.SdataColor_r, s.SdataColor_g, s.SdataColor_b);
    }
    services.worldMapFile = ExecutableDir() / "Corvane_world.dat";
    services.messageBox = [this](const std::string& text) {
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
    };
    const std::filesystem::path paramDir = app ? app->m_strParamDir : std::filesystem::path();
    // The dialog starts from the current settings, and cancelling returns nullopt, which differs
    // from confirming unchanged values.
    services.editPortSettings = [this, paramDir](const NmeaPortSettings& current) -> std::optional<NmeaPortSettings> {
        CSerialPortDlg dialog(this, paramDir);
        dialog.m_nPort = current.port;
        dialog.m_nBaud = current.baud;
        dialog.m_nDataBits = current.dataBits;
        dialog.m_nStopBits = current.stopBits;
        dialog.m_nParity = current.parity;
        dialog.m_nFlowCtrl = current.flow;
        dialog.m_bPortList = 0;
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        // The port number comes from the current settings and not from the dialog. With port 5 at
        // 9600 baud and 115200 chosen, the result is port 5 at 115200.
        return NmeaPortSettings{current.port, dialog.m_nBaud, dialog.m_nDataBits, dialog.m_nStopBits,
                                dialog.m_nParity, dialog.m_nFlowCtrl};
    };
    m_panel = new CGnssPanel(this, std::move(services));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(EVT_MAP_TYPE_CHANGED, [this](wxCommandEvent&) { m_panel->OnMapTypeChanged(); });
    // The page is made before the module's port opens: each time it is shown the port list leaves out the
    // ports held since, the module's AT port among them.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Skip lets the other handlers of the show event run too. The event also arrives when the
        // page is hidden, hence the test before the refresh.
        event.Skip();
        if (event.IsShown())
            m_panel->RefreshPortList();
    });
}

void CGnssPage::NavigateMapPane(int pane, const std::filesystem::path& file)
{
    m_panel->NavigatePane(pane, file);
}

}  // namespace corv
