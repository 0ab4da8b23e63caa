// A manual-reset event that a poll() loop can wait on together with file descriptors.
// Set makes its descriptor readable until Reset; Set and Reset may come from any thread.
#pragma once

#include <chrono>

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
    // Readable while the event is set.
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace corv
