// Receive throughput of CSerialPort on a pseudo-terminal against `cat` reading the same kind of pty.
// A writer thread pushes the same byte stream into the pty master for both readers; CSerialPort's
// owner copies each block out and checks it, as the page host does. Prints bytes per second, the
// ratio ours / cat, and the CPU each reader spent per MB.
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

#include "orvanta/core/serial_port.h"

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

// The page host's part: take each block, check it, free the buffer.
class Owner : public corv::MessageTarget {
public:
    explicit Owner(corv::CSerialPort& port) : m_port(port) {}
    using corv::MessageTarget::Post;
    using corv::MessageTarget::Send;
    void Post(corv::Message m) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push(m.wParam);
        }
        m_cv.notify_one();
    }
    corv::LRESULT Send(corv::Message m) override
    {
        Post(std::move(m));
        return 0;
    }
    // Runs on the calling thread until every byte came or the time-out passed.
    bool Run(std::chrono::seconds timeout)
    {
        auto deadline = Clock::now() + timeout;
        std::vector<std::uint8_t> copy(corv::kRxBufferSize);
        while (m_received < kTotal) {
            std::size_t n;
            {
                std::unique_lock lock(m_mutex);
                if (!m_cv.wait_until(lock, deadline, [&] { return !m_queue.empty(); }))
                    return false;
                n = m_queue.front();
                m_queue.pop();
            }
            std::memcpy(copy.data(), m_port.m_rxBuffer, n);
            m_port.m_hRxBufferFree.Set();
            for (std::size_t i = 0; i < n; ++i)
                if (copy[i] != Pattern(m_received + i))
                    m_corrupt = true;
            m_received += n;
        }
        return !m_corrupt;
    }
    std::size_t Received() const { return m_received; }

private:
    corv::CSerialPort& m_port;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::queue<std::size_t> m_queue;
    std::size_t m_received = 0;
    bool m_corrupt = false;
};

struct Run {
    double seconds = 0;
    double cpu = 0;  // the reader's CPU seconds
    bool exact = false;
};

Run RunOurs()
{
    Pty pty;
    std::string var = "CORV_PORT_COM" + std::to_string(kPortNr);
    setenv(var.c_str(), pty.slave.c_str(), 1);
    corv::CSerialPort port;
    Owner owner(port);
    Run r;
    if (!port.OpenPort(&owner, kPortNr, 921600, 'N', 8, 1, 509, 2048, 0) || !port.StartMonitor()) {
        std::fprintf(stderr, "cannot open %s\n", pty.slave.c_str());
        return r;
    }
    double writerCpu = 0;
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    auto t0 = Clock::now();
    std::thread writer(WriteStream, pty.master, &writerCpu);
    r.exact = owner.Run(std::chrono::seconds(60)) && owner.Received() == kTotal;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    writer.join();
    r.cpu = CpuSeconds(RUSAGE_SELF) - cpu0 - writerCpu;
    port.StopMonitor();
    port.KillMonitor();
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
    std::vector<double> ours, cat, ratio, oursCpu, catCpu;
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
    }
    std::printf("BENCH serial_throughput_bytes_per_s %.0f B/s\n", Median(ours));
    std::printf("BENCH serial_throughput_cat_bytes_per_s %.0f B/s\n", Median(cat));
    std::printf("BENCH serial_throughput_ratio %.3f x\n", Median(ratio));
    std::printf("BENCH serial_throughput_cpu_per_mb %.3f ms/MB\n", Median(oursCpu));
    std::printf("BENCH serial_throughput_cat_cpu_per_mb %.3f ms/MB\n", Median(catCpu));
    std::printf("BENCH serial_throughput_bytes_lost %zu B\n", exact ? std::size_t{0} : kTotal);
    return exact ? 0 : 1;
}
