/*
 * Echoes TCP and UDP data on one loopback port number and keeps a copy for tests to check. The
 * constructor binds both sockets and starts one thread, in which Run polls them, the current TCP
 * peer and a pipe. Other threads reach Run through that pipe: byte 1 ends it, byte 2 drops the
 * peer. m_lock guards the received text and m_dropPeer; m_peer belongs to Run alone until the
 * destructor has joined the thread.
 */
#include "tools/modem-sim/echo_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace corv::modemsim {
namespace {

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
        // default ends the process. send may take only part of the data, hence the loop.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string EchoServer::Header()
{
    // "CORVANE ECHO SERVER [" then 19 characters of the server's clock, "]" and a blank.
    std::string h = "CORVANE ECHO SERVER [2026-01-01 00:00:00] ";
    return h;
}

EchoServer::EchoServer(bool header) : m_header(header)
{
    // Port 0 lets the kernel pick the TCP port, and UDP then needs the same number. If the kernel
    // gives 40001 and UDP 40001 is taken, both sockets are closed and another round starts, at
    // most 20 in all.
    for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
        int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback(0);
        socklen_t len = sizeof a;
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 4) != 0 ||
            ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(listenFd);
            continue;
        }
        std::uint16_t port = ntohs(a.sin_port);
        int udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in u = Loopback(port);
        if (::bind(udpFd, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
            ::close(udpFd);
            ::close(listenFd);
            continue;  // the UDP port is taken: try another number
        }
        m_listen = listenFd;
        m_udp = udpFd;
        m_port = port;
    }
    if (m_port == 0 || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        // Makes ok() false; no thread runs then, and the destructor still closes what was opened.
        m_port = 0;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

EchoServer::~EchoServer()
{
    if (m_thread.joinable()) {
        char b = 1;
        [[maybe_unused]] auto n = ::write(m_stop[1], &b, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_udp, m_peer, m_stop[0], m_stop[1]})
        if (fd >= 0)
            ::close(fd);
}

std::string EchoServer::ReceivedTcp() const
{
    std::lock_guard lock(m_lock);
    return m_tcp;
}

std::string EchoServer::ReceivedUdp() const
{
    std::lock_guard lock(m_lock);
    return m_udpData;
}

bool EchoServer::WaitReceived(std::size_t bytes, bool udp, int timeoutMs) const
{
    std::unique_lock lock(m_lock);
    // Counts all bytes since the start, not new ones: after 5 bytes have come, waiting for 3 more
    // means asking for 8.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return (udp ? m_udpData : m_tcp).size() >= bytes; });
}

void EchoServer::DropTcpPeer()
{
    {
        std::lock_guard lock(m_lock);
        // Set before the byte is written, so Run finds it when it wakes. The call returns without
        // waiting for the close.
        m_dropPeer = true;
    }
    char b = 2;
    [[maybe_unused]] auto n = ::write(m_stop[1], &b, 1);
}

void EchoServer::Run()
{
    char buf[4096];
    for (;;) {
        pollfd fds[4] = {{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {m_udp, POLLIN, 0}, {m_peer, POLLIN, 0}};
        int n = ::poll(fds, m_peer >= 0 ? 4 : 3, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents) {
            char b = 0;
            if (::read(m_stop[0], &b, 1) == 1 && b == 2) {
                std::lock_guard lock(m_lock);
                // If two drops are asked for before Run wakes, the first byte closes the peer and
                // clears the flag, and the second byte then closes nothing.
                if (m_dropPeer && m_peer >= 0) {
                    ::close(m_peer);
                    m_peer = -1;
                }
                m_dropPeer = false;
                continue;
            }
            return;
        }
        if (fds[1].revents & POLLIN) {
            int peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) {
                if (m_peer >= 0)
                    ::close(m_peer);
                m_peer = peer;
            }
        }
        if (fds[2].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t got = ::recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (got > 0) {
                std::string data(buf, static_cast<std::size_t>(got));
                {
                    std::lock_guard lock(m_lock);
                    // Stored before the answer goes out, so a client that has its echo can already
                    // find the data in ReceivedUdp().
                    m_udpData += data;
                }
                m_changed.notify_all();
                std::string answer = (m_header ? Header() : std::string()) + data;
                ::sendto(m_udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
        if (m_peer >= 0 && n > 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t got = ::recv(m_peer, buf, sizeof buf, 0);
            if (got <= 0) {
                ::close(m_peer);
                m_peer = -1;
                continue;
            }
            std::string data(buf, static_cast<std::size_t>(got));
            {
                std::lock_guard lock(m_lock);
                m_tcp += data;
            }
            m_changed.notify_all();
            // With the header on, it precedes each read, not each client message: 5000 bytes sent
            // in one go need at least two reads of up to 4096, so at least two headers come back.
            WriteAll(m_peer, (m_header ? Header() : std::string()) + data);
        }
    }
}

}  // namespace corv::modemsim
