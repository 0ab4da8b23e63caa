#include "orvanta/core/send_and_wait.h"

#include "orvanta/core/reply_classifier.h"
#include "orvanta/core/response_parser.h"
#include "orvanta/core/rx_buffers_sink.h"
#include "orvanta/core/rx_wakeup.h"

namespace corv {

namespace {

using Ms = std::chrono::milliseconds;
// Longest sleep between two looks at the running flag.
constexpr Ms kCancelSlice{10};

bool Cancelled(const RunningFlag* running) { return running && running->load() == 0; }

}  // namespace

AtChannel::AtChannel(SendEngine& engine, SharedRxBuffers& buffers, RxWakeup& wakeup, Ms lateReplyGrace)
    : m_engine(engine), m_buffers(buffers), m_wakeup(wakeup), m_lateReplyGrace(lateReplyGrace)
{
}

bool AtChannel::DrainLateReply()
{
    // The command that timed out may still answer; its final result must not end the next wait.
    auto deadline = std::chrono::steady_clock::now() + m_lateReplyGrace;
    std::string late;
    bool ended = false;
    for (;;) {
        auto generation = m_wakeup.Generation();
        late += m_buffers.TakeRxText();
        if (ClassifyReply(late, {}, "OK", "ERROR").state != ReplyState::Incomplete) {
            ended = true;
            break;
        }
        auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
        if (left <= Ms{0})
            break;
        m_wakeup.WaitAfter(generation, left);
    }
    m_latePending = false;
    return ended;
}

void AtChannel::NoteEcho(std::string_view echo, const AtTransaction& t, bool complete, bool echoDemanded)
{
    if (echo.empty())
        return;  // nothing was sent that the module could echo
    if (FindEcho(t.gathered, echo) != std::string_view::npos)
        m_echoOn = true;
    else if (complete || echoDemanded)
        // A reply without the echo in front of it, or an echo waited for in vain (echo switched off by the
        // command before): the next command is never held to an echo that does not come.
        m_echoOn = false;
}

template <class Done>
AtTransaction AtChannel::Run(const RunningFlag* running, std::string_view cmd, Ms timeout, Done done)
{
    // When nothing went out (no port) nothing answers: the wait runs on as if the module were silent.
    return Run(running, cmd, [&] { return m_engine.SendCommand(std::string(cmd), SendMode::Text, true); }, timeout,
               done);
}

AtTransaction AtChannel::Exchange(const RunningFlag* running, const std::function<Status()>& send, Ms timeout,
                                  const std::function<bool(AtTransaction&)>& done, bool idle, RxForm form)
{
    return Run(running, {}, [&] { return send ? send() : Status{}; }, timeout,
               [&](AtTransaction& t) { return done(t); }, idle, form);
}

template <class Send, class Done>
AtTransaction AtChannel::Run(const RunningFlag* running, std::string_view echo, Send send, Ms timeout, Done done,
                             bool idle, RxForm form)
{
    CriticalSectionLock lock(m_transaction);
    AtTransaction t;
    if (Cancelled(running)) {
        t.result = SAW_CANCELLED;
        return t;
    }
    // A late reply that has not ended within the grace may come at any time before this command's echo:
    // with a module that echoes, this command's reply begins at its echo.
    bool echoFirst = false;
    if (m_latePending)
        echoFirst = !DrainLateReply() && m_echoOn && !echo.empty();
    const bool echoDemanded = echoFirst;
    std::string beforeEcho;  // received while the echo is still to come
    // Text from before this command (unsolicited codes, the tail of an earlier exchange) is not its reply.
    m_buffers.ClearRxText();
    auto start = std::chrono::steady_clock::now();
    [[maybe_unused]] Status sent = send();
    const auto unfinished = [&](int result) {
        t.result = result;
        m_latePending = true;
        NoteEcho(echo, t, false, echoDemanded);
        return t;
    };
    for (;;) {
        if (Cancelled(running))
            return unfinished(SAW_CANCELLED);
        auto generation = m_wakeup.Generation();
        std::string taken = form == RxForm::Bytes ? m_buffers.TakeRxBytes() : m_buffers.TakeRxText();
        if (!taken.empty()) {
            if (idle)
                start = std::chrono::steady_clock::now();
            if (echoFirst) {
                beforeEcho += taken;
                const std::size_t at = FindEcho(beforeEcho, echo);
                if (at == std::string::npos)
                    continue;
                taken = beforeEcho.substr(at);
                echoFirst = false;
            }
            t.gathered += taken;
            if (done(t)) {
                NoteEcho(echo, t, true, echoDemanded);
                return t;
            }
            continue;
        }
        auto elapsed = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
        if (elapsed > timeout)
            return unfinished(SAW_TIMEOUT);
        m_wakeup.WaitAfter(generation, std::min(kCancelSlice, timeout - elapsed + Ms{1}));
    }
}

AtTransaction AtChannel::Transact(const RunningFlag* running, std::string_view cmd, std::string_view okToken,
                                  std::string_view errToken, Ms timeout)
{
    return Run(running, cmd, timeout, [&](AtTransaction& t) {
        ReplyCheck check = ClassifyReply(t.gathered, cmd, okToken, errToken);
        if (check.state == ReplyState::Incomplete)
            return false;
        t.result = check.state == ReplyState::Ok ? SAW_OK : SAW_ERROR;
        t.errorCode = check.code;
        return true;
    });
}

AtTransaction AtChannel::TransactUntil(const RunningFlag* running, std::string_view cmd, Ms timeout,
                                       const std::function<bool(AtTransaction&)>& done)
{
    return Run(running, cmd, timeout, [&](AtTransaction& t) {
        if (!done(t))
            return false;
        // Under the transaction lock: the final result still to come is drained before the next command.
        if (ClassifyReply(t.gathered, cmd, "OK", "ERROR").state == ReplyState::Incomplete)
            m_latePending = true;
        return true;
    });
}

int AtChannel::SendAndWait(const RunningFlag* running, std::string_view cmd, std::string* reply,
                           std::string_view okToken, std::string_view errToken, Ms timeout)
{
    AtTransaction t = Transact(running, cmd, okToken, errToken, timeout);
    if (t.result == SAW_OK && reply)
        *reply = std::move(t.gathered);
    return t.result;
}

int AtChannel::SendAndWaitCallback(const RunningFlag* running, std::string_view cmd, const ReplyCallback& cb,
                                   std::string_view okToken, std::string_view errToken, Ms timeout)
{
    AtTransaction t = Transact(running, cmd, okToken, errToken, timeout);
    if (t.result != SAW_OK || !cb)
        return t.result;
    return cb(t.gathered) != 0 ? SAW_OK : SAW_REJECTED;
}

int AtChannel::SendAndWaitParse(std::vector<std::string>* lines, std::vector<std::vector<std::string>>* fields,
                                const RunningFlag* running, std::string_view cmd, std::string_view okToken,
                                std::string_view errToken, Ms timeout)
{
    AtTransaction t = Transact(running, cmd, okToken, errToken, timeout);
    if (t.result == SAW_OK)
        ParseResponse(t.gathered, lines, fields);
    return t.result;
}

int AtChannel::SendAndWaitFor(std::string_view cmd, int timeoutSeconds, const RunningFlag* running,
                              std::string* reply, std::string_view expected)
{
    AtTransaction t = Run(running, cmd, Ms{static_cast<long long>(std::max(timeoutSeconds, 0)) * 1000},
                          [&](AtTransaction& tr) {
                              if (ReplyHasLine(tr.gathered, cmd, expected)) {
                                  tr.result = SAW_OK;
                                  return true;
                              }
                              if (ClassifyReply(tr.gathered, cmd, {}, "ERROR").state == ReplyState::Error) {
                                  tr.result = SAW_ERROR;
                                  return true;
                              }
                              return false;
                          });
    if (reply)
        *reply = std::move(t.gathered);
    return t.result == SAW_OK ? 1 : 0;
}

}  // namespace corv
