#include "orvanta/positioning/ui/gnss_panel.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/commport.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/positioning/ui/gnss_charts.h"
#include "orvanta/positioning/ui/map_script.h"
#include "platform/wx/wx_message_target.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/webview.h>

#include <algorithm>

namespace corv {

// The open NMEA port with the target of its reports. The port goes first, so its monitor has ended before
// the target it reports to is destroyed.
struct NmeaLink {
    std::unique_ptr<MessageTarget> target;
    std::shared_ptr<CSerialPort> port;
};

namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

constexpr int kNmeaBufferSize = 2048;
constexpr unsigned kNmeaEventMask = 509;
// The NMEA view keeps about this many characters; older text goes first.
constexpr long kNmeaViewLimit = 1'000'000;

const char* const kCaptions[9] = {"UTC date:", "UTC time:", "Latitude:", "Longitude:", "Altitude(m):",
                                  "Speed(km/h):", "Satellite_used:", "Locating type:", "*DOP:"};

}  // namespace

CGnssPanel::CGnssPanel(wxWindow* parent, GnssPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services)),
      m_follower(m_services.centreLatitude, m_services.centreLongitude)
{
    SetBackgroundColour(kPageGrey);

    // The page's column is narrow: the lists take the width left beside their captions and the button.
    auto* top = new wxFlexGridSizer(3, 6, 10);
    top->AddGrowableCol(1);
    const auto caption = [this](const char* text) {
        auto* label = new wxStaticText(this, wxID_ANY, text);
        label->SetForegroundColour(kCaptionRed);
        return label;
    };
    top->Add(caption("USB NMEA Port:"), 0, wxALIGN_CENTER_VERTICAL);
    m_portList = new wxComboBox(this, IDC_PORT_LIST, wxString(), wxDefaultPosition, wxSize(120, -1), 0, nullptr,
                                wxCB_READONLY | wxCB_SORT);
    top->Add(m_portList, 0, wxEXPAND);
    auto* connect = new controls::CShadeButton(this, IDC_CONNECT, "Disconnect", wxDefaultPosition, wxSize(-1, 28));
    connect->SetLabel("Connect");  // sized for the longer of its two captions
    connect->SetTextColor(kCaptionRed);
    connect->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    m_connect = connect;
    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); });
    top->Add(m_connect, 0);
    top->Add(caption("Port property:"), 0, wxALIGN_CENTER_VERTICAL);
    m_property = new wxComboBox(this, IDC_PORT_PROPERTY, wxString(), wxDefaultPosition, wxSize(120, -1), 0, nullptr,
                                wxCB_READONLY);
    m_property->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnPortPropertyChange(); });
    top->Add(m_property, 0, wxEXPAND);
    top->AddSpacer(0);
    // The check box has a row of its own below the lists, so the property list keeps its text's width.
    m_autoGnss = new wxCheckBox(this, IDC_AUTO_GNSS, "Auto start/stop GNSS");
    m_autoGnss->SetForegroundColour(kCaptionRed);
    m_autoGnss->SetValue(true);
    top->AddSpacer(0);
    top->Add(m_autoGnss, 0, wxALIGN_CENTER_VERTICAL);

    static const int kValueIds[9] = {IDC_UTC_DATE, IDC_UTC_TIME, IDC_LATITUDE,        IDC_LONGITUDE, IDC_ALTITUDE,
                                     IDC_SPEED,    IDC_SATELLITES_USED, IDC_LOCATING_TYPE, IDC_DOP};
    // Two columns of caption and value; the dilution line, the longest, has a row of its own.
    auto* values = new wxBoxSizer(wxVERTICAL);
    auto* pairs = new wxFlexGridSizer(4, 4, 12);
    pairs->AddGrowableCol(1);
    pairs->AddGrowableCol(3);
    for (int i = 0; i < 9; ++i) {
        const bool dop = i == 8;
        auto* value = new wxStaticText(this, kValueIds[i], "---", wxDefaultPosition,
                                       wxSize(dop ? 260 : 90, -1), wxST_NO_AUTORESIZE);
        m_values[static_cast<std::size_t>(i)] = value;
        if (dop) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(caption(kCaptions[i]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
            row->Add(value, 1, wxALIGN_CENTER_VERTICAL);
            values->Add(pairs, 0, wxEXPAND | wxBOTTOM, 4);
            values->Add(row, 0, wxEXPAND);
            continue;
        }
        pairs->Add(caption(kCaptions[i]), 0, wxALIGN_CENTER_VERTICAL);
        pairs->Add(value, 1, wxALIGN_CENTER_VERTICAL | wxEXPAND);
    }

    // The views share one place; the folder tab shows one of them.
    m_viewArea = new wxPanel(this, wxID_ANY);
    m_viewArea->SetBackgroundColour(kPageGrey);
    auto* views = new wxBoxSizer(wxVERTICAL);
    m_pWorldMap = new CChartContrl(m_viewArea, wxID_ANY, wxDefaultPosition, wxSize(400, 220));
    m_pSkyView = new CChartContrl_radar(m_viewArea, wxID_ANY, wxDefaultPosition, wxSize(400, 240));
    m_pSignalBars = new CChartContrl_columnar(m_viewArea, wxID_ANY, wxDefaultPosition, wxSize(400, 240));
    m_nmeaView = new wxTextCtrl(m_viewArea, IDC_NMEA_VIEW, wxString(), wxDefaultPosition, wxSize(400, 240),
                                wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL | wxTE_PROCESS_ENTER);
    m_nmeaView->SetBackgroundColour(*wxWHITE);
    for (wxWindow* view : std::initializer_list<wxWindow*>{m_pWorldMap, m_pSkyView, m_pSignalBars, m_nmeaView})
        views->Add(view, 1, wxEXPAND);
    m_viewArea->SetSizer(views);
    m_views = views;

    m_tab = new CGnssFolderTab(this, IDC_TAB, [this](int tab) { ShowTab(tab); });

    // Hidden and out of the layout. The frame only marks the views' place. Enter in the command edit, or its
    // Send button, writes the edit's text to the NMEA port; a click into the edit clears its hint. Button1
    // feeds the sample RMC record.
    auto* viewFrame = new wxWindow(this, IDC_VIEW_FRAME, wxDefaultPosition, wxSize(400, 240), wxBORDER_SIMPLE);
    viewFrame->SetForegroundColour(*wxBLACK);
    viewFrame->Hide();
    m_commandEdit = new wxTextCtrl(this, IDC_COMMAND_EDIT, kCommandHintClosed, wxDefaultPosition, wxSize(400, -1),
                                   wxTE_PROCESS_ENTER);
    m_commandEdit->Hide();
    m_commandEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSendCommand(); });
    m_commandEdit->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        if (m_commandEdit->GetValue().Contains(kCommandHintMark))
            m_commandEdit->Clear();
        event.Skip();
    });
    auto* send = new wxButton(this, IDC_SEND_COMMAND, "Send");
    send->Hide();
    send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendCommand(); });
    auto* testRmc = new wxButton(this, IDC_TEST_RMC, "Button1");
    testRmc->Hide();
    testRmc->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTestRmc(); });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND | wxALL, 10);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(values, 0, wxEXPAND | wxALL, 10);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(m_viewArea, 1, wxEXPAND | wxALL, 4);
    sizer->Add(m_tab, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    SetSizer(sizer);

    // Only the pane of the map kind gets its page; the other one when a map-kind change selects it. The
    // panes and their web engine come up once the page is first on the screen.
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    NavigatePane(kind == 1 ? 0 : 1, m_services.mapPages[kind == 1 ? 0 : 1]);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (!m_panesCreated && IsShownOnScreen())
            CreatePanes();
    });

    m_pWorldMap->LoadWorldMap(m_services.worldMapFile.string());
    ShowTab(kTabWorldMap);

    m_portList->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_bPortChosen = true; });
    RefreshPortList();
    m_property->Append(wxString::FromUTF8(PortPropertyText(m_settings)));
    m_property->Append("change the property...");
    m_property->SetSelection(0);
}

