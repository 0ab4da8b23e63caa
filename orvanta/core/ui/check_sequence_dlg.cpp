#include "orvanta/core/ui/check_sequence_dlg.h"

#include "orvanta/controls/ui/shaded_progress_bar.h"
#include "orvanta/controls/ui/statics.h"
#include "platform/wx/message_box.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace corv {

class CCheckSequenceDlg::Sink : public HomeSink {
public:
    explicit Sink(CCheckSequenceDlg* dlg) : m_dlg(dlg) {}
    void Note(const std::string& text) override
    {
        if (m_dlg->m_services.note)
            m_dlg->m_services.note(text);
    }
    void SetLabel(int, const std::string&) override {}
    void Message(const std::string& text) override
    {
        m_dlg->CallAfter([d = m_dlg, text] {
            if (d->m_services.messageBox)
                d->m_services.messageBox(text);
            else
                ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, d);
        });
    }
    void SetSignalLevel(int level) override
    {
        if (m_dlg->m_services.signalLevel)
            m_dlg->CallAfter([d = m_dlg, level] { d->m_services.signalLevel(level); });
    }
    void SetPrompt(const std::string& text) override
    {
        m_dlg->CallAfter([d = m_dlg, text] { d->m_prompt->SetLabel(wxString::FromUTF8(text)); });
    }
    void SetProgress(int percent) override
    {
        m_dlg->CallAfter([d = m_dlg, percent] { d->m_progress->SetPos(percent); });
    }

private:
    CCheckSequenceDlg* m_dlg;
};

CCheckSequenceDlg::CCheckSequenceDlg(wxWindow* parent, CheckSequenceServices services, int checkKind)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(420, 90), wxBORDER_SIMPLE),
      m_nCheckKind(checkKind), m_services(std::move(services)), m_timer(this)
{
    SetBackgroundColour(wxColour(205, 205, 205));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The prompt is drawn over the dialog's grey; the bar fills with its shaded bands.
    m_prompt = new controls::CTransparentStatic(this, IDC_PROMPT, "Prompt :");
    m_prompt->SetForegroundColour(wxColour(153, 51, 51));
    m_progress = new controls::CShadedProgressBar(this, IDC_PROGRESS);
    m_progress->SetRange(0, 101);
    sizer->Add(m_prompt, 0, wxALL | wxEXPAND, 8);
    sizer->Add(m_progress, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    // Hidden, so no user starts a second run with it.
    auto* again = new wxButton(this, IDC_CHECK_AGAIN, wxString(), wxDefaultPosition, wxSize(24, 24));
    again->Hide();
    again->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckAgain(); });
    SetSizer(sizer);
    Bind(wxEVT_TIMER, &CCheckSequenceDlg::OnTimer, this);
    // Enter and Esc do nothing: the dialog closes when the checks end.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_ESCAPE && e.GetKeyCode() != WXK_RETURN)
            e.Skip();
    });
}

CCheckSequenceDlg::~CCheckSequenceDlg()
{
    if (m_worker.joinable()) {
        if (m_services.busy)
            m_services.busy->store(0);
        m_worker.join();
    }
}

int CCheckSequenceDlg::Progress() const { return m_progress->GetPos(); }
std::string CCheckSequenceDlg::Prompt() const { return m_prompt->GetLabel().utf8_string(); }

int CCheckSequenceDlg::RunsPending() const
{
    std::lock_guard lock(m_runLock);
    return m_runsPending;
}

int CCheckSequenceDlg::RunsStarted() const
{
    std::lock_guard lock(m_runLock);
    return m_runsStarted;
}

bool CCheckSequenceDlg::StartChecks()
{
    const int mode = CheckSequenceMode(m_nCheckKind);
    int idle = 0;
    if (mode < 0 || !m_services.channel || !m_services.busy || !m_services.busy->compare_exchange_strong(idle, 1))
        return false;
    if (m_worker.joinable())
        m_worker.join();  // the last run has ended
    {
        std::lock_guard lock(m_runLock);
        m_workerRunning = true;
    }
    const int generation = ++m_generation;
    m_worker = std::thread([this, mode, generation] {
        // Held from here on until the guard below has freed the flag: the flag is free before the worker counts
        // as ended, so a click that finds it ended can start a run.
        std::unique_lock ended(m_runLock, std::defer_lock);
        {
            // The busy flag, taken above, is the worker's for its whole run, however the run ends.
            CBusyFlagGuard busy(m_services.busy);
            for (;;) {
                {
                    std::lock_guard lock(m_runLock);
                    ++m_runsStarted;
                }
                int ready = 0;
                try {
                    Sink sink(this);
                    HomeSettings settings;
                    settings.family = m_services.family;
                    const HomeRunResult result = RunHomeSequence(*m_services.channel, m_services.busy, sink,
                                                                 settings, CheckSequenceSteps(mode == 1));
                    ready = result.ok;
                    m_serviceCentre = result.serviceCentre;
                } catch (...) {
                    ready = 0;
                }
                m_result = ready;
                ended.lock();
                // A run asked for while this one went on follows it, as long as nobody ended the checks.
                if (m_runsPending > 0 && m_services.busy->load() == 1) {
                    --m_runsPending;
                    ended.unlock();
                    continue;
                }
                m_runsPending = 0;
                break;
            }
        }
        m_workerRunning = false;
        ended.unlock();
        CallAfter([this, generation] {
            if (generation == m_generation)
                m_timer.StartOnce(200);
        });
    });
    return true;
}

void CCheckSequenceDlg::OnCheckAgain()
{
    {
        std::lock_guard lock(m_runLock);
        if (m_workerRunning) {
            ++m_runsPending;
            return;
        }
    }
    // The checks have ended and the dialog waits to close: they start again, and it closes after them.
    if (!IsModal())
        return;
    m_timer.Stop();
    ++m_generation;
    if (!StartChecks())
        m_timer.StartOnce(200);
}

int CCheckSequenceDlg::ShowModal()
{
    if (!StartChecks())
        m_timer.StartOnce(200);
    const int rc = wxDialog::ShowModal();
    if (m_worker.joinable())
        m_worker.join();
    m_bResult = m_result.load();
    if (!m_serviceCentre.empty() && m_services.serviceCentre)
        m_services.serviceCentre(m_serviceCentre);
    return rc;
}

void CCheckSequenceDlg::OnTimer(wxTimerEvent&)
{
    if (IsModal())
        EndModal(wxID_OK);
}

}  // namespace corv
