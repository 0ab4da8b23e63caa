// The ten-channel factory page without its window: ten channels that download the same firmware at once,
// each with its port, its thread, its progress, status, elapsed time and PASS/FAIL/FPY counters; Start All
// and Stop All by operation mode; the repeated download test; the work-order check against the factory
// database and the firmware load into all ten channels; the result reports, the channel logs, the page's
// settings and the flash-ID whitelist.
//
// Threads: the page's own operations and the download reports run on the UI thread. A channel's download
// runs on the channel's thread, the repeated test on a thread of its own; both reach the page's state only
// through `onUi` (the window runs the call on its UI thread and waits; headless, the calls take turns under
// one lock). The database and the firmware fetch run through `background`, off the UI thread.
#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrow/engines/common/com_thr.h"
#include "kestrow/engines/intel/download_intel.h"
#include "kestrow/engines/nbiot/download_nbiot.h"
#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/frontend/code_reader.h"
#include "kestrow/frontend/config_multi.h"
#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/example_page_logic.h"
#include "kestrow/frontend/factory_db.h"
#include "kestrow/frontend/factory_rules.h"
#include "kestrow/frontend/fw_platform.h"
#include "kestrow/frontend/plc_unit.h"
#include "kestrow/frontend/power_supply.h"

namespace corv::kestrow {

inline constexpr int kChannels = 10;

// Control ids of the page.
enum MultiControl : int {
    IDC_MULTI_BTN_LOAD_FW = 1050,
    IDC_MULTI_COMBO_BAUD = 1053,
    IDC_MULTI_BTN_START_ALL = 1054,
    IDC_MULTI_BTN_STOP_ALL = 1105,
    IDC_MULTI_LIST = 1106,
    IDC_MULTI_COMBO_DLOAD = 1107,
    IDC_MULTI_COMBO_MODULE_TYPE = 1108,
    IDC_MULTI_COMBO_POWER = 1109,
    IDC_MULTI_LABEL_DLOAD = 1112,
    IDC_MULTI_LABEL_MODULE_TYPE = 1113,
    IDC_MULTI_BTN_SETTINGS = 1114,
    IDC_MULTI_LABEL_POWER = 1115,
    IDC_MULTI_LOG = 1116,
    IDC_MULTI_NOTICE = 1120,
    IDC_MULTI_LABEL_MO = 1181,
    IDC_MULTI_LABEL_OC = 1182,
    IDC_MULTI_LABEL_FW = 1186,
    IDC_MULTI_LABEL_COUNTDOWN = 1187,
    IDC_MULTI_LABEL_MESSAGE = 1188,
    IDC_MULTI_BTN_WRITE_FLASH = 1189,
};

struct ChannelControlIds {
    int combo, start, progress, status, time, pass, fail, fpy;
};
inline constexpr ChannelControlIds kChannelIds[kChannels] = {
    {1056, 1055, 1057, 1058, 1059, 1121, 1122, 1123}, {1060, 1064, 1061, 1062, 1063, 1126, 1124, 1125},
    {1065, 1069, 1066, 1067, 1068, 1129, 1127, 1128}, {1070, 1074, 1071, 1072, 1073, 1132, 1130, 1131},
    {1075, 1079, 1076, 1077, 1078, 1135, 1133, 1134}, {1080, 1084, 1081, 1082, 1083, 1138, 1136, 1137},
    {1085, 1089, 1086, 1087, 1088, 1141, 1139, 1140}, {1090, 1094, 1091, 1092, 1093, 1144, 1142, 1143},
    {1095, 1099, 1096, 1097, 1098, 1147, 1145, 1146}, {1100, 1104, 1101, 1102, 1103, 1150, 1148, 1149},
};

enum ChannelState : int {
    CH_NO_FW = 0,
    CH_NO_PORT = 1,
    CH_READY = 2,
    CH_MODULE_LOADED = 3,
    CH_SCANNING = 4,
    CH_RUNNING = 5,
    CH_PASS = 6,
    CH_FAIL = 7,
};

enum MultiUiState : int {
    UI_ALL_OFF = 0,
    UI_LOADED = 1,
    UI_LOAD_FAILED = 2,
    UI_CH_STARTED = 3,
    UI_CH_ENDED = 4,
    UI_AUTO_STARTED = 5,
    UI_AUTO_ENDED = 6,
};

inline constexpr const char* kMultiVersion = "V4.30.04";
inline constexpr const char* kHistoryStation = "Kestrow_V3.70";
inline constexpr const char* kMultiFwFilter =
    "FW Files (*.txt;*.cfg;*.mbn;*.lod;*.fls;*.fwpkg)|*.txt;*.cfg;*.mbn;*.lod;*.fls;*.fwpkg|All Files (*.*)|*.*||";
inline constexpr int kFetchLimitSeconds = 600;

struct MultiChannelDisplay {
    std::string status;
    std::uint32_t color = kColorNone;
    std::string elapsed;
    int progressPos = 0;
    int progressMax = 1000;
    std::string startCaption = "Start";
    std::vector<std::string> portItems;
    int portSel = -1;
    bool timerOn = false;
};

// What the page shows; the window copies it into its controls.
struct MultiDisplay {
    std::array<MultiChannelDisplay, kChannels> channels;
    std::vector<FileRow> rows;
    std::vector<std::string> powerItems;
    int powerSel = -1;
    std::map<int, std::string> labels;  // MO, OC, FW, countdown, message, the counters
    std::uint32_t messageColor = kColorNone;
    std::string log;                    // the rich-edit log
    std::map<int, bool> enabled;
    std::map<int, bool> shown;

