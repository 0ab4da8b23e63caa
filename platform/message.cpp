/*
 * Records messages from any thread in one list. Post and Send append under m_mutex and then wake
 * the waiters; the queries and waits read the same list under that lock.
 */
#include "platform/message.h"

#include <algorithm>

namespace corv {

void RecordingTarget::Post(Message message)
{
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    // Notified after unlocking, so a woken waiter does not run straight into a held mutex.
    m_changed.notify_all();
}

LRESULT RecordingTarget::Send(Message message)
{
    std::function<LRESULT(const Message&)> reply;
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
        // Copied so that the handler runs without the lock and may itself post to this target or
        // read it without a deadlock.
        reply = m_reply;
    }
    m_changed.notify_all();
    return reply ? reply(message) : 0;
}

void RecordingTarget::SetReply(std::function<LRESULT(const Message&)> reply)
{
    std::lock_guard lock(m_mutex);
    m_reply = std::move(reply);
}

std::vector<Message> RecordingTarget::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<Message> RecordingTarget::MessagesWithId(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Message> out;
    for (const Message& m : m_messages)
        if (m.id == id)
            out.push_back(m);
    return out;
}

std::size_t RecordingTarget::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

void RecordingTarget::Clear()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

bool RecordingTarget::WaitFor(unsigned id, std::chrono::milliseconds timeout, std::size_t n) const
{
    // Messages recorded before the call count too, as waiting removes none.
    return WaitUntil(
        [id, n](const std::vector<Message>& all) {
            return static_cast<std::size_t>(std::count_if(all.begin(), all.end(),
                                                          [id](const Message& m) { return m.id == id; })) >= n;
        },
        timeout);
}

bool RecordingTarget::WaitUntil(const std::function<bool(const std::vector<Message>&)>& done,
                                std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The condition is tested with m_mutex held, so `done` must not call back into this target:
    // the mutex is not recursive.
    return m_changed.wait_for(lock, timeout, [&] { return done(m_messages); });
}

}  // namespace corv
