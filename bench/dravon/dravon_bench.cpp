// Echo throughput and latency of the test server with 100 TCP peers and with 100 UDP peers on loopback,
// against a minimal epoll echo server of this program's own (the limit of the machine: one thread, one
// epoll set, every byte read written straight back) and, for TCP, against socat forking one cat per
// connection, in the same run; then the memory the server holds after 100 peers sent 1 MiB each. Each
// peer sends a message, waits for its whole echo and sends the next, so messages/s and latency are
// measured together and a starved peer shows in the per-peer counts. The server logs every connection
// and answers with the automatic reply while it runs.
//
// Then connect/close cycles, one peer after another (connect, one byte echoed, close), against the same epoll
// server, as connections per second: each login and logout is logged and listed meanwhile.
//
// Beside the echo rates, the CPU time the server spent per echo is compared with the epoll server's (the
// *_cpu_ratio figures): the server's own cost, which a busy machine disturbs far less than the rates.
//
// The machine is shared, so the figures are ratios of runs made in turns, in slices of 50 ms (thirty turns
// of each server a round, so that the load of other programs falls on both alike) on peers connected to both
// servers, the server's threads and the echo servers on one pair of CPUs (the threads that handle the data
// on one of them, our server's event loop on the other) and the peers on others. A first round warms up and is not counted; rounds then go on until the last five
// ratios of each kind lie within 15 % of each other (at most 14 rounds), and the medians of those five
// are printed with their spread.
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
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPeers = 100;
constexpr int kDriverThreads = 4;
constexpr std::size_t kMessageSize = 64;
constexpr auto kRunTime = 1500ms;
constexpr int kSlices = 30;
constexpr auto kSliceTime = kRunTime / kSlices;
constexpr auto kWarmUpTime = 100ms;
constexpr int kMaxRounds = 14;
constexpr std::size_t kSettledRounds = 5;
constexpr double kSettledSpread = 0.15;
constexpr std::size_t kBulkBytes = 1u << 20;

struct LoadResult {
    double messagesPerSecond = 0;
    double p50us = 0;
    double p99us = 0;
    double minShare = 0;  // fewest echoes of one peer / mean echoes per peer
    double serverCpuPerMessage = 0;  // CPU seconds of everything in this process but the peers, per echo
};

double CpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The CPUs of the servers (this thread and every thread it starts from now on) and of the peers: the two
// halves of the CPUs this process may use, so that a server never waits for a peer's CPU or the other way.
struct Cpus {
    cpu_set_t servers;
    cpu_set_t peers;
    // Within the servers' pair: the CPU of the threads that take and answer the data (our server's window
    // thread, the epoll server's only thread) and the CPU of our server's event loop. The two servers' main
    // work then meets the same CPU and the same other load.
    cpu_set_t handling;
    cpu_set_t events;
};

Cpus SplitCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> ids;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            ids.push_back(c);
    Cpus cpus;
    CPU_ZERO(&cpus.servers);
    CPU_ZERO(&cpus.peers);
    const std::size_t serverCount = ids.size() >= 4 ? 2 : std::max<std::size_t>(1, ids.size() / 2);
    for (std::size_t i = 0; i < ids.size(); ++i)
        CPU_SET(ids[i], i < serverCount ? &cpus.servers : &cpus.peers);
    if (ids.size() < 2)
        cpus.peers = cpus.servers;
    CPU_ZERO(&cpus.handling);
    CPU_ZERO(&cpus.events);
    CPU_SET(ids.front(), &cpus.handling);
    CPU_SET(ids[std::min<std::size_t>(1, serverCount - 1)], &cpus.events);
    return cpus;
}

const Cpus& TheCpus()
{
    static const Cpus cpus = SplitCpus();
    return cpus;
}

void PinThisThread(const cpu_set_t& set)
{
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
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
    bool waiting = false;  // a message is out and its echo not yet whole
    Clock::time_point sentAt;
    std::uint64_t echoes = 0;
};