void CGnssPanel::RefreshPortList()
{
    if (!m_services.listPorts || PortOpen())
        return;  // while a port is open (or closing) the list shows the port it took
    const wxString chosen = m_bPortChosen ? m_portList->GetStringSelection() : wxString();
    const std::vector<SerialPortInfo> ports = m_services.listPorts();
    m_portList->Clear();
    for (const SerialPortInfo& port : ports)
        m_portList->Append(wxString::FromUTF8(port.friendlyName));
    // The list is sorted: the port the user chose stays chosen while it is offered, else the first port the
    // list of choices puts first (one that matches the NMEA filter when there is one).
    int selection = chosen.empty() ? wxNOT_FOUND : m_portList->FindString(chosen, true);
    if (selection == wxNOT_FOUND) {
        m_bPortChosen = false;
        if (!ports.empty())
            selection = m_portList->FindString(wxString::FromUTF8(ports.front().friendlyName), true);
    }
    if (selection != wxNOT_FOUND)
        m_portList->SetSelection(selection);
}

CGnssPanel::~CGnssPanel()
{
    // The port closes with the page, so its monitor never reports to a window that is gone.
    CloseNow();
}

bool CGnssPanel::PortOpen() const
{
    std::lock_guard lock(m_linkLock);
    return m_link != nullptr;
}

