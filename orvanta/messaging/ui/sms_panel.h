// The SMS page's window: receiver, message type, input mode and content with its limit, the send status,
// the index and read mode, the read, list and delete buttons and the message list, and the dialog that shows
// one message. The tasks run on a worker; the window only shows what they report.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "orvanta/messaging/sms/sms_page_logic.h"
#include "orvanta/messaging/sms/sms_tasks.h"
#include "orvanta/messaging/ui/tool_dialogs.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

class wxChoice;
class wxListEvent;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace corv {

namespace controls {
class CFlatHeaderListCtrl;
class CHexRichEdit;
class CShadeButton;
}

struct SmsPageServices {
    // The module's AT channel and send engine with the module family; a null channel while no port is open.
    std::function<SmsLink()> link;
    RunningFlag* busy = nullptr;
    std::filesystem::path paramDir;
    int family = 0;
    // A message box: the text and wx style flags; the answer (wxYES, wxNO, wxOK).
    std::function<int(const std::string& text, long style)> messageBox;
    // True while the SMS page is the page shown; new messages are offered only then.
    std::function<bool()> pageShown;
    // What the PDU dialog needs to ask the module for its service centre.
    std::function<SmscQueryContext()> smscQuery;
    // The SMS centre number the module reported, for a settings file without one; empty when none was read.
    std::function<std::string()> moduleCentre;
};

// One message: addresser, time and status, and the text read-only. No buttons; Esc or the close box closes it.
class CReadMessageDlg : public wxDialog {
public:
    enum { IDC_ADDRESSER = 1317, IDC_TIME = 1318, IDC_CONTENT = 1319, IDC_STATUS = 1320 };
    CReadMessageDlg(wxWindow* parent, const SmsMessageRow& message);
};

class CSmsPanel : public wxPanel {
public:
    enum {
        IDC_SMS_RECEIVER = 1065, IDC_SMS_TYPE = 1031, IDC_SMS_KEYBOARD = 1356, IDC_SMS_HEXDATA = 1357,
        IDC_SMS_HEXSTRING = 1358, IDC_SMS_CONTENT = 1350, IDC_SMS_STATUS = 1562, IDC_SMS_SEND = 1134,
        IDC_SMS_CONVERSION = 1343, IDC_SMS_TEXT_TRANS = 1344,
        IDC_SMS_INDEX = 1040, IDC_SMS_READ_PDU = 1373, IDC_SMS_READ_CURRENT = 1032, IDC_SMS_READ = 1137,
        IDC_SMS_READ_ALL = 1136, IDC_SMS_DELETE = 1138, IDC_SMS_DELETE_ALL = 1139, IDC_SMS_LIST = 1067,
    };
    static constexpr int kNewMessageTimerMs = 2000;

    CSmsPanel(wxWindow* parent, SmsPageServices services);
    ~CSmsPanel() override;

    // A "+CMTI" notice of the module's SIM storage; dropped while 50 are pending. UI thread.
    void PushNewMessageIndex(int index) { m_ring.Push(index); }
    std::vector<int> PendingIndexes() const { return m_ring.Pending(); }
    // Where the conversion and PDU dialogs put their results: appended to the content or replacing it.
    SmsContentHook ContentHook();
    // The centre number the page builds its PDUs with: the settings' value, or the one read from the module.
    const std::string& CentreNumber() const { return m_centreNumber; }
    bool TaskRunning() const { return m_running.load(); }
    std::filesystem::path SettingsFile() const { return m_services.paramDir / "sms_config.ini"; }

private:
    void LoadSettings();
    void OnTypeChange();
    void FitListColumns();
    void GeneratePduSample(int type);
    void OnKeyboardMode();
    void OnHexDataMode();
    void OnContentChange();
    void OnConversionTool();
    void OnSendMessage();
    void OnRead();
    void OnReadAll();
    void OnDelete();
    void OnDeleteAll();
    void OnListClick(wxListEvent& event);
    void OnListDblClk(wxListEvent& event);
    void OnTimer();

    // Starts `task` on the worker when no task runs and a port is open; `button` is disabled meanwhile.
    bool StartTask(wxWindow* button, std::function<void(const SmsLink&)> task);
    // Message box from the worker or the UI thread.
    int Ask(const std::string& text, long style);
    // From the worker: the message box of a finished task, if it has one.
    void Tell(const SmsTaskReport& report);
    void ShowMessage(const SmsMessageRow& row);
    void UpdateRow(const SmsMessageRow& row);
    void AppendRow(const SmsMessageRow& row);
    // Columns 1 to 4 of the list's row `item`; the message body shows on one line, and the row keeps it whole.
    void SetRowTexts(long item, const SmsMessageRow& row);
    void DeleteRow(long item);
    void SetHexOnly(bool on);
    std::string Content() const;
    std::string Receiver() const;

    SmsPageServices m_services;
    SmsNewIndexRing m_ring;
    std::string m_centreNumber;
    int m_nType = 0;
    int m_nInputMode = 0;
    long m_hotItem = -1;
    // The whole message body of each row of the list, by the row's item data.
    std::map<wxUIntPtr, std::string> m_rowContent;
    wxUIntPtr m_nextRowId = 0;

    wxChoice* m_cmbType = nullptr;
    wxTextCtrl* m_receiver = nullptr;
    controls::CHexRichEdit* m_editContent = nullptr;
    wxTextCtrl* m_index = nullptr;
    wxRadioButton* m_keyboard = nullptr;
    wxRadioButton* m_hexData = nullptr;
    wxRadioButton* m_hexString = nullptr;
    wxRadioButton* m_readPdu = nullptr;
    wxStaticText* m_status = nullptr;
    controls::CShadeButton* m_send = nullptr;
    controls::CShadeButton* m_conversion = nullptr;
    controls::CShadeButton* m_read = nullptr;
    controls::CShadeButton* m_readAll = nullptr;
    controls::CShadeButton* m_delete = nullptr;
    controls::CShadeButton* m_deleteAll = nullptr;
    controls::CFlatHeaderListCtrl* m_listMessages = nullptr;
    wxTimer m_timer;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_closing{false};
    std::thread m_worker;
};

}  // namespace corv
