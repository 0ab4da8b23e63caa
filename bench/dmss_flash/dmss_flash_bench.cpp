// A 32 MiB DMSS package flashed to the simulated module by the engine's whole flow (mode switch,
// programmer, partition table, images, reset), and, at the same moments, the limit of the protocol's rhythm
// on the same kind of pty: one 1024-byte streaming write packet written bare to a second simulated module and
// its 9-byte acknowledgement read, over and over, on a thread of its own while the flow runs. The limit
// counts the rounds that ended while the flow wrote its images, so a change of the machine's load weighs on
// both figures alike.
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
        std::vector<std::uint8_t> body{0x07, 0, 0, 0, 0};
        const Bytes payload = testing::RandomBytes(kBlock, 3);
        body.insert(body.end(), payload.begin(), payload.end());
        const std::vector<std::uint8_t> packet = Hdlc_Encode(body);
        std::uint8_t reply[64];
        m_ends.reserve(1u << 20);
        // Every packet goes to address 0: the module's image stays one block long however long this runs.
        while (!m_stop) {
            if (::write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
                m_failed = true;
                break;
            }
            std::size_t got = 0;
            while (got < 9) {
                pollfd p{fd, POLLIN, 0};
                ssize_t n = ::poll(&p, 1, 3000) > 0 ? ::read(fd, reply + got, sizeof reply - got) : -1;
                if (n <= 0) {
                    m_failed = true;
                    ::close(fd);
                    return;
                }
                got += static_cast<std::size_t>(n);
            }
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
