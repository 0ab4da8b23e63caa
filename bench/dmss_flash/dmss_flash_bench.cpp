// A 32 MiB DMSS package flashed to the simulated module by the engine's whole flow (mode switch,
// programmer, partition table, images, reset), and, at the same moments, the limit of the protocol's rhythm
// on the same kind of pty: 1024-byte streaming write packets written bare to a second simulated module and
// each 9-byte acknowledgement read, over and over, on a thread of its own while the flow runs. The limit
// counts the rounds that ended while the flow wrote its images, so a change of the machine's load weighs on
// both figures alike.
//
// The second module does the work the first one does for each block: the bare loop opens an image and writes
// its blocks at rising addresses, so the module keeps a growing image as it does for the flow, and opens a
// fresh one after each package's worth of blocks. The packets are built before the loop starts.
//
// The flash rate counts the image bytes over the time from the first image block to the last one: the
// module's restarts between the stages (the fixed waits for its port to come back) are not throughput.
//   BENCH dmss_flash_mb_per_s        image bytes per second of the flow
//   BENCH dmss_flash_limit_mb_per_s  payload bytes per second of the bare write-then-acknowledge loop
//   BENCH dmss_flash_vs_limit_ratio  the first over the second
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "kestrow/engines/qualcomm/hdlc.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "tools/modem-sim/dmss_device.h"
#include "tools/modem-sim/modem_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corv;
using namespace corv::kestrow;
namespace fs = std::filesystem;
using testing::Bytes;

constexpr int kCom = 251;
constexpr std::size_t kPackageBytes = 32u << 20;
constexpr std::uint32_t kBlock = 1024;

// Notes when the first image block goes out and when the last one has.
class TimingSink : public IEngineSink {
public:
    void StatusText(int, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_started && text.rfind("Download DBL", 0) == 0) {
            m_started = true;
            m_first = Clock::now();
        }
    }
    void ProgressPercent(int, int) override {}
    void ProgressPos(int, int position) override
    {
        std::lock_guard lock(m_mutex);
        if (m_started && position >= 1000 && !m_done) {
            m_done = true;
            m_last = Clock::now();
        }
    }
    void DlMode(int, int) override {}
    void WriteLog(int, const std::string&) override {}
    void ChStart(int, const std::string&) override {}
    Clock::time_point First() const
    {
        std::lock_guard lock(m_mutex);
        return m_first;
    }
    Clock::time_point Last() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    double Seconds() const
    {
        std::lock_guard lock(m_mutex);
        return m_done ? std::chrono::duration<double>(m_last - m_first).count() : -1;
    }

private:
    mutable std::mutex m_mutex;
    bool m_started = false;
    bool m_done = false;
    Clock::time_point m_first;
    Clock::time_point m_last;
};

// The image rate of the flow; `first` and `last` get the moments of its first and last image block.
double FlashRate(const fs::path& folder, Clock::time_point* first, Clock::time_point* last)
{
    std::size_t others = 3000 + 2048 + 5000;
    testing::Package package = testing::MakePackage(folder / "pkg", 0, kPackageBytes - others, false);
    if (package.emergencyRam.empty())
        return -1;
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.device.streamBlockSize = kBlock;
    auto module = modemsim::DmssModule::Open((folder / "usb-0:1.1:1.0").string(), options);
    if (!module)
        return -1;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*module)->LinkPath().c_str(), 1);
    TimingSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    engine.channel = 1;
    engine.comPort = kCom;
    engine.baudRate = 921600;
    if (!testing::LoadForDownload(engine, package, folder.string()) || engine.Download_FW() != 0) {
        std::fprintf(stderr, "flash failed: %s\n", engine.statusText.c_str());
        return -1;
    }
    const auto images = (*module)->Device().Images();
    if (images.size() != 4 || images[3].bytes != package.images["amss.mbn"]) {
        std::fprintf(stderr, "the module's images differ from the package\n");
        return -1;
    }
    std::size_t bytes = 0;
    for (const auto& [name, data] : package.images)
        bytes += data.size();
    const double seconds = sink.Seconds();
    *first = sink.First();
    *last = sink.Last();
    return seconds > 0 ? bytes / seconds / 1e6 : -1;
}

