// The single-port download page (template 331 of the original tool): a captionless child panel in the main
// view's tab. It shows what its logic object holds and forwards the operator's actions to it; the engine
// runs on a worker thread of the page, whose reports reach the page through the engine sink and CallOnUi.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <thread>

#include "kestrow/frontend/example_page_logic.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace corv::kestrow {

class CDlg_Example : public wxPanel, public IEngineSink {
public:
    CDlg_Example(wxWindow* parent, IEngineFactory& factory);
    ~CDlg_Example() override;

    CExamplePageLogic& Logic() { return m_logic; }
    void LoadModelList();
    void ReloadPage();
    bool IsRunning() const { return m_worker.joinable() && m_running; }
    // How many runs have ended since the page was made (a run that ends at once counts too).
    unsigned RunsEnded() const { return m_runsEnded; }

    // IEngineSink: reports of the engines, from the worker thread.
    void StatusText(int channel, const std::string& text) override;
    void ProgressPercent(int channel, int percent) override;
    void ProgressPos(int channel, int position) override;
    void DlMode(int channel, int mode) override;
    void WriteLog(int channel, const std::string& text) override;
    void ChStart(int, const std::string&) override {}

private:
    void BuildControls();
    void ReadControls();
    void ShowDisplay();
    // Runs a reload (or what leads to one) and shows its result, also when an error escapes it.
    void Reloading(const std::function<void()>& reload);
    void OnPortSelChange(wxCommandEvent& event);
    void OnPortDropDown(wxCommandEvent& event);
    void OnBnClickedLoadFwFiles(wxCommandEvent& event);
    void OnBnClickedStart(wxCommandEvent& event);
    void OnBnClickedStop(wxCommandEvent& event);
    void OnSettingChange(wxCommandEvent& event);
    void OnListItemChanged(wxListEvent& event);
    void OnHotKey(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void FinishRun(int result);
    // While a box waits for the operator during a run, the elapsed seconds hold.
    void HoldElapsed(bool hold);
    void StopWorker();

    CExamplePageLogic m_logic;
    std::thread m_worker;
    bool m_running = false;
    unsigned m_runsEnded = 0;
    wxTimer m_timer;

    wxComboBox* m_cbCom = nullptr;
    wxChoice* m_cbBaud = nullptr;
    wxButton* m_btnLoadFw = nullptr;
    wxListCtrl* m_list = nullptr;
    wxGauge* m_progress = nullptr;
    wxTextCtrl* m_editStatus = nullptr;
    wxTextCtrl* m_editTime = nullptr;
    wxButton* m_btnStart = nullptr;
    wxButton* m_btnStop = nullptr;
    wxStaticBox* m_grpConfig = nullptr;
    wxStaticText* m_lblEmergDload = nullptr;
    wxChoice* m_cbEmergDload = nullptr;
    wxStaticText* m_lblOption = nullptr;
    wxChoice* m_cbOption = nullptr;
    wxCheckBox* m_chkDebugLog = nullptr;
    wxStaticText* m_lblPortDload = nullptr;
    wxChoice* m_cbPortDload = nullptr;
    wxStaticText* m_lblModuleType = nullptr;
    wxChoice* m_cbModuleType = nullptr;

    // What the controls show now, so that a refresh rebuilds a list only when it changed.
    std::vector<FileRow> m_shownRows;
    std::vector<std::string> m_shownPorts;
    std::vector<std::string> m_shownOptions;
    std::vector<std::string> m_shownModels;
};

}  // namespace corv::kestrow
