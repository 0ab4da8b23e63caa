// Receive throughput and CPU of the program's receive path (CSerialPort's monitor, the page host's handler
// on its own thread, the receive path with its display, lines and shared buffers) on a pseudo-terminal
// against `cat` reading the same kind of pty. A writer thread pushes the same byte stream into the pty
// master for both readers. Prints bytes per second, the ratio ours / cat, the CPU each reader spent per
// MB and the ratio of the two CPU figures.
//
// Each reader has one CPU, the same one, and the writer another: cat runs there alone, our monitor and
// the receive path's thread share it. Where the scheduler puts two threads that hand blocks to each
// other (on one CPU, or on two that wake each other across) changes from run to run and weighs more on
// the CPU figure than any change in the path; pinned, the pairs of runs agree.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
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
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/owner_thread.h"
#include "bench/support/pin_cpu.h"
#include "orvanta/core/page_host_port.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kTotal = 64u << 20;
constexpr int kRuns = 11;
constexpr int kPortNr = 240;

std::uint8_t Pattern(std::size_t i)
{
    return static_cast<std::uint8_t>((i * 131u + (i >> 12)) & 0xFF);
}

// CPU seconds of the calling thread, to the nanosecond.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU nanoseconds each thread of this process has run so far, by thread id, with the thread's name
// (/proc/self/task/<tid>/schedstat counts to the nanosecond, unlike getrusage's ticks).
struct ThreadCpu {
    std::string name;
    double ns = 0;
    double switches = 0;  // voluntary and forced context switches
};

