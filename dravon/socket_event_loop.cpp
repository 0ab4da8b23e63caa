#include "dravon/socket_event_loop.h"

#include "dravon/dravon_messages.h"

#include <cerrno>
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

std::uint64_t SocketEventLoop::SerialOf(const Message& message)
{
    const auto* serial = std::any_cast<std::uint64_t>(&message.object);
    return serial ? *serial : 0;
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
    reg.serial = m_nextSerial++;
    epoll_event ev{};
    ev.data.u64 = Key(socket, reg.serial);
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &ev) != 0)
        return Error::FromErrno("select socket events", errno);
    m_sockets.emplace(socket, reg);
    Arm(socket, reg);
    return {};
}

void SocketEventLoop::Deselect(int socket)
{
    std::lock_guard lock(m_mutex);
    if (m_sockets.erase(socket) > 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
}

void SocketEventLoop::Reenable(int socket, long event)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sockets.find(socket);
    if (it == m_sockets.end())
        return;
    Registration& reg = it->second;
    if (reg.closed)
        return;
    long before = reg.armed;
    reg.armed |= event & reg.events;
    if (reg.armed != before)
        Arm(socket, reg);
}

bool SocketEventLoop::IsCurrent(int socket, std::uint64_t serial) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sockets.find(socket);
    return it != m_sockets.end() && it->second.serial == serial;
}

void SocketEventLoop::Arm(int socket, const Registration& reg)
{
    epoll_event ev{};
    ev.data.u64 = Key(socket, reg.serial);
    ev.events = EPOLLONESHOT;
    // The end of a stream is noticed with its input, so FD_CLOSE waits until the reader asks for more.
    if (reg.armed & (FD_READ | FD_ACCEPT))
        ev.events |= EPOLLIN | EPOLLRDHUP;
    if (reg.armed & FD_WRITE)
        ev.events |= EPOLLOUT;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, socket, &ev);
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
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == ~std::uint64_t{0})
                return;
            auto socket = static_cast<int>(static_cast<std::uint32_t>(events[i].data.u64));
            auto serial = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
            OnReady(socket, serial, events[i].events);
        }
    }
}

void SocketEventLoop::OnReady(int socket, std::uint32_t serial, std::uint32_t revents)
{
    unsigned message = 0;
    std::uint64_t fullSerial = 0;
    long report[2] = {0, 0};
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sockets.find(socket);
        if (it == m_sockets.end() || static_cast<std::uint32_t>(it->second.serial) != serial)
            return;
        Registration& reg = it->second;
        message = reg.message;
        fullSerial = reg.serial;
        const bool input = revents & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR);
        if (input && (reg.armed & FD_ACCEPT)) {
            report[0] = FD_ACCEPT;
            reg.armed &= ~FD_ACCEPT;
        } else if (input && (reg.armed & FD_READ)) {
            bool closed = false;
            if (reg.stream && (revents & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
                // The peer has gone; data sent before that is still to be read first.
                char probe;
                ssize_t got = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
                closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            }
            if (closed) {
                if (reg.events & FD_CLOSE)
                    report[0] = FD_CLOSE;
                reg.closed = true;
                reg.armed = 0;
            } else {
                report[0] = FD_READ;
                reg.armed &= ~FD_READ;
            }
        }
        if ((revents & EPOLLOUT) && (reg.armed & FD_WRITE)) {
            report[report[0] ? 1 : 0] = FD_WRITE;
            reg.armed &= ~FD_WRITE;
        }
        // An error or hang-up is reported by epoll whatever was asked for; while the reader has not asked
        // for input again it would fire at once, so the socket stays quiet until Reenable.
        const bool hangup = revents & (EPOLLHUP | EPOLLERR);
        if (reg.armed && !(hangup && !(reg.armed & (FD_READ | FD_ACCEPT))))
            Arm(socket, reg);
    }
    for (long event : report)
        if (event) {
            ++m_queued;
            m_target.Post(Message{message, static_cast<WPARAM>(socket), event, {}, fullSerial});
        }
}

}  // namespace corv::dravon
