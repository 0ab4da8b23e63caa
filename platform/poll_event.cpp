#include "platform/poll_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace corv {

PollEvent::PollEvent(bool initiallySet)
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
    std::uint64_t one = 1;
    m_sets.fetch_add(1, std::memory_order_release);
    // EAGAIN only when the counter is about to overflow, and then the event is set anyway.
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PollEvent::Reset()
{
    std::uint64_t value = 0;
    while (::read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool PollEvent::IsSet() const
{
    return Wait(std::chrono::milliseconds(0));
}

bool PollEvent::Wait(std::chrono::milliseconds timeout) const
{
    pollfd p{m_fd, POLLIN, 0};
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int wait = -1;
        if (timeout != kInfinite) {
            auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start);
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int rc = ::poll(&p, 1, wait);
        if (rc > 0) {
            (void)m_sets.load(std::memory_order_acquire);
            return true;
        }
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace corv