// What the slices of one server's load add up to.
struct LoadTotals {
    std::vector<double> latencies;
    std::vector<std::uint64_t> echoesPerPeer;
    double seconds = 0;
    double serverCpu = 0;
};

// Ping-pong on every socket for `duration`; then no new message goes out and the echoes still under way
// are taken in (not counted), so the next slice on the same sockets starts with nothing in flight.
void RunSlice(const std::vector<int>& fds, bool datagrams, std::chrono::milliseconds duration, LoadTotals& totals)
{
    std::vector<Peer> peers(fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i) {
        peers[i].fd = fds[i];
        ::fcntl(fds[i], F_SETFL, O_NONBLOCK);
    }
    std::vector<std::vector<double>> latencies(kDriverThreads);
    std::vector<double> driverCpu(kDriverThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> drivers;
    Clock::time_point end;
    for (int t = 0; t < kDriverThreads; ++t) {
        drivers.emplace_back([&, t] {
            PinThisThread(TheCpus().peers);
            const double cpuAtStart = CpuSeconds(RUSAGE_THREAD);
            int ep = ::epoll_create1(0);
            std::vector<Peer*> mine;
            for (std::size_t i = static_cast<std::size_t>(t); i < peers.size(); i += kDriverThreads)
                mine.push_back(&peers[i]);
            char message[kMessageSize];
            std::memset(message, 'm', sizeof message);
            char buffer[65536];
            while (!go)
                std::this_thread::yield();
            const auto send = [&](Peer* p) {
                p->sentAt = Clock::now();
                p->waiting = true;
                ::send(p->fd, message, sizeof message, MSG_NOSIGNAL);
            };
            for (Peer* p : mine) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.ptr = p;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, p->fd, &ev);
                send(p);
            }
            epoll_event events[64];
            std::size_t waiting = mine.size();
            const auto giveUp = end + 2s;
            for (;;) {
                const auto now = Clock::now();
                const bool running = now < end;
                if ((!running && waiting == 0) || now > giveUp)
                    break;
                int n = ::epoll_wait(ep, events, 64, 50);
                for (int i = 0; i < n; ++i) {
                    auto* p = static_cast<Peer*>(events[i].data.ptr);
                    ssize_t r;
                    while ((r = ::recv(p->fd, buffer, sizeof buffer, 0)) > 0) {
                        p->got += datagrams ? kMessageSize : static_cast<std::size_t>(r);
                        while (p->got >= kMessageSize && p->waiting) {
                            p->got -= kMessageSize;
                            p->waiting = false;
                            const auto at = Clock::now();
                            if (at >= end) {
                                --waiting;
                                continue;
                            }
                            latencies[static_cast<std::size_t>(t)].push_back(
                                std::chrono::duration<double, std::micro>(at - p->sentAt).count());
                            ++p->echoes;
                            send(p);
                        }
                    }
                }
            }
            ::close(ep);
            driverCpu[static_cast<std::size_t>(t)] = CpuSeconds(RUSAGE_THREAD) - cpuAtStart;
        });
    }
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    end = start + duration;
    go = true;
    for (std::thread& d : drivers)
        d.join();
    // The slice's time is its running time: the echoes taken in after it are not counted.
    totals.seconds += std::chrono::duration<double>(duration).count();
    double serverCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    for (double c : driverCpu)
        serverCpu -= c;
    totals.serverCpu += serverCpu;
    for (auto& l : latencies)
        totals.latencies.insert(totals.latencies.end(), l.begin(), l.end());
    totals.echoesPerPeer.resize(peers.size());
    for (std::size_t i = 0; i < peers.size(); ++i)
        totals.echoesPerPeer[i] += peers[i].echoes;
}