int CGnssPanel::CurrentTab() const { return m_tab->Selection(); }

void CGnssPanel::OnConnect()
{
    // While a task runs the button does nothing, Connect or Disconnect.
    if (m_services.busy && m_services.busy->load() != 0)
        return;
    if (m_connect->GetLabel().Strip(wxString::both) == "Connect")
        Connect();
    else
        Disconnect();
}

void CGnssPanel::Connect()
{
    if (!m_services.atPortOpen || !m_services.atPortOpen()) {
        m_services.messageBox("Please connect the module first!");
        return;
    }
    if (PortOpen())
        return;  // open, or still closing
    // With no port listed (or none chosen) the user is told so, rather than the button doing nothing.
    const int selection = m_portList->GetSelection();
    const std::optional<int> number =
        selection == wxNOT_FOUND ? std::nullopt : NmeaPortNumber(m_portList->GetString(selection).utf8_string());
    if (!number) {
        m_services.messageBox("Please select a NMEA port!");
        return;
    }
    m_settings.port = *number;
    if (!OpenNmeaPort())
        return;
    m_nmea.ClearRmcValid();
    ShowDataStale(false);
    if (m_autoGnss->GetValue())
        m_services.sendAtCommand("AT+JGPS=1");
    m_connect->SetLabel("Disconnect");
    m_connect->Refresh();
    m_commandEdit->ChangeValue(kCommandHintOpen);
}

void CGnssPanel::Disconnect()
{
    // Possible also once the module's port has closed; the engine is switched off only where there is a port
    // to say it on.
    if (m_autoGnss->GetValue() && m_services.atPortOpen && m_services.atPortOpen())
        m_services.sendAtCommand("AT+JGPSEND");
    StartClose();
    m_connect->SetLabel("Connect");
    m_connect->Refresh();
}

