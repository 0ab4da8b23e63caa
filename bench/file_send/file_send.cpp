// A 4 MiB file sent through a pseudo-terminal the way the send panel sends it (read into memory, handed
// to CSerialPort in pieces of portbuffer bytes, each waited for until the port has written it) against
// `cat file > pty` in the same run. A reader thread drains the pty master in both cases; the time runs
// from the start of the send until the reader has every byte. Prints bytes per second of both and the
// ratio ours / cat (median of several runs), for the default portbuffer and for a larger one; beside them
// the CPU each sender spent per MB (the reader at the far end not counted) and the ratio of the two.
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
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "orvanta/core/file_sender.h"
#include "orvanta/core/send_panel_logic.h"
#include "orvanta/core/serial_port.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFileSize = 4u << 20;
constexpr int kRuns = 5;
constexpr int kPortNr = 241;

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
        ::close(slaveFd);
        slave = name;
        termios tio{};
        tcgetattr(master, &tio);
        cfmakeraw(&tio);
        tcsetattr(master, TCSANOW, &tio);
    }
    ~Pty() { ::close(master); }
};

double CpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One send: bytes per second, and the CPU seconds the sender spent (not the reader at the far end).
struct Measured {
    double bytesPerSecond = 0;
    double cpu = 0;
};

// Reads from the master until `total` bytes came; false after a long silence. `cpu` gets the reading
// thread's own CPU seconds.
bool Drain(int master, std::size_t total, double* cpu)
{
    struct Account {
        double* cpu;
        ~Account() { *cpu = CpuSeconds(RUSAGE_THREAD); }
    } account{cpu};
    std::vector<char> buffer(1 << 16);
    std::size_t got = 0;
    while (got < total) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return true;
}

Measured Ours(const std::string& path, int portbuffer)
{
    Pty pty;
    const std::string var = "CORV_PORT_COM" + std::to_string(kPortNr);
    setenv(var.c_str(), pty.slave.c_str(), 1);
    corv::CSerialPort port;
    if (!port.OpenPort(nullptr, kPortNr, 115200, 'N', 8, 1, 0, portbuffer, 0) || !port.StartMonitor()) {
        std::fprintf(stderr, "cannot open %s\n", pty.slave.c_str());
        std::exit(1);
    }
    bool complete = false;
    double readerCpu = 0;
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    std::thread reader([&] { complete = Drain(pty.master, kFileSize, &readerCpu); });
    auto file = corv::SendFile::Open(path);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().text.c_str());
        std::exit(1);
    }
    corv::SerialFileSendPort target(port);
    const auto outcome =
        corv::SendInPieces(*file, file->Size(), corv::FileSendPieceSize(0, portbuffer), target, {});
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0 - readerCpu;
    port.StopMonitor();
    port.KillMonitor();
    unsetenv(var.c_str());
    if (!complete || outcome.end != corv::FileSendEnd::Done) {
        std::fprintf(stderr, "our send did not deliver the file\n");
        std::exit(1);
    }
    return {kFileSize / seconds, cpu};
}

Measured Cat(const std::string& path)
{
    Pty pty;
    const int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    bool complete = false;
    double readerCpu = 0;
    const double children0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    std::thread reader([&] { complete = Drain(pty.master, kFileSize, &readerCpu); });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    char arg0[] = "cat";
    std::string file = path;
    char* argv[] = {arg0, file.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start cat\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(slave);
    if (!complete) {
        std::fprintf(stderr, "cat did not deliver the file\n");
        std::exit(1);
    }
    return {kFileSize / seconds, CpuSeconds(RUSAGE_CHILDREN) - children0};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    std::string path = "/tmp/corv-file-send-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    ::close(fd);
    {
        std::string data(kFileSize, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 131u + (i >> 12)) & 0xFF);
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    for (int portbuffer : {2048, 65536}) {
        std::vector<double> ours, cat, ratio, oursCpu, catCpu, cpuRatio;
        for (int i = 0; i < kRuns; ++i) {
            const Measured o = Ours(path, portbuffer);
            const Measured c = Cat(path);
            ours.push_back(o.bytesPerSecond);
            cat.push_back(c.bytesPerSecond);
            ratio.push_back(o.bytesPerSecond / c.bytesPerSecond);
            oursCpu.push_back(o.cpu * 1000 / (kFileSize / 1e6));
            catCpu.push_back(c.cpu * 1000 / (kFileSize / 1e6));
            cpuRatio.push_back(c.cpu > 0 ? o.cpu / c.cpu : 0);
        }
        const std::string suffix = portbuffer == 2048 ? "" : "_portbuffer_" + std::to_string(portbuffer);
        std::printf("BENCH file_send%s_bytes_per_s %.0f B/s\n", suffix.c_str(), Median(ours));
        std::printf("BENCH file_send%s_cat_bytes_per_s %.0f B/s\n", suffix.c_str(), Median(cat));
        std::printf("BENCH file_send%s_ratio %.3f x\n", suffix.c_str(), Median(ratio));
        std::printf("BENCH file_send%s_cpu_per_mb %.3f ms/MB\n", suffix.c_str(), Median(oursCpu));
        std::printf("BENCH file_send%s_cat_cpu_per_mb %.3f ms/MB\n", suffix.c_str(), Median(catCpu));
        std::printf("BENCH file_send%s_cpu_vs_cat_ratio %.3f x\n", suffix.c_str(), Median(cpuRatio));
    }
    std::remove(path.c_str());
    return 0;
}
