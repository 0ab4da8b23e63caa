// Dravon's form: Start/End Server with the server status, the connection list with a check box per row for
// auto reply, the current connection's information and counts, its traffic in two panes (characters and
// hex), the groups Auto Send, Auto Reply and Manual Send, and the status line. The server core does the
// work; the form shows what it reports and hands it what the user chose.
#pragma once

#include "dravon/server_core.h"
#include "dravon/server_settings.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace corv {
class WxMessageTarget;
}

namespace corv::dravon {

class CDravonPrompt;

class CPellamView : public wxPanel {
public:
    enum {
        IDC_SERVER_STATUS = 1003,
        IDC_START_SERVER = 1004,
        IDC_LIST = 1006,
        IDC_CLOSE_CONNECTION = 1023,
        IDC_INFORMATION = 1002,
        IDC_RECEIVE_COUNT = 1018,
        IDC_SEND_COUNT = 1017,
        IDC_RESET = 1010,
        IDC_SHOW_FORMAT = 1013,
        IDC_SAVE_ALL_LOG = 1031,
        IDC_CHAR_PANE = 1000,
        IDC_HEX_PANE = 1005,
        IDC_STATUS_LINE = 1001,
        IDC_AUTO_TARGET = 1032,
        IDC_AUTO_FORMAT = 1025,
        IDC_INTERVAL = 1016,
        IDC_RUN_TIMES = 1019,
        IDC_RUNS_DONE = 1020,
        IDC_AUTO_DATA = 1028,
        IDC_AUTO_SEND = 1033,
        IDC_AUTO_TARGET_TEXT = 1038,
        IDC_DEFAULT_AUTO_REPLY = 1027,
        IDC_ENABLE_ALL = 1035,
        IDC_DISABLE_ALL = 1036,
        IDC_REPLY_FORMAT = 1030,
        IDC_REPLY_SOURCE = 1029,
        IDC_REPLY_DATA = 1034,
        IDC_REPLY_WARNING = 1039,
        IDC_MANUAL_TARGET = 1037,
        IDC_MANUAL_FORMAT = 1024,
        IDC_MANUAL_DATA = 1026,
        IDC_MANUAL_SEND = 1012,
        IDC_MANUAL_TARGET_TEXT = 1040,
    };
    static constexpr int kStartupTimer = 1;
    static constexpr int kSocketTimer = 2;
    static constexpr int kPaneTimer = 3;
    static constexpr int kDisplayTimer = 4;

    // The settings file and the log folder lie in `folder` (the current folder at start-up).
    CPellamView(wxWindow* parent, std::filesystem::path folder, CDravonPrompt& prompt);
    ~CPellamView() override;

    // Everything the view does when it is created, the start-up pass included: it runs before the window
    // shows, so a choice the user makes at once is never overwritten by it.
    void OnInitialUpdate();
    // Shows the Option dialog; OK saves the settings and runs the start-up pass again.
    void OnOption();
    // A Config.ini that is refused (see CIniFile::Check) is said in a message box with the reason.
    // False when it is refused.
    bool ReportUnusableSettingsFile();
    bool OptionEnabled() const { return !m_core->Running(); }
    // Copy, Cut, Paste and Undo reach the focused edit when it is one of the data edits or the panes.
    void OnEditCommand(int command);
    // Before the window goes: workers stopped, connections and servers closed.
    void OnDestroy();

    ServerCore& Core() { return *m_core; }
    // The window's message target, as the view's window handle was: what is sent or posted to it from any thread
    // is handled on the window's thread as the view's own messages are (WM_WRITE_LOG_FILE among them).
    MessageTarget& Target();
    const CIniFile& Settings() const { return m_settingsFile; }
    const OptionSettings& Options() const { return m_options; }