// The bare write-then-acknowledge loop on a module of its own, running on its own thread until stopped, so
// that it shares the machine with the flow at the same moments. Notes when each round ended.
class LimitLoop {
public:
    LimitLoop() : m_thread([this] { Run(); }) {}
    ~LimitLoop() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Failed() const { return m_failed; }
    // Payload bytes per second of the rounds that ended between the two moments.
    double RateBetween(Clock::time_point from, Clock::time_point to) const
    {
        std::size_t rounds = 0;
        for (const Clock::time_point& t : m_ends)
            rounds += t >= from && t <= to ? 1 : 0;
        const double seconds = std::chrono::duration<double>(to - from).count();
        return seconds > 0 && rounds > 0 ? rounds * kBlock / seconds / 1e6 : -1;
    }

private:
    // Writes the packet and reads its reply: a start flag, the body and a closing flag.
    static bool RoundTrip(int fd, const std::vector<std::uint8_t>& packet)
    {
        if (::write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size()))
            return false;
        std::uint8_t reply[64];
        std::size_t got = 0;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            ssize_t n = ::poll(&p, 1, 3000) > 0 ? ::read(fd, reply, sizeof reply) : -1;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
            if (got > 2 && reply[n - 1] == kHdlcFlag)
                return true;
        }
    }

    void Run()
    {
        auto sim = modemsim::ModemSim::Open();
        if (!sim) {
            m_failed = true;
            return;
        }
        auto device = modemsim::DmssDevice::Install(**sim);
        int fd = ::open((*sim)->SlavePath().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            m_failed = true;
            return;
        }
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
        const Bytes payload = testing::RandomBytes(kBlock, 3);
        std::vector<std::vector<std::uint8_t>> packets;
        packets.reserve(kPackageBytes / kBlock);
        for (std::uint32_t address = 0; address < kPackageBytes; address += kBlock) {
            std::vector<std::uint8_t> body{0x07};
            for (int i = 0; i < 4; ++i)
                body.push_back(std::uint8_t(address >> (8 * i)));
            body.insert(body.end(), payload.begin(), payload.end());
            packets.push_back(Hdlc_Encode(body));
        }
        const std::uint8_t openBody[] = {0x1B, 0x05};
        const std::vector<std::uint8_t> open = Hdlc_Encode(openBody);
        m_ends.reserve(1u << 20);
        std::size_t next = 0;
        while (!m_stop) {
            // A package's worth written: the next blocks go to a new image, as the flow's next run would.
            const bool opening = next == 0;
            const std::vector<std::uint8_t>& packet = opening ? open : packets[next - 1];
            next = next == packets.size() ? 0 : next + 1;
            if (!RoundTrip(fd, packet)) {
                m_failed = true;
                break;
            }
            if (!opening)
                m_ends.push_back(Clock::now());
        }
        ::close(fd);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::vector<Clock::time_point> m_ends;
    std::thread m_thread;
};

}  // namespace

int main()
{
    testing::TempFolder folder("bench");
    Clock::time_point first;
    Clock::time_point last;
    LimitLoop limitLoop;
    const double flash = FlashRate(folder.path, &first, &last);
    limitLoop.Stop();
    const double limit = limitLoop.Failed() ? -1 : limitLoop.RateBetween(first, last);
    if (flash <= 0 || limit <= 0) {
        std::fprintf(stderr, "benchmark failed\n");
        return 1;
    }
    std::printf("BENCH dmss_flash_mb_per_s %.2f MB/s\n", flash);
    std::printf("BENCH dmss_flash_limit_mb_per_s %.2f MB/s\n", limit);
    std::printf("BENCH dmss_flash_vs_limit_ratio %.3f x\n", flash / limit);
    return 0;
}
