/*
 * Opens a TCP listener or a bound UDP socket and wraps the system calls on it and on accepted
 * sockets. With an event loop set, opened and accepted sockets are registered there, and a
 * reported read or accept event stays off until the matching call here asks for it again. A
 * handler that makes no such call hears of no further input. The receive and send calls leave
 * errno as the system call set it, so the caller can still tell an empty socket from a real error.
 */
#include "dravon/server_socket.h"

#include "dravon/dravon_messages.h"
#include "platform/format.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace corv::dravon {

namespace {
// Datagrams that peers send back to back queue in the socket until the window's thread takes them; the
// system's default queue holds about a hundred of 1,400 bytes, far fewer than a module's burst. The
// forced size needs the network administration right, the plain one is capped by net.core.rmem_max.
void EnlargeReceiveBuffer(int s)
{
    // If both calls fail the socket keeps the system's default queue and is used all the same.
    int size = kUdpReceiveBuffer;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}
}  // namespace

// Closes only the object's own socket; accepted ones are the caller's to close. A loop that was
// set must still exist here, as Close calls it.
CServerSocket::~CServerSocket()
{
    Close();
}

bool CServerSocket::Open(SOCKET_CONFIG_INFO& config)
{
    m_lastError.clear();
    if (config.type != kSocketTcp && config.type != kSocketUdp) {
        m_lastError = "no address and port set";
        return false;
    }
    const char* protocol = config.type == kSocketTcp ? "TCP" : "UDP";
    config.socketType = config.type;
    config.family = AF_INET;
    // The old socket goes first so that the same port can be bound again. A bad port or address
    // found below therefore leaves the object closed, while a wrong type above leaves the old
    // socket open.
    Close();
    const auto fail = [&](const std::string& what, int err) {
        m_lastError = what + ": " + std::strerror(err);
        if (err == EADDRINUSE)
            m_lastError += Format(" (another program uses %s port %d)", protocol, config.port);
        else if (err == EACCES)
            m_lastError += Format(" (port %d needs more rights)", config.port);
        return false;
    };
    // Checked before the cast to 16 bits, which would turn 65616 into port 80.
    if (config.port < 0 || config.port > 65535) {
        m_lastError = Format("port %d is outside 1 to 65535", config.port);
        return false;
    }
    m_localAddress = {};
    m_localAddress.sin_family = AF_INET;
    m_localAddress.sin_port = htons(static_cast<std::uint16_t>(config.port));
    // Only the dotted form is accepted; a host name such as localhost ends here.
    if (::inet_pton(AF_INET, config.address.c_str(), &m_localAddress.sin_addr) != 1) {
        m_lastError = "\"" + config.address + "\" is no IPv4 address";
        return false;
    }
    const int type = config.type == kSocketTcp ? SOCK_STREAM : SOCK_DGRAM;
    // Non-blocking, so a read or accept that finds nothing waiting returns at once instead of
    // holding the caller's thread.
    int s = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return fail("socket fail", errno);
    const std::string where = Format("%s %s:%d", protocol, config.address.c_str(), config.port);
    if (config.type == kSocketTcp) {
        // A listener restarted by End Server and Start Server must not wait for the old connections'
        // TIME_WAIT; on this system the option still refuses a second listener on the port.
        int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (config.type == kSocketUdp)
        EnlargeReceiveBuffer(s);
    bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&m_localAddress), sizeof m_localAddress) == 0;
    if (!ok)
        fail("bind " + where, errno);
    if (ok) {
        // Reads back the port the system chose for port 0; config.port itself stays 0.
        socklen_t len = sizeof m_localAddress;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&m_localAddress), &len);
    }
    if (ok && config.type == kSocketTcp) {
        ok = ::listen(s, 10) == 0;
        if (!ok)
            fail("listen " + where, errno);
    }
    // Registered after listen, because epoll reports a hang-up on a stream socket that is neither
    // listening nor connected.
    if (ok && m_pLoop) {
        auto selected = config.type == kSocketTcp ? m_pLoop->Select(s, WM_SOCKET_ACCEPT, FD_ACCEPT)
                                                  : m_pLoop->Select(s, WM_SOCKET_EVENT, FD_READ | FD_WRITE | FD_CLOSE);
        ok = selected.ok();
        if (!ok)
            m_lastError = selected.error().text;
    }
    // Every failure after the socket was made ends here, with m_hSocket still invalid.
    if (!ok) {
        ::close(s);
        return false;
    }
    m_hSocket = s;
    return true;
}

