// Socket events delivered as window messages. One thread waits on every registered socket with epoll and
// posts (socket, event) to the view in the order the events occur. Like the event sockets this replaces, an
// event is reported once and then stays quiet until the call that consumes it re-enables it: FD_READ after a
// receive, FD_ACCEPT after an accept, FD_WRITE after a send that found the buffer full. A stream socket whose
// peer has closed reports FD_CLOSE once all data before the close has been read.
//
// Each registration has a serial number, carried in Message::object (std::uint64_t). A socket number is
// reused by the system as soon as it is closed, so the receiver checks IsCurrent before acting on an event
// that may have been queued for an earlier socket with the same number.
#pragma once

#include "platform/message.h"
#include "platform/result.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace corv::dravon {

class SocketEventLoop {
public:
    explicit SocketEventLoop(MessageTarget& target);
    ~SocketEventLoop();
    SocketEventLoop(const SocketEventLoop&) = delete;
    SocketEventLoop& operator=(const SocketEventLoop&) = delete;

    // Reports the given events (FD_* bits) of the socket with the message number. A socket already
    // registered gets a new registration.
    Status Select(int socket, unsigned message, long events);
    // Stops reporting the socket; call before closing it.
    void Deselect(int socket);
    // Reports the event again once it occurs (after the call that consumed the last report).
    void Reenable(int socket, long event);
    // Whether the event's serial is the socket's current registration.
    bool IsCurrent(int socket, std::uint64_t serial) const;

    static std::uint64_t SerialOf(const Message& message);

    // The receiver calls Taken for every event message it takes from its queue (acted on or not); while
    // none is left, Queued is 0.
    void Taken() { --m_queued; }
    int Queued() const { return m_queued; }

private:
    struct Registration {
        unsigned message = 0;
        long events = 0;   // what the socket was selected for
        long armed = 0;    // what may be reported next
        bool stream = false;
        bool closed = false;  // FD_CLOSE reported: nothing more to report
        std::uint64_t serial = 0;
    };
    void Run();
    void OnReady(int socket, std::uint32_t serial, std::uint32_t revents);
    // Caller holds m_mutex.
    void Arm(int socket, const Registration& reg);

    MessageTarget& m_target;
    int m_epoll = -1;
    int m_wake = -1;
    mutable std::mutex m_mutex;
    std::unordered_map<int, Registration> m_sockets;
    std::uint64_t m_nextSerial = 1;
    std::atomic<int> m_queued{0};  // event messages posted and not yet taken
    std::thread m_thread;
};

}  // namespace corv::dravon
