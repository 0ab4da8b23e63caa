/*
 * Answers the Clock interface from the standard clocks, or from two stored times that share one
 * mutex, so one thread can advance them while another reads.
 */
#include "platform/clock.h"

#include <thread>

namespace corv {

namespace {
class RealClock final : public Clock {
public:
    std::chrono::steady_clock::time_point Now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point WallNow() const override { return std::chrono::system_clock::now(); }
    void SleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};
}  // namespace

Clock& SystemClock()
{
    static RealClock clock;
    return clock;
}

// Monotonic time starts an hour past its epoch, so subtracting up to an hour does not go negative.
FakeClock::FakeClock()
    : m_now(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      m_wall(std::chrono::sys_days{std::chrono::year{2024} / 1 / 1})
{
}

std::chrono::steady_clock::time_point FakeClock::Now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::chrono::system_clock::time_point FakeClock::WallNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

void FakeClock::Advance(std::chrono::nanoseconds duration)
{
    std::lock_guard lock(m_mutex);
    m_now += duration;
    // system_clock may tick more coarsely than nanoseconds; the cast drops the remainder, so with
    // microsecond ticks 1500 ns adds 1 µs.
    m_wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
}

void FakeClock::SetWall(std::chrono::system_clock::time_point wall)
{
    std::lock_guard lock(m_mutex);
    // m_now stays put, so a wall-clock jump leaves intervals measured with Now() unchanged.
    m_wall = wall;
}

}  // namespace corv
