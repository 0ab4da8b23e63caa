// A manual-reset event that a poll() loop can wait on together with file descriptors.
// Set makes its descriptor readable until Reset; Set and Reset may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/sync.h"

namespace corv {

class PollEvent {
public:
    explicit PollEvent(bool initiallySet = false);
    ~PollEvent();
    PollEvent(const PollEvent&) = delete;
    PollEvent& operator=(const PollEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was signalled within the time-out.
    bool Wait(std::chrono::milliseconds timeout = kInfinite) const;
    // Readable while the event is set. A thread that saw it readable in its own poll() calls IsSet()
    // before touching what the setter prepared: that call orders the setter's writes before its reads.
    int Fd() const { return m_fd; }
    // While the descriptor is not watched, Set and Reset change only the state, without a system call;
    // watching it again makes it readable at once when the event is set. For an event that is set and
    // reset for every block of a stream but waited on only now and then. Wait needs it watched.
    void WatchFd(bool watched);

private:
    void MakeReadable();  // under m_mutex

    int m_fd = -1;
    // Set and Reset change the state and the descriptor together under the lock, so the descriptor is
    // readable exactly while the state is set (and the descriptor watched), and a call that changes
    // nothing makes no system call.
    // The state is released when set and acquired by IsSet.
    std::mutex m_mutex;
    std::atomic<bool> m_state{false};
    bool m_fdWatched = true;   // under m_mutex
    bool m_fdReadable = false; // under m_mutex: the descriptor's counter is not 0
};

}  // namespace corv
