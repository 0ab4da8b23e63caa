// The check-sequence dialog: a prompt line and a progress bar while a worker checks that the module is ready
// for a page (SIM, signal, registration, for the SMS page the service centre). It closes itself 200 ms after
// the checks end; m_bResult then says whether the module is ready.
#pragma once

#include "orvanta/core/home_sequences.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class wxStaticText;

namespace corv {

namespace controls {
class CShadedProgressBar;
}  // namespace controls

struct CheckSequenceServices {
    AtChannel* channel = nullptr;
    RunningFlag* busy = nullptr;
    int family = 0;
    std::function<void(const std::string&)> note;
    std::function<void(const std::string&)> messageBox;
    std::function<void(int level)> signalLevel;
    // The SMS centre number the checks read from the module (AT+CSCA?); told on the window's thread once the
    // checks have ended, when they read one.
    std::function<void(const std::string&)> serviceCentre;
};

class CCheckSequenceDlg : public wxDialog {
public:
    // 1372: a hidden button that runs the checks once more.
    enum { IDC_PROMPT = 1369, IDC_PROGRESS = 1370, IDC_CHECK_AGAIN = 1372 };

    CCheckSequenceDlg(wxWindow* parent, CheckSequenceServices services, int checkKind);
    ~CCheckSequenceDlg() override;

    int ShowModal() override;

    int m_nCheckKind = 1;
    int m_bResult = 1;

    int Progress() const;
    std::string Prompt() const;

    // The hidden button's runs asked for and not yet begun, and the runs begun so far.
    int RunsPending() const;
    int RunsStarted() const;

private:
    class Sink;
    void OnTimer(wxTimerEvent&);
    // Starts the worker that runs the checks of the kind (again while a run is asked for) and then closes the
    // dialog; false when another task holds the busy flag.
    bool StartChecks();
    // The hidden button: a run while one is under way follows it; after the last run, before the dialog
    // closed, the checks start again.
    void OnCheckAgain();

    CheckSequenceServices m_services;
    wxStaticText* m_prompt = nullptr;
    controls::CShadedProgressBar* m_progress = nullptr;
    wxTimer m_timer;
    std::atomic<int> m_result{1};
    std::string m_serviceCentre;  // written by the worker, read once it was joined
    std::thread m_worker;
    mutable std::mutex m_runLock;
    bool m_workerRunning = false;  // under m_runLock
    int m_runsPending = 0;         // under m_runLock
    int m_runsStarted = 0;         // under m_runLock
    int m_generation = 0;          // UI thread: a close asked for by an earlier worker is dropped
};

}  // namespace corv
