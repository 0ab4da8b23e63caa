// The two server sockets of the test server: a TCP listener and a bound UDP socket, both non-blocking and
// reporting their events through the SocketEventLoop. The view uses the TCP object for every call on an
// accepted socket and the UDP object for the datagram calls.
#pragma once

#include "dravon/socket_event_loop.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/types.h>

namespace corv::dravon {

inline constexpr int kSocketTcp = 1;
inline constexpr int kSocketUdp = 2;
inline constexpr int kInvalidSocket = -1;
// The receive queue asked for on the UDP server socket, in bytes.
inline constexpr int kUdpReceiveBuffer = 16 << 20;

// What CServerSocket::Open is given. Unset (type 0) until the view fills it from the settings.
struct SOCKET_CONFIG_INFO {
    int type = 0;         // 1 TCP, 2 UDP
    int port = 0;         // host order; 0 takes a free port
    std::string address;  // dotted IPv4 address
    int family = 0;       // set to AF_INET by Open
    int socketType = 0;   // set to the type by Open
};

class CServerSocket {
public:
    CServerSocket() = default;
    ~CServerSocket();
    CServerSocket(const CServerSocket&) = delete;
    CServerSocket& operator=(const CServerSocket&) = delete;

    // The loop that reports this object's sockets to the view.
    void SetOwner(SocketEventLoop* loop) { m_pLoop = loop; }

    // Nothing to start on this system; kept so the callers read as they always did.
    int Init() { return 1; }
    bool Open(SOCKET_CONFIG_INFO& config);
    // Why the last Open failed ("bind TCP 127.0.0.1:80: Permission denied (port 80 needs more rights)", "socket
    // fail: Too many open files").
    const std::string& LastError() const { return m_lastError; }
    // The new socket, or -1; the listener is re-enabled for the next FD_ACCEPT either way.
    int Accept(sockaddr_in& peer, socklen_t& length);
    ssize_t Recv(int socket, void* buffer, std::size_t size);
    ssize_t Send(int socket, const void* data, std::size_t length);
    // `truncated` is set when the datagram did not fit the buffer. `reenable` false: the next FD_READ is
    // not asked for yet; a caller that reads several datagrams in a row asks once with ReenableRead.
    ssize_t RecvFrom(int socket, void* buffer, std::size_t size, sockaddr_in& sender, socklen_t& length,
                     bool* truncated = nullptr, bool reenable = true);
    // `maybeLeft`: the reads stopped before finding the socket empty.
    void ReenableRead(int socket, bool maybeLeft = false);
    ssize_t SendTo(int socket, const void* data, std::size_t length, const sockaddr_in& peer);
    void CloseSocket(int socket);
    void Close();

    int Socket() const { return m_hSocket; }
    // The bound address, with the port the system chose when the configuration asked for port 0.
    const sockaddr_in& LocalAddress() const { return m_localAddress; }
    int LocalPort() const { return ntohs(m_localAddress.sin_port); }

    static std::string AddressText(in_addr address);
    static std::string PortText(in_port_t port);

private:
    SocketEventLoop* m_pLoop = nullptr;
    sockaddr_in m_localAddress{};
    int m_hSocket = kInvalidSocket;
    std::string m_lastError;
};

}  // namespace corv::dravon
