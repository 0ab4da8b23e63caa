// The conversion and PDU tool dialogs: text to hex or UCS2 hex, text to 8-bit hex, and an SMS-SUBMIT PDU
// built by hand with the service-centre number queried from the module. Their results go into the SMS
// page's content edit through the page's hooks; nothing is sent by the conversions themselves.
#pragma once

#include "orvanta/core/send_and_wait.h"

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

// How a tool dialog reaches the SMS page: append to or replace its content. Null when no SMS page is there.
using SmsContentHook = std::function<void(const std::string& text, bool replace)>;

class CHexTransDlg : public wxDialog {
public:
    enum { IDC_HEX = 1083, IDC_UCS2 = 1084, IDC_SOURCE = 1351, IDC_RESULT = 1352, IDC_RESULT_LABEL = 1353,
           IDC_TRANS = 1345, IDC_APPEND = 1354 };
    // From the Tool menu both radios can be chosen and there is no Append.
    CHexTransDlg(wxWindow* parent, bool fromMenu, bool ucs2, SmsContentHook sms = {});

private:
    void OnTrans();
    bool m_ucs2;
    SmsContentHook m_sms;
};

class CHexStringTransDlg : public wxDialog {
public:
    enum { IDC_SOURCE = 1359, IDC_RESULT = 1360, IDC_TRANS = 1362, IDC_APPEND = 1364, IDC_SECOND_RESULT = 1361,
           IDC_SECOND_TRANS = 1363, IDC_SECOND_APPEND = 1365 };
    CHexStringTransDlg(wxWindow* parent, int mode, SmsContentHook sms = {});

private:
    SmsContentHook m_sms;
};

// What the PDU dialog needs to ask the module for its service centre.
struct SmscQueryContext {
    AtChannel* channel = nullptr;  // null: no port open
    RunningFlag* busy = nullptr;
};

class CPduGenerateDlg : public wxDialog {
public:
    enum { IDC_RECIPIENT = 1349, IDC_SMSC = 1351, IDC_GET_SMSC = 1355, IDC_7BIT = 1346, IDC_8BIT = 1347,
           IDC_UCS2 = 1348, IDC_SOURCE = 1350, IDC_TRANS = 1345, IDC_PDU = 1352, IDC_IMPORT = 1123 };
    CPduGenerateDlg(wxWindow* parent, const std::string& recipient, SmscQueryContext query, SmsContentHook sms = {},
                    std::function<void(const std::string&)> message = {});
    ~CPduGenerateDlg() override;

    // The service-centre number the dialog holds (typed, or read from the module); still valid after the
    // modal run while the object lives.
    std::string Smsc() const;
    bool QueryRunning() const { return m_querying.load(); }

private:
    void OnTrans();
    void StartSmscQuery();
    void StopQuery();
    void OnClose(wxCloseEvent& event);
    void Message(const std::string& text);

    SmscQueryContext m_query;
    SmsContentHook m_sms;
    std::function<void(const std::string&)> m_message;
    std::atomic<bool> m_querying{false};
    std::thread m_worker;
};

}  // namespace corv
