// UDP over the PPP link on a pseudo-terminal: the dial client, online against the simulated module's PPP
// peer, sends datagrams through the send engine as the page's Send button does; the peer negotiates and then
// only counts the frames that arrive. Then `cat` moves the very same framed octets through a pty of the same
// kind, read by a plain reader on the other side. Prints datagrams/s and payload MB/s over the link and
// the ratio of the two byte rates, and the CPU per MB of the sending side (the caller's thread and the
// port's monitor; the peer at the far end not counted) against cat's.
//
// The send engine paces writes longer than 1024 bytes (100 ms after each full piece), so the headline runs
// with datagrams whose frames fit one piece; the 1400-octet figure is printed beside it.
#include "orvanta/core/serial_port.h"
#include "orvanta/core/tests/at_test_support.h"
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kRounds = 5;

struct Measured {
    double seconds = 0;
    std::size_t wireBytes = 0;
    double cpu = 0;  // CPU seconds of the sending side: the caller's thread and the port's monitor
};

// CPU seconds the threads of this process with the given name have used so far.
double NamedThreadsCpu(const char* name)
{
    double ticks = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        // Fields after the name in parentheses: state is the 3rd field, utime the 14th, stime the 15th.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14)
                ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ThreadCpu(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sends `count` datagrams of `size` octets over an open link; the time until the peer has them all.
Measured OverTheLink(std::size_t size, int count, std::string* wire, int rounds = kRounds)
{
    corv::modemsim::PppPeerScript script;
    script.echoUdp = false;
    script.probeOpenLink = false;
    script.countOnlyWhenOpen = true;
    corv::modemsim::PppPeer peer(script);
    std::unique_ptr<corv::PppClient> client;
    corv::testing::SimRig rig({}, [&](corv::ReceivePathSinks& s) {
        s.pppOnline = [] { return true; };
        s.pppFeed = [&](std::string_view bytes) { client->OnReceived(bytes); };
    });
    if (!rig.ok()) {
        std::fprintf(stderr, "no pty\n");
        std::exit(1);
    }
    peer.Install(*rig.sim);
    corv::PppClientIo io;
    io.sendCommand = [&](const std::string& text, bool crlf) {
        (void)rig.engine.SendCommand(text, corv::SendMode::Text, crlf);
    };
    bool capture = false;
    io.sendBytes = [&](std::string_view octets) {
        if (capture)
            wire->append(octets);
        (void)rig.engine.SendBytes(octets);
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
    corv::UdpDatagram d{{10, 64, 64, 2}, {192, 168, 1, 20}, 4321, 6004, std::string(size, 'u')};
    // The machine is shared: the best of a few rounds is the figure.
    Measured best;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const double cpu0 = ThreadCpu(RUSAGE_THREAD) + NamedThreadsCpu(corv::kMonitorThreadName);
        for (int i = 0; i < count; ++i)
            client->SendUdp(d);
        capture = false;
        while (peer.CountedFrames() < std::size_t(count) * std::size_t(round + 1)) {
            if (Clock::now() - start > 600s) {
                std::fprintf(stderr, "the peer got %zu of %d frames\n", peer.CountedFrames(), count);
                std::exit(1);
            }
            std::this_thread::sleep_for(100us);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ThreadCpu(RUSAGE_THREAD) + NamedThreadsCpu(corv::kMonitorThreadName) - cpu0;
        if (round == 0 || seconds < best.seconds)
            best.seconds = seconds;
        if (round == 0 || cpu < best.cpu)
            best.cpu = cpu;
    }
    best.wireBytes = wire->size();
    return best;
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

}  // namespace

int main()
{
    constexpr std::size_t kPayload = 900;  // one frame stays below the send engine's 1024-byte piece
    constexpr int kCount = 4000;
    std::string wire;
    const Measured link = OverTheLink(kPayload, kCount, &wire);
    Measured cat = ThroughCat(wire);
    for (int round = 1; round < kRounds; ++round) {
        const Measured again = ThroughCat(wire);
        if (again.seconds < cat.seconds)
            cat.seconds = again.seconds;
        cat.cpu = std::min(cat.cpu, again.cpu);
    }
    const double linkRate = double(link.wireBytes) / link.seconds;
    const double catRate = double(cat.wireBytes) / cat.seconds;
    std::printf("BENCH ppp_udp_datagrams_per_s %.0f 1/s\n", kCount / link.seconds);
    std::printf("BENCH ppp_udp_mb_per_s %.3f MB/s\n", double(kPayload) * kCount / link.seconds / 1e6);
    std::printf("BENCH ppp_udp_cat_mb_per_s %.3f MB/s\n", catRate / 1e6);
    std::printf("BENCH ppp_udp_vs_cat_ratio %.3f x\n", linkRate / catRate);
    // CPU per MB of framed octets moved: the sending side of the link against cat writing them.
    const double linkCpu = link.cpu * 1000 / (double(link.wireBytes) / 1e6);
    const double catCpu = cat.cpu * 1000 / (double(cat.wireBytes) / 1e6);
    std::printf("BENCH ppp_udp_cpu_per_mb %.3f ms/MB\n", linkCpu);
    std::printf("BENCH ppp_udp_cat_cpu_per_mb %.3f ms/MB\n", catCpu);
    std::printf("BENCH ppp_udp_cpu_vs_cat_ratio %.3f x\n", catCpu > 0 ? linkCpu / catCpu : 0);

    // Full-size datagrams: each frame is paced once by the send engine.
    constexpr int kFull = 30;
    std::string fullWire;
    const Measured full = OverTheLink(corv::kUdpMaxPayload, kFull, &fullWire, 1);
    std::printf("BENCH ppp_udp_1400_mb_per_s %.3f MB/s\n", double(corv::kUdpMaxPayload) * kFull / full.seconds / 1e6);
    return 0;
}
