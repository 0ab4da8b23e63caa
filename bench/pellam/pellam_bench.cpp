// Download throughput of the serial downloader against the line it runs on. The simulated module takes
// bytes no faster than the configured baud rate would carry them (10 bits a byte), so the line rate is
// baud / 10 bytes per second; `cat` of the same image into the same kind of pty is the raw reference.
//
//   bench_pellam [--size BYTES] [--slow-size BYTES]
//
// Beside the line it prints the worker against the protocol's own limit on the same simulated module
// (pellam_vs_protocol_limit_ratio, the lowest over every block size and both lines).
//
// --size is the image at 921600 baud (default 2 MiB); --slow-size the image at 115200 baud (default
// 256 KiB, since 2 MiB takes three minutes per block size there).
#include "fota/frame_codec.h"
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

// The protocol's own limit on the same simulated module: a bare loop that does the handshake, writes
// each framed request at once and reads its reply as soon as it is complete, with nothing around it. The
// module's time to take a block and answer is in this figure as it is in the worker's; the worker's
// pacing, port layer and reports are not. Bytes per second from the handshake to the run reply.
double ProtocolLimit(const std::string& image, int baud, int blockSize)
{
    auto sim = modemsim::ModemSim::Open();
    if (!sim)
        return -1;
    auto device = modemsim::PellamDevice::Install(**sim, {baud, false, {}, {}});
    const int fd = ::open((*sim)->SlavePath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<std::uint8_t> got;
    // Reads until `done` holds for what came since the last write; false after three quiet seconds.
    const auto readUntil = [&](const auto& done) {
        got.clear();
        std::uint8_t buffer[512];
        while (!done()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            got.insert(got.end(), buffer, buffer + n);
        }
        return true;
    };
    const auto send = [&](const std::vector<std::uint8_t>& bytes) {
        return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    };
    const auto reply = [&](std::uint8_t code) {
        return [&got, code] { return !fota::CFrameCodec::ReplyNeedsMore(code, got); };
    };
    const auto start = SteadyClock::now();
    bool ok = true;
    for (auto [byte, ack] : {std::pair{fota::SYNC_BYTE_1, fota::SYNC_ACK_1}, std::pair{fota::SYNC_BYTE_2, fota::SYNC_ACK_2}})
        ok = ok && send({byte}) && readUntil([&got, ack = ack] { return !got.empty() && got.back() == ack; });
    fota::VersionBytes version{};
    std::copy_n(image.begin(), std::min<std::size_t>(4, image.size()), version.begin());
    std::uint16_t value = 0;
    ok = ok && send(fota::CFrameCodec::BuildDlBegin(version)) && readUntil(reply(fota::RSP_DL_BEGIN)) &&
         fota::CFrameCodec::ParseDlBeginReply(got, value) == fota::STATUS_SUCCESS;
    std::uint32_t token = 0;
    std::vector<std::uint8_t> frame;
    for (std::size_t at = 0; ok && (at < image.size() || at == 0); at += static_cast<std::size_t>(blockSize)) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(blockSize), image.size() - at);
        fota::CFrameCodec::BuildDlData(token, {reinterpret_cast<const std::uint8_t*>(image.data()) + at, n}, frame);
        ok = send(frame) && readUntil(reply(fota::RSP_DL_DATA)) &&
             fota::CFrameCodec::ParseDlDataReply(got, token) == fota::STATUS_SUCCESS;
        if (image.empty())
            break;
    }
    ok = ok && send(fota::CFrameCodec::BuildDlEnd()) && readUntil(reply(fota::RSP_DL_END)) &&
         fota::CFrameCodec::ParseDlEndReply(got) == fota::STATUS_SUCCESS;
    ok = ok && send(fota::CFrameCodec::BuildRun()) && readUntil(reply(fota::RSP_RUN_NEW_SW)) &&
         fota::CFrameCodec::ParseRunReply(got) == fota::STATUS_SUCCESS;
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    ::close(fd);
    const auto stored = device->Image();
    if (!ok || stored.size() != image.size() ||
        !std::equal(stored.begin(), stored.end(), image.begin(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
        std::fprintf(stderr, "bare protocol loop at %d baud, %d-byte blocks failed\n", baud, blockSize);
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
    double worstOfLimit = 1e300;  // the lowest ratio to the protocol's limit, over every line and block size
    int failures = 0;
    for (const Line& line : lines) {
        double worst = 1e300;
        const double lineRate = line.baud / 10.0;
        for (int block : {1024, 2048, 4096, 8192}) {
            // The limit is taken before and after the worker's run and averaged, so a change of the
            // machine's load during the run weighs on both alike.
            const double before = ProtocolLimit(*line.image, line.baud, block);
            double rate = Download(*line.file, *line.image, line.baud, block);
            const double after = ProtocolLimit(*line.image, line.baud, block);
            if (rate < 0 || before < 0 || after < 0) {
                ++failures;
                continue;
            }
            const double limit = (before + after) / 2;
            std::printf("BENCH pellam_throughput_%d_%dk %.0f B/s\n", line.baud, block / 1024, rate);
            std::printf("BENCH pellam_protocol_limit_%d_%dk %.0f B/s\n", line.baud, block / 1024, limit);
            std::printf("BENCH pellam_line_rate_ratio_%d_%dk %.3f x\n", line.baud, block / 1024, rate / lineRate);
            std::printf("BENCH pellam_vs_protocol_limit_ratio_%d_%dk %.3f x\n", line.baud, block / 1024, rate / limit);
            std::fflush(stdout);
            worst = std::min(worst, rate);
            worstOfLimit = std::min(worstOfLimit, rate / limit);
        }
        if (worst < 1e300)
            std::printf("BENCH pellam_line_rate_ratio_%d %.3f x\n", line.baud, worst / lineRate);
        if (line.baud == 921600)
            worstFast = worst;
    }
    if (worstFast < 1e300)
        std::printf("BENCH pellam_line_rate_ratio %.3f x\n", worstFast / (921600 / 10.0));

    if (worstOfLimit < 1e300)
        std::printf("BENCH pellam_vs_protocol_limit_ratio %.3f x\n", worstOfLimit);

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