    wxButton* StartButton() const { return m_startServer; }
    wxTextCtrl* ServerStatus() const { return m_serverStatus; }
    wxListCtrl* List() const { return m_list; }
    wxButton* CloseButton() const { return m_closeConnection; }
    wxButton* ResetButton() const { return m_reset; }
    wxTextCtrl* Information() const { return m_information; }
    wxTextCtrl* ReceiveCount() const { return m_receiveCount; }
    wxTextCtrl* SendCount() const { return m_sendCount; }
    wxChoice* ShowFormat() const { return m_showFormat; }
    wxCheckBox* SaveAllLog() const { return m_saveAllLog; }
    wxTextCtrl* CharPane() const { return m_charPane; }
    wxTextCtrl* HexPane() const { return m_hexPane; }
    wxTextCtrl* StatusLine() const { return m_statusLine; }
    wxChoice* AutoTarget() const { return m_autoTarget; }
    wxChoice* AutoFormat() const { return m_autoFormat; }
    wxTextCtrl* Interval() const { return m_interval; }
    wxTextCtrl* RunTimes() const { return m_runTimes; }
    wxTextCtrl* RunsDone() const { return m_runsDone; }
    wxTextCtrl* AutoData() const { return m_autoData; }
    wxButton* AutoSendButton() const { return m_autoSend; }
    wxTextCtrl* AutoTargetText() const { return m_autoTargetText; }
    wxChoice* DefaultAutoReply() const { return m_defaultAutoReply; }
    wxButton* EnableAllButton() const { return m_enableAll; }
    wxButton* DisableAllButton() const { return m_disableAll; }
    wxChoice* ReplySource() const { return m_replySource; }
    wxChoice* ReplyFormat() const { return m_replyFormat; }
    wxTextCtrl* ReplyData() const { return m_replyData; }
    wxTextCtrl* ReplyWarning() const { return m_replyWarning; }
    wxChoice* ManualTarget() const { return m_manualTarget; }
    wxChoice* ManualFormat() const { return m_manualFormat; }
    wxTextCtrl* ManualData() const { return m_manualData; }
    wxButton* ManualSendButton() const { return m_manualSend; }
    wxTextCtrl* ManualTargetText() const { return m_manualTargetText; }

private:
    void BuildForm();
    wxStaticBoxSizer* BuildAutoSendGroup();
    wxStaticBoxSizer* BuildAutoReplyGroup();
    wxStaticBoxSizer* BuildManualSendGroup();
    void ApplyFonts();

