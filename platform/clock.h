// Clocks are passed in, so code that waits, stamps or expires can be tested on a fake clock.
#pragma once

#include <chrono>
#include <mutex>

namespace corv {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for deadlines and intervals.
    virtual std::chrono::steady_clock::time_point Now() const = 0;
    // Wall-clock time, for time stamps and file names.
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
    virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
};

// The real clocks of the machine.
Clock& SystemClock();

// A clock that moves only when told to; SleepFor advances it at once.
class FakeClock : public Clock {
public:
    FakeClock();
    std::chrono::steady_clock::time_point Now() const override;
    std::chrono::system_clock::time_point WallNow() const override;
    void SleepFor(std::chrono::nanoseconds duration) override { Advance(duration); }

    void Advance(std::chrono::nanoseconds duration);
    void SetWall(std::chrono::system_clock::time_point wall);

private:
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_now;
    std::chrono::system_clock::time_point m_wall;
};

}  // namespace corv
