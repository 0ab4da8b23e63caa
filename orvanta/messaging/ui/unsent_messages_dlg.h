// The "Unsent messages" dialog: the messages that the module keeps stored unsent, read in PDU mode on a worker
// as the dialog opens and listed with their index, time, addresser and content. A clicked row can be sent
// straight from storage ("Send directly"), after which it leaves the list, or returned to the opener with OK.
// The dialog's tasks hold the application's busy flag; clearing it elsewhere ends them at their next wait.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "orvanta/messaging/sms/sms_tasks.h"

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

class wxListCtrl;
class wxListEvent;

namespace corv {

struct UnsentMessagesContext {
    // The module's AT channel and send engine; a null channel while no port is open.
    std::function<SmsLink()> link;
    RunningFlag* busy = nullptr;  // the application's m_bBusy
    // A message box with an OK button, returning once it was closed; null: the desktop's own, over the dialog.
    std::function<void(const std::string& text)> message;
};

class CUnsentMessagesDlg : public wxDialog {
public:
    enum { IDD = 268, IDC_LIST = 1128, IDC_SEND_DIRECTLY = 1333 };

    CUnsentMessagesDlg(wxWindow* parent, UnsentMessagesContext context);
    // A task still running is cancelled through the busy flag it holds and waited for.
    ~CUnsentMessagesDlg() override;

    // After OK: the index, addresser and content of the row chosen.
    const std::string& Index() const { return m_strIndex; }
    const std::string& Addresser() const { return m_strAddresser; }
    const std::string& Content() const { return m_strContent; }

    wxListCtrl* List() const { return m_list; }
    wxWindow* Button(int id) const { return FindWindow(id); }
    bool TaskRunning() const { return m_running.load(); }

private:
    void OnInitDialog();
    void OnClickList(wxListEvent& event);
    void OnSendDirectly();
    void OnOK();
    void OnCancel();

    // Starts `task` on the worker when no task runs and a port is open; false otherwise. UI thread.
    bool StartTask(std::function<void(const SmsLink&)> task);
    void StopTask();
    // From the worker: the message box of a task's end, shown on the UI thread; returns once it was closed.
    void Tell(const std::string& text);
    // UI thread.
    void AppendRow(const SmsMessageRow& row);
    void RemoveRow(const std::string& index);
    void EnableRowButtons(bool enable);
    void FitColumns();

    UnsentMessagesContext m_context;
    wxListCtrl* m_list = nullptr;
    wxWindow* m_sendDirectly = nullptr;
    wxWindow* m_ok = nullptr;
    long m_selected = -1;  // the row clicked last, -1 for none
    // Each row's message as read, by the row's item data: the list shows a content on one line.
    std::map<wxUIntPtr, SmsMessageRow> m_rows;
    wxUIntPtr m_nextRowId = 0;

    std::string m_strIndex;
    std::string m_strAddresser;
    std::string m_strContent;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_closing{false};
    std::thread m_worker;
};

}  // namespace corv
