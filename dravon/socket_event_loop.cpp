#include "dravon/socket_event_loop.h"

#include "dravon/dravon_messages.h"

#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corv::dravon {

namespace {
// The epoll data word holds the socket and the low half of its registration serial.
std::uint64_t Key(int socket, std::uint64_t serial)
{
    return (serial << 32) | static_cast<std::uint32_t>(socket);
}

constexpr std::uint32_t kInput = EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR;
constexpr std::uint32_t kGone = EPOLLRDHUP | EPOLLHUP | EPOLLERR;

bool TransientError(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}
}  // namespace

SocketEventLoop::SocketEventLoop(MessageTarget& target) : m_target(target)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = ~std::uint64_t{0};
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    m_thread = std::thread([this] { Run(); });
}

SocketEventLoop::~SocketEventLoop()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_wake);
    ::close(m_epoll);
}

Status SocketEventLoop::Select(int socket, unsigned message, long events)
{
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return Error::FromErrno("select socket events", errno);
    std::lock_guard lock(m_mutex);
    if (m_sockets.erase(socket) > 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    Registration reg;
    reg.message = message;
    reg.events = events;
    reg.armed = events;
    reg.stream = type == SOCK_STREAM;
    reg.oneShot = type == SOCK_DGRAM;
    reg.listening = (events & FD_ACCEPT) != 0;
    reg.watchWrite = (events & FD_WRITE) != 0;
    reg.serial = m_nextSerial++;
    // Registered once, edge-triggered: what is armed or not is kept here, so taking an event and asking for
    // the next one costs no call on the epoll set.
    if (Watch(socket, reg, EPOLL_CTL_ADD) != 0)
        return Error::FromErrno("select socket events", errno);
    m_sockets.emplace(socket, reg);
    return {};
}

void SocketEventLoop::Deselect(int socket)
{
    std::lock_guard lock(m_mutex);
    if (m_sockets.erase(socket) > 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
}

void SocketEventLoop::Reenable(int socket, long event, bool maybeLeft)
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sockets.find(socket);
        if (it == m_sockets.end())
            return;
        Registration& reg = it->second;
        if (reg.closed)
            return;
        reg.armed |= event & reg.events;
        if (reg.oneShot) {
            // Armed again, the entry reports at once what already waits.
            Watch(socket, reg, EPOLL_CTL_MOD);
            return;
        }
        if (event & (FD_READ | FD_ACCEPT)) {
            // Input that came while the event was not armed, input the last call may have left, and the end
            // of a stream whose peer has gone bring no further edge: whether it waits is looked at now.
            // So may a read that stopped at a peer's urgent byte, however little it took.
            if (maybeLeft || reg.urgent || (reg.seen & kInput)) {
                if (InputWaiting(socket, reg))
                    reg.seen |= EPOLLIN;
                else
                    reg.seen &= ~kInput;
            }
        }
        const std::size_t before = m_events.size();
        Evaluate(socket, reg);
        post = m_events.size() > before && !m_readyPosted;
        m_readyPosted = m_readyPosted || post;
    }
    if (post)
        m_target.Post(WM_SOCKET_EVENTS_READY);
}

bool SocketEventLoop::IsCurrent(int socket, std::uint64_t serial) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sockets.find(socket);
    return it != m_sockets.end() && it->second.serial == serial;
}

void SocketEventLoop::TakeEvents(std::vector<SocketEvent>& out)
{
    out.clear();
    std::lock_guard lock(m_mutex);
    out.swap(m_events);
    m_readyPosted = false;
}

bool SocketEventLoop::EventsWaiting()
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        // Readiness the system holds is taken here rather than left for the loop's thread: the caller is
        // awake already, and the events it comes to reach it without a hand-off from that thread.
        if (m_events.empty())
            TakeReadiness();
        if (m_events.empty())
            return false;
        post = !m_readyPosted;
        m_readyPosted = true;
    }
    if (post)
        m_target.Post(WM_SOCKET_EVENTS_READY);
    return true;
}

void SocketEventLoop::TakeReadiness()
{
    epoll_event ready[64];
    const int n = ::epoll_wait(m_epoll, ready, 64, 0);
    for (int i = 0; i < n; ++i) {
        // The stop signal stays for the loop's thread: its counter is not read, so it is reported again.
        if (ready[i].data.u64 == ~std::uint64_t{0})
            continue;
        OnReady(static_cast<int>(static_cast<std::uint32_t>(ready[i].data.u64)),
                static_cast<std::uint32_t>(ready[i].data.u64 >> 32), ready[i].events);
    }
}

bool SocketEventLoop::InputWaiting(int socket, const Registration& reg) const
{
    if (reg.listening) {
        pollfd p{socket, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP));
    }
    // A byte or a datagram (an empty one too) to take, the end of the stream, or an error to collect.
    char probe;
    const ssize_t got = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return got >= 0 || !TransientError(errno);
}