    bool IsEnabled(int id) const;
    bool IsShown(int id) const;  // shown unless hidden
    std::string Label(int id) const;
};

// Fetches the order's firmware (the FTP room's work): runs off the UI thread; returns the fetch state
// (1 fetched, 2.. failures) and on 1 stores the fetched file; `status` takes progress texts; it ends early
// when `cancel` turns true.
struct FetchInputs {
    std::string mo;
    char site = 0;
    std::string oc;
    std::string expectedFw;
    std::string dbServer;  // PDB_1
    std::string workDir;
};
using FirmwareFetcher = std::function<int(const FetchInputs& inputs, std::string* firmwarePath,
                                          const std::function<void(const std::string&)>& status,
                                          const std::atomic<bool>& cancel)>;

class CMultiPageLogic : public IEngineSink {
public:
    explicit CMultiPageLogic(IEngineFactory& factory);
    ~CMultiPageLogic() override;
    CMultiPageLogic(const CMultiPageLogic&) = delete;
    CMultiPageLogic& operator=(const CMultiPageLogic&) = delete;

    // Set by the view.
    std::string m_strConfigIni;  // Multi_Config.ini
    std::string m_strParamsIni;  // Params_Main.ini
    std::string m_strToolDir;    // the work folder
    std::array<std::string, kChannels> m_strChannelLogs;

    // Seams. onUi runs a call on the UI thread and waits for it; background runs `work` off the UI thread
    // and then `then` on it; readControls copies the controls into the members; displayChanged lets the
    // window refresh (on the UI thread).
    std::function<void(const std::function<void()>&)> onUi;
    std::function<void(std::function<void()> work, std::function<void()> then)> background;
    std::function<void()> readControls;
    std::function<void()> displayChanged;
    std::function<void(const std::string&)> messageBox;
    std::function<void(const std::string&)> killProcess;
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
    PortLister portLister = SystemPortLister();
    // Switches the supply of the repeated test; by default the bench supply on [Main] Power_Supply_COM
    // (not switched, with a log line, while that is 0).
    std::function<bool(bool on)> powerSupply;
    std::shared_ptr<ICodeReader> codeReader = MakeTcpCodeReader();
    // The automation loop of an operation mode 1..3 (robot or fixtures); empty ends at once.
    std::function<void(int mode)> automationLoop;
    FirmwareFetcher fetcher;
    std::shared_ptr<IFactoryDatabase> database;

