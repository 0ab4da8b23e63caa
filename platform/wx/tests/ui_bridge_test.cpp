#include "platform/wx/ui_thread.h"
#include "platform/wx/wx_message_target.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace corv {
namespace {

TEST(UiBridge, CallOnUiRunsOnTheUiThreadAndReturnsItsValue)
{
    ASSERT_FALSE(IsUiThread());
    auto value = CallOnUi([] { return IsUiThread() ? 42 : -1; });
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 42);

    // On the UI thread the call runs at once, even from inside another UI call.
    auto nested = CallOnUi([] { return CallOnUi([] { return std::string("direct"); }); });
    ASSERT_TRUE(nested && *nested);
    EXPECT_EQ(**nested, "direct");

    EXPECT_THROW(CallOnUi([]() -> int { throw std::runtime_error("from the UI"); }), std::runtime_error);

    std::atomic<bool> ran{false};
    ASSERT_TRUE(RunOnUi([&] { ran = IsUiThread(); }));
    EXPECT_TRUE(CallOnUi([] {}));  // runs after the queued call
    EXPECT_TRUE(ran);
}

TEST(UiBridge, PostedMessagesArriveInOrderFromEachThread)
{
    constexpr int kThreads = 4, kPerThread = 2500;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> lastSeq(kThreads, -1);
    int received = 0, outOfOrder = 0, offUi = 0;

    auto frame = CallOnUi([] { return new wxFrame(nullptr, wxID_ANY, "target"); });
    ASSERT_TRUE(frame);
    WxMessageTarget target(*frame, [&](const Message& m) -> LRESULT {
        std::lock_guard lock(mutex);
        if (!IsUiThread())
            ++offUi;
        int sender = static_cast<int>(m.wParam), seq = static_cast<int>(m.lParam);
        if (seq != lastSeq[sender] + 1)
            ++outOfOrder;
        lastSeq[sender] = seq;
        ++received;
        arrived.notify_all();
        return seq;
    });

    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                target.Post(WM_USER + 1, static_cast<WPARAM>(t), i);
        });
    for (auto& s : senders)
        s.join();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 20s, [&] { return received == kThreads * kPerThread; })) << received;
        EXPECT_EQ(outOfOrder, 0);
        EXPECT_EQ(offUi, 0);
    }
    // Send waits for the handler and returns its result.
    EXPECT_EQ(target.Send(WM_USER + 2, 0, kPerThread), kPerThread);
    CallOnUi([&] { (*frame)->Destroy(); });
}

// Runs last in this binary's order: the UI thread starts closing while workers wait on it.
TEST(UiBridge, WaitingWorkersAreReleasedWhenTheUiCloses)
{
    std::atomic<int> ranOnUi{0}, emptyResults{0}, calling{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            bool counted = false;
            while (!stop) {
                auto r = CallOnUi([&] { return ++ranOnUi; });
                if (!r) {
                    ++emptyResults;
                    return;
                }
                if (!counted) {
                    counted = true;
                    ++calling;
                }
            }
        });
    // Every worker has had a call run and goes on calling.
    EXPECT_TRUE(test::WaitUntil([&] { return calling.load() == 4; }));

    // The UI thread closes and joins the workers while they are inside CallOnUi: without the closing
    // flag this would wait forever, since the UI thread no longer runs their calls.
    std::mutex mutex;
    std::condition_variable joined;
    bool done = false;
    ASSERT_TRUE(RunOnUi([&] {
        SetUiShuttingDown(true);
        for (auto& w : workers)
            w.join();
        std::lock_guard lock(mutex);
        done = true;
        joined.notify_all();
    }));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(joined.wait_for(lock, 10s, [&] { return done; })) << "UI thread deadlocked joining the workers";
    EXPECT_EQ(emptyResults, 4);
    EXPECT_GT(ranOnUi, 0);
    EXPECT_FALSE(CallOnUi([] { return 1; }).has_value());
    EXPECT_FALSE(RunOnUi([] {}));
    SetUiShuttingDown(false);
    EXPECT_EQ(CallOnUi([] { return 2; }).value_or(0), 2);
}

// A page that ends while its worker runs: the UI thread tells the worker to stop and joins it, while the
// worker, stopping, asks the UI thread for a message. The call returns empty instead of waiting for the
// joining thread, the join ends, and calls reach the UI thread again afterwards.
TEST(UiBridge, AWorkerJoinedFromTheUiIsNotLeftWaitingForIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> answered{-1};
    std::thread worker;
    std::mutex mutex;
    std::condition_variable joined;
    bool done = false;
    ASSERT_TRUE(RunOnUi([&] {
        worker = std::thread([&] {
            stop.wait(false);
            // Told to stop, the worker reports it on the UI thread, as a page's task does with its message.
            answered = CallOnUi([] { return 1; }).value_or(0);
        });
        stop = true;
        stop.notify_one();
        JoinFromUi(worker);
        std::lock_guard lock(mutex);
        done = true;
        joined.notify_all();
    }));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(joined.wait_for(lock, 10s, [&] { return done; })) << "UI thread deadlocked joining the worker";
    EXPECT_EQ(answered.load(), 0);
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(CallOnUi([] { return 2; }).value_or(0), 2);
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
