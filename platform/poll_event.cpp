/*
 * A flag that threads set, reset and wait for, paired with an eventfd so that poll can see it.
 * m_state is the flag itself; Set writes to the descriptor only while it is watched, so
 * m_fdWatched must be true for a Set to wake a sleeping Wait. m_mutex keeps the flag and the
 * descriptor in step.
 */
#include "platform/poll_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace corv {

PollEvent::PollEvent(bool initiallySet) : m_state(initiallySet), m_fdReadable(initiallySet)
{
    m_fd = eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0) {
        // Without it no port monitor can run; this only happens when the process is out of descriptors.
        std::perror("eventfd");
        std::abort();
    }
}

PollEvent::~PollEvent()
{
    ::close(m_fd);
}

void PollEvent::Set()
{
    std::lock_guard lock(m_mutex);
    if (m_state.load(std::memory_order_relaxed))
        return;
    // Pairs with the acquire in IsSet: whoever sees true also sees what the setter wrote before.
    m_state.store(true, std::memory_order_release);
    if (m_fdWatched)
        MakeReadable();
}

// Called with m_mutex held. m_fdReadable stops a second write, so the counter does not pass 1.
void PollEvent::MakeReadable()
{
    if (m_fdReadable)
        return;
    m_fdReadable = true;
    std::uint64_t one = 1;
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PollEvent::WatchFd(bool watched)
{
    std::lock_guard lock(m_mutex);
    m_fdWatched = watched;
    // Catches up on a Set made while nobody watched.
    if (watched && m_state.load(std::memory_order_relaxed))
        MakeReadable();
}

void PollEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    if (!m_state.load(std::memory_order_relaxed))
        return;
    m_state.store(false, std::memory_order_relaxed);
    if (!m_fdReadable)
        return;
    m_fdReadable = false;
    std::uint64_t value = 0;
    // One read takes the whole count and leaves zero, so poll no longer reports the descriptor.
    while (::read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool PollEvent::IsSet() const
{
    return m_state.load(std::memory_order_acquire);
}

bool PollEvent::Wait(std::chrono::milliseconds timeout) const
{
    if (IsSet())
        return true;
    pollfd p{m_fd, POLLIN, 0};
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int wait = -1;
        if (timeout != kInfinite) {
            // Measured from the start each round, so signals do not lengthen the wait: 100 ms
            // interrupted after 30 polls again for 70.
            auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start);
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int rc = ::poll(&p, 1, wait);
        if (rc > 0) {
            (void)IsSet();  // orders what the setter prepared before the caller's reads
            return true;
        }
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace corv