    // Page members (the controls are read into these).
    int m_nBaudIdx = 0;
    int m_nPowerIdx = 0;
    std::array<int, kChannels> m_nComIdx{};
    int m_nDloadIdx = 0;
    int m_nModuleTypeIdx = 0;
    std::vector<std::string> m_moduleTypes;  // the Module Type combo's items (none on this page)
    std::array<std::unique_ptr<IMtkEngine>, kChannels> m_mtk;
    std::array<std::unique_ptr<IQualcommEngine>, kChannels> m_qualcomm;
    std::array<CDownload_RDA, kChannels> m_rda;
    std::array<CDownload_Intel, kChannels> m_intel;
    std::array<CDownload_NBIoT, kChannels> m_nbiot;
    FW_PLATFORM m_nPlatform = FW_PLATFORM_NONE;
    std::string m_strFirmwarePath;
    std::string m_strDaFile;
    bool m_bFillingList = false;
    bool m_bInsideFlash = false;
    int m_nNvType = 0;
    int m_nOpType = 0;
    bool m_bLoaded = false;
    CConfigMulti m_config;
    std::atomic<bool> m_bAutoStop{false};
    std::atomic<bool> m_bAutoRunning{false};
    CComThr m_comRobot;
    CComThr m_comPlc;
    std::array<std::atomic<int>, kChannels + 1> m_nChannelState{};
    std::array<std::string, kChannels> m_strChannelCode;
    std::array<std::string, kChannels> m_strChannelImei;
    WorkOrder m_order;
    std::string m_strHostName;
    std::array<std::string, kChannels> m_strLastStatus;
    std::array<int, kChannels> m_nPassCount{};
    std::array<int, kChannels> m_nFailCount{};
    std::array<int, kChannels> m_nFpy{};
    int m_nAutoTest = 0;
    int m_nAutoTestTime = 0;
    std::string m_strExpectedFw;
    std::atomic<int> m_nFetchState{0};
    std::string m_strDbServer;
    std::string m_strOc;
    int m_nAutoDlFlag = 0;
    int m_nAutoSaveFlag = 0;
    std::string m_strTestFirmwareName;
    // Installation values without a default: the model code that loads whatever its order's status, and
    // the address of the factory's test server ([FAC] EXEMPT_MODEL, TEST_SERVER).
    std::string m_strExemptModel;
    std::string m_strTestServer;
    CPowerSupply m_power;
    std::array<std::atomic<int>, kChannels + 1> m_bFixtureOpenOnFinish{};  // fixtures 1..4
    std::chrono::milliseconds m_fixtureCloseDelay{1500};
    std::array<int, kChannels + 1> m_nFixtureState{};  // fixtures 1..4
    // The fixture loop's pace: its pause between looks at the unit, between two load requests, and when
    // the open command of a finished fixture is sent again and given up (from the first command).
    std::chrono::milliseconds m_plcLoopPause{1200};
    std::chrono::milliseconds m_plcLoadPause{900};
    std::array<std::chrono::milliseconds, 3> m_fixtureResends{std::chrono::seconds(3), std::chrono::seconds(5),
                                                              std::chrono::seconds(7)};
    std::chrono::milliseconds m_fixtureGiveUp{std::chrono::seconds(9)};
    std::chrono::milliseconds m_plcReplyLimit{2000};
    std::atomic<bool> m_fixtureOpenedSeen{false};

    MultiDisplay display;

    // Dialog initialisation (the window calls it once its controls exist).
    void OnInitDialog();
    void AttachEngines(IEngineSink* sink);

    void LoadMultiIni();
    bool SaveMultiIni();
    void LoadServerParams();

    void FillComCombo(int n);
    void RefillComCombos(int n);  // 0: all ten
    int ReadChannelPort(int n);
    void ApplyChannelSettings(int n);
    void ResetChannel(int n);
    void SetProgressRanges(FW_PLATFORM platform);
    void SetChannelUiState(int state, int n);
    void StartChannelTimer(int n);
    void OnTimer(int n);

    // Handlers.
    void OnSettingComboChanged();
    void OnComSelChange(int n);
    void OnComDropDown(int n);
    void OnModuleTypeChanged();
    void OnBnClickedStart(int n);
    void OnBnClickedStartAll();
    void OnBnClickedStopAll();
    // Load FW Files after the password and the file choice: false when the file was refused.
    bool AcceptChosenFirmware(const std::string& path);
    // The settings dialog closed with OK (its values are in m_config).
    void AcceptSettings();
    void ApplyRobotPortSettings();
    // Write Flash after the password and the confirmation.
    void WriteFlashIds();

    // Work order and firmware load.
    void CheckWorkOrderAndLoadFw();
    bool IsChecking() const { return m_bChecking; }
    // The fetch wait's one-second step (the window's timer); true while a fetch is awaited.
    bool FetchTick();
    bool LoadFirmware();
    bool DetectPlatform(const std::string& path, FW_PLATFORM* platform);
    bool LoadFirmwareMtk();
    bool LoadFirmwareQualcomm();
    bool LoadFirmwareRda();
    bool LoadFirmwareIntel();
    bool LoadFirmwareNbIot();

    // The download messages (UI thread).
    void OnStatusText(int n, const std::string& text);
    void OnProgressPercent(int n, int percent);
    void OnProgressPos(int n, int position);
    void OnResultColor(int n, int color);
    void OnDlMode(int n, int mode);
    void OnWriteLog(int n, const std::string& text);
    void OnAppendLog(const std::string& text, bool newLine);
    void OnChannelStart(int n, const std::string& text);
    void WriteLogLine(const std::string& text, int n);
    void CloseChannelLogs();
    void OnDestroy();

    // The run of channel n on its thread.
    void RunChannel(int n);
    bool UploadHistory(bool pass, const std::string& imei);
    // The repeated download test on its thread.
    void AutoTestThread();
    bool SwitchPowerSupply(bool on);

