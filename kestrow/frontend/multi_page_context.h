// What every part of the ten-channel page shares: the control ids and states, what the page shows, the
// seams the window sets, the line's settings, and the state of the ten channels.
//
// Threads: the page's own operations and the download reports run on the UI thread. A channel's download
// runs on the channel's thread, the repeated test and the automation loops on threads of their own; they reach
// the page's state only through `Ui` (the window runs the call on its UI thread and waits; headless, the calls
// take turns under one lock). The database and the firmware fetch run through `background`, off the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/config_multi.h"
#include "kestrow/frontend/example_page_logic.h"
#include "kestrow/frontend/factory_db.h"

namespace corv::kestrow {

inline constexpr int kChannels = 10;

// Control ids of the page.
enum MultiControl : int {
    IDC_MULTI_BTN_HIDDEN_OK = 1,  // the page's OK and Cancel buttons: hidden, they do nothing
    IDC_MULTI_BTN_HIDDEN_CANCEL = 2,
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

class MultiPageContext {
public:
    MultiPageContext();
    MultiPageContext(const MultiPageContext&) = delete;
    MultiPageContext& operator=(const MultiPageContext&) = delete;

    // Set by the view.
    std::string m_strConfigIni;  // Multi_Config.ini
    std::string m_strParamsIni;  // Params_Main.ini
    std::string m_strToolDir;    // the work folder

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
    std::shared_ptr<IFactoryDatabase> database;

    // The settings dialog's values (Multi_Config.ini), this PC's name, whether firmware is loaded, and the
    // state of each channel (CH_*).
    CConfigMulti m_config;
    std::string m_strHostName;
    bool m_bLoaded = false;
    std::array<std::atomic<int>, kChannels + 1> m_nChannelState{};
    // The repeated test and the automation loops: asked to stop, and running.
    std::atomic<bool> m_bAutoStop{false};
    std::atomic<bool> m_bAutoRunning{false};

    MultiDisplay display;

    // Runs fn where the page's state may be touched (the UI thread), and waits for it.
    void Ui(const std::function<void()>& fn);
    void RunOnPage(const std::function<void()>& fn) { Ui(fn); }
    // Runs `work` through `background` (in place when the page has none), then `then`.
    void OffUi(const std::function<void()>& work, const std::function<void()>& then);
    void Box(const std::string& text);
    void Enable(int id, bool on) { display.enabled[id] = on; }
    void Show(int id, bool on) { display.shown[id] = on; }
    void OnAppendLog(const std::string& text, bool newLine);
    void AutoLog(const std::string& text);  // the page log when the settings show it, from any thread
    void PlainLog(const std::string& text);  // the page log, from any thread
    // What went wrong where the page could not go on: a "FAIL, " line in the log and, since the settings may
    // keep the log hidden, the page's message in red; UI thread.
    void ShowFailure(const std::string& reason);
    int ChannelState(int n) const { return m_nChannelState[static_cast<std::size_t>(n - 1)].load(); }
    bool IsManual() const { return m_config.m_nOpMode == OP_MANUAL; }

    // The end of a channel's run, and the stop of the loops, wake those who wait for them.
    std::mutex m_endMutex;
    std::condition_variable m_endCv;
    void NotifyEnd() { m_endCv.notify_all(); }
    // Waits up to `pause` or until the loops are asked to stop.
    void PauseUnlessStopped(std::chrono::milliseconds pause);

    // Starts body on a thread of the page in `slot` (joining the one before); an exception ends it, shown
    // with ShowFailure.
    void SpawnThread(std::thread* slot, std::function<void()> body);

private:
    std::recursive_mutex m_uiMutex;  // the headless stand-in for the UI thread
};

}  // namespace corv::kestrow
