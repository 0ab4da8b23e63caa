// The cell-locator page's window: the PDP context's APN, user name and password with PDP ACT and DEACT, the
// position asked of the module with Get position, the HTML map panes, and the replay of saved positions.
// Module traffic runs on workers under the application's busy flag; the window shows what they report.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "orvanta/positioning/locator/locator_pdp.h"
#include "orvanta/positioning/ui/map_dlg.h"

#include <wx/panel.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

class wxSizer;
class wxTextCtrl;
class wxWebView;

namespace corv {

class SecretStore;

struct CellLocatorServices {
    // The module's AT channel; null while no port is open.
    std::function<AtChannel*()> channel;
    RunningFlag* busy = nullptr;
    std::atomic<int>* pdpActive = nullptr;  // m_bLocatorPdpActive
    int family = 0;
    std::function<int()> mapKind;
    std::array<std::filesystem::path, 2> mapPages;  // first, second
    std::filesystem::path paramDir;
    SecretStore* secrets = nullptr;
    // The SIM's MCC and MNC as the Home page read them; empty until then.
    std::function<std::pair<std::string, std::string>()> simNetwork;
    std::function<void(const std::string& text)> messageBox;  // waits until closed; any thread
    std::function<std::string()> chooseReplayFile;             // empty when cancelled
    std::function<void(int kind, const std::string& text)> display;  // DISPLAY_NOTE / DISPLAY_RECEIVED
    // Sets the data view's time stamps on (1) or off (0) and gives the value they had; UI thread.
    std::function<int(int showtime)> setShowTime;
    std::chrono::milliseconds positionTimeout{10000};
    // What the big-map button's dialog needs: its page folder, the map settings and the main window's size.
    MapDialogContext bigMap;
};

class CCellLocatorPanel : public wxPanel {
public:
    enum {
        IDC_APN = 1169, IDC_USER = 1027, IDC_PASSWORD = 1324, IDC_PDP_ACT = 1043, IDC_DEACT = 1044,
        IDC_LATITUDE = 1179, IDC_LONGITUDE = 1180, IDC_GET_POSITION = 1184, IDC_REPLAY_PATH = 1385,
        IDC_IMPORT = 1386, IDC_BIG_MAP = 1388, IDC_FIRST_PANE = 2000, IDC_SECOND_PANE = 2001,
        IDC_APN_CHOICE = 1460, IDC_GET_POSITION_2 = 1186, IDC_CLICKED_CAPTION = 1459,
    };

    CCellLocatorPanel(wxWindow* parent, CellLocatorServices services);
    ~CCellLocatorPanel() override;

    wxTextCtrl* ApnEdit() const { return m_apn; }
    void SaveSettings();
    void NavigatePane(int pane, const std::filesystem::path& file);
    void OnMapTypeChanged();
    // Null until the page was first on the screen.
    wxWebView* Pane(int index) const { return m_panes[static_cast<std::size_t>(index)]; }
    bool WorkerRunning() const { return m_running.load(); }
    // The module's port was lost. A task that runs ends through the busy flag, as when it is stopped; an
    // active context ends with the port, without a message box (nobody asked for a deactivation): the flag
    // cleared, the buttons as after a deactivation, a note in the data view.
    void OnPortLost();
    // The map dialog while the big-map button's modal run lasts, else null.
    CMapDlg* MapDialog() const { return m_mapDialog; }

private:
    void OnGetPosition();
    void OnImport();
    void OnBigMap();
    void OnPdp(bool activate);
    void StartWorker(std::function<void()> work);
    void EnableButton(int id, bool on);
    void UpdateMapPosition(double latitude, double longitude);
    void AddMapMark(double latitude, double longitude);
    void CreatePanes();
    void ShowPaneOfKind();
    void EndContextWithPort();

    CellLocatorServices m_services;
    wxTextCtrl* m_apn = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_latitude = nullptr;
    wxTextCtrl* m_longitude = nullptr;
    wxTextCtrl* m_replayPath = nullptr;
    std::string m_mcc, m_mnc;
    wxWindow* m_mapArea = nullptr;
    wxSizer* m_mapSizer = nullptr;
    std::array<wxWebView*, 2> m_panes{};
    std::array<std::filesystem::path, 2> m_pendingPage;
    bool m_panesCreated = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_contextLostPending{false};  // the port was lost while a task ran
    std::thread m_worker;
    CMapDlg* m_mapDialog = nullptr;
};

}  // namespace corv