    // The code reader of channel n: reads the module's code, checks its angle, its IMEI and its work order,
    // then starts the channel and closes its fixture. Called from the fixture loop's thread; the reader and
    // the database are used on that thread, the page's state through the UI thread.
    bool Scan_Barcode(int n, std::string* code);
    void OnScanResult(int n);
    void CloseFixture(int n);
    void OpenFixture(int n);
    void RequestFixtureLoad(int n);

    // The PLC control unit: its configuration after a work order is read in the fixture mode, and the
    // fixture loop of that mode (the automation thread).
    void ConfigPlc();
    bool Do_Detect_PLC_Semi_Fixture();
    void HandlePlcReport(int n, int response);

    // The robots (generation 1 or 2): the loop of the automation thread and the answers to each request.
    std::chrono::milliseconds m_robotPause{800};
    std::chrono::milliseconds m_robotStopPause{1500};
    std::chrono::milliseconds m_robotPartialLimit{3000};  // how long a message may take to arrive whole
    std::chrono::milliseconds m_intelStartPause{1000};
    bool RobotLoop(int generation);
    bool HandleRobotRequest(int generation, int code, int number, const std::string& text,
                            const std::array<std::string, 8>& products);
    void RobotWrite(const std::string& text);
    void SendRobotStop();

    // Runs fn where the page's state may be touched (the UI thread), and waits for it.
    void RunOnPage(const std::function<void()>& fn) { Ui(fn); }

    // Waits until no channel thread, repeated test or automation thread runs.
    void JoinThreads();
    bool AnyChannelRunning() const;

    // IEngineSink: the engines' reports from any thread, handled on the UI thread.
    void StatusText(int channel, const std::string& text) override;
    void ProgressPercent(int channel, int percent) override;
    void ProgressPos(int channel, int position) override;
    void DlMode(int channel, int mode) override;
    void WriteLog(int channel, const std::string& text) override;
    void ChStart(int channel, const std::string& text) override;

private:
    void Ui(const std::function<void()>& fn);
    void Box(const std::string& text);
    void Enable(int id, bool on) { display.enabled[id] = on; }
    void Show(int id, bool on) { display.shown[id] = on; }
    bool PortRuleEnabled() const;
    void SetGlobalControls(bool baud, bool dload, bool load, bool startAll, bool stopAll, bool moduleType,
                           bool settings);
    void CheckOrder();
    // Runs `work` through `background` (in place when the page has none), then `then`.
    void OffUi(const std::function<void()>& work, const std::function<void()>& then);
    void CheckFailed(const std::exception& e);
    void AutoLog(const std::string& text);  // the page log, from any thread
    void PlainLog(const std::string& text);
    void OrderRead(bool ok, const WorkOrder& order);
    void ContinueLoad();
    void FinishLoad();
    void FetchEnded(int state, const std::string& path, unsigned generation);
    void ShowFetchState(int state);
    void SendStatusAll(const std::string& text) { OnStatusText(0, text); }
    void ResultColorAll(int color) { OnResultColor(0, color); }
    void ShowMtkImageList(int mode);
    void ShowQualcommImageList();
    void AddImageRow(const std::string& name, const std::string& path, bool checked);
    void ChannelEnded(int n, bool pass);
    void SpawnThread(std::thread* slot, std::function<void()> body);

    std::recursive_mutex m_uiMutex;  // the headless stand-in for the UI thread
    std::array<std::thread, kChannels> m_threads;
    std::thread m_autoTestThread;
    std::thread m_automationThread;
    std::mutex m_endMutex;
    std::condition_variable m_endCv;
    std::array<int, kChannels + 1> m_nLastPercent{};
    std::array<std::time_t, kChannels> m_tStart{};
    std::array<int, kChannels> m_nLogState{};
    std::array<std::FILE*, kChannels> m_fileLog{};
    bool m_bChecking = false;
    // The wait for one firmware fetch. A fetch that is given up keeps running until it notices its cancel
    // flag; the generation moves on, so its late report is ignored.
    struct FetchWait {
        bool active = false;
        std::time_t start = 0;
        int shown = 0;  // the elapsed seconds last shown
        unsigned generation = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::string> status;  // the fetch's last progress text, written off the UI thread
        std::shared_ptr<std::mutex> statusMutex;
        // Starts a new wait at `when` and returns its generation.
        unsigned Begin(std::time_t when);
    };
    FetchWait m_fetch;
};

// This PC's host name; "No Name" when it cannot be read or is empty.
std::string PcHostName();

}  // namespace corv::kestrow
