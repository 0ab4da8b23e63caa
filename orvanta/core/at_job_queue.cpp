/*
 * Callers append jobs under a lock and set an event; one thread wakes on it, empties the queue in
 * order and sends each command over the channel. A second event and the running flag end that
 * thread, and the destructor stops it before the members it uses go away.
 */
#include "orvanta/core/at_job_queue.h"

namespace corv {

AtJobQueue::AtJobQueue(AtChannel& channel, std::function<void(const std::string&)> showWarning)
    : m_channel(channel), m_showWarning(std::move(showWarning))
{
}

AtJobQueue::~AtJobQueue() { StopAtJobThread(); }

void AtJobQueue::StartAtJobThread()
{
    if (m_thread.joinable())
        return;
    // The quit event is manual-reset and still set after an earlier stop; without this the new
    // thread would return at once.
    m_quitEvent.Reset();
    m_running = 1;
    m_thread = std::thread([this] { Run(); });
}

void AtJobQueue::StopAtJobThread()
{
    if (!m_thread.joinable())
        return;
    // Both signals are needed: the flag ends a transaction in progress, the event wakes an idle
    // wait.
    m_running = 0;
    m_quitEvent.Set();
    m_thread.join();
}

void AtJobQueue::EnqueueAtJob(const AtJob& job)
{
    {
        CriticalSectionLock lock(m_lock);
        m_jobs.push_back(job);
    }
    m_jobEvent.Set();
}

void AtJobQueue::QueueHangUp()
{
    AtJob job;
    job.command = "ATH";
    EnqueueAtJob(job);
}

std::string AtJobQueue::DeactivatePdpCommand(int family)
{
    return family == 1 || family == 2 ? "AT+JIDEACT=1" : "AT+JIDEACT";
}

void AtJobQueue::QueueDeactivatePdp(int family)
{
    AtJob job;
    job.command = DeactivatePdpCommand(family);
    EnqueueAtJob(job);
}

void AtJobQueue::Run()
{
    for (;;) {
        auto hit = Event::WaitAny({&m_jobEvent, &m_quitEvent}, kIdleWait);
        // Tested before the queue, so a stop wins over waiting jobs.
        if (m_quitEvent.IsSet())
            return;
        if (!hit)
            continue;
        m_lock.Lock();
        while (!m_jobs.empty()) {
            AtJob job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Released while the job runs, which may take seconds: other threads can queue
            // meanwhile, and so can the job's own callback.
            m_lock.Unlock();
            if (job.kind == AT_JOB_SEND) {
                AtTransaction t = job.until
                                      ? m_channel.TransactUntil(&m_running, job.command, kJobTimeout, job.until)
                                      : m_channel.Transact(&m_running, job.command, "OK", "ERROR", kJobTimeout);
                if (t.result == SAW_CANCELLED)
                    return;  // stopping
                if (job.callback)
                    job.callback(&t.gathered, t.result);
            } else if (job.kind == AT_JOB_MODEL_MISMATCH) {
                if (m_showWarning)
                    m_showWarning(kModelMismatchText);
            }
            if (m_quitEvent.IsSet())
                return;
            m_lock.Lock();
        }
        // Reset while still holding the lock: a job queued after this sets the event again.
        m_jobEvent.Reset();
        m_lock.Unlock();
    }
}

}  // namespace corv