void SocketEventLoop::Queue(const Registration& reg, int socket, long event)
{
    m_events.push_back(SocketEvent{reg.message, socket, event, reg.serial});
}

void SocketEventLoop::Evaluate(int socket, Registration& reg)
{
    const std::uint32_t seen = reg.seen;
    const std::uint32_t input = seen & kInput;
    if (input && (reg.armed & FD_ACCEPT)) {
        Queue(reg, socket, FD_ACCEPT);
        reg.armed &= ~FD_ACCEPT;
        reg.seen &= ~kInput;
    } else if (input && (reg.armed & FD_READ)) {
        bool closed = false;
        if (reg.stream && (input & kGone)) {
            // The peer has gone; data sent before that is still to be read first. The sign stays, for the
            // read after the last data finds no edge to wait for.
            char probe;
            ssize_t got = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            closed = got == 0 || (got < 0 && !TransientError(errno));
        }
        if (closed) {
            if (reg.events & FD_CLOSE)
                Queue(reg, socket, FD_CLOSE);
            reg.closed = true;
            reg.armed = 0;
            reg.seen = 0;
        } else {
            Queue(reg, socket, FD_READ);
            reg.armed &= ~FD_READ;
            reg.seen &= kGone;
            if (!reg.stream)
                reg.seen = 0;
        }
    }
    if ((reg.seen & EPOLLOUT) && (reg.armed & FD_WRITE)) {
        Queue(reg, socket, FD_WRITE);
        reg.armed &= ~FD_WRITE;
    }
    reg.seen &= ~static_cast<std::uint32_t>(EPOLLOUT);
    if (reg.oneShot) {
        // The report disarmed the entry. What is still armed is armed again, except after an error, which
        // epoll reports whatever is asked for: that waits until the reader asks for input again.
        const bool error = (seen & (EPOLLERR | EPOLLHUP)) && !(reg.armed & FD_READ);
        reg.seen = 0;
        if ((reg.armed & (FD_READ | FD_WRITE)) && !error)
            Watch(socket, reg, EPOLL_CTL_MOD);
        return;
    }
    // Room to write is watched only while FD_WRITE is armed, or every send whose data leaves the buffer could
    // wake the loop. Adding it back reports at once when there is room by then.
    const bool watchWrite = (reg.armed & FD_WRITE) && !reg.closed;
    if (watchWrite != reg.watchWrite) {
        reg.watchWrite = watchWrite;
        Watch(socket, reg, EPOLL_CTL_MOD);
    }
}

int SocketEventLoop::Watch(int socket, const Registration& reg, int op)
{
    epoll_event ev{};
    ev.data.u64 = Key(socket, reg.serial);
    if (reg.oneShot) {
        ev.events = EPOLLONESHOT;
        if (reg.armed & FD_READ)
            ev.events |= EPOLLIN;
        if (reg.armed & FD_WRITE)
            ev.events |= EPOLLOUT;
        return ::epoll_ctl(m_epoll, op, socket, &ev);
    }
    ev.events = EPOLLET | (reg.watchWrite ? EPOLLOUT : 0u);
    if (reg.events & (FD_READ | FD_ACCEPT | FD_CLOSE))
        ev.events |= reg.listening ? EPOLLIN : EPOLLIN | EPOLLRDHUP | EPOLLPRI;
    return ::epoll_ctl(m_epoll, op, socket, &ev);
}

void SocketEventLoop::Run()
{
    epoll_event events[64];
    for (;;) {
        int n = ::epoll_wait(m_epoll, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bool post = false;
        {
            std::lock_guard lock(m_mutex);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == ~std::uint64_t{0})
                    return;
                auto socket = static_cast<int>(static_cast<std::uint32_t>(events[i].data.u64));
                auto serial = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
                OnReady(socket, serial, events[i].events);
            }
            post = !m_events.empty() && !m_readyPosted;
            m_readyPosted = m_readyPosted || post;
        }
        if (post)
            m_target.Post(WM_SOCKET_EVENTS_READY);
    }
}

void SocketEventLoop::OnReady(int socket, std::uint32_t serial, std::uint32_t revents)
{
    auto it = m_sockets.find(socket);
    if (it == m_sockets.end() || static_cast<std::uint32_t>(it->second.serial) != serial)
        return;
    Registration& reg = it->second;
    if (reg.closed)
        return;
    // A receive stops short at the urgent byte with the data behind it still waiting and no edge to come.
    if (revents & EPOLLPRI)
        reg.urgent = true;
    reg.seen |= revents;
    Evaluate(socket, reg);
}

}  // namespace corv::dravon
