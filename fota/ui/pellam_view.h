// The downloader's form: four rows (COM list, message line, status field), the shared log pane, the firmware
// path with "Select Bin File" and "Start the SW upgrade". Every row started runs its own CUpgradeWorker on
// a thread of its own; the workers report by messages that this view handles on the UI thread.
#pragma once

#include "common/ini_file.h"
#include "fota/pellam_config.h"
#include "fota/pellam_view_logic.h"
#include "fota/ui/password_dlg.h"
#include "fota/upgrade_worker.h"
#include "platform/wx/wx_message_target.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class wxButton;
class wxChoice;
class wxTextCtrl;

namespace corv::fota {

class CPellamView : public wxPanel {
public:
    // Control ids of the form.
    enum {
        IDC_RICHEDIT_LOG = 1000,
        IDC_BUTTON_START = 1004,
        IDC_EDIT_BIN_PATH = 1014,
        IDC_BUTTON_SELECT_BIN = 1015,
    };
    static constexpr int kComListIds[kRowCount] = {1008, 1009, 1010, 1011};
    static constexpr int kMessageIds[kRowCount] = {1001, 1002, 1005, 1006};
    static constexpr int kStatusIds[kRowCount] = {1003, 1007, 1012, 1013};

    struct Context {
        std::string workingFolder;  // Config.ini and the log files live here
        std::function<bool(std::vector<int>&)> getComPorts = GetComPorts;
    };

    CPellamView(wxWindow* parent, Context context);
    ~CPellamView() override;

    void OnStart();
    void OnSelectBinFile();
    void OnSetting();
    void OnEditCopy();

    bool AnyRowRunning() const;
    // Tells every running row to give up; `done` runs on the UI thread once the last row's thread ended
    // (at once when none runs).
    void StopRows(std::function<void()> done);
    // Runs on the UI thread each time the last running row has ended.
    void SetWhenRowsEnded(std::function<void()> whenEnded) { m_whenRowsEnded = std::move(whenEnded); }

    wxChoice* ComList(int row) const { return m_comList[static_cast<std::size_t>(row - 1)]; }
    wxTextCtrl* MessageEdit(int row) const { return m_message[static_cast<std::size_t>(row - 1)]; }
    wxTextCtrl* StatusEdit(int row) const { return m_status[static_cast<std::size_t>(row - 1)]; }
    wxTextCtrl* LogPane() const { return m_log; }
    wxTextCtrl* PathEdit() const { return m_path; }
    wxButton* StartButton() const { return m_start; }
    wxButton* SelectButton() const { return m_select; }
    const PellamSettings& Settings() const { return m_settings; }
    // Where the rows' workers send their reports (log lines, row texts, log-file lines).
    MessageTarget& Target() { return m_target; }
    // Load steps run so far (each timer shot is one).
    int LoadSteps() const { return m_nLoadSteps; }

private:
    LRESULT OnMessage(const Message& message);
    void ShowLog(long row, const std::string& text);
    void ShowRowMessage(int row, const std::string& text);
    void ShowStatus(int row, const std::string& text);
    void LoadStep();
    // The settings of the last load step (or the choice held in their place) given to an idle row's worker.
    void ApplySettings(CUpgradeWorker& worker) const;
    void SaveSettings();
    void UpdateButtons();
    void OnRowEnded(int row, bool passed);
    RowFlags IdleRows() const;

    Context m_context;
    CIniFile m_ini;
    // The access-word prompt: the view holds it, but nothing of the program opens it (it has no window).
    CPasswordDlg m_passwordDlg;
    PellamSettings m_settings;
    std::string m_hostName;
    std::vector<int> m_ports;
    int m_nLoadSteps = 0;
    std::string m_saveFailure;  // a save that failed, told again after the load step that follows it
    bool m_settingsNotKept = false;
    // Per log file (Log_0 to Log_3, then every other number together): its last line failed and was told.
    std::array<bool, 5> m_logFileFailing{};  // the last save failed: m_settings, not the file, is what applies

    WxMessageTarget m_target;
    std::array<std::unique_ptr<CUpgradeWorker>, kRowCount> m_workers;
    std::array<std::thread, kRowCount> m_threads;
    std::function<void()> m_whenStopped;
    std::function<void()> m_whenRowsEnded;
    wxTimer m_loadTimer;

    std::array<wxChoice*, kRowCount> m_comList{};
    std::array<wxTextCtrl*, kRowCount> m_message{};
    std::array<wxTextCtrl*, kRowCount> m_status{};
    wxTextCtrl* m_log = nullptr;
    wxTextCtrl* m_path = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_select = nullptr;
};

}  // namespace corv::fota
