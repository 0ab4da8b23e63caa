// UDP over the PPP link on a pseudo-terminal, on the program's own path: the dial client, online against the
// simulated module's PPP peer, sends datagrams as the page's Send button does, through the page host's send
// engine and the port object (CSerialPort) with its monitor; received blocks reach the client on a thread that
// stands in for the user-interface thread. The peer negotiates and then only counts the frames that arrive.
// Then `cat` moves the very same framed octets through a pty of the same kind, read by a plain reader on the
// other side. Prints datagrams/s and payload MB/s over the link and the ratio of the two byte rates, and the
// CPU per MB of the sending side (the caller's thread while it sends and the port's monitor until the peer
// has every frame; the peer at the far end not counted) against cat's.
//
// The send engine paces writes longer than 1024 bytes (100 ms after each full piece), so the headline runs
// with datagrams whose frames fit one piece. Full 1400-octet datagrams have frames above one piece: each one
// waits out one pause, and their rate is printed beside the rate that pacing alone allows.
#include "bench/support/owner_thread.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/dataconn/ppp/ppp_dial.h"
#include "tools/modem-sim/ppp_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Measured {
    double seconds = 0;
    std::size_t wireBytes = 0;
    double cpu = 0;  // CPU seconds of the sending side: the caller's thread and the port's monitor
    double callerCpu = 0;
    double monitorCpu = 0;
};

// CPU seconds the threads of this process with the given name have used so far, to the nanosecond: the
// thread's own CPU clock, named by its thread id as the kernel numbers per-thread clocks.
double NamedThreadsCpu(const char* name)
{
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        const auto tid = static_cast<clockid_t>(std::stol(task.path().filename().string()));
        const clockid_t clock = (~tid << 3) | 6;  // per-thread, scheduler time
        timespec t{};
        if (::clock_gettime(clock, &t) == 0)
            seconds += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    return seconds;
}