LoadResult Summarise(LoadTotals totals)
{
    std::vector<double>& all = totals.latencies;
    LoadResult r;
    if (all.empty() || totals.seconds <= 0)
        return r;
    std::sort(all.begin(), all.end());
    r.messagesPerSecond = static_cast<double>(all.size()) / totals.seconds;
    r.serverCpuPerMessage = totals.serverCpu / static_cast<double>(all.size());
    r.p50us = all[all.size() / 2];
    r.p99us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    const std::uint64_t fewest = *std::min_element(totals.echoesPerPeer.begin(), totals.echoesPerPeer.end());
    r.minShare = static_cast<double>(fewest) /
                 (static_cast<double>(all.size()) / static_cast<double>(totals.echoesPerPeer.size()));
    return r;
}

LoadResult RunLoad(const std::vector<int>& fds, bool datagrams)
{
    LoadTotals totals;
    RunSlice(fds, datagrams, kRunTime, totals);
    return Summarise(std::move(totals));
}

// Connect/close cycles, one after another from one peer thread: connect, one byte out and its echo back (so
// the server has taken the peer and answers it), close. `drained` (when given) returns once the server has let
// go of every closed peer; that time counts, so a server that only queues its logouts gains nothing.
struct CycleTotals {
    std::uint64_t cycles = 0;
    double seconds = 0;
};

void RunCycles(int port, std::chrono::milliseconds duration, CycleTotals& totals, const std::function<void()>& drained)
{
    std::uint64_t cycles = 0;
    std::thread peer([&] {
        PinThisThread(TheCpus().peers);
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            int fd = ConnectTcp(port, 5000ms);
            if (fd < 0) {
                std::fprintf(stderr, "connect to port %d failed: %s\n", port, std::strerror(errno));
                std::exit(1);
            }
            timeval patience{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            const char out = 'c';
            char back = 0;
            if (::send(fd, &out, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &back, 1, 0) != 1 || back != out) {
                std::fprintf(stderr, "no echo from port %d: %s\n", port, std::strerror(errno));
                std::exit(1);
            }
            ::close(fd);
            ++cycles;
        }
    });
    const auto start = Clock::now();
    peer.join();
    if (drained)
        drained();
    totals.cycles += cycles;
    totals.seconds += std::chrono::duration<double>(Clock::now() - start).count();
}

// `taken` (when given) is told how many peers have connected and returns once the server has taken enough of
// them: a listener's queue of ten would otherwise overflow, and a dropped connection request is only
// repeated a second later.
std::vector<int> ConnectPeers(int port, const std::function<void(int)>& taken = {})
{
    std::vector<int> fds;
    for (int i = 0; i < kPeers; ++i) {
        int fd = ConnectTcp(port, 5000ms);
        if (fd < 0) {
            std::fprintf(stderr, "connect to port %d failed: %s\n", port, std::strerror(errno));
            std::exit(1);
        }
        fds.push_back(fd);
        if (taken)
            taken(i + 1);
    }
    return fds;
}

void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        ::close(fd);
    fds.clear();
}

// A minimal echo server: one thread, one epoll set, every byte read is written back at once; every
// datagram read from the UDP socket is sent back to its sender.
class EpollEcho {
public:
    EpollEcho()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback(0);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 128);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in u = Loopback(0);
        ::bind(m_udp, reinterpret_cast<sockaddr*>(&u), sizeof u);
        len = sizeof u;
        ::getsockname(m_udp, reinterpret_cast<sockaddr*>(&u), &len);
        m_udpPort = ntohs(u.sin_port);
        m_thread = std::thread([this] { Loop(); });
    }
    ~EpollEcho()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        ::close(m_udp);
    }
    int Port() const { return m_port; }
    int UdpPort() const { return m_udpPort; }

