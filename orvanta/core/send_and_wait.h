// Send one AT command and wait for its final result, on a worker thread.
//
// One AT transaction at a time: every wait holds the transaction lock from the send to the result, so
// the job queue and the page workers never take each other's replies. A wait sleeps until the receive
// path has appended new text (no polling delay). The result is recognised on whole lines after the
// command's echo. After a time-out the next command first gives the late reply a short grace to end.
// When it does not end there and the module echoes commands, the next command's reply begins at its own
// echo: whatever comes before it is the late reply, however late. Without echo nothing tells the two
// apart, and a late reply after the grace can still be taken for the next command's answer.
#pragma once

#include "orvanta/core/send_engine.h"
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

class SharedRxBuffers;
class RxWakeup;

inline constexpr int SAW_OK = 0;
inline constexpr int SAW_TIMEOUT = 1;
inline constexpr int SAW_ERROR = 2;
inline constexpr int SAW_REJECTED = 3;
inline constexpr int SAW_CANCELLED = 4;  // the running flag was or became 0; never a success

// The caller's running flag (m_bBusy or a task's own): another thread ends a wait by setting it to 0.
using RunningFlag = std::atomic<int>;

using ReplyCallback = std::function<int(const std::string& reply)>;  // non-zero accepts the reply

// What a wait gathers: the text form of the received bytes (each zero byte a blank) or the bytes as they came.
enum class RxForm { Text, Bytes };

struct AtTransaction {
    int result = SAW_TIMEOUT;
    std::string gathered;  // everything received after the command was sent, in the form the wait asked for
    int errorCode = -1;    // "+CME ERROR: <n>" / "+CMS ERROR: <n>"
};

class AtChannel {
public:
    // How long the next command waits for the late reply of a command that timed out.
    static constexpr std::chrono::milliseconds kLateReplyGrace{300};

    AtChannel(SendEngine& engine, SharedRxBuffers& buffers, RxWakeup& wakeup,
              std::chrono::milliseconds lateReplyGrace = kLateReplyGrace);

    // The three send-and-wait forms. A null `running` never cancels.
    int SendAndWait(const RunningFlag* running, std::string_view cmd, std::string* reply, std::string_view okToken,
                    std::string_view errToken, std::chrono::milliseconds timeout);
    int SendAndWaitCallback(const RunningFlag* running, std::string_view cmd, const ReplyCallback& cb,
                            std::string_view okToken, std::string_view errToken, std::chrono::milliseconds timeout);
    int SendAndWaitParse(std::vector<std::string>* lines, std::vector<std::vector<std::string>>* fields,
                         const RunningFlag* running, std::string_view cmd, std::string_view okToken,
                         std::string_view errToken, std::chrono::milliseconds timeout);

    // The page host's wait for an expected reply line: 1 when a line starting with `expected` arrived, 0 on
    // "ERROR", time-out or cancel. `reply` gets everything received since the command.
    int SendAndWaitFor(std::string_view cmd, int timeoutSeconds, const RunningFlag* running, std::string* reply,
                       std::string_view expected);

    // The whole transaction with its own gathered text, whatever the result.
    AtTransaction Transact(const RunningFlag* running, std::string_view cmd, std::string_view okToken,
                           std::string_view errToken, std::chrono::milliseconds timeout);

    // A command whose reply ends where `done` says, before the module's final result when it likes: that
    // result, when it follows, is taken by the next exchange as the late reply of this one and not as its own.
    AtTransaction TransactUntil(const RunningFlag* running, std::string_view cmd, std::chrono::milliseconds timeout,
                                const std::function<bool(AtTransaction&)>& done);

    // An exchange whose sending and whose end the caller decides (a text after a prompt, a listing read
    // entry by entry). `send` runs under the transaction lock once the received text was emptied; `done`
    // sees the gathered text after every block and sets the result when it returns true. With `idle` the
    // time-out counts from the last text received instead of from the send.
    AtTransaction Exchange(const RunningFlag* running, const std::function<Status()>& send,
                           std::chrono::milliseconds timeout, const std::function<bool(AtTransaction&)>& done,
                           bool idle = false, RxForm form = RxForm::Text);

    // For workers that run their own exchanges (prompts, data) on the same port.
    CriticalSection& TransactionLock() { return m_transaction; }

private:
    // `echo` is the command text the module echoes, empty for an exchange that sends no command line.
    template <class Send, class Done>
    AtTransaction Run(const RunningFlag* running, std::string_view echo, Send send,
                      std::chrono::milliseconds timeout, Done done, bool idle = false, RxForm form = RxForm::Text);
    template <class Done>
    AtTransaction Run(const RunningFlag* running, std::string_view cmd, std::chrono::milliseconds timeout,
                      Done done);
    // True when the late reply ended within the grace.
    bool DrainLateReply();
    // What the end of an exchange tells about the module's echo.
    void NoteEcho(std::string_view echo, const AtTransaction& t, bool complete, bool echoDemanded);

    SendEngine& m_engine;
    SharedRxBuffers& m_buffers;
    RxWakeup& m_wakeup;
    const std::chrono::milliseconds m_lateReplyGrace;
    CriticalSection m_transaction;
    // Under m_transaction.
    bool m_latePending = false;  // the last command may still send its final result
    bool m_echoOn = false;       // the module echoed the last command that told (unknown counts as off)
};

// Sets the flag to 1 for its lifetime.
class CBusyFlagGuard {
public:
    explicit CBusyFlagGuard(RunningFlag* flag) : m_flag(flag) { *m_flag = 1; }
    ~CBusyFlagGuard() { *m_flag = 0; }
    CBusyFlagGuard(const CBusyFlagGuard&) = delete;
    CBusyFlagGuard& operator=(const CBusyFlagGuard&) = delete;

private:
    RunningFlag* m_flag;
};

}  // namespace corv