bool CGnssPanel::OpenNmeaPort()
{
    auto link = std::make_shared<NmeaLink>();
    auto handler = [this, weak = std::weak_ptr<NmeaLink>(link)](const Message& message) -> LRESULT {
        if (message.id == WM_PORT_RXDATA_SYNC)
            if (auto held = weak.lock())
                OnNmeaData(held, message.wParam);
        if (message.id == WM_PORT_FAILED)
            if (auto held = weak.lock())
                OnNmeaPortLost(held);
        return 1;
    };
    if (m_services.makeTarget)
        link->target = m_services.makeTarget(this, std::move(handler));
    else
        link->target = std::make_unique<WxMessageTarget>(this, std::move(handler));
    link->port = std::make_unique<CSerialPort>();
    link->port->SetSyncMode(1);
    // The port's monitor tells its errors from its own thread: the box waits on the window's thread, so the
    // monitor goes on and the loss that follows greys the page while the box is still shown.
    link->port->SetErrorSink([this](const std::string& text) {
        if (wxIsMainThread())
            m_services.messageBox(text);
        else
            CallAfter([this, text] { m_services.messageBox(text); });
    });
    const bool opened =
        // The parity of the settings is shown in the property text only: the NMEA port opens without parity.
        link->port->OpenPort(link->target.get(), m_settings.port, m_settings.baud, 'N',
                             m_settings.dataBits, m_settings.stopBits, kNmeaEventMask, kNmeaBufferSize,
                             m_settings.flow);
    if (!opened) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "This serial port 'COM%d' is not connected to module or has been used !\n"
                      "Please check the module and serial cable!",
                      m_settings.port);
        m_services.messageBox(text);
        return false;
    }
    if (!link->port->StartMonitor()) {
        m_services.messageBox("The monitor thread of serial port start failed!");
        return false;
    }
    std::lock_guard lock(m_linkLock);
    m_link = std::move(link);
    return true;
}

void CGnssPanel::OnNmeaPortLost(const std::shared_ptr<NmeaLink>& link)
{
    {
        std::lock_guard lock(m_linkLock);
        if (m_link != link)
            return;  // closed already, or a port opened since
    }
    // The port is gone with everything that lived on it: it is closed, the button offers Connect again, and
    // what the page still shows is marked as the last the port gave.
    StartClose();
    m_connect->SetLabel("Connect");
    m_connect->Refresh();
    ShowDataStale(true);
    char note[160];
    std::snprintf(note, sizeof note,
                  "/* The NMEA port COM%d was lost: the fix and the satellites shown (greyed) are the last ones "
                  "it gave */",
                  m_settings.port);
    ShowNmeaText(2, note);
}

void CGnssPanel::ShowDataStale(bool stale)
{
    m_bDataStale = stale;
    for (wxStaticText* value : m_values)
        value->Enable(!stale);
}

void CGnssPanel::StartClose()
{
    std::shared_ptr<NmeaLink> link;
    {
        std::lock_guard lock(m_linkLock);
        link = m_link;
    }
    if (!link)
        return;
    if (m_closeThread.joinable())
        m_closeThread.join();  // an earlier close, long finished: the port it closed was cleared
    // The shared close: at most kPortCloseLimit for the monitor, else the user is told and the port is freed
    // (with its target) once the monitor ends; the page goes on either way.
    m_closeThread = std::thread([this, link] {
        (void)ClosePortWithin(link->port, kPortCloseLimit,
                              [this] { CallAfter([this] { m_services.messageBox(kCloseNmeaMonitorFailedText); }); },
                              link);
        std::lock_guard lock(m_linkLock);
        if (m_link == link)
            m_link.reset();
    });
}

void CGnssPanel::CloseNow()
{
    std::shared_ptr<NmeaLink> link;
    {
        std::lock_guard lock(m_linkLock);
        link = m_link;
    }
    if (link)
        (void)ClosePortWithin(link->port, kPortCloseLimit, {}, link);
    if (m_closeThread.joinable())
        m_closeThread.join();
    std::lock_guard lock(m_linkLock);
    m_link.reset();
}

void CGnssPanel::OnPortPropertyChange()
{
    if (m_property->GetSelection() == 1 && m_services.editPortSettings) {
        if (auto chosen = m_services.editPortSettings(m_settings)) {
            const int port = m_settings.port;  // the port comes from the port list
            m_settings = *chosen;
            m_settings.port = port;
            m_property->SetString(0, wxString::FromUTF8(PortPropertyText(m_settings)));
        }
    }
    m_property->SetSelection(0);
}

void CGnssPanel::OnSendCommand()
{
    std::shared_ptr<NmeaLink> link;
    {
        std::lock_guard lock(m_linkLock);
        link = m_link;
    }
    if (!link)
        return;
    const std::string bytes = m_commandEdit->GetValue().utf8_string() + "\r\n";
    if (Status written = link->port->QueueWrite(bytes.data(), static_cast<int>(bytes.size())); !written)
        m_services.messageBox("The command was not sent on the NMEA port: " + written.error().text);
}