private:
    void Loop()
    {
        int ep = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_listen;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, m_listen, &ev);
        ev.data.fd = m_udp;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, m_udp, &ev);
        std::vector<int> open;
        char buffer[65536];
        epoll_event events[64];
        while (!m_stop) {
            int n = ::epoll_wait(ep, events, 64, 50);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_listen) {
                    int c;
                    while ((c = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                        epoll_event cev{};
                        cev.events = EPOLLIN;
                        cev.data.fd = c;
                        ::epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
                        open.push_back(c);
                    }
                    continue;
                }
                if (fd == m_udp) {
                    sockaddr_in from{};
                    socklen_t fromLength = sizeof from;
                    ssize_t r;
                    while ((r = ::recvfrom(m_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                           &fromLength)) >= 0) {
                        ::sendto(m_udp, buffer, static_cast<std::size_t>(r), 0, reinterpret_cast<sockaddr*>(&from),
                                 fromLength);
                        fromLength = sizeof from;
                    }
                    continue;
                }
                ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
                if (r > 0) {
                    ::send(fd, buffer, static_cast<std::size_t>(r), MSG_NOSIGNAL);
                } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // A peer that went away is let go at once, as a server that runs for days must.
                    ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                    ::close(fd);
                    std::erase(open, fd);
                }
            }
        }
        for (int fd : open)
            ::close(fd);
        ::close(ep);
    }

    int m_listen = -1;
    int m_port = 0;
    int m_udp = -1;
    int m_udpPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Largest over smallest, minus one: 0.1 is a spread of 10 %.
double Spread(const std::vector<double>& v)
{
    if (v.empty())
        return 1e9;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *lo > 0 ? *hi / *lo - 1 : 1e9;
}

// The last kSettledRounds values (all of them while there are fewer).
std::vector<double> Settled(const std::vector<double>& v)
{
    return {v.end() - static_cast<std::ptrdiff_t>(std::min(v.size(), kSettledRounds)), v.end()};
}

std::vector<int> ConnectUdpPeers(int port)
{
    std::vector<int> fds;
    for (int i = 0; i < kPeers; ++i) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = Loopback(0);
        sockaddr_in server = Loopback(port);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server);
        fds.push_back(fd);
    }
    return fds;
}

// Resident set of this process in MiB.
double ResidentMiB()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0;
    long resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

}  // namespace

