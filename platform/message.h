// Window messages without windows. A MessageTarget receives numbered messages with two integer
// parameters, as the programs' windows do; Post queues and returns, Send returns the handler's result.
// Pointers never travel in the parameters: a message that carries data owns it in `data` or `object`.
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace corv {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_APP = 0x8000;

struct Message {
    unsigned id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string data;  // bytes or text owned by the message
    std::any object;   // any other payload owned by the message
};

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Queues the message for the target's thread and returns at once.
    virtual void Post(Message message) = 0;
    // Runs the target's handler and returns its result; from another thread this waits for it.
    virtual LRESULT Send(Message message) = 0;

    void Post(unsigned id, WPARAM w = 0, LPARAM l = 0) { Post(Message{id, w, l, {}, {}}); }
    LRESULT Send(unsigned id, WPARAM w = 0, LPARAM l = 0) { return Send(Message{id, w, l, {}, {}}); }
};

// Calls a handler on the calling thread for both Post and Send. For wiring logic objects together
// where no thread hop is wanted.
class DirectTarget : public MessageTarget {
public:
    using Handler = std::function<LRESULT(const Message&)>;
    explicit DirectTarget(Handler handler) : m_handler(std::move(handler)) {}
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override { m_handler(message); }
    LRESULT Send(Message message) override { return m_handler(message); }

private:
    Handler m_handler;
};

// Keeps every message it gets, in order, for tests. Send answers with the reply handler's value (0 by default).
class RecordingTarget : public MessageTarget {
public:
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override;
    LRESULT Send(Message message) override;

    void SetReply(std::function<LRESULT(const Message&)> reply);
    std::vector<Message> Messages() const;
    std::vector<Message> MessagesWithId(unsigned id) const;
    std::size_t Count() const;
    void Clear();
    // Waits until a message with the id has arrived (count of them >= n); false after the time-out.
    bool WaitFor(unsigned id, std::chrono::milliseconds timeout, std::size_t n = 1) const;
    bool WaitUntil(const std::function<bool(const std::vector<Message>&)>& done,
                   std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Message> m_messages;
    std::function<LRESULT(const Message&)> m_reply;
};

}  // namespace corv
