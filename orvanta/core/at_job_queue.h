// Jobs that need one AT command and its reply but no task thread of their own: any thread queues them,
// one queue thread runs them in order and calls each job's callback with that job's own reply.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "platform/sync.h"

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>

namespace corv {

inline constexpr int AT_JOB_SEND = 0;
inline constexpr int AT_JOB_MODEL_MISMATCH = 1;

// The completion callback gets the job's own gathered text (also after ERROR or a time-out, then
// whatever arrived) and the send-and-wait result.
using AtJobCallback = std::function<void(std::string* reply, int result)>;

struct AtJob {
    int kind = AT_JOB_SEND;
    std::string command;  // without CR LF
    AtJobCallback callback;
    // When set, the reply ends where this says (it sets the result) instead of at the first "OK" or "ERROR"
    // line: for replies whose data may hold such lines.
    std::function<bool(AtTransaction&)> until;
};

class AtJobQueue {
public:
    static constexpr std::chrono::milliseconds kJobTimeout{3000};
    static constexpr std::chrono::milliseconds kIdleWait{3000};
    static constexpr const char* kModelMismatchText =
        "The module model is not matching! Please restart, select correct model and try again!";

    // `showWarning` shows a message box with an OK button and returns when the user closed it.
    AtJobQueue(AtChannel& channel, std::function<void(const std::string& text)> showWarning);
    ~AtJobQueue();
    AtJobQueue(const AtJobQueue&) = delete;
    AtJobQueue& operator=(const AtJobQueue&) = delete;

    void StartAtJobThread();
    // Ends the thread and joins it: a job in progress stops waiting (its callback is not called) and jobs
    // still queued are dropped.
    void StopAtJobThread();
    // Callable from any thread; never blocks beyond the queue lock.
    void EnqueueAtJob(const AtJob& job);

    // Side commands without a callback: hang up the call ("ATH"), and deactivate the PDP context in the
    // form of the module family (0: "AT+JIDEACT", 1 and 2: "AT+JIDEACT=1").
    void QueueHangUp();
    void QueueDeactivatePdp(int family);
    static std::string DeactivatePdpCommand(int family);

private:
    void Run();

    AtChannel& m_channel;
    std::function<void(const std::string&)> m_showWarning;
    CriticalSection m_lock;
    std::deque<AtJob> m_jobs;
    Event m_jobEvent{Event::Mode::ManualReset};
    Event m_quitEvent{Event::Mode::ManualReset};
    RunningFlag m_running{1};
    std::thread m_thread;
};

}  // namespace corv
