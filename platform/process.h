// Child processes started from an argv vector (never through a shell), with their output read as it comes.
// The child runs in its own process group, so a time-out or a stop ends it together with anything it
// started, and nothing else.
#pragma once

#include "platform/result.h"
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace corv {

using OutputHandler = std::function<void(std::string_view chunk)>;

struct ProcessSpec {
    // argv[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> argv;
    // Folder the child starts in; empty keeps ours.
    std::filesystem::path workingDir;
    // Called on the waiting thread with each chunk as it is read; empty discards that stream.
    OutputHandler onStdout;
    OutputHandler onStderr;
    // From the start; on expiry the child's group is killed and the run fails with TimedOut.
    std::chrono::milliseconds timeout = kInfinite;
    // When set (from any thread) the child's group is killed and the run fails with Cancelled.
    const std::atomic<bool>* stop = nullptr;
};

struct ProcessExit {
    int exitCode = -1;  // exit status when the child exited, else -1
    int signal = 0;     // the signal that ended it, else 0
    bool Succeeded() const { return signal == 0 && exitCode == 0; }
};

class ChildProcess {
public:
    static Result<ChildProcess> Start(ProcessSpec request);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed with its group and reaped.
    ~ChildProcess();

    pid_t Pid() const { return m_pid; }

    // Waits up to `wait` for output and hands what came to the handlers. True once the child has exited
    // and both pipes are drained (then Finish returns at once).
    Result<bool> Pump(std::chrono::milliseconds wait);
    // Pumps until the child is done, its time-out passes or the stop flag is set, and reaps it.
    Result<ProcessExit> Finish();
    // Kills the child's process group (SIGKILL) if the child has not been reaped yet.
    void Kill();

private:
    ChildProcess() = default;
    void CloseFds();
    bool ReapNoHang();
    void ReapBlocking();
    void Drain(int& fd, const OutputHandler& handler, bool untilEof);

    ProcessSpec m_request;
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};

// Starts the child and waits for it (see ProcessSpec for the time-out and stop flag).
Result<ProcessExit> RunProcess(ProcessSpec request);

}  // namespace corv
