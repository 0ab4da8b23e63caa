// The check-sequence dialog: a prompt line and a progress bar while a worker checks that the module is ready
// for a page (SIM, signal, registration, for the SMS page the service centre). It closes itself 200 ms after
// the checks end; m_bResult then says whether the module is ready.
#pragma once

#include "orvanta/core/home_sequences.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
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
    enum { IDC_PROMPT = 1369, IDC_PROGRESS = 1370 };

    CCheckSequenceDlg(wxWindow* parent, CheckSequenceServices services, int checkKind);
    ~CCheckSequenceDlg() override;

    int ShowModal() override;

    int m_nCheckKind = 1;
    int m_bResult = 1;

    int Progress() const;
    std::string Prompt() const;

private:
    class Sink;
    void OnTimer(wxTimerEvent&);

    CheckSequenceServices m_services;
    wxStaticText* m_prompt = nullptr;
    controls::CShadedProgressBar* m_progress = nullptr;
    wxTimer m_timer;
    std::atomic<int> m_result{1};
    std::string m_serviceCentre;  // written by the worker, read once it was joined
    std::thread m_worker;
};

}  // namespace corv
