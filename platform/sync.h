// Threading primitives with the semantics the code ported from the Windows API expects:
// a re-entrant critical section, manual- and auto-reset events that can be waited on together,
// and monotonic tick counts.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace corv {

// A critical section may be entered again by the thread that holds it.
class CriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

    // BasicLockable, so std::lock_guard / std::unique_lock work too.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

using CriticalSectionLock = std::lock_guard<CriticalSection>;

inline constexpr std::chrono::milliseconds kInfinite = std::chrono::milliseconds::max();

// An event object. A manual-reset event stays signalled until Reset; an auto-reset event
// releases exactly one waiter and returns to non-signalled.
class Event {
public:
    enum class Mode { ManualReset, AutoReset };
    explicit Event(Mode mode = Mode::ManualReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was signalled within the time-out.
    bool Wait(std::chrono::milliseconds timeout = kInfinite);

    // Index of the first signalled event in the list, or nullopt after the time-out.
    static std::optional<std::size_t> WaitAny(std::initializer_list<Event*> events,
                                              std::chrono::milliseconds timeout = kInfinite);

private:
    bool TryTake();  // caller holds the shared lock
    bool m_set;
    bool m_auto;
};

// Milliseconds on a monotonic clock; wraps like the 32-bit tick count of the platform it replaces.
std::uint32_t GetTickCount();
// Milliseconds on a monotonic clock, never wrapping.
std::uint64_t MonotonicMs();
void Sleep(std::chrono::milliseconds duration);

}  // namespace corv