double ThreadCpu(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sends `count` datagrams of `size` octets over an open link, `rounds` times; each round's time until the
// peer has them all, and `afterRound` run behind each (the link stays open, idle). `pauses` gets the number
// of pacing pauses the send engine took per round (one after each full 1024-byte piece).
std::vector<Measured> OverTheLink(std::size_t size, int count, std::string* wire, int rounds,
                                  const std::function<void()>& afterRound, std::size_t* pauses = nullptr)
{
    constexpr int kPort = 152;
    corv::modemsim::PppPeerScript script;
    script.echoUdp = false;
    script.probeOpenLink = false;
    script.countOnlyWhenOpen = true;
    corv::modemsim::PppPeer peer(script);
    auto sim = corv::modemsim::ModemSim::Open();
    if (!sim) {
        std::fprintf(stderr, "no pty\n");
        std::exit(1);
    }
    peer.Install(**sim);
    ::setenv(("CORV_PORT_COM" + std::to_string(kPort)).c_str(), (*sim)->SlavePath().c_str(), 1);

    std::unique_ptr<corv::PppClient> client;
    corv::bench::OwnerThread ui;
    corv::PageHostPortDeps deps;
    deps.makeOwner = corv::bench::OwnerOn(ui);
    deps.send.display = [](int, std::string_view) {};
    deps.receive.display = [](int, std::string_view) {};
    deps.receive.pppOnline = [] { return true; };
    deps.receive.pppFeed = [&](std::string_view bytes) { client->OnReceived(bytes); };
    deps.messageBox = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    corv::PageHostPort port(std::move(deps));
    if (port.OpenCommport(kPort, 115200, 8, 1, 0, 0, 2048) != 1) {
        std::fprintf(stderr, "cannot open COM%d\n", kPort);
        std::exit(1);
    }

    corv::PppClientIo io;
    io.sendCommand = [&](const std::string& text, bool crlf) {
        (void)port.Engine().SendCommand(text, corv::SendMode::Text, crlf);
    };
    bool capture = false;
    std::size_t pieces = 0;
    io.sendBytes = [&](std::string_view octets) {
        if (capture)
            wire->append(octets);
        pieces += octets.size() / corv::SendEngine::kPieceSize;
        (void)port.Engine().SendBytes(octets);
    };
    corv::PppTimings timings;
    timings.finalQuiet = 200ms;
    client = std::make_unique<corv::PppClient>(std::move(io), timings);
    std::atomic<int> busy{1};
    if (client->Dial({"", "", corv::PPP_AUTH_AUTO, 0, "AT+CGDCONT=1,\"IP\",\"cmnet\""}, &busy) !=
        corv::PppDialOutcome::Online) {
        std::fprintf(stderr, "the link did not come up\n");
        std::exit(1);
    }
    // The copy kept for the cat run is touched beforehand, so its first page faults do not count for the link.
    wire->assign((size + 100) * std::size_t(count), '\0');
    wire->clear();
    capture = true;
    pieces = 0;
    corv::UdpDatagram d{{10, 64, 64, 2}, {192, 168, 1, 20}, 4321, 6004, std::string(size, 'u')};
    std::vector<Measured> measured;
    for (int round = 0; round < rounds; ++round) {
        // The far end stays a plain reader: the simulator's record of received bytes starts empty each
        // round and keeps its room, so it does not slow the reader down by growing.
        (*sim)->ClearRecords();
        const auto start = Clock::now();
        const double caller0 = ThreadCpu(RUSAGE_THREAD);
        const double monitor0 = NamedThreadsCpu(corv::kMonitorThreadName);
        for (int i = 0; i < count; ++i)
            client->SendUdp(d);
        // The caller is done once its frames are with the port; what it does while it waits for the peer
        // is the benchmark's own.
        const double callerCpu = ThreadCpu(RUSAGE_THREAD);
        capture = false;
        while (peer.CountedFrames() < std::size_t(count) * std::size_t(round + 1)) {
            if (Clock::now() - start > 600s) {
                std::fprintf(stderr, "the peer got %zu of %d frames\n", peer.CountedFrames(), count);
                std::exit(1);
            }
            std::this_thread::sleep_for(100us);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double monitorCpu = NamedThreadsCpu(corv::kMonitorThreadName) - monitor0;
        measured.push_back({seconds, wire->size(), callerCpu - caller0 + monitorCpu, callerCpu - caller0, monitorCpu});
        if (afterRound)
            afterRound();
    }
    if (pauses)
        *pauses = pieces / std::size_t(rounds);
    port.CloseCommport();
    return measured;
}

// `cat` writes the same octets into a pty; a reader on the master side takes them.
Measured ThroughCat(const std::string& wire)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("corv_ppp_udp_" + std::to_string(getpid()) + ".bin");
    std::ofstream(file, std::ios::binary) << wire;
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    char cat[] = "cat";
    char* argv[] = {cat, nullptr};
    const double children0 = ThreadCpu(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
        std::perror("cat");
        std::exit(1);
    }
    std::vector<char> buffer(65536);
    std::size_t got = 0;
    while (got < wire.size()) {
        ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0)
            got += std::size_t(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    Measured m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.wireBytes = got;
    waitpid(pid, nullptr, 0);
    m.cpu = ThreadCpu(RUSAGE_CHILDREN) - children0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    ::close(master);
    std::filesystem::remove(file);
    return m;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    constexpr std::size_t kPayload = 900;  // one frame stays below the send engine's 1024-byte piece
    constexpr int kCount = 10000;
    constexpr int kRounds = 8;
    // The machine is shared: link and cat take turns round by round, so a change of load weighs on both
    // alike. Rates are the best round of each; the CPU ratio is the median of the rounds' own ratios. The
    // first round of each warms up (it also records the octets for cat) and is not counted.
    std::string wire;
    std::vector<Measured> cats;
    const std::vector<Measured> links =
        OverTheLink(kPayload, kCount, &wire, kRounds, [&] { cats.push_back(ThroughCat(wire)); });
    const auto perMb = [](double cpu, std::size_t bytes) { return cpu * 1000 / (double(bytes) / 1e6); };
    std::vector<double> cpuRatios;
    Measured link = links[1];
    Measured cat = cats[1];
    for (std::size_t i = 1; i < links.size(); ++i) {
        cpuRatios.push_back(perMb(links[i].cpu, links[i].wireBytes) / perMb(cats[i].cpu, cats[i].wireBytes));
        link.seconds = std::min(link.seconds, links[i].seconds);
        cat.seconds = std::min(cat.seconds, cats[i].seconds);
        if (links[i].cpu < link.cpu) {
            link.cpu = links[i].cpu;
            link.callerCpu = links[i].callerCpu;
            link.monitorCpu = links[i].monitorCpu;
        }
        cat.cpu = std::min(cat.cpu, cats[i].cpu);
    }
    const auto [lowest, highest] = std::minmax_element(cpuRatios.begin(), cpuRatios.end());
    const double linkRate = double(link.wireBytes) / link.seconds;
    const double catRate = double(cat.wireBytes) / cat.seconds;
    std::printf("BENCH ppp_udp_datagrams_per_s %.0f 1/s\n", kCount / link.seconds);
    std::printf("BENCH ppp_udp_mb_per_s %.3f MB/s\n", double(kPayload) * kCount / link.seconds / 1e6);
    std::printf("BENCH ppp_udp_cat_mb_per_s %.3f MB/s\n", catRate / 1e6);
    std::printf("BENCH ppp_udp_vs_cat_ratio %.3f x\n", linkRate / catRate);
    // CPU per MB of framed octets moved: the sending side of the link against cat writing them.
    std::printf("BENCH ppp_udp_cpu_per_mb %.3f ms/MB\n", perMb(link.cpu, link.wireBytes));
    std::printf("BENCH ppp_udp_caller_cpu_per_mb %.3f ms/MB\n", perMb(link.callerCpu, link.wireBytes));
    std::printf("BENCH ppp_udp_monitor_cpu_per_mb %.3f ms/MB\n", perMb(link.monitorCpu, link.wireBytes));
    std::printf("BENCH ppp_udp_cat_cpu_per_mb %.3f ms/MB\n", perMb(cat.cpu, cat.wireBytes));
    std::printf("BENCH ppp_udp_cpu_vs_cat_ratio %.3f x\n", Median(cpuRatios));
    std::printf("BENCH ppp_udp_cpu_vs_cat_ratio_range %.3f-%.3f x\n", *lowest, *highest);

    // Full-size datagrams: each frame is longer than one piece, so the send engine pauses after its first
    // 1024 octets. The pauses alone allow this many payload octets per second.
    constexpr int kFull = 30;
    std::string fullWire;
    std::size_t pauses = 0;
    const Measured full = OverTheLink(corv::kUdpMaxPayload, kFull, &fullWire, 1, {}, &pauses).front();
    const double fullRate = double(corv::kUdpMaxPayload) * kFull / full.seconds;
    const double pacedRate = double(corv::kUdpMaxPayload) * kFull /
                             (double(pauses) * std::chrono::duration<double>(corv::SendEngine::kPiecePause).count());
    std::printf("BENCH ppp_udp_1400_mb_per_s %.3f MB/s\n", fullRate / 1e6);
    std::printf("BENCH ppp_udp_1400_pauses_per_datagram %.2f count\n", double(pauses) / kFull);
    std::printf("BENCH ppp_udp_1400_pacing_limit_mb_per_s %.3f MB/s\n", pacedRate / 1e6);
    std::printf("BENCH ppp_udp_1400_vs_pacing_limit_ratio %.3f x\n", fullRate / pacedRate);
    return 0;
}
