/*
 * Exercises events, a lock and a fake clock through their public calls. Waits of 0ms poll an event
 * without blocking, and helper threads are joined before their results are checked.
 */
#include "platform/clock.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    Event e(Event::Mode::ManualReset);
    EXPECT_FALSE(e.Wait(0ms));
    e.Set();
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_TRUE(e.Wait(0ms));
    e.Reset();
    EXPECT_FALSE(e.Wait(0ms));
}

TEST(Event, AutoResetReleasesOneWaiter)
{
    // The second argument starts the event signalled, so the first wait succeeds without Set() and
    // uses the signal up.
    Event e(Event::Mode::AutoReset, true);
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_FALSE(e.Wait(0ms));
}

TEST(Event, WaitAnyReturnsFirstSignalledIndexOrTimesOut)
{
    Event a, b(Event::Mode::AutoReset), c;
    EXPECT_FALSE(Event::WaitAny({&a, &b, &c}, 5ms).has_value());
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        b.Set();
    });
    auto hit = Event::WaitAny({&a, &b, &c}, 5s);
    setter.join();
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, 1u);
    EXPECT_FALSE(b.IsSet()) << "an auto-reset event is consumed by the wait that takes it";
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CriticalSection cs;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            CriticalSectionLock outer(cs);
            // Taken while the same thread still holds outer, so a lock that is not reentrant would
            // hang here. counter is a plain int: increments lost between the threads would leave
            // it below 20000.
            CriticalSectionLock inner(cs);
            ++counter;
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 20000);
}

TEST(FakeClock, MovesOnlyWhenAdvanced)
{
    FakeClock clock;
    auto t0 = clock.Now();
    auto w0 = clock.WallNow();
    EXPECT_EQ(clock.Now(), t0);
    clock.SleepFor(250ms);
    EXPECT_EQ(clock.Now() - t0, 250ms);
    EXPECT_EQ(clock.WallNow() - w0, 250ms);
}

}  // namespace
}  // namespace corv
