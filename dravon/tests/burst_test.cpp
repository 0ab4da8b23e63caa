// Bursts and full-speed echo: what peers send as fast as loopback carries it arrives whole, in order and
// byte for byte, and the server gives back the memory a burst took.
#include "dravon/tests/server_fixture.h"

#include "platform/tests/live_heap.h"
#include "platform/tests/temp_dir.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

CORV_TEST_RESIDENT_SIZE_WITHOUT_QUARANTINE()

namespace corv::dravon::test {
namespace {

// Bytes of datagram `n` of a burst: its number in the first four bytes, then a pattern that differs per
// datagram, so a lost, repeated or reordered datagram shows in the log.
std::string Datagram(std::uint32_t n, std::size_t size)
{
    std::string d(size, '\0');
    std::memcpy(d.data(), &n, sizeof n);
    for (std::size_t i = sizeof n; i < size; ++i)
        d[i] = static_cast<char>((i * 31 + n * 7) & 0xFF);
    return d;
}

using Burst = ServerFixture;

TEST_F(Burst, TwoThousandDatagramsSentBackToBackAllArriveInTheLog)
{
    constexpr std::uint32_t kCount = 2000;
    constexpr std::size_t kSize = 1400;
    Start(false, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    const int port = OnWindow([&] { return core->UdpPort(); });

    // A blocking sender: every sendto leaves, so only the server's side can lose a datagram.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_in local = Loopback(0);
    const sockaddr_in server = Loopback(port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
    std::vector<std::string> burst;
    for (std::uint32_t n = 0; n < kCount; ++n)
        burst.push_back(Datagram(n, kSize));
    for (const std::string& d : burst)
        ASSERT_EQ(::send(fd, d.data(), d.size(), 0), static_cast<ssize_t>(d.size())) << std::strerror(errno);
    ::close(fd);

    ASSERT_TRUE(WaitUntil([&] { return core->Table().Rows() == 1 && core->Table()[0].bytesReceived == kCount * kSize; },
                          60s))
        << "received " << OnWindow([&] { return core->Table().Rows() ? core->Table()[0].bytesReceived : 0; })
        << " of " << kCount * kSize << " bytes";
    EXPECT_EQ(Rows(), 1);

    // The receive log holds every datagram once, in the order sent: "[time]-[1400]:" then its bytes. The
    // lines of a burst are written out once it has been taken whole: the file has them all while the log
    // is still open, and closing it adds nothing.
    const SOCKET_HANDLE_INFO e = EntryAt(0);
    std::string expected;
    for (const std::string& d : burst)
        expected += "[2024-1-1 00:00:00]-[1400]:" + d + "\r\n";
    const std::string whileOpen = corv::test::ReadFile(e.recvLogPath);
    EXPECT_EQ(whileOpen.size(), expected.size());
    EXPECT_TRUE(whileOpen == expected) << "the open receive log differs from the burst";
    OnWindow([&] { core->OnSaveAllLog(false, 0); });
    const std::string log = corv::test::ReadFile(e.recvLogPath);
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log == expected) << "the receive log differs from the burst";
}

TEST_F(Burst, HundredMegabytesFromOnePeerLeaveTheResidentSizeNearIdle)
{
    constexpr std::size_t kBurst = 100u << 20;
    constexpr std::size_t kAllowed = 64u << 20;
    record = false;
    Start(true, false);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));
    // Idle: the server has started and shown its first connection.
    const std::size_t idle = corv::test::ResidentBytes();

    std::string block(256 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 13 % 251);
    std::size_t sent = 0;
    while (sent < kBurst) {
        pollfd p{client.Fd(), POLLOUT, 0};
        ASSERT_GE(::poll(&p, 1, 30000), 1) << "the server stopped reading";
        const ssize_t n = ::send(client.Fd(), block.data(), std::min(block.size(), kBurst - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += static_cast<std::size_t>(n);
    }
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesReceived == std::int64_t(kBurst); }, 300s));
    const std::size_t after = corv::test::ResidentBytes();
    EXPECT_LT(after, idle + kAllowed) << "idle " << (idle >> 20) << " MiB, after the burst " << (after >> 20) << " MiB";
}

// Every peer sends its own numbered message, waits for the whole echo and checks it byte for byte, as
// the benchmark's peers do at full speed.
TEST_F(Burst, EchoesAtFullSpeedComeBackExactToEveryPeer)
{
    constexpr int kTcpPeers = 90;
    constexpr int kUdpPeers = 10;  // with the TCP peers, every entry of the table
    constexpr int kRounds = 200;
    constexpr std::size_t kSize = 64;
    Start(true, true, true);
    const int tcpPort = OnWindow([&] { return core->TcpPort(); });
    const int udpPort = OnWindow([&] { return core->UdpPort(); });

    struct Peer {
        int fd = -1;
        bool datagrams = false;
        std::uint32_t round = 0;
        std::string expected;
        std::string got;
    };
    std::vector<Peer> peers;
    for (int i = 0; i < kTcpPeers + kUdpPeers; ++i) {
        Peer p;
        p.datagrams = i >= kTcpPeers;
        p.fd = ::socket(AF_INET, (p.datagrams ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
        ASSERT_GE(p.fd, 0);
        const sockaddr_in server = Loopback(p.datagrams ? udpPort : tcpPort);
        ASSERT_EQ(::connect(p.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
        ::fcntl(p.fd, F_SETFL, O_NONBLOCK);
        peers.push_back(std::move(p));
    }
    ASSERT_TRUE(WaitRows(kTcpPeers)) << Rows();

    const auto sendNext = [&](std::size_t index) {
        Peer& p = peers[index];
        p.expected = Datagram(static_cast<std::uint32_t>(index * 100000 + p.round), kSize);
        p.got.clear();
        return ::send(p.fd, p.expected.data(), p.expected.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kSize);
    };
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ASSERT_EQ(::epoll_ctl(ep, EPOLL_CTL_ADD, peers[i].fd, &ev), 0);
        ASSERT_TRUE(sendNext(i));
    }
    std::size_t finished = 0;
    std::size_t mismatches = 0;
    char buffer[65536];
    epoll_event events[64];
    while (finished < peers.size()) {
        const int n = ::epoll_wait(ep, events, 64, 30000);
        ASSERT_GT(n, 0) << finished << " of " << peers.size() << " peers had all their echoes";
        for (int k = 0; k < n; ++k) {
            const std::size_t index = events[k].data.u64;
            Peer& p = peers[index];
            ssize_t r;
            while ((r = ::recv(p.fd, buffer, sizeof buffer, 0)) >= 0) {
                p.got.append(buffer, static_cast<std::size_t>(r));
                if (p.got.size() < kSize && !p.datagrams)
                    continue;
                if (p.got != p.expected)
                    ++mismatches;
                if (++p.round == kRounds)
                    ++finished;
                else
                    ASSERT_TRUE(sendNext(index));
            }
        }
    }
    ::close(ep);
    for (Peer& p : peers)
        ::close(p.fd);
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace corv::dravon::test
