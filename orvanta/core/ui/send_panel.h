// The strip below the data display from which the user sends to the module's port: a text command, bytes in
// hex, one control character or a whole file, once or periodically, and switches the port's RTS and DTR
// lines. It writes straight into the port object, without the page host's send engine. A double click into
// the command field opens the favourite commands.
#pragma once

#include "orvanta/controls/ui/skin_dialog.h"

#include <wx/timer.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace corv {

class SerialAtPort;

namespace controls {
class CIconButton;
class CShadeButton;
class CShadedProgressBar;
}  // namespace controls

struct SendPanelServices {
    // The module's open port; null while none is open.
    std::function<std::shared_ptr<SerialAtPort>()> port;
    std::atomic<int>* busy = nullptr;                            // m_bBusy
    std::function<void(int kind, std::string_view text)> display;  // DisplayText, any thread
    std::function<bool()> showSendData;
    std::function<int()> flowctrl;                               // commport.ini
    std::function<int()> portbuffer;                             // sysparam.ini
    int withEnter = 1;                                           // WithEnter at start
    std::function<void(int)> saveWithEnter;                      // writes WithEnter
    std::string* sendFilePath = nullptr;                         // the last sent file
    std::function<void(const std::string& text)> messageBox;     // UI thread
    std::filesystem::path favouritesFile;                        // ModuleName_null.ini
};

class CSendPanel : public controls::CSkinDialog {
public:
    enum {
        IDC_MODE_TEXT = 1082,
        IDC_MODE_HEX = 1083,
        IDC_MODE_SPECIAL = 1311,
        IDC_MODE_FILE = 1085,
        IDC_WITH_ENTER = 1084,
        IDC_COMMAND = 1048,
        IDC_COMMAND_SPARE = 1049,  // hidden and never shown; Enter in it sends once, as in the command field
        IDC_SEND = 1108,
        IDC_PERIODICALLY = 1106,
        IDC_PERIOD = 1107,
        IDC_PERIOD_UNIT = 1309,
        IDC_PERIODIC_SEND = 1112,
        IDC_SPECIAL_LIST = 1310,
        IDC_FILE_PATH = 1109,
        IDC_SEND_FILE = 1042,
        IDC_PROGRESS = 1111,
        IDC_FILE_SIZE = 1378,
        IDC_RTS = 1058,
        IDC_DTR = 1059,
    };
    static constexpr const char* kPeriodMissingText = "Please set the periodical delay time!";
    static constexpr const char* kNoSourceFileText = "Please selcet the source file!";
    static constexpr const char* kOpenFileFailedText =
        "Open file failed, caused by file broken or file nonexistent!";
    static constexpr const char* kSendFileFailedText = "Send file failed: ";
    static constexpr const char* kPeriodicStoppedText = "The periodic send stopped: ";
    // The command field's limit, however text arrives (typed, pasted by key or menu, middle click, dropped).
    static constexpr std::size_t kCommandLimit = 1024;
    static constexpr const char* kCommandCutText =
        "The command field holds at most 1024 characters: the text put into it was cut at 1024.";

    CSendPanel(wxWindow* parent, SendPanelServices services);
    ~CSendPanel() override;

    int m_nMode = 0;
    int m_bEditHoldsHex = 0;

    void SendOnce();
    wxTextCtrl* CommandField() const { return m_command; }
    wxTextCtrl* FilePathField() const { return m_filePath; }
    // True while a periodic or file send runs on its thread.
    bool Sending() const { return m_running.load(); }

private:
    void OnModeText();
    void OnModeHex();
    void OnModeFile();
    void OnModeSpecial();
    void ShowCommandControls();
    void OnSendWithEnter();
    void OnPeriodically();
    void OnPeriodicSend(const wxString& face);
    void OnSendFile(const wxString& face);
    void OnFilePathChanged();
    void OnLine(controls::CIconButton* box, bool rts);
    void OnCommandKey(wxKeyEvent& event);
    void OnCommandDoubleClick();
    void OnCommandChanged();
    void ReplaceCommandField(const wxString& text);
    void SetCommandText(const std::string& bytes);
    std::string CommandText() const;

    void StartWorker(std::function<void()> body);
    bool StopRequested() const;
    // The end of a periodic or file send; UI thread.
    void FinishPeriodic();
    void FinishFile(const std::string& message);
    void SetModeButtonsEnabled(bool enable);
    void RunPeriodic(std::shared_ptr<SerialAtPort> port, std::string payload, int periodMs);
    void RunFile(std::shared_ptr<SerialAtPort> port, std::string path, std::size_t piece);

    SendPanelServices m_services;
    wxRadioButton* m_modeText = nullptr;
    wxRadioButton* m_modeHex = nullptr;
    wxRadioButton* m_modeSpecial = nullptr;
    wxRadioButton* m_modeFile = nullptr;
    wxCheckBox* m_withEnter = nullptr;
    wxTextCtrl* m_command = nullptr;
    wxTextCtrl* m_spare = nullptr;
    wxString m_commandValue;  // the command field as last seen, to tell what a change put in
    controls::CShadeButton* m_send = nullptr;
    wxCheckBox* m_periodically = nullptr;
    wxTextCtrl* m_period = nullptr;
    wxStaticText* m_periodUnit = nullptr;
    controls::CShadeButton* m_periodicSend = nullptr;
    wxChoice* m_special = nullptr;
    wxTextCtrl* m_filePath = nullptr;
    controls::CShadeButton* m_sendFile = nullptr;
    controls::CShadedProgressBar* m_progress = nullptr;
    wxStaticText* m_fileSize = nullptr;
    controls::CIconButton* m_rts = nullptr;
    controls::CIconButton* m_dtr = nullptr;
    int m_nWithEnter = 1;

    // How long the end of a file send stays in view ("Stop", the last figures) before the panel is free.
    static constexpr int kFileEndShownMs = 100;
    wxTimer m_fileEnd;
    std::string m_fileEndMessage;

    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_stopLock;
    std::condition_variable m_stopped;
};

}  // namespace corv