    LRESULT OnMessage(const Message& message);
    void OnTimer(wxTimerEvent& event);
    // Settings read, the remembered values written back into the controls, the panes and targets refreshed.
    void StartupPass();
    void OnStartServer(wxCommandEvent& event);
    void OnShowFormat(wxCommandEvent& event);
    void ApplyShowFormat();
    void OnSaveAllLog(wxCommandEvent& event);
    void OnItemChanged(wxListEvent& event);
    void OnCloseSelected(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnManualSend(wxCommandEvent& event);
    void OnAutoSend(wxCommandEvent& event);
    void RefreshAutoSendTarget();
    void RefreshManualTarget();
    void RefreshAutoReplyState();
    void EnableAutoSendControls(bool enable);
    // Brings the list to the table's rows (at the display frame, and before anything that needs them).
    void SyncList();
    // Selects the current connection's row and only it, so the highlighted row is the one shown and sent to.
    void HighlightCurrentRow();
    void ClearConnectionDisplay(bool listEmpty);
    void ShowServerStatus(const std::string& text);
    // The panes take what arrives in batches: a text shown is queued, and each frame hands the visible pane what
    // fits in a bounded time, so a peer that streams never keeps the window from answering.
    struct PaneQueue {
        std::deque<std::string> texts;  // oldest first, each with its own line end
        std::size_t bytes = 0;
        std::size_t column = 0;  // characters of the pane's last line
        wxUniChar previous = '\n';  // its last character
    };
    void QueueForPane(PaneQueue& queue, std::string text, bool lineBreak);
    void ClearPane(wxTextCtrl* pane, PaneQueue& queue);
    // The pane timer asks for a turn; the turn runs once the toolkit is idle, and hands text over for a bounded
    // time.
    void OnPaneTimer(wxTimerEvent& event);
    void PaneTurn();
    // Hands the pane's queue over, at most `limit` characters of it; true when some is left.
    bool FlushPane(wxTextCtrl* pane, PaneQueue& queue, std::size_t limit);
    void AppendToPane(wxTextCtrl* pane, const wxString& text);
    // Socket events taken in turns of a bounded time, between which the toolkit handles input and paints.
    void OnSocketTimer(wxTimerEvent& event);
    void SocketTurn();
    // The status line, the information and the counts take their newest text on the display timer.
    void ShowAtNextFrame();
    void OnDisplayTimer(wxTimerEvent& event);
    void WriteBackControlValues();

    std::filesystem::path m_folder;
    CDravonPrompt& m_prompt;
    CIniFile m_settingsFile;
    OptionSettings m_options;  // the option dialog's members
    bool m_optionsNotKept = false;  // the last Option > OK could not be saved: m_options hold for this run
    bool m_viewSettingsNotKept = false;  // likewise for the last click on Save All Log
    bool m_passDone = false;  // the start-up pass has run once
    bool m_settingsFileTold = false;  // the settings file's present fault has been told
    std::unique_ptr<WxMessageTarget> m_target;
    class SocketWakeTarget;
    std::unique_ptr<SocketWakeTarget> m_wakeTarget;
    // Set when socket events wait to be taken; the wake message is posted only when it turns on.
    std::atomic<bool> m_socketEventsReady{false};
    std::unique_ptr<ServerCore> m_core;
    wxTimer m_timer;
    wxTimer m_socketTimer;
    wxTimer m_paneTimer;
    wxTimer m_displayTimer;
    std::optional<std::string> m_pendingStatusLine;
    std::optional<std::string> m_pendingInformation;
    std::optional<std::pair<unsigned long long, long long>> m_pendingCounts;
    bool m_listBehind = false;  // the table's rows changed since the list was last brought to them
    std::unordered_map<int, ConnectionRow> m_pendingRows;  // rows of connections not yet in the list, by ID
    PaneQueue m_charQueue;
    PaneQueue m_hexQueue;
    bool m_paneTurnQueued = false;  // a pane turn waits for the toolkit to be idle
    bool m_listUpdate = false;
    bool m_destroyed = false;

    // The values the controls had when last read; the start-up pass writes them back.
    int m_rememberedDefaultAutoReply = 0;
    int m_rememberedShowFormat = 0;
    bool m_rememberedSaveAllLog = false;
    int m_rememberedAutoTarget = kTargetSelectOne;
    int m_rememberedAutoFormat = 0;
    int m_rememberedManualFormat = 0;
    std::string m_rememberedRunTimes;
    std::string m_rememberedAutoData;
    std::string m_rememberedManualData;
    std::string m_rememberedInterval;
    int m_rememberedManualTarget = kTargetSelectOne;
    int m_rememberedReplyFormat = 0;
    std::string m_rememberedReplyData;
    int m_rememberedReplySource = 0;

    wxButton* m_startServer = nullptr;
    wxTextCtrl* m_serverStatus = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_closeConnection = nullptr;
    wxTextCtrl* m_information = nullptr;
    wxTextCtrl* m_receiveCount = nullptr;
    wxTextCtrl* m_sendCount = nullptr;
    wxButton* m_reset = nullptr;
    wxChoice* m_showFormat = nullptr;
    wxCheckBox* m_saveAllLog = nullptr;
    wxTextCtrl* m_charPane = nullptr;
    wxTextCtrl* m_hexPane = nullptr;
    wxTextCtrl* m_statusLine = nullptr;
    wxChoice* m_autoTarget = nullptr;
    wxChoice* m_autoFormat = nullptr;
    wxTextCtrl* m_interval = nullptr;
    wxTextCtrl* m_runTimes = nullptr;
    wxTextCtrl* m_runsDone = nullptr;
    wxTextCtrl* m_autoData = nullptr;
    wxButton* m_autoSend = nullptr;
    wxTextCtrl* m_autoTargetText = nullptr;
    wxChoice* m_defaultAutoReply = nullptr;
    wxButton* m_enableAll = nullptr;
    wxButton* m_disableAll = nullptr;
    wxChoice* m_replyFormat = nullptr;
    wxChoice* m_replySource = nullptr;
    wxTextCtrl* m_replyData = nullptr;
    wxTextCtrl* m_replyWarning = nullptr;
    wxChoice* m_manualTarget = nullptr;
    wxChoice* m_manualFormat = nullptr;
    wxTextCtrl* m_manualData = nullptr;
    wxButton* m_manualSend = nullptr;
    wxTextCtrl* m_manualTargetText = nullptr;
};

}  // namespace corv::dravon
