// The single-port download page without its window: its settings, the firmware loading of each family,
// the run of an engine and what the page shows. The wx page (ui/dlg_example.h) reads its controls into the
// members, calls these operations on the UI thread and shows `display`; only RunEngine runs on the page's
// worker thread, and it touches nothing that the display shows. Loading (settings, ports, firmware) and
// running (ExampleRun: the run's time, progress and log) are kept apart.
//
// Ports are kept by their COM number (the port map's identity), never by their place in the list: the
// setting "Com_Main" holds the number, and a port that is gone stays selected, marked as not present,
// instead of silently selecting whatever port now sits at the same place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrow/engines/intel/download_intel.h"
#include "kestrow/engines/nbiot/download_nbiot.h"
#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/example_page_run.h"
#include "kestrow/frontend/fw_platform.h"

namespace corv::kestrow {

// Control ids of the page.
enum ExampleControl : int {
    IDC_BTN_HIDDEN_OK = 1,  // the page's OK and Cancel buttons: hidden, they do nothing
    IDC_BTN_HIDDEN_CANCEL = 2,
    IDC_LIST_FILES = 1024,
    IDC_EDIT_STATUS = 1027,
    IDC_EDIT_TIME = 1028,
    IDC_COMBO_COM = 1048,
    IDC_COMBO_BAUD = 1049,
    IDC_BTN_LOAD_FW = 1050,
    IDC_PROGRESS = 1051,
    IDC_BTN_START = 1052,
    IDC_BTN_STOP = 1053,
    IDC_COMBO_EMERG_DLOAD = 1054,
    IDC_COMBO_OPTION = 1055,
    IDC_COMBO_PORT_DLOAD = 1056,
    IDC_COMBO_MODULE_TYPE = 1057,
    IDC_GROUP_CONFIG = 1108,
    IDC_CHECK_DEBUG_LOG = 1109,
    IDC_LABEL_OPTION = 1110,
    IDC_LABEL_EMERG_DLOAD = 1111,
    IDC_LABEL_PORT_DLOAD = 1112,
    IDC_LABEL_MODULE_TYPE = 1113,
};

inline constexpr const char* kBaudTexts[] = {"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
inline constexpr const char* kDloadTypeTexts[] = {"AUTO", "EMERG", "NORM"};
inline constexpr const char* kDloadPortTexts[] = {"AUTO", "DIAG", "UART"};

// The flash library's baud code and the rate of a baud index; other indexes give 2 and 460800.
struct BaudChoice {
    int mtkCode = 2;
    std::uint32_t rate = 460800;
};
BaudChoice BaudFromIndex(int baudIdx);

// One present serial port of the list.
struct PortChoice {
    int number = 0;
    std::string devicePath;
};
// Lists the present ports, ascending by number, into at most `capacity` entries; false when they cannot
// be listed.
using PortLister = std::function<bool(std::vector<PortChoice>* ports, int capacity)>;
PortLister SystemPortLister();

struct FileRow {
    std::string name;
    std::string path;
    bool ticked = false;
};

// What the page shows; the wx page copies it into its controls.
struct ExampleDisplay {
    std::string status;
    std::uint32_t statusColor = kColorNone;
    std::string elapsed;
    int progressPos = 0;
    int progressMax = 100;
    int progressStep = 1;
    std::vector<FileRow> rows;
    std::vector<std::string> portItems;
    int portSel = -1;
    std::vector<std::string> optionItems;
    int optionSel = -1;
    std::vector<std::string> modelItems;
    std::string loadCaption = "Load FW Files";
    std::string configTitle = "Config";
    std::map<int, bool> enabled;
    std::map<int, bool> shown;

    bool IsEnabled(int id) const;
    bool IsShown(int id) const;
};

class CExamplePageLogic : public IEngineSink {
public:
    explicit CExamplePageLogic(IEngineFactory& factory);

    // Set by the view.
    std::string m_strMainIni;
    std::string m_strParamsIni;
    std::string m_strToolDir;

    // Page state (controls read into these before each operation).
    int m_nComIdx = 0;        // entry of the port list
    int m_nComNumber = 0;     // the chosen port's COM number: "Com_Main"; 0 = the first listed port
    int m_nBaudIdx = 0;
    std::string m_strScatCfgFile;
    std::string m_strDaFile;
    int m_nNvType = 0;
    bool m_bFillingList = false;
    FW_PLATFORM m_nPlatform = FW_PLATFORM_NONE;
    int m_nEmergDloadIdx = -1;
    int m_nOptionIdx = -1;
    // The operation the last load applied (the Option list's entry, or the firmware's settings while the list
    // is hidden); -1 before a load applied one. The list opens on it.
    int m_nOperationInForce = -1;
    int m_bDebugLog = 0;
    bool m_bShowOption = false;
    std::string m_strQcnTempFile;
    bool m_bShowEmergDload = false;
    bool m_bShowDebugLog = false;
    int m_nPortDloadIdx = 0;
    bool m_bShowPortDload = false;
    int m_nModuleTypeIdx = 0;

    std::unique_ptr<IMtkEngine> m_mtk;
    std::unique_ptr<IQualcommEngine> m_qualcomm;
    CDownload_RDA m_rda;
    CDownload_Intel m_intel;
    CDownload_NBIoT m_nbiot;

    ExampleDisplay display;

    // Seams: the port list, ending vendor programs after a run, message boxes, the clock.
    PortLister portLister = SystemPortLister();
    std::function<void(const std::string&)> killProcess;
    std::function<void(const std::string&)> messageBox;
    // A box that does not hold up the caller: shown once the current message has been handled (a log that
    // cannot be written is told this way while the run goes on).
    std::function<void(const std::string&)> messageBoxLater;
    std::function<std::time_t()> now = [] { return std::time(nullptr); };

    // The run's own state: its start, its progress and its log file.
    ExampleRun run{display, now, messageBox, messageBoxLater};

    // Points every engine at the page (channel 1).
    void AttachEngines(IEngineSink* sink);

    // Called by the view.
    // Says in a message box, with the reason, which of the page's two settings files is refused (a FIFO, a
    // device, a folder, a file of many megabytes): it reads as the defaults and is never written.
    void CheckSettingsFiles();
    void LoadModelList();
    void ReloadPage();

    void LoadMainIni();
    bool SaveMainIni();  // false (shown as the status) when the file cannot be written
    void FillComCombo();
    void ApplyPortSettings();
    void ResetDisplay();
    void EnableControls();

    // A file the operator chose with the Load button (QCN backup and restore files for Qualcomm operations 1
    // and 2); saves the settings and reloads.
    void AcceptChosenFile(const std::string& path);
    // The choice the Load button offers: true for a save dialog (Backup QCN); the filter and initial name.
    struct FileChoice {
        bool save = false;
        std::string filter;
        std::string initial;
    };
    FileChoice LoadButtonChoice() const;
    // The QCN step a Qualcomm load stands for: 1 Backup QCN, 2 Restore QCN, 0 none. It is the Option list's
    // entry while the list is shown; hidden, the list chooses nothing and the default operation holds.
    int QcnStep() const;
    // The load button's caption names what it loads or saves for the operation QcnStep gives.
    void ShowLoadCaption();

    bool LoadFirmware();
    // Stop is shown for a MediaTek firmware and hidden for the other families (after a load, good or failed).
    void ShowStopForPlatform();
    bool LoadMtkFirmware();
    bool LoadQualcommFirmware();
    bool LoadRdaFirmware();
    bool LoadIntelFirmware();
    bool LoadNbiotFirmware();
    void ReadOptionSelections(int platform, const std::string& section, int* operation);
    bool ApplyMtkOptions(const std::string& section);
    bool ApplyQualcommOptions();
    bool ApplyRdaOptions();
    bool ApplyIntelOptions();
    bool ApplyNbiotOptions();
    void FillOptionCombo(int platform);
    void AddFileRow(const std::string& name, const std::string& path, bool tick);

    // A run: BeginRun on the UI thread, RunEngine on the worker, FinishRun with its result on the UI thread.
    void BeginRun();
    int RunEngine();              // 0 pass, non-zero fail; kUnknownPlatform when no engine fits
    void FinishRun(int result);
    static constexpr int kUnknownPlatform = 103;
    void Stop();                  // the Stop button: the MediaTek engine's stop request
    void StopForClose();          // the window closes during a run: every engine is asked to stop

    // The hidden settings; each returns whether anything changed.
    bool ToggleEmergDload();
    bool ToggleOption();
    bool ToggleDebugLog();
    bool TogglePortDload();
    void UpdateConfigTitle();

    // The download messages, handled on the UI thread.
    void OnStatusText(const std::string& text);
    void OnProgressPos(int position);
    void OnResultColor(int color);
    void OnDlMode(int mode);
    // What the page does when its window goes away.
    void OnDestroy();

    // IEngineSink: direct handling, for a sink that already runs on the UI thread.
    void StatusText(int, const std::string& text) override { OnStatusText(text); }
    void ProgressPercent(int, int percent) override { run.OnProgressPercent(percent); }
    void ProgressPos(int, int position) override { OnProgressPos(position); }
    void DlMode(int, int mode) override { OnDlMode(mode); }
    void WriteLog(int, const std::string& text) override { run.WriteLogLine(text); }
    void ChStart(int, const std::string&) override {}

private:
    void DisableSettingControls();
    void EnableAfterFailedLoad();
    void Show(int id, bool on) { display.shown[id] = on; }
    void Enable(int id, bool on) { display.enabled[id] = on; }
    bool PortRuleEnabled() const;
    bool UsbOnly() const;
    void Box(const std::string& text);
    std::vector<PortChoice> m_ports;  // the listed ports, in list order
    bool m_bUsbEntry = false;
};

// "%d-%d-%d_%d:%d:%d <--> %s\r\n" of the local time; 0 and -1 fields when the time cannot be had.
std::string FormatLogLine(std::time_t when, const std::string& text);

}  // namespace corv::kestrow