int main()
{
    using namespace corv;
    using namespace corv::dravon;
    PinThisThread(TheCpus().handling);  // the window's thread starts from here
    char pattern[] = "/tmp/dravon-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);

    std::unique_ptr<ServerCore> core;
    WindowThread window([&core](const Message& m) -> LRESULT {
        LRESULT result = 0;
        if (core)
            core->HandleMessage(m, result);
        return result;  // the display messages have no window to go to
    });
    PinThisThread(TheCpus().events);  // the event loop's thread starts with the core
    core = std::make_unique<ServerCore>(window, folder);
    PinThisThread(TheCpus().servers);  // socat and its cats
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
        core->OnSaveAllLog(true, 0);
        core->OnStartServer();
        tcpPort = core->TcpPort();
        udpPort = core->UdpPort();
    });
    const auto waitTableEmpty = [&] {
        // The server drops the closed TCP peers before the next run connects new ones.
        for (int i = 0; i < 500; ++i) {
            int rows = -1;
            window.Call([&] { rows = core->Table().Rows(); });
            if (rows == 0)
                return;
            std::this_thread::sleep_for(10ms);
        }
    };
    // While peers connect, the server's accept queue holds fewer than its ten; the last one is waited for.
    const auto rowsAtLeast = [&](int connected) {
        const int wanted = connected == kPeers ? kPeers : connected - 8;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            int rows = 0;
            window.Call([&] { rows = core->Table().Rows(); });
            if (rows >= wanted || std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::yield();
        }
    };
    // UDP peers stay in the table until they are closed: each run starts from an empty one.
    const auto closeUdpPeers = [&] { window.Call([&] { core->CloseAllConnections(); }); };

    const int socatPort = FreeTcpPort();
    ProcessSpec command;
    command.argv = {"socat", "TCP-LISTEN:" + std::to_string(socatPort) + ",fork,reuseaddr,bind=127.0.0.1", "EXEC:cat"};
    Result<ChildProcess> socat = ChildProcess::Start(command);
    if (!socat.ok()) {
        std::fprintf(stderr, "socat: %s\n", socat.error().text.c_str());
        return 1;
    }
    PinThisThread(TheCpus().handling);
    EpollEcho epoll;
    PinThisThread(TheCpus().servers);

    // Rounds of runs against each server, back to back, until the ratios settle.
    std::vector<LoadResult> oursRuns, theirsRuns, epollRuns, oursUdpRuns, epollUdpRuns;
    std::vector<double> socatRatios, epollRatios, udpRatios, epollCpuRatios, udpCpuRatios;
    std::vector<int> fds;
    const auto run = [&](std::vector<int> peers, bool datagrams) {
        LoadResult r = RunLoad(peers, datagrams);
        CloseAll(peers);
        return r;
    };
    // Our server and the epoll server take turns in short slices on peers connected to both, so that a
    // change of the machine's load within a round weighs on both alike; the order changes every slice.
    const auto interleaved = [&](std::vector<int> oursPeers, std::vector<int> limitPeers, bool datagrams) {
        LoadTotals ours;
        LoadTotals limit;
        // A short turn of each, not counted: every peer known to the server (its row, its log files) and the
        // caches warm before the slices that count.
        LoadTotals unused;
        RunSlice(oursPeers, datagrams, kWarmUpTime, unused);
        RunSlice(limitPeers, datagrams, kWarmUpTime, unused);
        for (int slice = 0; slice < kSlices; ++slice) {
            const bool oursFirst = slice % 2 == 0;
            RunSlice(oursFirst ? oursPeers : limitPeers, datagrams, kSliceTime, oursFirst ? ours : limit);
            RunSlice(oursFirst ? limitPeers : oursPeers, datagrams, kSliceTime, oursFirst ? limit : ours);
        }
        CloseAll(oursPeers);
        CloseAll(limitPeers);
        return std::pair{Summarise(std::move(ours)), Summarise(std::move(limit))};
    };
    int rounds = 0;
    for (int round = 0; round <= kMaxRounds; ++round) {
        const auto [ours, limit] = interleaved(ConnectPeers(tcpPort, rowsAtLeast), ConnectPeers(epoll.Port()), false);
        waitTableEmpty();
        const LoadResult theirs = run(ConnectPeers(socatPort), false);
        const auto [oursUdp, limitUdp] = interleaved(ConnectUdpPeers(udpPort), ConnectUdpPeers(epoll.UdpPort()), true);
        closeUdpPeers();
        if (round == 0)
            continue;  // warm-up: first connections, first log files, caches
        ++rounds;
        oursRuns.push_back(ours);
        theirsRuns.push_back(theirs);
        epollRuns.push_back(limit);
        oursUdpRuns.push_back(oursUdp);
        epollUdpRuns.push_back(limitUdp);
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
        socatRatios.push_back(ratio(ours.messagesPerSecond, theirs.messagesPerSecond));
        epollRatios.push_back(ratio(ours.messagesPerSecond, limit.messagesPerSecond));
        udpRatios.push_back(ratio(oursUdp.messagesPerSecond, limitUdp.messagesPerSecond));
        // CPU per echo, the limit's over ours: what the server's work costs, whatever the machine's load
        // left of the wall-clock time.
        epollCpuRatios.push_back(ratio(limit.serverCpuPerMessage, ours.serverCpuPerMessage));
        udpCpuRatios.push_back(ratio(limitUdp.serverCpuPerMessage, oursUdp.serverCpuPerMessage));
        std::fprintf(stderr, "round %d: tcp %.2f (cpu %.2f) udp %.2f (cpu %.2f)\n", rounds, epollRatios.back(),
                     epollCpuRatios.back(), udpRatios.back(), udpCpuRatios.back());
        if (epollRatios.size() >= kSettledRounds && Spread(Settled(epollRatios)) < kSettledSpread &&
            Spread(Settled(udpRatios)) < kSettledSpread)
            break;
    }
    socat->Kill();

    // Connect/close cycles against our server (every login and logout logged and listed, the auto reply
    // answering) and against the epoll server, in turns of 100 ms, until the last five ratios settle.
    const auto tableEmpty = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            int rows = -1;
            window.Call([&] { rows = core->Table().Rows(); });
            if (rows == 0 || std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::yield();
        }
    };
    std::vector<double> connectRatios, oursConnectRates, epollConnectRates;
    for (int round = 0; round <= kMaxRounds; ++round) {
        CycleTotals ours;
        CycleTotals limit;
        for (int slice = 0; slice < 10; ++slice) {
            const bool oursFirst = slice % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == oursFirst)
                    RunCycles(tcpPort, 100ms, ours, tableEmpty);
                else
                    RunCycles(epoll.Port(), 100ms, limit, {});
            }
        }
        if (round == 0)
            continue;
        oursConnectRates.push_back(static_cast<double>(ours.cycles) / ours.seconds);
        epollConnectRates.push_back(static_cast<double>(limit.cycles) / limit.seconds);
        connectRatios.push_back(oursConnectRates.back() / epollConnectRates.back());
        std::fprintf(stderr, "connect round %d: %.0f/s vs %.0f/s, %.2f\n", round, oursConnectRates.back(),
                     epollConnectRates.back(), connectRatios.back());
        if (connectRatios.size() >= kSettledRounds && Spread(Settled(connectRatios)) < kSettledSpread)
            break;
    }

    const auto medianOf = [](const std::vector<LoadResult>& runs, double LoadResult::*field) {
        std::vector<double> v;
        for (std::size_t i = runs.size() - std::min(runs.size(), kSettledRounds); i < runs.size(); ++i)
            v.push_back(runs[i].*field);
        return Median(v);
    };

    // 100 peers send 1 MiB each (no auto reply), then the server's resident memory is read.
    window.Call([&] { core->SetReplyControls(ReplyControls{0, 0, 0, {}}); });
    waitTableEmpty();
    const double residentBefore = ResidentMiB();
    fds = ConnectPeers(tcpPort, rowsAtLeast);
    {
        std::vector<std::thread> senders;
        for (int t = 0; t < kDriverThreads; ++t) {
            senders.emplace_back([&, t] {
                PinThisThread(TheCpus().peers);
                std::vector<char> bulk(kBulkBytes, 'b');
                for (std::size_t i = static_cast<std::size_t>(t); i < fds.size(); i += kDriverThreads) {
                    ::fcntl(fds[i], F_SETFL, 0);
                    std::size_t done = 0;
                    while (done < bulk.size()) {
                        ssize_t n = ::send(fds[i], bulk.data() + done, bulk.size() - done, MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        done += static_cast<std::size_t>(n);
                    }
                }
            });
        }
        for (std::thread& s : senders)
            s.join();
    }
    const auto everythingArrived = [&] {
        bool all = false;
        window.Call([&] {
            const ConnectionTable& table = core->Table();
            all = table.Rows() == kPeers;
            for (int i = 0; all && i < table.Rows(); ++i)
                all = table[i].bytesReceived == static_cast<std::int64_t>(kBulkBytes);
        });
        return all;
    };
    for (int i = 0; i < 3000 && !everythingArrived(); ++i)
        std::this_thread::sleep_for(10ms);
    const bool bulkDone = everythingArrived();
    const double residentAfter = ResidentMiB();
    CloseAll(fds);

    window.Call([&] { core->OnDestroy(); });
    window.Stop();
    core.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    std::printf("BENCH dravon_rounds %d rounds\n", rounds);
    std::printf("BENCH dravon_tcp_echo_msgs_per_s %.0f msg/s\n", medianOf(oursRuns, &LoadResult::messagesPerSecond));
    std::printf("BENCH socat_tcp_echo_msgs_per_s %.0f msg/s\n", medianOf(theirsRuns, &LoadResult::messagesPerSecond));
    std::printf("BENCH epoll_tcp_echo_msgs_per_s %.0f msg/s\n", medianOf(epollRuns, &LoadResult::messagesPerSecond));
    std::printf("BENCH dravon_socat_ratio %.2f x\n", Median(Settled(socatRatios)));
    std::printf("BENCH dravon_socat_ratio_spread %.1f %%\n", Spread(Settled(socatRatios)) * 100);
    std::printf("BENCH dravon_vs_epoll_ratio %.2f x\n", Median(Settled(epollRatios)));
    std::printf("BENCH dravon_vs_epoll_ratio_spread %.1f %%\n", Spread(Settled(epollRatios)) * 100);
    std::printf("BENCH dravon_vs_epoll_cpu_ratio %.2f x\n", Median(Settled(epollCpuRatios)));
    std::printf("BENCH dravon_vs_epoll_cpu_ratio_spread %.1f %%\n", Spread(Settled(epollCpuRatios)) * 100);
    std::printf("BENCH dravon_p50_us %.1f us\n", medianOf(oursRuns, &LoadResult::p50us));
    std::printf("BENCH dravon_p99_us %.1f us\n", medianOf(oursRuns, &LoadResult::p99us));
    std::printf("BENCH socat_p99_us %.1f us\n", medianOf(theirsRuns, &LoadResult::p99us));
    std::printf("BENCH epoll_p99_us %.1f us\n", medianOf(epollRuns, &LoadResult::p99us));
    std::printf("BENCH dravon_min_peer_share %.2f x\n", medianOf(oursRuns, &LoadResult::minShare));
    std::printf("BENCH socat_min_peer_share %.2f x\n", medianOf(theirsRuns, &LoadResult::minShare));
    std::printf("BENCH dravon_udp_echo_dgrams_per_s %.0f dgram/s\n", medianOf(oursUdpRuns, &LoadResult::messagesPerSecond));
    std::printf("BENCH epoll_udp_echo_dgrams_per_s %.0f dgram/s\n", medianOf(epollUdpRuns, &LoadResult::messagesPerSecond));
    std::printf("BENCH dravon_udp_vs_epoll_ratio %.2f x\n", Median(Settled(udpRatios)));
    std::printf("BENCH dravon_udp_vs_epoll_ratio_spread %.1f %%\n", Spread(Settled(udpRatios)) * 100);
    std::printf("BENCH dravon_udp_vs_epoll_cpu_ratio %.2f x\n", Median(Settled(udpCpuRatios)));
    std::printf("BENCH dravon_udp_vs_epoll_cpu_ratio_spread %.1f %%\n", Spread(Settled(udpCpuRatios)) * 100);
    std::printf("BENCH dravon_udp_p99_us %.1f us\n", medianOf(oursUdpRuns, &LoadResult::p99us));
    std::printf("BENCH dravon_udp_min_peer_share %.2f x\n", medianOf(oursUdpRuns, &LoadResult::minShare));
    std::printf("BENCH dravon_connect_per_s %.0f conn/s\n", Median(Settled(oursConnectRates)));
    std::printf("BENCH epoll_connect_per_s %.0f conn/s\n", Median(Settled(epollConnectRates)));
    std::printf("BENCH dravon_connect_vs_epoll_ratio %.2f x\n", Median(Settled(connectRatios)));
    std::printf("BENCH dravon_connect_vs_epoll_ratio_spread %.1f %%\n", Spread(Settled(connectRatios)) * 100);
    std::printf("BENCH dravon_rss_100_peers_1mib %.1f MiB\n", residentAfter);
    std::printf("BENCH dravon_rss_growth_100_peers_1mib %.1f MiB\n", residentAfter - residentBefore);
    if (!bulkDone) {
        std::fprintf(stderr, "not every peer's 1 MiB arrived\n");
        return 1;
    }
    return 0;
}