// Context switches of a task so far, from its /proc status file: every sleep and wake-up of a reader costs
// one, and on a busy machine they weigh more than the bytes copied.
double ContextSwitches(const std::string& statusFile)
{
    std::ifstream in(statusFile);
    std::string key;
    double total = 0;
    while (in >> key) {
        double value = 0;
        if ((key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") && in >> value)
            total += value;
    }
    return total;
}
std::map<int, ThreadCpu> ThreadCpuNow()
{
    std::map<int, ThreadCpu> threads;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        ThreadCpu cpu;
        std::ifstream(base + "/comm") >> cpu.name;
        std::ifstream(base + "/schedstat") >> cpu.ns;
        cpu.switches = ContextSwitches(base + "/status");
        threads[std::atoi(entry->d_name)] = cpu;
    }
    closedir(dir);
    return threads;
}

// CPU seconds spent by the threads named `name` between two snapshots (threads that ended in between are
// not in the second one and count nothing).
ThreadCpu ThreadCpuBetween(const std::map<int, ThreadCpu>& before, const std::map<int, ThreadCpu>& after,
                           const std::string& name)
{
    ThreadCpu spent{name};
    for (const auto& [tid, cpu] : after) {
        if (cpu.name != name)
            continue;
        auto was = before.find(tid);
        spent.ns += cpu.ns - (was == before.end() ? 0 : was->second.ns);
        spent.switches += cpu.switches - (was == before.end() ? 0 : was->second.switches);
    }
    return spent;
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

// The writer's CPU, the readers' CPU and one for whatever else the benchmark does (the same as the writer's
// on a machine of two).
constexpr int kWriterCpu = 0;
constexpr int kReaderCpu = 1;
const int kOtherCpu = corv::bench::OnlineCpus() > 2 ? 2 : kWriterCpu;
using corv::bench::PinTo;

// Writes the stream into the master; returns the writer thread's own CPU seconds.
void WriteStream(int master, double* cpu)
{
    PinTo(kWriterCpu);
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
    ThreadCpu monitor;      // the port's monitor thread
    ThreadCpu owner;        // the owner's thread: the receive path
    double readerSwitches = 0;  // cat's context switches
    std::size_t blocks = 0; // blocks the receive path was handed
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
    std::size_t blocks = 0;
    bool corrupt = false;
    double checkCpu = 0;  // CPU seconds the owner's thread spent checking blocks
    Run r;
    {
        corv::bench::OwnerThread ui("rx-owner");
        corv::PageHostPortDeps deps;
        deps.makeOwner = corv::bench::OwnerOn(ui);
        deps.send.display = [](int, std::string_view) {};
        deps.receive.display = [](int, std::string_view) {};
        deps.receive.pppOnline = [] { return true; };
        deps.receive.pppFeed = [&](std::string_view block) {
            // The check is the benchmark's, not the program's: its CPU is taken off ours, as cat's output is
            // checked by a thread of this process that is not counted for cat either.
            const double before = ThreadCpuSeconds();
            std::lock_guard lock(mutex);
            if (received + block.size() > kTotal || std::memcmp(block.data(), expected.data() + received, block.size()) != 0)
                corrupt = true;
            received += block.size();
            ++blocks;
            checkCpu += ThreadCpuSeconds() - before;
            // Woken once, not per block: the waiting main thread is no part of the path measured.
            if (received >= kTotal || corrupt)
                arrived.notify_all();
        };
        deps.messageBox = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
        corv::PageHostPort port(std::move(deps));
        if (port.OpenCommport(kPortNr, 921600, 8, 1, 0, 0, 2048) != 1) {
            std::fprintf(stderr, "cannot open %s\n", pty.slave.c_str());
            return r;
        }
        double writerCpu = 0;
        const auto threads0 = ThreadCpuNow();
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = Clock::now();
        std::thread writer(WriteStream, pty.master, &writerCpu);
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::seconds(60), [&] { return received >= kTotal || corrupt; });
            r.exact = received == kTotal && !corrupt;
            r.blocks = blocks;
        }
        r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const auto threads1 = ThreadCpuNow();
        writer.join();
        r.cpu = CpuSeconds(RUSAGE_SELF) - cpu0 - writerCpu - checkCpu;
        r.monitor = ThreadCpuBetween(threads0, threads1, corv::kMonitorThreadName);
        r.owner = ThreadCpuBetween(threads0, threads1, "rx-owner");
        r.owner.ns -= checkCpu * 1e9;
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
    // cat has the readers' CPU to itself: this thread, which takes its output, moves off it until the end.
    PinTo(kOtherCpu);
    struct Back {
        ~Back() { PinTo(kReaderCpu); }
    } back;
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
    r.readerSwitches = ContextSwitches("/proc/" + std::to_string(pid) + "/status");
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
    std::vector<double> ours, cat, ratio, oursCpu, catCpu, cpuRatio, monitorCpu, ownerCpu, blockSize;
    std::vector<double> monitorSwitches, ownerSwitches, catSwitches;
    bool exact = true;
    PinTo(kReaderCpu);  // cat inherits it, as do our port's threads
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
        monitorCpu.push_back(o.monitor.ns / 1e6 / (kTotal / 1e6));
        ownerCpu.push_back(o.owner.ns / 1e6 / (kTotal / 1e6));
        monitorSwitches.push_back(o.monitor.switches / (kTotal / 1e6));
        ownerSwitches.push_back(o.owner.switches / (kTotal / 1e6));
        catSwitches.push_back(c.readerSwitches / (kTotal / 1e6));
        blockSize.push_back(o.blocks ? static_cast<double>(kTotal) / static_cast<double>(o.blocks) : 0);
    }
    std::printf("BENCH serial_throughput_bytes_per_s %.0f B/s\n", Median(ours));
    std::printf("BENCH serial_throughput_cat_bytes_per_s %.0f B/s\n", Median(cat));
    std::printf("BENCH serial_throughput_ratio %.3f x\n", Median(ratio));
    std::printf("BENCH serial_throughput_cpu_per_mb %.3f ms/MB\n", Median(oursCpu));
    std::printf("BENCH serial_throughput_monitor_cpu_per_mb %.3f ms/MB\n", Median(monitorCpu));
    std::printf("BENCH serial_throughput_receive_path_cpu_per_mb %.3f ms/MB\n", Median(ownerCpu));
    std::printf("BENCH serial_throughput_mean_block %.0f B\n", Median(blockSize));
    std::printf("BENCH serial_throughput_monitor_switches_per_mb %.0f count\n", Median(monitorSwitches));
    std::printf("BENCH serial_throughput_receive_path_switches_per_mb %.0f count\n", Median(ownerSwitches));
    std::printf("BENCH serial_throughput_cat_switches_per_mb %.0f count\n", Median(catSwitches));
    std::printf("BENCH serial_throughput_cat_cpu_per_mb %.3f ms/MB\n", Median(catCpu));
    std::printf("BENCH serial_throughput_cpu_vs_cat_ratio %.3f x\n", Median(cpuRatio));
    // How far the pairs of runs spread: the middle half of them lies in this range.
    std::vector<double> sorted = cpuRatio;
    std::sort(sorted.begin(), sorted.end());
    std::printf("BENCH serial_throughput_cpu_vs_cat_ratio_range %.3f-%.3f x\n", sorted[sorted.size() / 4],
                sorted[sorted.size() * 3 / 4]);
    std::printf("BENCH serial_throughput_bytes_lost %zu B\n", exact ? std::size_t{0} : kTotal);
    return exact ? 0 : 1;
}
