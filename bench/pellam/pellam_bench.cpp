// Download throughput of the serial downloader against the line it runs on. The simulated module takes
// bytes no faster than the configured baud rate would carry them (10 bits a byte), so the line rate is
// baud / 10 bytes per second; `cat` of the same image into the same kind of pty is the raw reference.
//
//   bench_pellam [--size BYTES] [--slow-size BYTES]
//
// --size is the image at 921600 baud (default 2 MiB); --slow-size the image at 115200 baud (default
// 256 KiB, since 2 MiB takes three minutes per block size there).
#include "fota/upgrade_worker.h"
#include "platform/message.h"
#include "tools/modem-sim/pellam_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corv;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCom = 240;

std::string MakeImage(const std::string& path, std::size_t size)
{
    std::mt19937 random(12345);
    std::string data(size, '\0');
    for (auto& c : data)
        c = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << data;
    return data;
}

// Bytes per second of one whole download (handshake to run reply), or a negative value on failure.
double Download(const std::string& file, const std::string& image, int baud, int blockSize)
{
    auto sim = modemsim::ModemSim::Open();
    if (!sim) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().text.c_str());
        return -1;
    }
    auto device = modemsim::PellamDevice::Install(**sim, {baud, false, {}, {}});
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*sim)->SlavePath().c_str(), 1);
    std::string last;
    DirectTarget view([&last](const Message& m) -> LRESULT {
        last = m.data;
        return 0;
    });
    fota::CUpgradeWorker worker;
    worker.SetOwner(&view, 1);
    worker.SetComNumber(kCom);
    worker.SetBaudRate(baud);
    worker.SetBlockSize(blockSize);
    worker.SetFilePath(file);
    auto start = SteadyClock::now();
    bool ok = worker.Run();
    double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    auto got = device->Image();
    if (!ok || got.size() != image.size() || !std::equal(got.begin(), got.end(), image.begin(),
                                                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
        std::fprintf(stderr, "download at %d baud, %d-byte blocks failed: %s\n", baud, blockSize, last.c_str());
        return -1;
    }
    return static_cast<double>(image.size()) / seconds;
}

// Bytes per second of `cat file > pty` into a line of `baud`: the far end takes what the line has
// carried by now, counted from the first byte on the clock (10 bits a byte), so the reference is set
// by the line's rate and not by how a simulated module sleeps between its reads.
double Cat(const std::string& file, std::size_t size, int baud)
{
    int master = -1;
    int slaveFd = -1;
    if (::openpty(&master, &slaveFd, nullptr, nullptr, nullptr) != 0)
        return -1;
    termios raw{};
    ::tcgetattr(slaveFd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slaveFd, TCSANOW, &raw);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(slaveFd, 1) < 0)
            ::_exit(126);
        ::close(master);
        ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slaveFd);
    const double bytesPerSecond = baud / 10.0;
    const auto limit = SteadyClock::now() + std::chrono::milliseconds(static_cast<long long>(size / bytesPerSecond * 3000) + 10'000);
    std::vector<char> buffer(65536);
    std::size_t taken = 0;
    SteadyClock::time_point first{};
    SteadyClock::time_point start = SteadyClock::now();
    while (taken < size && SteadyClock::now() < limit) {
        std::size_t allowed = buffer.size();
        if (taken > 0) {
            const double carried = std::chrono::duration<double>(SteadyClock::now() - first).count() * bytesPerSecond;
            allowed = std::min(allowed, static_cast<std::size_t>(std::max(0.0, carried - static_cast<double>(taken))) + 1);
        }
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        ssize_t n = ::read(master, buffer.data(), allowed);
        if (n <= 0)
            break;
        if (taken == 0) {
            start = SteadyClock::now();
            first = start;
        }
        taken += static_cast<std::size_t>(n);
        // Wait until the line has carried what was just taken before taking more.
        std::this_thread::sleep_until(first + std::chrono::duration_cast<SteadyClock::duration>(
                                                  std::chrono::duration<double>(static_cast<double>(taken) / bytesPerSecond)));
    }
    double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (taken < size || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cat at %d baud failed\n", baud);
        return -1;
    }
    return static_cast<double>(size) / seconds;
}

std::size_t SizeArg(int argc, char** argv, const char* name, std::size_t fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t fastSize = SizeArg(argc, argv, "--size", 2u << 20);
    const std::size_t slowSize = SizeArg(argc, argv, "--slow-size", 256u << 10);
    char folder[] = "/tmp/pellam-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string fastFile = std::string(folder) + "/fast.bin";
    const std::string slowFile = std::string(folder) + "/slow.bin";
    const std::string fastImage = MakeImage(fastFile, fastSize);
    const std::string slowImage = MakeImage(slowFile, slowSize);

    struct Line {
        int baud;
        const std::string* file;
        const std::string* image;
    };
    const Line lines[] = {{921600, &fastFile, &fastImage}, {115200, &slowFile, &slowImage}};
    double worstFast = 1e300;
    int failures = 0;
    for (const Line& line : lines) {
        double worst = 1e300;
        const double lineRate = line.baud / 10.0;
        for (int block : {1024, 2048, 4096, 8192}) {
            double rate = Download(*line.file, *line.image, line.baud, block);
            if (rate < 0) {
                ++failures;
                continue;
            }
            std::printf("BENCH pellam_throughput_%d_%dk %.0f B/s\n", line.baud, block / 1024, rate);
            std::printf("BENCH pellam_line_rate_ratio_%d_%dk %.3f x\n", line.baud, block / 1024, rate / lineRate);
            std::fflush(stdout);
            worst = std::min(worst, rate);
        }
        if (worst < 1e300)
            std::printf("BENCH pellam_line_rate_ratio_%d %.3f x\n", line.baud, worst / lineRate);
        if (line.baud == 921600)
            worstFast = worst;
    }
    if (worstFast < 1e300)
        std::printf("BENCH pellam_line_rate_ratio %.3f x\n", worstFast / (921600 / 10.0));

    double cat = Cat(fastFile, fastSize, 921600);
    if (cat > 0) {
        std::printf("BENCH pellam_cat_throughput_921600 %.0f B/s\n", cat);
        if (worstFast < 1e300)
            std::printf("BENCH pellam_cat_ratio %.3f x\n", worstFast / cat);
    } else {
        ++failures;
    }
    std::remove(fastFile.c_str());
    std::remove(slowFile.c_str());
    ::rmdir(folder);
    return failures == 0 ? 0 : 1;
}
