// Socket events delivered to the window's thread. One thread waits on every registered socket with epoll and
// queues (socket, event) pairs in the order the events occur; the window gets one WM_SOCKET_EVENTS_READY
// whenever the queue turns from empty to not empty, and takes every queued event at once with TakeEvents.
// Like the event sockets this replaces, an event is reported once and then stays quiet until the call that
// consumes it re-enables it: FD_READ after a receive, FD_ACCEPT after an accept, FD_WRITE after a send that
// found the buffer full. A stream socket whose peer has closed reports FD_CLOSE once all data before the
// close has been read.
//
// Each registration has a serial number, carried with each event. A socket number is reused by the system
// as soon as it is closed, so the receiver checks IsCurrent before acting on an event that may have been
// queued for an earlier socket with the same number.
#pragma once

#include "platform/message.h"
#include "platform/result.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corv::dravon {

struct SocketEvent {
    unsigned message = 0;  // the number the socket was selected with (WM_SOCKET_ACCEPT, WM_SOCKET_EVENT)
    int socket = -1;
    long event = 0;  // one FD_* code
    std::uint64_t serial = 0;
};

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
    // Reports the event again once it occurs (after the call that consumed the last report). `maybeLeft`:
    // that call may have left some of it behind (a read that filled its buffer, an accept while others
    // may wait), so whether the event holds now is looked at rather than waited for.
    void Reenable(int socket, long event, bool maybeLeft = false);
    // Whether the event's serial is the socket's current registration.
    bool IsCurrent(int socket, std::uint64_t serial) const;

    // The events queued since the last call, oldest first, into `out` (cleared first; its memory is kept).
    void TakeEvents(std::vector<SocketEvent>& out);
    // Whether events are queued that TakeEvents has not taken yet, after taking what readiness the system
    // holds; a WM_SOCKET_EVENTS_READY for them is on its way. Call from the thread the events are posted to.
    bool EventsWaiting();

private:
    struct Registration {
        unsigned message = 0;
        long events = 0;   // what the socket was selected for
        long armed = 0;    // what may be reported next
        bool stream = false;
        bool listening = false;
        bool closed = false;  // FD_CLOSE reported: nothing more to report
        // A datagram socket is one socket for every peer: left in the epoll set while its datagrams are
        // being taken, each further datagram would wake the loop. Its entry is armed once per report instead.
        bool oneShot = false;
        bool watchWrite = false;  // EPOLLOUT is in the socket's epoll entry
        bool urgent = false;      // the peer sent urgent data: every read is followed by a look for more
        std::uint32_t seen = 0;  // readiness epoll told of and not yet reported
        std::uint64_t serial = 0;
    };
    void Run();
    void OnReady(int socket, std::uint32_t serial, std::uint32_t revents);
    // Caller holds m_mutex. Takes the readiness the epoll set holds now, without waiting.
    void TakeReadiness();
    // Caller holds m_mutex. Turns what was seen into reports, as far as they are armed.
    void Evaluate(int socket, Registration& reg);
    // Caller holds m_mutex. Whether input (data, a datagram, a connection, the end of the stream) waits.
    bool InputWaiting(int socket, const Registration& reg) const;
    // Caller holds m_mutex.
    int Watch(int socket, const Registration& reg, int op);
    void Queue(const Registration& reg, int socket, long event);

    MessageTarget& m_target;
    int m_epoll = -1;
    int m_wake = -1;
    mutable std::mutex m_mutex;
    std::unordered_map<int, Registration> m_sockets;
    std::uint64_t m_nextSerial = 1;
    std::vector<SocketEvent> m_events;  // reported, not yet taken
    bool m_readyPosted = false;         // WM_SOCKET_EVENTS_READY is on its way and has not taken them yet
    std::thread m_thread;
};

}  // namespace corv::dravon