int CServerSocket::Accept(sockaddr_in& peer, socklen_t& length)
{
    length = sizeof peer;
    int s = ::accept4(m_hSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Further connections may be waiting behind the one taken.
    if (m_pLoop)
        m_pLoop->Reenable(m_hSocket, FD_ACCEPT, s >= 0);
    if (s < 0)
        return kInvalidSocket;
    // A connection the loop cannot watch would never report its data, so it is closed and reported
    // as a failed accept.
    if (m_pLoop && !m_pLoop->Select(s, WM_SOCKET_EVENT, FD_READ | FD_WRITE | FD_CLOSE).ok()) {
        ::close(s);
        return kInvalidSocket;
    }
    return s;
}

ssize_t CServerSocket::Recv(int socket, void* buffer, std::size_t size)
{
    ssize_t n = ::recv(socket, buffer, size, 0);
    // Reenable makes system calls of its own that may change errno.
    int err = errno;
    // A read that filled the buffer may have left data behind.
    if (m_pLoop)
        m_pLoop->Reenable(socket, FD_READ, n > 0 && static_cast<std::size_t>(n) == size);
    errno = err;
    return n;
}

ssize_t CServerSocket::Send(int socket, const void* data, std::size_t length)
{
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed could end the process by
    // SIGPIPE. A partial count is returned as it is; FD_WRITE is asked for only when nothing could
    // be taken.
    ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && m_pLoop) {
        int err = errno;
        m_pLoop->Reenable(socket, FD_WRITE);
        errno = err;
    }
    return n;
}

ssize_t CServerSocket::RecvFrom(int socket, void* buffer, std::size_t size, sockaddr_in& sender,
                                socklen_t& length, bool* truncated, bool reenable)
{
    length = sizeof sender;
    msghdr msg{};
    iovec iov{buffer, size};
    msg.msg_name = &sender;
    msg.msg_namelen = length;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(socket, &msg, 0);
    int err = errno;
    length = msg.msg_namelen;
    // A 2,000-byte datagram read into 1,400 bytes returns 1,400 with this flag set, and the rest
    // is lost.
    if (truncated)
        *truncated = n >= 0 && (msg.msg_flags & MSG_TRUNC);
    if (reenable)
        ReenableRead(socket);
    errno = err;
    return n;
}

// The loop ignores maybeLeft for datagram sockets, as arming those again reports whatever waits.
void CServerSocket::ReenableRead(int socket, bool maybeLeft)
{
    if (m_pLoop)
        m_pLoop->Reenable(socket, FD_READ, maybeLeft);
}

ssize_t CServerSocket::SendTo(int socket, const void* data, std::size_t length, const sockaddr_in& peer)
{
    return ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

void CServerSocket::CloseSocket(int socket)
{
    if (socket < 0)
        return;
    // Deselect comes before close: once closed, the number may be given to a new socket, whose
    // registration would then be removed.
    if (m_pLoop)
        m_pLoop->Deselect(socket);
    ::close(socket);
}

void CServerSocket::Close()
{
    if (m_hSocket == kInvalidSocket)
        return;
    CloseSocket(m_hSocket);
    // Makes a second Close, such as the destructor's, do nothing.
    m_hSocket = kInvalidSocket;
}

std::string CServerSocket::AddressText(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string CServerSocket::PortText(in_port_t port)
{
    return std::to_string(ntohs(port));
}

}  // namespace corv::dravon
