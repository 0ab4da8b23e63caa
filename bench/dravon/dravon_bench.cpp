// Echo throughput and latency of the test server with 100 TCP peers on loopback, against socat forking one
// cat per connection on the same machine in the same run; then UDP datagrams per second with 100 peers.
// Each peer sends a message, waits for its whole echo and sends the next, so messages/s and latency are
// measured together and a starved peer shows in the per-peer counts.
#include "dravon/server_core.h"
#include "dravon/window_thread.h"

#include "platform/process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPeers = 100;
constexpr int kDriverThreads = 4;
constexpr std::size_t kMessageSize = 64;
constexpr auto kRunTime = 3s;

struct LoadResult {
    double messagesPerSecond = 0;
    double p50us = 0;
    double p99us = 0;
    double minShare = 0;  // fewest echoes of one peer / mean echoes per peer
};

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int ConnectTcp(int port, std::chrono::milliseconds patience)
{
    const auto deadline = Clock::now() + patience;
    for (;;) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        ::close(fd);
        if (Clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(10ms);
    }
}

int FreeTcpPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct Peer {
    int fd = -1;
    std::size_t got = 0;
    Clock::time_point sentAt;
    std::uint64_t echoes = 0;
};

// Ping-pong on every socket until the run time is over.
LoadResult RunLoad(const std::vector<int>& fds, bool datagrams)
{
    std::vector<Peer> peers(fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i) {
        peers[i].fd = fds[i];
        ::fcntl(fds[i], F_SETFL, O_NONBLOCK);
    }
    std::vector<std::vector<double>> latencies(kDriverThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> drivers;
    Clock::time_point end;
    for (int t = 0; t < kDriverThreads; ++t) {
        drivers.emplace_back([&, t] {
            int ep = ::epoll_create1(0);
            std::vector<Peer*> mine;
            for (std::size_t i = static_cast<std::size_t>(t); i < peers.size(); i += kDriverThreads)
                mine.push_back(&peers[i]);
            char message[kMessageSize];
            std::memset(message, 'm', sizeof message);
            char buffer[65536];
            while (!go)
                std::this_thread::yield();
            for (Peer* p : mine) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.ptr = p;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, p->fd, &ev);
                p->sentAt = Clock::now();
                ::send(p->fd, message, sizeof message, MSG_NOSIGNAL);
            }
            epoll_event events[64];
            while (Clock::now() < end) {
                int n = ::epoll_wait(ep, events, 64, 50);
                for (int i = 0; i < n; ++i) {
                    auto* p = static_cast<Peer*>(events[i].data.ptr);
                    ssize_t r;
                    while ((r = ::recv(p->fd, buffer, sizeof buffer, 0)) > 0) {
                        p->got += datagrams ? kMessageSize : static_cast<std::size_t>(r);
                        while (p->got >= kMessageSize) {
                            p->got -= kMessageSize;
                            const auto now = Clock::now();
                            latencies[static_cast<std::size_t>(t)].push_back(
                                std::chrono::duration<double, std::micro>(now - p->sentAt).count());
                            ++p->echoes;
                            p->sentAt = now;
                            ::send(p->fd, message, sizeof message, MSG_NOSIGNAL);
                        }
                    }
                }
            }
            ::close(ep);
        });
    }
    const auto start = Clock::now();
    end = start + kRunTime;
    go = true;
    for (std::thread& d : drivers)
        d.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    LoadResult r;
    if (all.empty())
        return r;
    std::sort(all.begin(), all.end());
    r.messagesPerSecond = static_cast<double>(all.size()) / seconds;
    r.p50us = all[all.size() / 2];
    r.p99us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    std::uint64_t fewest = peers.front().echoes;
    for (const Peer& p : peers)
        fewest = std::min(fewest, p.echoes);
    r.minShare = static_cast<double>(fewest) / (static_cast<double>(all.size()) / static_cast<double>(peers.size()));
    return r;
}

std::vector<int> ConnectPeers(int port)
{
    std::vector<int> fds;
    for (int i = 0; i < kPeers; ++i) {
        int fd = ConnectTcp(port, 5000ms);
        if (fd < 0) {
            std::fprintf(stderr, "connect to port %d failed: %s\n", port, std::strerror(errno));
            std::exit(1);
        }
        fds.push_back(fd);
    }
    return fds;
}

void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        ::close(fd);
    fds.clear();
}

}  // namespace

int main()
{
    using namespace corv;
    using namespace corv::dravon;
    char pattern[] = "/tmp/dravon-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);

    std::unique_ptr<ServerCore> core;
    WindowThread window([&core](const Message& m) -> LRESULT {
        LRESULT result = 0;
        if (core)
            core->HandleMessage(m, result);
        return result;  // the display messages have no window to go to
    });
    core = std::make_unique<ServerCore>(window, folder);
    int tcpPort = 0;
    int udpPort = 0;
    window.Call([&] {
        core->OnInitialUpdate();
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpEnable = true;
        s.udpEnable = true;
        core->ApplySettings(s);
        core->SetReplyControls(ReplyControls{1, 0, 0, {}});
        core->OnStartServer();
        tcpPort = core->TcpPort();
        udpPort = core->UdpPort();
    });

    std::vector<int> fds = ConnectPeers(tcpPort);
    const LoadResult ours = RunLoad(fds, false);
    CloseAll(fds);

    const int socatPort = FreeTcpPort();
    ProcessSpec command;
    command.argv = {"socat", "TCP-LISTEN:" + std::to_string(socatPort) + ",fork,reuseaddr,bind=127.0.0.1", "EXEC:cat"};
    Result<ChildProcess> socat = ChildProcess::Start(command);
    if (!socat.ok()) {
        std::fprintf(stderr, "socat: %s\n", socat.error().text.c_str());
        return 1;
    }
    fds = ConnectPeers(socatPort);
    const LoadResult theirs = RunLoad(fds, false);
    CloseAll(fds);
    socat->Kill();

    for (int i = 0; i < kPeers; ++i) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = Loopback(0);
        sockaddr_in server = Loopback(udpPort);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server);
        fds.push_back(fd);
    }
    const LoadResult udp = RunLoad(fds, true);
    CloseAll(fds);

    window.Call([&] { core->OnDestroy(); });
    window.Stop();
    core.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    std::printf("BENCH dravon_tcp_echo_msgs_per_s %.0f msg/s\n", ours.messagesPerSecond);
    std::printf("BENCH socat_tcp_echo_msgs_per_s %.0f msg/s\n", theirs.messagesPerSecond);
    std::printf("BENCH dravon_socat_ratio %.2f x\n",
                theirs.messagesPerSecond > 0 ? ours.messagesPerSecond / theirs.messagesPerSecond : 0.0);
    std::printf("BENCH dravon_p50_us %.1f us\n", ours.p50us);
    std::printf("BENCH dravon_p99_us %.1f us\n", ours.p99us);
    std::printf("BENCH socat_p99_us %.1f us\n", theirs.p99us);
    std::printf("BENCH dravon_min_peer_share %.2f x\n", ours.minShare);
    std::printf("BENCH socat_min_peer_share %.2f x\n", theirs.minShare);
    std::printf("BENCH dravon_udp_echo_dgrams_per_s %.0f dgram/s\n", udp.messagesPerSecond);
    std::printf("BENCH dravon_udp_p99_us %.1f us\n", udp.p99us);
    std::printf("BENCH dravon_udp_min_peer_share %.2f x\n", udp.minShare);
    return 0;
}
