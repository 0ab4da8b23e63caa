// Wakes threads that wait for received text. The receive path notifies after it has appended a block
// to the shared buffers; a waiting thread sleeps here instead of polling the buffer every few ms.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corv {

class RxWakeup {
public:
    // Counter of notifications so far; pass it to WaitAfter to miss none that come in between.
    std::uint64_t Generation() const
    {
        std::lock_guard lock(m_mutex);
        return m_generation;
    }
    void Notify()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_generation;
        }
        m_cv.notify_all();
    }
    // True when a notification came after `generation`; false when the time-out passed first.
    bool WaitAfter(std::uint64_t generation, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_generation != generation; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::uint64_t m_generation = 0;
};

}  // namespace corv
