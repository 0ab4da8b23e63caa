#include "platform/sync.h"

#include <condition_variable>
#include <thread>

namespace corv {

namespace {
// All events share one lock and one condition variable. A program holds few events and they fire
// rarely, and a shared condition is what makes waiting on several of them at once simple and exact.
std::mutex& EventLock()
{
    static std::mutex m;
    return m;
}
std::condition_variable& EventCondition()
{
    static std::condition_variable c;
    return c;
}
}  // namespace

Event::Event(Mode mode, bool initiallySet) : m_set(initiallySet), m_auto(mode == Mode::AutoReset) {}

void Event::Set()
{
    {
        std::lock_guard lock(EventLock());
        m_set = true;
    }
    EventCondition().notify_all();
}

void Event::Reset()
{
    std::lock_guard lock(EventLock());
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(EventLock());
    return m_set;
}

bool Event::TryTake()
{
    if (!m_set)
        return false;
    if (m_auto)
        m_set = false;
    return true;
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    return WaitAny({this}, timeout).has_value();
}

std::optional<std::size_t> Event::WaitAny(std::initializer_list<Event*> events,
                                          std::chrono::milliseconds timeout)
{
    std::unique_lock lock(EventLock());
    std::optional<std::size_t> hit;
    auto check = [&] {
        std::size_t i = 0;
        for (Event* e : events) {
            if (e->TryTake()) {
                hit = i;
                return true;
            }
            ++i;
        }
        return false;
    };
    if (timeout == kInfinite) {
        EventCondition().wait(lock, check);
    } else {
        EventCondition().wait_for(lock, timeout, check);
    }
    return hit;
}

std::uint64_t MonotonicMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t GetTickCount()
{
    return static_cast<std::uint32_t>(MonotonicMs());
}

void Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

}  // namespace corv
