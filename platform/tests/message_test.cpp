/*
 * Posts from four threads into one RecordingTarget and checks that no message is lost or cut, then
 * checks the reply that Send hands back and how WaitFor behaves with a late and an absent message.
 */
#include "platform/message.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

TEST(RecordingTarget, KeepsOrderAndPayloadAcrossThreads)
{
    RecordingTarget target;
    constexpr int kPerThread = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&target, t] {
            for (int i = 0; i < kPerThread; ++i)
                target.Post(Message{WM_USER + 1, static_cast<WPARAM>(t), i, std::string("x\0y", 3), {}});
        });
    for (auto& th : threads)
        th.join();
    auto all = target.Messages();
    ASSERT_EQ(all.size(), 4u * kPerThread);
    // next[s] is the lParam due from sender s, whose number travels in wParam; senders may
    // interleave, so order is checked per sender.
    std::vector<LPARAM> next(4, 0);
    for (const Message& m : all) {
        EXPECT_EQ(m.lParam, next[m.wParam]++) << "messages of one sender arrive in the order posted";
        EXPECT_EQ(m.data.size(), 3u) << "a NUL byte in the payload is kept";
    }
}

TEST(RecordingTarget, SendReturnsReplyAndWaitForSeesLatePost)
{
    RecordingTarget target;
    target.SetReply([](const Message& m) { return static_cast<LRESULT>(m.wParam * 2); });
    EXPECT_EQ(target.Send(WM_USER + 2, 21), 42);
    std::thread late([&] {
        std::this_thread::sleep_for(10ms);
        target.Post(WM_USER + 3);
    });
    EXPECT_TRUE(target.WaitFor(WM_USER + 3, 5s));
    late.join();
    // This message is never posted, so the wait has to run out.
    EXPECT_FALSE(target.WaitFor(WM_USER + 4, 1ms));
}

}  // namespace
}  // namespace corv
