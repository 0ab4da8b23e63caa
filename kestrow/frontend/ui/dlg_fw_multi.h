// The ten-channel factory page (template 333). The main view constructs it as a member without creating
// its window; Create builds the window as a top-level dialog. It shows what its logic object holds and
// forwards the operator's actions to it; the channels' downloads run on their own threads, whose reports
// reach the page through the engine sink and CallOnUi.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "kestrow/frontend/multi_page_logic.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

namespace corv::kestrow {

class CDlg_FW_Multi : public wxDialog {
public:
    // The edit-copy command (Ctrl+C, Ctrl+Insert): the log's selection to the clipboard.
    static constexpr int kEditCopyCommand = 57634;

    explicit CDlg_FW_Multi(IEngineFactory& factory);
    ~CDlg_FW_Multi() override;

    // Builds the window and initialises the page (OnInitDialog).
    bool Create(wxWindow* parent);
    bool HasWindow() const { return m_created; }
    CMultiPageLogic& Logic() { return m_logic; }
    const CMultiPageLogic& Logic() const { return m_logic; }

private:
    struct ChannelWidgets {
        wxComboBox* combo = nullptr;
        wxButton* start = nullptr;
        wxGauge* progress = nullptr;
        wxTextCtrl* status = nullptr;
        wxTextCtrl* time = nullptr;
        wxStaticText* pass = nullptr;
        wxStaticText* fail = nullptr;
        wxStaticText* fpy = nullptr;
        std::vector<std::string> shownPorts;
    };

    void BuildControls();
    void ReadControls();
    void ShowDisplay();
    void Background(std::function<void()> work, std::function<void()> then);
    bool AskPassword(const std::optional<std::string>& expected);
    int ChannelOf(int id) const;

    void OnBnClickedLoadFwFiles(wxCommandEvent& event);
    void OnBnClickedSettings(wxCommandEvent& event);
    void OnBnClickedWriteFlash(wxCommandEvent& event);
    void OnBnClickedStart(wxCommandEvent& event);
    void OnBnClickedStartAll(wxCommandEvent& event);
    void OnBnClickedStopAll(wxCommandEvent& event);
    void OnSettingComboChanged(wxCommandEvent& event);
    void OnModuleTypeChanged(wxCommandEvent& event);
    void OnComDropDown(wxCommandEvent& event);
    void OnComSelChange(wxCommandEvent& event);
    void OnImageListItemChanged(wxListEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnEditCopy(wxCommandEvent& event);

    CMultiPageLogic m_logic;
    bool m_created = false;
    wxTimer m_timer;
    std::vector<std::thread> m_background;

    wxChoice* m_cbBaud = nullptr;
    wxChoice* m_cbDload = nullptr;
    wxStaticText* m_lblDload = nullptr;
    wxChoice* m_cbModuleType = nullptr;
    wxStaticText* m_lblModuleType = nullptr;
    wxComboBox* m_cbPower = nullptr;
    wxStaticText* m_lblPower = nullptr;
    wxButton* m_btnLoad = nullptr;
    wxButton* m_btnSettings = nullptr;
    wxButton* m_btnWriteFlash = nullptr;
    wxButton* m_btnStartAll = nullptr;
    wxButton* m_btnStopAll = nullptr;
    wxListCtrl* m_list = nullptr;
    wxTextCtrl* m_log = nullptr;
    std::array<ChannelWidgets, kChannels> m_ch;
    std::vector<FileRow> m_shownRows;
};

}  // namespace corv::kestrow
