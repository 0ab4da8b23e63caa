// A window's message queue without a window: one thread runs the handler for every message, in the order
// they were posted. Send from that thread runs the handler at once; from another thread it waits until the
// handler ran. The server core runs on one of these where no user interface is present.
#pragma once

#include "platform/message.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corv::dravon {

class WindowThread : public MessageTarget {
public:
    using Handler = std::function<LRESULT(const Message&)>;
    explicit WindowThread(Handler handler);
    ~WindowThread() override;
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override;
    // 0 without running the handler once the thread has stopped.
    LRESULT Send(Message message) override;
    // Runs fn on the window's thread and waits for it (at once when already there).
    void Call(const std::function<void()>& fn);

    // Ends the thread after the message in hand; queued messages are dropped, waiting senders released.
    void Stop();
    bool OnWindowThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Messages and calls posted and not yet taken up by the thread.
    std::size_t Queued();

private:
    struct Item {
        Message message;
        std::function<void()> call;
        std::shared_ptr<struct Waiter> waiter;
    };
    void Run();

    Handler m_handler;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Item> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace corv::dravon
