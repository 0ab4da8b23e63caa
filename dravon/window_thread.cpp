/*
 * Callers append items to one locked queue, and a single thread takes them from the front and runs
 * them. A blocking caller shares a Waiter with its item and sleeps until the thread finishes it.
 * Once the stop flag is set, new items are refused and Run releases the waiters still queued.
 */
#include "dravon/window_thread.h"

namespace corv::dravon {

struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;

    void Finish(LRESULT value)
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
            result = value;
        }
        // The caller may already have woken and dropped its reference; the item's shared pointer
        // keeps the Waiter alive through this call.
        done.notify_all();
    }
    LRESULT Wait()
    {
        std::unique_lock lock(mutex);
        // Finish may run before the wait begins; the flag then lets it return at once.
        done.wait(lock, [this] { return finished; });
        return result;
    }
};

WindowThread::WindowThread(Handler handler) : m_handler(std::move(handler))
{
    m_thread = std::thread([this] { Run(); });
}

WindowThread::~WindowThread()
{
    Stop();
}

void WindowThread::Post(Message message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(Item{std::move(message), {}, {}});
    }
    m_ready.notify_one();
}

LRESULT WindowThread::Send(Message message)
{
    // Queuing here would deadlock, with the thread waiting for itself.
    if (OnWindowThread())
        return m_handler(message);
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return 0;
        m_queue.push_back(Item{std::move(message), {}, waiter});
    }
    m_ready.notify_one();
    return waiter->Wait();
}

void WindowThread::Call(const std::function<void()>& fn)
{
    if (OnWindowThread()) {
        fn();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        Item item;
        item.call = fn;
        item.waiter = waiter;
        m_queue.push_back(std::move(item));
    }
    m_ready.notify_one();
    waiter->Wait();
}

void WindowThread::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    // A thread cannot join itself, so a Stop from inside the handler only sets the flag.
    if (m_thread.joinable() && !OnWindowThread())
        m_thread.join();
}

std::size_t WindowThread::Queued()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void WindowThread::Run()
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Tested before the queue, so with three items left none runs and their senders get 0.
            if (m_stopping) {
                for (Item& left : m_queue)
                    if (left.waiter)
                        left.waiter->Finish(0);
                m_queue.clear();
                return;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The lock is released by now, so the handler can itself post.
        LRESULT result = 0;
        if (item.call)
            item.call();
        else
            result = m_handler(item.message);
        if (item.waiter)
            item.waiter->Finish(result);
    }
}

}  // namespace corv::dravon
