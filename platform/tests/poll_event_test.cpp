#include "platform/poll_event.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <vector>

namespace corv {
namespace {

bool Readable(const PollEvent& event)
{
    pollfd p{event.Fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// The descriptor must be readable exactly while the event is set and watched: left readable after a
// Reset, a poll loop spins; not readable while set and watched, its waiter sleeps for ever.
TEST(PollEvent, DescriptorFollowsTheStateWhileWatched)
{
    enum Step { Set, Reset, Watch, Unwatch };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool set;
        bool readable;
    };
    const Case cases[] = {
        {"set", {Set}, true, true},
        {"set then reset", {Set, Reset}, false, false},
        {"set while unwatched", {Unwatch, Set}, true, false},
        {"watched again while set", {Unwatch, Set, Watch}, true, true},
        {"reset while unwatched", {Unwatch, Set, Reset, Watch}, false, false},
        {"unwatched after it was made readable, then reset", {Set, Unwatch, Reset, Watch}, false, false},
        {"unwatched, set twice, reset once", {Unwatch, Set, Set, Reset, Watch, Set}, true, true},
    };
    for (const Case& c : cases) {
        PollEvent event;
        for (Step step : c.steps) {
            switch (step) {
            case Set: event.Set(); break;
            case Reset: event.Reset(); break;
            case Watch: event.WatchFd(true); break;
            case Unwatch: event.WatchFd(false); break;
            }
        }
        EXPECT_EQ(event.IsSet(), c.set) << c.name;
        EXPECT_EQ(Readable(event), c.readable) << c.name;
    }
}

}  // namespace
}  // namespace corv
