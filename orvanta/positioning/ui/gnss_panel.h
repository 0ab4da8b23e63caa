// The GNSS page's window: the NMEA port list and its line settings, Connect/Disconnect, the fix labels and
// five views under a folder tab (world map, sky plot, signal bars, HTML map, NMEA text). The NMEA port is
// the page's own serial port in synchronous mode: its monitor hands every block to the UI thread, which
// shows and parses it before the monitor reads on. Closing the port runs on a worker of its own.
#pragma once

#include "orvanta/core/port_enum.h"
#include "orvanta/core/send_and_wait.h"
#include "orvanta/positioning/gnss/gnss_page_logic.h"
#include "orvanta/positioning/gnss/nmea_processor.h"
#include "platform/message.h"

#include <wx/colour.h>
#include <wx/panel.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class wxControl;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;
class wxSizer;
class wxWebView;

namespace corv {

class CChartContrl;
class CChartContrl_columnar;
class CChartContrl_radar;
class CGnssFolderTab;
struct NmeaLink;

struct GnssPageServices {
    // The module's AT port is open; a command sent on it with CR LF (no reply awaited).
    std::function<bool()> atPortOpen;
    std::function<void(const std::string& command)> sendAtCommand;
    const RunningFlag* busy = nullptr;
    // The ports offered (those that match the NMEA filter first), without the ports a program holds open;
    // each item holds "COM<n>". Asked when the page is made and each time it is shown.
    std::function<std::vector<SerialPortInfo>()> listPorts;
    // The map-kind setting: 1 the first map page, else the second.
    std::function<int()> mapKind;
    std::array<std::filesystem::path, 2> mapPages;  // first, second
    std::filesystem::path worldMapFile;
    double centreLatitude = 0;
    double centreLongitude = 0;
    wxColour receivedColour{0, 0, 255};
    wxColour sentColour{0, 0, 0};
    // A message box with an OK button.
    std::function<void(const std::string& text)> messageBox;
    // The serial port dialog on the NMEA port's line settings; the new settings after OK.
    std::function<std::optional<NmeaPortSettings>(const NmeaPortSettings&)> editPortSettings;
    // Makes the target that gets the NMEA port's notices and hands them to `handler` on the window's thread;
    // one for every opening of the port. Unset, the window's own message queue.
    std::function<std::unique_ptr<MessageTarget>(wxEvtHandler* window, std::function<LRESULT(const Message&)> handler)>
        makeTarget;
};

class CGnssPanel : public wxPanel {
public:
    enum {
        IDC_PORT_LIST = 1399, IDC_PORT_PROPERTY = 1400, IDC_CONNECT = 1401, IDC_TAB = 1402, IDC_UTC_DATE = 1403,
        IDC_NMEA_VIEW = 1404, IDC_UTC_TIME = 1407, IDC_LATITUDE = 1408, IDC_LONGITUDE = 1409, IDC_ALTITUDE = 1410,
        IDC_SPEED = 1411, IDC_SATELLITES_USED = 1412, IDC_LOCATING_TYPE = 1413, IDC_DOP = 1414, IDC_AUTO_GNSS = 1416,
        IDC_FIRST_PANE = 2001, IDC_SECOND_PANE = 2002,
        // Never shown: the command edit with its Send button, the test feed's button and the frame that marks
        // the views' place.
        IDC_COMMAND_EDIT = 1405, IDC_SEND_COMMAND = 1415, IDC_TEST_RMC = 1001, IDC_VIEW_FRAME = 1406,
    };

    CGnssPanel(wxWindow* parent, GnssPageServices services);
    ~CGnssPanel() override;

    // The main frame changed the map kind: the pane of the new kind is shown and loaded again.
    void OnMapTypeChanged();
    // Lists the NMEA ports again while no port is open: a port opened since (the module's AT port) leaves the
    // list, one that came or was freed joins it. The page does it each time it is shown.
    void RefreshPortList();
    // Loads a map page file into a pane (0 the first, 1 the second); before the panes exist, once they do.
    void NavigatePane(int pane, const std::filesystem::path& file);

