// The script page's window ("Tessel"): 25 command rows with their boxes, delay fields and send buttons,
// LoadScript, SaveAsScript, Run, Stop and Clear all, and the cycle dialog a run starts with. A run goes on a
// worker; the window keeps a copy of the rows that every change of a row's control refreshes, so the worker
// reads the rows as they stand without touching a control.
#pragma once

#include "orvanta/databases/script_file.h"
#include "orvanta/databases/script_run.h"

#include <wx/dialog.h>
#include <wx/panel.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class wxCheckBox;
class wxKeyEvent;
class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

struct ScriptPageServices {
    // The module's AT channel, send engine and receive buffers; a null channel while no port is open.
    std::function<ScriptLink()> link;
    // The program's busy flag: a run holds it from its start to its end.
    RunningFlag* busy = nullptr;
    // The folder of the default script file and where the file dialogs start.
    std::filesystem::path scriptDir;
    // The caption strip's status text; any thread.
    std::function<void(const std::string& text)> status;
    // A message box with an OK button; returns once closed.
    std::function<void(const std::string& text)> messageBox;
    // The script file to load from or to save to; empty when the user cancels.
    std::function<std::string()> chooseLoadFile;
    std::function<std::string()> chooseSaveFile;
};

// Keys a number field takes: main-keyboard digits without Shift, keypad digits, Backspace and Delete.
bool NumberFieldKeyAllowed(int keyCode, bool shift);

// Whether a change of a number field by the user brings no character but digits: what the field held besides
// digits (a text the program put there) may stay or go, nothing else may come in.
bool NumberFieldChangeAllowed(std::u32string_view before, std::u32string_view after);

// What a number field last held that it took; shared by the field's handlers and its owner.
struct NumberFieldState;

// "Cycle times and intermittent time": the cycle count and the pause between cycles of a run.
class CCycleTimesDlg : public wxDialog {
public:
    enum { IDC_CYCLES = 1125, IDC_PAUSE = 1312 };
    static constexpr const char* kWrongText = "The setting is wrong!";
    // Room the title bar takes beside the caption (its buttons and margins), in pixels.
    static constexpr int kTitleBarButtons = 120;

    CCycleTimesDlg(wxWindow* parent, std::function<void(const std::string&)> messageBox);
    ~CCycleTimesDlg() override;

    int m_nCycles = 1;
    int m_nPauseMs = 1000;

private:
    void OnOk();
    std::function<void(const std::string&)> m_messageBox;
    wxTextCtrl* m_cycles = nullptr;
    wxTextCtrl* m_pause = nullptr;
    std::shared_ptr<NumberFieldState> m_cyclesState;
    std::shared_ptr<NumberFieldState> m_pauseState;
};

class CScriptPanel : public wxPanel {
public:
    enum {
        IDC_CHOOSE_ALL = 1210, IDC_ENTER_ALL = 1103, IDC_LOAD = 1298, IDC_SAVE_AS = 1299, IDC_RUN = 1300,
        IDC_STOP = 1301, IDC_CLEAR_ALL = 1302,
    };
    // Controls of row n (1..25).
    static int ChooseId(int n) { return 1037 + n; }
    static int CommandId(int n) { return 1172 + n; }
    static int HexId(int n) { return 1208 + 3 * n; }
    static int EnterId(int n) { return 1138 + n; }
    static int DelayId(int n) { return n == 1 ? 1213 : 1209 + 3 * n; }
    static int SendId(int n) { return n == 1 ? 1212 : 1210 + 3 * n; }
    // The expected text of row n: a hidden edit that the script file fills and that goes back into it.
    static int CompareId(int n) { return 1334 + 2 * n; }

    CScriptPanel(wxWindow* parent, ScriptPageServices services);
    ~CScriptPanel() override;

    // Rows 1 to 20 from the default script file; the path of SaveScript stays as it was.
    void LoadScriptFile();
    // Rows 1 to 20 into the script file last loaded; nothing before one was loaded.
    void SaveScript();
    Status SaveScriptFile(const std::filesystem::path& file);

    void SetRow(int index, const ScriptRow& row);  // index 0..24
    ScriptRow GetRow(int index) const;
    bool Running() const { return m_runActive.load(); }
    const std::filesystem::path& ScriptPath() const { return m_strScriptPath; }
    std::filesystem::path DefaultScriptFile() const { return m_services.scriptDir / kDefaultScriptFile; }

private:
    void OnLoadScript();
    void OnSaveAsScript();
    void OnRun();
    void OnStop();
    void OnClearAll();
    void OnChooseAll();
    void OnEnterAll();
    void OnRowSend(int n);
    void MarkRow(int n, bool running);
    void LoadRows(const std::filesystem::path& file);
    void SyncRows();
    void Message(const std::string& text);
    void StartRun(const ScriptLink& link, const ScriptRunHooks& hooks, CycleSettings settings,
                  std::weak_ptr<int> alive);
    void OnRunEnded(const ScriptRunResult& result);

    ScriptPageServices m_services;
    std::filesystem::path m_strScriptPath;
    struct RowControls {
        wxCheckBox* choose = nullptr;
        wxTextCtrl* command = nullptr;
        wxCheckBox* hex = nullptr;
        wxCheckBox* enter = nullptr;
        wxTextCtrl* delay = nullptr;
        std::shared_ptr<NumberFieldState> delayState;  // rows 1 to 20: the delay holds digits only
        wxTextCtrl* compare = nullptr;                   // hidden
        controls::CShadeButton* send = nullptr;
    };
    std::array<RowControls, kScriptRows> m_rows;
    wxCheckBox* m_chooseAll = nullptr;
    wxCheckBox* m_enterAll = nullptr;
    controls::CShadeButton* m_load = nullptr;
    controls::CShadeButton* m_saveAs = nullptr;
    controls::CShadeButton* m_run = nullptr;
    controls::CShadeButton* m_stop = nullptr;
    controls::CShadeButton* m_clearAll = nullptr;

    // The rows as the controls show them, for the worker.
    mutable std::mutex m_rowsLock;
    std::array<ScriptRow, kScriptRows> m_rowCopy;

    int m_nCycles = 1;
    int m_nPauseMs = 1000;
    RunningFlag m_running{0};          // the run's own flag: Stop clears it, nothing else does
    std::atomic<bool> m_runActive{false};
    std::thread m_worker;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace corv
