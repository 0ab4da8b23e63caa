// Receive throughput and CPU of the program's receive path (CSerialPort's monitor, the page host's handler
// on its own thread, the receive path with its display, lines and shared buffers) on a pseudo-terminal
// against `cat` reading the same kind of pty. A writer thread pushes the same byte stream into the pty
// master for both readers. Prints bytes per second, the ratio ours / cat, the CPU each reader spent per
// MB and the ratio of the two CPU figures.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/owner_thread.h"
#include "orvanta/core/page_host_port.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kTotal = 64u << 20;
constexpr int kRuns = 5;
constexpr int kPortNr = 240;

std::uint8_t Pattern(std::size_t i)
{
    return static_cast<std::uint8_t>((i * 131u + (i >> 12)) & 0xFF);
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Pty {
    int master = -1;
    std::string slave;
    Pty()
    {
        int slaveFd = -1;
        char name[128] = {};
        if (openpty(&master, &slaveFd, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios tio{};
        tcgetattr(slaveFd, &tio);
        cfmakeraw(&tio);
        tcsetattr(slaveFd, TCSANOW, &tio);
        tcgetattr(master, &tio);
        cfmakeraw(&tio);
        tcsetattr(master, TCSANOW, &tio);
        ::close(slaveFd);
        slave = name;
    }
    ~Pty() { ::close(master); }
};

// Writes the stream into the master; returns the writer thread's own CPU seconds.
void WriteStream(int master, double* cpu)
{
    std::vector<std::uint8_t> chunk(65536);
    std::size_t sent = 0;
    while (sent < kTotal) {
        std::size_t n = std::min(chunk.size(), kTotal - sent);
        for (std::size_t i = 0; i < n; ++i)
            chunk[i] = Pattern(sent + i);
        std::size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(master, chunk.data() + done, n - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else if (w < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
        sent += n;
    }
    *cpu = CpuSeconds(RUSAGE_THREAD);
}

struct Run {
    double seconds = 0;
    double cpu = 0;  // the reader's CPU seconds
    bool exact = false;
};

// The stream as it must arrive, for the check of each received block.
const std::vector<std::uint8_t>& Expected()
{
    static const std::vector<std::uint8_t> expected = [] {
        std::vector<std::uint8_t> v(kTotal);
        for (std::size_t i = 0; i < kTotal; ++i)
            v[i] = Pattern(i);
        return v;
    }();
    return expected;
}

// The program's receive path on the owner's thread: every block goes from the port's monitor to the page
// host's handler, which makes its text and hex forms, shows it, cuts it into lines, fills the shared
// receive buffers and hands the raw bytes to the PPP client, here a check against the expected stream.
Run RunOurs()
{
    Pty pty;
    std::string var = "CORV_PORT_COM" + std::to_string(kPortNr);
    setenv(var.c_str(), pty.slave.c_str(), 1);
    const std::vector<std::uint8_t>& expected = Expected();
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t received = 0;
    bool corrupt = false;
    Run r;
    {
        corv::bench::OwnerThread ui;
        corv::PageHostPortDeps deps;
        deps.makeOwner = corv::bench::OwnerOn(ui);
        deps.send.display = [](int, std::string_view) {};
        deps.receive.display = [](int, std::string_view) {};
        deps.receive.pppOnline = [] { return true; };
        deps.receive.pppFeed = [&](std::string_view block) {
            std::lock_guard lock(mutex);
            if (received + block.size() > kTotal || std::memcmp(block.data(), expected.data() + received, block.size()) != 0)
                corrupt = true;
            received += block.size();
            arrived.notify_all();
        };
        deps.messageBox = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
        corv::PageHostPort port(std::move(deps));
        if (port.OpenCommport(kPortNr, 921600, 8, 1, 0, 0, 2048) != 1) {
            std::fprintf(stderr, "cannot open %s\n", pty.slave.c_str());
            return r;
        }
        double writerCpu = 0;
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = Clock::now();
        std::thread writer(WriteStream, pty.master, &writerCpu);
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::seconds(60), [&] { return received >= kTotal; });
            r.exact = received == kTotal && !corrupt;
        }
        r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        writer.join();
        r.cpu = CpuSeconds(RUSAGE_SELF) - cpu0 - writerCpu;
        port.CloseCommport();
    }
    unsetenv(var.c_str());
    return r;
}

Run RunCat()
{
    Pty pty;
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char arg0[] = "cat";
    std::vector<char> slave(pty.slave.begin(), pty.slave.end());
    slave.push_back('\0');
    char* argv[] = {arg0, slave.data(), nullptr};
    double children0 = CpuSeconds(RUSAGE_CHILDREN);
    pid_t pid = 0;
    Run r;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start cat\n");
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // cat has the slave open
    double writerCpu = 0;
    auto t0 = Clock::now();
    std::thread writer(WriteStream, pty.master, &writerCpu);
    std::vector<std::uint8_t> buffer(65536);
    std::size_t got = 0;
    bool exact = true;
    while (got < kTotal) {
        ssize_t n = ::read(out[0], buffer.data(), buffer.size());
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[static_cast<std::size_t>(i)] != Pattern(got + static_cast<std::size_t>(i)))
                exact = false;
        got += static_cast<std::size_t>(n);
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    writer.join();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ::close(out[0]);
    r.cpu = CpuSeconds(RUSAGE_CHILDREN) - children0;
    r.exact = exact && got == kTotal;
    return r;
}

}  // namespace

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main()
{
    // Runs alternate between the two readers and the medians are reported, so a busy machine
    // slows both alike.
    std::vector<double> ours, cat, ratio, oursCpu, catCpu, cpuRatio;
    bool exact = true;
    for (int i = 0; i < kRuns; ++i) {
        Run c = RunCat();
        Run o = RunOurs();
        exact = exact && o.exact;
        if (!c.exact)
            std::fprintf(stderr, "cat run %d did not deliver the stream\n", i);
        ours.push_back(kTotal / o.seconds);
        cat.push_back(kTotal / c.seconds);
        ratio.push_back(c.seconds / o.seconds);
        oursCpu.push_back(o.cpu * 1000 / (kTotal / 1e6));
        catCpu.push_back(c.cpu * 1000 / (kTotal / 1e6));
        cpuRatio.push_back(c.cpu > 0 ? o.cpu / c.cpu : 0);
    }
    std::printf("BENCH serial_throughput_bytes_per_s %.0f B/s\n", Median(ours));
    std::printf("BENCH serial_throughput_cat_bytes_per_s %.0f B/s\n", Median(cat));
    std::printf("BENCH serial_throughput_ratio %.3f x\n", Median(ratio));
    std::printf("BENCH serial_throughput_cpu_per_mb %.3f ms/MB\n", Median(oursCpu));
    std::printf("BENCH serial_throughput_cat_cpu_per_mb %.3f ms/MB\n", Median(catCpu));
    std::printf("BENCH serial_throughput_cpu_vs_cat_ratio %.3f x\n", Median(cpuRatio));
    std::printf("BENCH serial_throughput_bytes_lost %zu B\n", exact ? std::size_t{0} : kTotal);
    return exact ? 0 : 1;
}