void CGnssPanel::OnTestRmc()
{
    ShowChanges(m_nmea.TakeRmc(TestRmcRecord()));
}

void CGnssPanel::OnNmeaData(const std::shared_ptr<NmeaLink>& link, std::size_t count)
{
    CSerialPort& port = *link->port;
    count = std::min<std::size_t>(count, kRxBufferSize);
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (port.m_rxBuffer[i] != 0)
            text += static_cast<char>(port.m_rxBuffer[i]);
    port.m_hRxBufferFree.Set();
    m_nReceivedBytes += count;
    ShowNmeaText(1, text);
    ShowChanges(m_nmea.ProcessNmea(text));
}

void CGnssPanel::ShowNmeaText(int kind, const std::string& text)
{
    if (text.empty())
        return;
    const std::string shown = kind == 2 ? "\r\n" + text + "\r\n" : text;
    if (m_nmeaView->GetLastPosition() > kNmeaViewLimit)
        m_nmeaView->Remove(0, kNmeaViewLimit / 4);
    m_nmeaView->SetDefaultStyle(wxTextAttr(kind == 1 ? m_services.receivedColour : m_services.sentColour));
    m_nmeaView->AppendText(controls::BytesText(shown));
}

void CGnssPanel::ShowChanges(const NmeaChanges& changes)
{
    if (changes.labels) {
        const GnssLabelTexts& l = m_nmea.Labels();
        const std::string* texts[9] = {&l.utcDate, &l.utcTime,        &l.latitude,     &l.longitude, &l.altitude,
                                       &l.speed,   &l.satellitesUsed, &l.locatingType, &l.dop};
        for (std::size_t i = 0; i < 9; ++i) {
            const wxString text = texts[i]->empty() ? wxString("---") : wxString::FromUTF8(*texts[i]);
            if (m_values[i]->GetLabel() != text)
                m_values[i]->SetLabel(text);
        }
    }
    if (changes.satellites) {
        m_pSignalBars->m_satellites = m_nmea.Satellites();
        m_pSkyView->m_satellites = m_nmea.Satellites();
        m_pSignalBars->Refresh();
        m_pSkyView->Refresh();
    }
    if (changes.position) {
        const GeoPosition& position = m_nmea.Position();
        m_pWorldMap->SetPosition(position.latitude, position.longitude);
        m_pWorldMap->Refresh();
        // The HTML map follows only while it is shown; a tab change alone does not move it.
        if (m_follower.Update(position.latitude, position.longitude) && CurrentTab() == kTabMap)
            UpdateMapPosition(position.latitude, position.longitude);
    }
}

void CGnssPanel::UpdateMapPosition(double latitude, double longitude)
{
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    const MapPositionCall call = PositionCallFor(kind, latitude, longitude);
    CallMapScript(m_panes[static_cast<std::size_t>(call.pane)], MapFunction::GetPosition, call.args);
}

void CGnssPanel::ShowTab(int tab)
{
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    const GnssTabView view = ViewForTab(tab, kind);
    m_pWorldMap->Show(view.worldMap);
    m_pSkyView->Show(view.skyView);
    m_pSignalBars->Show(view.signalBars);
    m_nmeaView->Show(view.nmeaText);
    if (!view.nmeaText)
        m_commandEdit->Hide();  // never shown by the page; every tab but the NMEA text hides it again
    for (std::size_t i = 0; i < 2; ++i) {
        m_paneShown[i] = view.pane[i];
        if (m_panes[i])
            m_panes[i]->Show(view.pane[i]);
    }
    FitViews();
}

void CGnssPanel::FitViews()
{
    // A map-kind change shows its pane whatever tab is current: beside a chart the chart keeps its own size
    // and the pane takes the rest of the views' place; alone, each view takes the whole place.
    const bool paneShown = m_paneShown[0] || m_paneShown[1];
    for (wxWindow* view : std::initializer_list<wxWindow*>{m_pWorldMap, m_pSkyView, m_pSignalBars, m_nmeaView})
        if (wxSizerItem* item = m_views->GetItem(view))
            item->SetProportion(paneShown ? 0 : 1);
    m_viewArea->Layout();
}