    // What the page holds, for tests and the host.
    bool PortOpen() const;
    const NmeaPortSettings& PortSettings() const { return m_settings; }
    const NmeaProcessor& Nmea() const { return m_nmea; }
    std::uint64_t ReceivedBytes() const { return m_nReceivedBytes; }
    int CurrentTab() const;
    // True from the loss of the NMEA port until the next connect: the values shown are the last it gave.
    bool DataStale() const { return m_bDataStale; }
    // Null until the page was first on the screen (or without a web engine).
    wxWebView* Pane(int index) const { return m_panes[static_cast<std::size_t>(index)]; }
    CChartContrl* WorldMap() const { return m_pWorldMap; }
    CChartContrl_columnar* SignalBars() const { return m_pSignalBars; }
    CChartContrl_radar* SkyView() const { return m_pSkyView; }
    CGnssFolderTab* FolderTab() const { return m_tab; }

private:
    void OnConnect();
    void Connect();
    void Disconnect();
    bool OpenNmeaPort();
    void StartClose();
    void OnNmeaPortLost(const std::shared_ptr<NmeaLink>& link);
    void ShowDataStale(bool stale);
    void OnPortPropertyChange();
    // The hidden command edit's text and CR LF, written to the NMEA port (not to the module's AT port).
    void OnSendCommand();
    // The hidden test feed: the sample RMC record at its fixed southern, eastern position, shown as a received one.
    void OnTestRmc();
    void OnNmeaData(const std::shared_ptr<NmeaLink>& link, std::size_t count);
    void ShowNmeaText(int kind, const std::string& text);
    void ShowChanges(const NmeaChanges& changes);
    void ShowTab(int tab);
    void FitViews();
    void UpdateMapPosition(double latitude, double longitude);
    void CloseNow();
    void CreatePanes();

    GnssPageServices m_services;
    NmeaPortSettings m_settings;
    NmeaProcessor m_nmea;
    MapFollower m_follower;
    std::uint64_t m_nReceivedBytes = 0;
    bool m_bDataStale = false;
    bool m_bPortChosen = false;  // the user picked the port in the list

    wxComboBox* m_portList = nullptr;
    wxComboBox* m_property = nullptr;
    wxControl* m_connect = nullptr;
    wxCheckBox* m_autoGnss = nullptr;
    std::array<wxStaticText*, 9> m_values{};
    wxTextCtrl* m_nmeaView = nullptr;
    wxTextCtrl* m_commandEdit = nullptr;
    CGnssFolderTab* m_tab = nullptr;
    CChartContrl* m_pWorldMap = nullptr;
    CChartContrl_columnar* m_pSignalBars = nullptr;
    CChartContrl_radar* m_pSkyView = nullptr;
    std::array<wxWebView*, 2> m_panes{};  // null until the page is first shown
    bool m_panesCreated = false;
    std::array<bool, 2> m_paneShown{};
    std::array<std::filesystem::path, 2> m_pendingPage;  // the page each pane shows, or gets once it exists
    wxWindow* m_viewArea = nullptr;
    wxSizer* m_views = nullptr;

    // The open port; still set while the close worker runs, so Connect waits for the close to end.
    mutable std::mutex m_linkLock;
    std::shared_ptr<NmeaLink> m_link;
    std::thread m_closeThread;
};

// The folder tab under the views: five tabs in a row; a click selects one.
class CGnssFolderTab : public wxWindow {
public:
    CGnssFolderTab(wxWindow* parent, wxWindowID id, std::function<void(int)> onSelect);
    int Selection() const { return m_selection; }
    void SetSelection(int tab);
    // The tab's rectangle in client coordinates.
    wxRect TabRect(int tab) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    int m_selection = 0;
    std::function<void(int)> m_onSelect;
};

}  // namespace corv
