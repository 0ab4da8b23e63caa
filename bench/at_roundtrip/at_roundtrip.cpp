// Time from the start of SendAndWait("AT") to its result over the program's real path, against the module
// simulator on a pty: the send engine queues the command to CSerialPort's monitor, the monitor hands each
// received block to the owner's thread (standing in for the user-interface thread), the receive path
// renders it into the shared text buffer and wakes the waiting thread. In the same run, the same exchange as
// a bare write/read ping-pong on a pty, as the floor any serial path stands on: with a simulated module of
// its own (the same code, so its answer time is in the floor as well), and with a bare thread that answers
// "OK" to every CR. After a warm-up, the three take turns in slices of a few exchanges each, so each runs
// in its own steady state while a change of the machine's load still weighs on all alike; a round is a
// run of such slices, and each ratio is the median over the rounds of each round's ratio of medians,
// printed with the range of the rounds' ratios. The ratio against the module's floor is what the
// program's path adds.
//
// The simulated modules and the bare peer run on one CPU, the exchanges on another: the thread that
// sends, our port's monitor and the owner's thread there together, as the bare exchanges' thread alone.
// Unpinned, whether a hand-over between two threads found the other one's CPU asleep changed from round
// to round and weighed more than the path itself.
#include "bench/support/owner_thread.h"
#include "bench/support/pin_cpu.h"
#include "orvanta/core/page_host_port.h"
#include "tools/modem-sim/modem_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using corv::bench::OwnerThread;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// Writes the command to the pty and reads until "OK\r\n" came back: the time in microseconds, or a negative
// value when the pty failed.
double BareExchange(int fd, std::string_view command)
{
    char buffer[256];
    const auto start = Clock::now();
    if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return -1;
    std::string reply;
    while (reply.find("OK\r\n") == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return -1;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// "AT\r" out on the slave, "\r\nOK\r\n" back from a thread on the master: plain reads and writes.
class RawPtyPingPong {
public:
    RawPtyPingPong()
    {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            return;
        for (int fd : {m_master, m_slave}) {
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        m_peer = std::thread([master = m_master] {
            std::string got;
            char buffer[256];
            for (;;) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                got.append(buffer, static_cast<std::size_t>(n));
                for (std::size_t cr; (cr = got.find('\r')) != std::string::npos;) {
                    const bool quit = got.compare(0, cr, "QUIT") == 0;
                    got.erase(0, cr + 1);
                    if (quit)
                        return;
                    if (::write(master, "\r\nOK\r\n", 6) != 6)
                        return;
                }
            }
        });
    }
    ~RawPtyPingPong()
    {
        if (m_peer.joinable()) {
            (void)!::write(m_slave, "QUIT\r", 5);
            m_peer.join();
        }
        ::close(m_slave);
        ::close(m_master);
    }
    bool Ok() const { return m_peer.joinable(); }
    // One exchange; its time in microseconds, or a negative value when the pty failed.
    double Round() { return BareExchange(m_slave, "AT\r"); }

private:
    int m_master = -1;
    int m_slave = -1;
    std::thread m_peer;
};

// The same bare write/read exchange with a simulated module of its own, opened as a plain pty.
class ModulePingPong {
public:
    ModulePingPong()
    {
        auto sim = corv::modemsim::ModemSim::Open();
        if (!sim)
            return;
        m_sim = std::move(*sim);
        m_fd = ::open(m_sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
        // No echo, as on the program's port.
        m_ok = BareExchange(m_fd, "ATE0\r") >= 0;
    }
    ~ModulePingPong()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ModulePingPong(const ModulePingPong&) = delete;
    ModulePingPong& operator=(const ModulePingPong&) = delete;
    bool Ok() const { return m_ok; }
    // One exchange; its time in microseconds, or a negative value when the pty failed.
    double Round() { return BareExchange(m_fd, "AT\r"); }

private:
    std::unique_ptr<corv::modemsim::ModemSim> m_sim;
    int m_fd = -1;
    bool m_ok = false;
};

}  // namespace

int main(int argc, char** argv)
{
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 4000;
    // Exchanges per round and per slice (the second argument; 1 alternates exchange by exchange); the round
    // count follows from the exchanges asked for.
    constexpr int kRound = 200;
    const int kSlice = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, kRound) : 10;
    constexpr int kWarmUp = 300;
    constexpr int kPort = 151;
    // The exchanges' CPU and the modules' (the first two of a machine of two).
    const int kExchangeCpu = 1;
    const int kModuleCpu = corv::bench::OnlineCpus() > 2 ? 2 : 0;
    const bool pin = corv::bench::OnlineCpus() > 1;
    if (pin)
        corv::bench::PinTo(kModuleCpu);  // the simulators' threads inherit it
    auto sim = corv::modemsim::ModemSim::Open();
    if (!sim) {
        std::fprintf(stderr, "at_roundtrip: cannot open the simulator's pty\n");
        return 1;
    }
    ::setenv(("CORV_PORT_COM" + std::to_string(kPort)).c_str(), (*sim)->SlavePath().c_str(), 1);

    std::vector<double> ours;
    std::vector<double> raw;       // the bare peer
    std::vector<double> module;    // the bare exchange with a module of its own
    std::vector<double> batchRatios;
    std::vector<double> peerRatios;
    // Where an exchange of ours spends its time: from the send to the monitor's read of the reply, from that
    // read to the owner's thread taking the block, and from there to the waiting thread's result.
    std::vector<double> toMonitor, toOwner, toWaiter;
    {
        RawPtyPingPong bare;
        ModulePingPong moduleBare;
        if (!bare.Ok() || !moduleBare.Ok()) {
            std::fprintf(stderr, "at_roundtrip: the raw pty ping-pong failed\n");
            return 1;
        }
        if (pin)
            corv::bench::PinTo(kExchangeCpu);  // and so do the owner's thread and the port's monitor
        OwnerThread ui;
        using SysClock = std::chrono::system_clock;
        corv::PageHostPort* portSeen = nullptr;
        std::atomic<SysClock::rep> arrival{0};
        std::atomic<SysClock::rep> taken{0};
        corv::PageHostPortDeps deps;
        deps.makeOwner = [&](std::function<corv::LRESULT(const corv::Message&)> handler) {
            return corv::bench::OwnerOn(ui)([&, handler](const corv::Message& message) {
                if (message.id == corv::WM_PORT_RXDATA && portSeen && portSeen->SerialPort()) {
                    taken = SysClock::now().time_since_epoch().count();
                    arrival = portSeen->SerialPort()->RxBlockArrival().time_since_epoch().count();
                }
                return handler(message);
            });
        };
        deps.send.display = [](int, std::string_view) {};
        deps.receive.display = [](int, std::string_view) {};
        deps.messageBox = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
        corv::PageHostPort port(std::move(deps));
        portSeen = &port;
        if (port.OpenCommport(kPort, 115200, 8, 1, 0, 0, 2048) != 1) {
            std::fprintf(stderr, "at_roundtrip: cannot open COM%d\n", kPort);
            return 1;
        }
        bool split = false;
        const auto ourRound = [&]() -> double {
            const auto sent = SysClock::now().time_since_epoch().count();
            const auto start = Clock::now();
            const int result =
                port.Channel().SendAndWait(nullptr, "AT", nullptr, "OK", "ERROR", std::chrono::seconds(2));
            const auto end = Clock::now();
            const auto done = SysClock::now().time_since_epoch().count();
            if (result != corv::SAW_OK) {
                std::fprintf(stderr, "at_roundtrip: an exchange ended with %d\n", result);
                return -1;
            }
            if (split) {
                const auto us = [](SysClock::rep from, SysClock::rep to) {
                    return std::chrono::duration<double, std::micro>(SysClock::duration(to - from)).count();
                };
                toMonitor.push_back(us(sent, arrival));
                toOwner.push_back(us(arrival, taken));
                toWaiter.push_back(us(taken, done));
            }
            return std::chrono::duration<double, std::micro>(end - start).count();
        };
        // The bare peer does not echo: the module is told not to either, so both exchanges carry the same bytes.
        if (port.Channel().SendAndWait(nullptr, "ATE0", nullptr, "OK", "ERROR", std::chrono::seconds(2)) != corv::SAW_OK)
            return 1;
        for (int i = 0; i < kWarmUp; ++i)
            if (ourRound() < 0 || bare.Round() < 0 || moduleBare.Round() < 0)
                return 1;
        split = true;
        ours.reserve(static_cast<std::size_t>(exchanges));
        raw.reserve(static_cast<std::size_t>(exchanges));
        for (int done = 0; done < exchanges; done += kRound) {
            std::vector<double> a;
            std::vector<double> b;
            std::vector<double> c;
            for (int slice = 0; slice < kRound; slice += kSlice) {
                for (int i = 0; i < kSlice; ++i) {
                    a.push_back(ourRound());
                    if (a.back() < 0)
                        return 1;
                }
                for (int i = 0; i < kSlice; ++i) {
                    b.push_back(bare.Round());
                    if (b.back() < 0)
                        return 1;
                }
                for (int i = 0; i < kSlice; ++i) {
                    c.push_back(moduleBare.Round());
                    if (c.back() < 0)
                        return 1;
                }
            }
            ours.insert(ours.end(), a.begin(), a.end());
            raw.insert(raw.end(), b.begin(), b.end());
            module.insert(module.end(), c.begin(), c.end());
            batchRatios.push_back(Median(a) / Median(c));
            peerRatios.push_back(Median(a) / Median(b));
        }
        port.CloseCommport();
    }

    const auto [lowest, highest] = std::minmax_element(batchRatios.begin(), batchRatios.end());
    std::printf("BENCH at_roundtrip_median_us %.1f us\n", Median(ours));
    std::printf("BENCH at_roundtrip_p99_us %.1f us\n", Percentile(ours, 0.99));
    std::printf("BENCH at_roundtrip_rounds %zu count\n", ours.size());
    std::printf("BENCH at_roundtrip_raw_pty_median_us %.1f us\n", Median(module));
    std::printf("BENCH at_roundtrip_bare_peer_median_us %.1f us\n", Median(raw));
    std::printf("BENCH at_roundtrip_send_to_monitor_read_us %.1f us\n", Median(toMonitor));
    std::printf("BENCH at_roundtrip_monitor_read_to_owner_us %.1f us\n", Median(toOwner));
    std::printf("BENCH at_roundtrip_owner_to_result_us %.1f us\n", Median(toWaiter));
    std::printf("BENCH at_roundtrip_round_count %zu count\n", batchRatios.size());
    std::printf("BENCH at_roundtrip_vs_pty_ratio %.2f x\n", Median(batchRatios));
    std::printf("BENCH at_roundtrip_vs_pty_ratio_range %.2f-%.2f x\n", *lowest, *highest);
    std::printf("BENCH at_roundtrip_vs_bare_peer_ratio %.2f x\n", Median(peerRatios));
    return 0;
}
