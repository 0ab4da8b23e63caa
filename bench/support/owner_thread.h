// The page host's thread for benchmarks: one thread that handles posted notices in order, as a window's
// thread does, and a target that hands a port's notices to it.
#pragma once

#include "platform/message.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace corv::bench {

class OwnerThread {
public:
    struct Target : corv::MessageTarget {
        Target(OwnerThread& owner, std::function<corv::LRESULT(const corv::Message&)> handler)
            : owner(owner), handler(std::move(handler))
        {
        }
        using corv::MessageTarget::Post;
        using corv::MessageTarget::Send;
        void Post(corv::Message message) override
        {
            owner.Push([this, message] { handler(message); });
        }
        corv::LRESULT Send(corv::Message message) override { return handler(message); }
        OwnerThread& owner;
        std::function<corv::LRESULT(const corv::Message&)> handler;
    };

    // `name` names the thread in thread lists (at most 15 characters), so a benchmark can tell its CPU apart.
    explicit OwnerThread(const char* name = "owner") : m_thread([this] { Run(); })
    {
        ::pthread_setname_np(m_thread.native_handle(), name);
    }
    ~OwnerThread()
    {
        Push({});
        m_thread.join();
    }
    void Push(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_changed.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            if (!task)
                return;
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
};

// What PageHostPortDeps::makeOwner wants: targets whose notices run on the given thread.
inline auto OwnerOn(OwnerThread& thread)
{
    return [&thread](std::function<corv::LRESULT(const corv::Message&)> handler) {
        return std::unique_ptr<corv::MessageTarget>(new OwnerThread::Target(thread, std::move(handler)));
    };
}

}  // namespace corv::bench