void CGnssPanel::CreatePanes()
{
    m_panesCreated = true;
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        return;
    for (std::size_t i = 0; i < 2; ++i) {
        wxWebView* pane = wxWebView::New(m_viewArea, i == 0 ? IDC_FIRST_PANE : IDC_SECOND_PANE, wxString(),
                                         wxDefaultPosition, wxSize(400, 240));
        if (!pane)
            continue;
        pane->SetLabel("Test_2");
        // A pane asks for no height of its own: shown beside a chart (see FitViews) it takes what the chart
        // leaves, and the folder tab below stays in sight.
        pane->SetMinSize(wxSize(400, 0));
        pane->Show(m_paneShown[i]);
        m_views->Add(pane, 1, wxEXPAND);
        m_panes[i] = pane;
        RepaintPaneOnActivate(pane);
        if (!m_pendingPage[i].empty())
            NavigatePane(static_cast<int>(i), m_pendingPage[i]);
    }
    FitViews();
}

void CGnssPanel::NavigatePane(int pane, const std::filesystem::path& file)
{
    if (pane < 0 || pane > 1 || file.empty())
        return;
    m_pendingPage[static_cast<std::size_t>(pane)] = file;
    wxWebView* view = m_panes[static_cast<std::size_t>(pane)];
    if (!view)
        return;
    try {
        view->LoadURL(wxFileName::FileNameToURL(wxFileName(wxString(file.string()))));
    } catch (...) {
        // A failing navigation leaves the pane as it was.
    }
}

void CGnssPanel::OnMapTypeChanged()
{
    const int kind = m_services.mapKind ? m_services.mapKind() : 0;
    const std::size_t shown = kind == 1 ? 0 : 1;
    m_paneShown[1 - shown] = false;
    m_paneShown[shown] = true;
    if (m_panes[1 - shown])
        m_panes[1 - shown]->Hide();
    if (m_panes[shown])
        m_panes[shown]->Show();
    NavigatePane(static_cast<int>(shown), m_services.mapPages[shown]);
    FitViews();
}

// ---- folder tab ----

CGnssFolderTab::CGnssFolderTab(wxWindow* parent, wxWindowID id, std::function<void(int)> onSelect)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, 24)), m_onSelect(std::move(onSelect))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CGnssFolderTab::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CGnssFolderTab::OnLeftDown, this);
}

wxRect CGnssFolderTab::TabRect(int tab) const
{
    wxClientDC dc(const_cast<CGnssFolderTab*>(this));
    int x = 2;
    for (int i = 0; i < kGnssTabs; ++i) {
        const int width = dc.GetTextExtent(kGnssTabNames[i]).x + 20;
        if (i == tab)
            return wxRect(x, 0, width, GetClientSize().y - 1);
        x += width;
    }
    return wxRect();
}

void CGnssFolderTab::SetSelection(int tab)
{
    if (tab < 0 || tab >= kGnssTabs)
        return;
    m_selection = tab;
    Refresh();
    if (m_onSelect)
        m_onSelect(tab);
}

void CGnssFolderTab::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kPageGrey));
    dc.Clear();
    dc.SetFont(GetFont());
    for (int i = 0; i < kGnssTabs; ++i) {
        const wxRect r = TabRect(i);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(i == m_selection ? *wxWHITE_BRUSH : wxBrush(kPageGrey));
        dc.DrawRectangle(r);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawLabel(kGnssTabNames[i], r, wxALIGN_CENTER);
    }
}

void CGnssFolderTab::OnLeftDown(wxMouseEvent& event)
{
    for (int i = 0; i < kGnssTabs; ++i)
        if (TabRect(i).Contains(event.GetPosition())) {
            if (i != m_selection)
                SetSelection(i);
            return;
        }
}

}  // namespace corv
