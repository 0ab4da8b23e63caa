// A TCP and UDP echo server on the loopback address for tests of the module's sockets. Every piece of data
// that arrives is answered at once: with the 42-character "CORVANE ECHO SERVER [...]" header in front when
// the header is on, unchanged otherwise. TCP and UDP listen on the same port number.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace corv::modemsim {

class EchoServer {
public:
    static constexpr std::size_t kHeaderLength = 42;

    explicit EchoServer(bool header);
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    bool ok() const { return m_port != 0; }
    std::uint16_t Port() const { return m_port; }
    // The header the server puts in front of an answer: the banner, "[" at 20, "]" at 40, a blank at 41.
    static std::string Header();

    // Everything received so far over TCP and over UDP, in order.
    std::string ReceivedTcp() const;
    std::string ReceivedUdp() const;
    bool WaitReceived(std::size_t bytes, bool udp, int timeoutMs) const;
    // Closes the accepted TCP peer (the module then reports the connection closed).
    void DropTcpPeer();

private:
    void Run();

    bool m_header;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    int m_udp = -1;
    int m_peer = -1;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::string m_tcp, m_udpData;
    bool m_dropPeer = false;
    std::thread m_thread;
};

}  // namespace corv::modemsim
