// A 32 MiB DMSS package flashed to the simulated module by the engine's whole flow (mode switch,
// programmer, partition table, images, reset), against the limit of the protocol's rhythm: 1024-byte
// streaming write packets written bare to a second simulated module of the same kind and each
// acknowledgement read, with nothing else between them: not even the purge of the receive side that the
// flow's block writer makes before each write (it shows in the split below).
//
// The two take turns on the flow's own thread in slices: while the flow writes its images, every
// kSliceBlocks blocks (and at the start of each image) the flow is held inside its status report and the
// bare loop writes as many blocks as the flow just did; then the flow goes on. Both sides thus run under
// the same load of the machine, never against each other. A round sums 32 neighbouring pairs of slices and
// gives one ratio; the first rounds warm both sides up and are left out.
//
// The second module does the work the first one does for each block: the bare loop opens an image and
// writes its blocks at rising addresses, so the module keeps a growing image as it does for the flow, and
// opens a fresh one after each package's worth of blocks (untimed). Its packets are built before the flow
// starts.
//
// A slice that holds the end of one image and the start of the next also holds the flow's close of the
// image, the pause the flow keeps before it and the open of the next image: those slices count in the whole
// image rate, not in the block rhythm.
//   BENCH dmss_flash_mb_per_s                image bytes per second of the flow, first block to last, the
//                                            bare loop's turns taken out
//   BENCH dmss_flash_limit_mb_per_s          payload bytes per second of the bare loop over all its turns
//   BENCH dmss_flash_vs_limit_ratio          median over the rounds of the bare loop's time over the
//                                            flow's time for the same blocks, slices inside an image
//   BENCH dmss_flash_vs_limit_p10_ratio      10th and 90th percentile of the same ratios
//   BENCH dmss_flash_vs_limit_p90_ratio
//   BENCH dmss_flash_whole_vs_limit_ratio    the whole image rate over the bare loop's rate
//   BENCH dmss_flash_rounds                  rounds behind the median
//
// Then the split: on a fresh module, block after block, the steps the flow's block writer takes for each
// block, made with the engine's own pieces and timed one by one (file read, status text, packet build,
// receive purge, write, wait for the acknowledgement, its check), each followed by one round of the bare loop
// timed as its write and its wait. Mean microseconds per block:
//   BENCH dmss_flash_split_<step>_us         file, status, build, purge, write, wait, parse
//   BENCH dmss_flash_limit_split_<step>_us   write, wait
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "kestrow/engines/common/com_sync.h"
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
constexpr int kSplitCom = 252;
constexpr std::uint32_t kSplitBlocks = 4096;
constexpr std::size_t kPackageBytes = 32u << 20;
constexpr std::uint32_t kBlock = 1024;
// Short slices, so that a change of the machine's load falls on both sides alike; a round sums 32 of them.
constexpr int kSliceBlocks = 16;
constexpr std::size_t kRoundSlices = 32;
constexpr std::size_t kWarmUpRounds = 2;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bare write-then-acknowledge loop on a module of its own, run in turns by the caller.
class LimitLoop {
public:
    // Builds the packets of `bytes` worth of blocks, one package's worth.
    bool Open(std::size_t bytes)
    {
        auto sim = modemsim::ModemSim::Open();
        if (!sim)
            return false;
        m_sim = std::move(*sim);
        m_device = modemsim::DmssDevice::Install(*m_sim);
        // Opened as the engine's serial port opens its device, non-blocking; the waits below poll.
        m_fd = ::open(m_sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios raw{};
        ::tcgetattr(m_fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_fd, TCSANOW, &raw);
        const Bytes payload = testing::RandomBytes(kBlock, 3);
        m_packets.reserve(bytes / kBlock);
        for (std::uint32_t address = 0; address < bytes; address += kBlock) {
            std::vector<std::uint8_t> body{0x07};
            for (int i = 0; i < 4; ++i)
                body.push_back(std::uint8_t(address >> (8 * i)));
            body.insert(body.end(), payload.begin(), payload.end());
            m_packets.push_back(Hdlc_Encode(body));
        }
        const std::uint8_t openBody[] = {0x1B, 0x05};
        m_open = Hdlc_Encode(openBody);
        return true;
    }
    const std::string& SlavePath() const { return m_sim->SlavePath(); }
    ~LimitLoop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Writes `blocks` packets, each after the acknowledgement of the one before; the seconds taken, or -1.
    double Rounds(int blocks)
    {
        double seconds = 0;
        for (int done = 0; done < blocks;) {
            // A package's worth written: the next blocks go to a new image, as the flow's next run would.
            if (m_next == 0 && !RoundTrip(m_open))
                return -1;
            const std::size_t run = std::min<std::size_t>(blocks - done, m_packets.size() - m_next);
            const auto start = Clock::now();
            for (std::size_t i = 0; i < run; ++i)
                if (!RoundTrip(m_packets[m_next + i]))
                    return -1;
            seconds += Seconds(Clock::now() - start);
            done += static_cast<int>(run);
            m_next = (m_next + run) % m_packets.size();
        }
        return seconds;
    }

    // The next packet of the loop, written and its acknowledgement awaited, each step timed.
    bool TimedRound(Clock::duration* write, Clock::duration* wait)
    {
        if (m_next == 0 && !RoundTrip(m_open))
            return false;
        const auto start = Clock::now();
        const std::vector<std::uint8_t>& packet = m_packets[m_next];
        const bool written = ::write(m_fd, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
        const auto sent = Clock::now();
        const bool answered = written && WaitForReply();
        *write += sent - start;
        *wait += Clock::now() - sent;
        m_next = (m_next + 1) % m_packets.size();
        return answered;
    }

private:
    // Writes the packet and reads its reply: a start flag, the body and a closing flag.
    bool RoundTrip(const std::vector<std::uint8_t>& packet)
    {
        return ::write(m_fd, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size()) && WaitForReply();
    }

    bool WaitForReply()
    {
        std::uint8_t reply[64];
        std::size_t got = 0;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            ssize_t n = ::poll(&p, 1, 3000) > 0 ? ::read(m_fd, reply, sizeof reply) : -1;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
            if (got > 2 && reply[n - 1] == kHdlcFlag)
                return true;
        }
    }

    std::unique_ptr<modemsim::ModemSim> m_sim;
    std::shared_ptr<modemsim::DmssDevice> m_device;
    int m_fd = -1;
    std::vector<std::vector<std::uint8_t>> m_packets;
    std::vector<std::uint8_t> m_open;
    std::size_t m_next = 0;
};

// One flow slice and the bare loop's turn after it, over the same number of blocks.
struct SlicePair {
    int blocks = 0;
    double flowSeconds = 0;
    double limitSeconds = 0;
    bool withinImage = false;
};

// Watches the flow's block reports on its own thread and hands the thread to the bare loop between slices.
class SlicingSink : public IEngineSink {
public:
    explicit SlicingSink(LimitLoop& limit) : m_limit(limit) {}

    void StatusText(int, const std::string& text) override
    {
        if (!m_started && text.rfind("Download DBL", 0) == 0) {
            m_started = true;
            m_first = Clock::now();
        }
        // "Download <name> ( <sent> / <size> ) ......": one before each image block.
        const std::size_t open = text.find(" ( ");
        if (!m_started || m_done || text.rfind("Download ", 0) != 0 || open == std::string::npos)
            return;
        const auto now = Clock::now();
        const std::string name = text.substr(9, open - 9);
        if (m_sliceBlocks > 0 && (name != m_sliceImage || m_sliceBlocks == kSliceBlocks)) {
            SlicePair pair;
            pair.blocks = m_sliceBlocks;
            pair.flowSeconds = Seconds(now - m_sliceStart);
            pair.withinImage = name == m_sliceImage;
            const auto turn = Clock::now();
            pair.limitSeconds = m_limit.Rounds(m_sliceBlocks);
            m_failed = m_failed || pair.limitSeconds <= 0;
            m_pairs.push_back(pair);
            m_sliceBlocks = 0;
            m_held += Clock::now() - turn;
        }
        if (m_sliceBlocks == 0) {
            m_sliceImage = name;
            m_sliceStart = Clock::now();
        }
        ++m_sliceBlocks;
    }
    void ProgressPercent(int, int) override {}
    void ProgressPos(int, int position) override
    {
        if (m_started && position >= 1000 && !m_done) {
            m_done = true;
            m_last = Clock::now();
        }
    }
    void DlMode(int, int) override {}
    void WriteLog(int, const std::string&) override {}
    void ChStart(int, const std::string&) override {}

    bool Failed() const { return m_failed || !m_done; }
    // The flow's time from its first image block to its last one, the bare loop's turns taken out.
    double FlowSeconds() const { return Seconds(m_last - m_first - m_held); }
    const std::vector<SlicePair>& Pairs() const { return m_pairs; }

private:
    LimitLoop& m_limit;
    bool m_started = false;
    bool m_done = false;
    bool m_failed = false;
    Clock::time_point m_first;
    Clock::time_point m_last;
    Clock::duration m_held{};
    std::string m_sliceImage;
    Clock::time_point m_sliceStart;
    int m_sliceBlocks = 0;
    std::vector<SlicePair> m_pairs;
};

// Flashes the package; the image bytes written, or 0.
std::size_t Flash(const fs::path& folder, SlicingSink& sink)
{
    std::size_t others = 3000 + 2048 + 5000;
    testing::Package package = testing::MakePackage(folder / "pkg", 0, kPackageBytes - others, false);
    if (package.emergencyRam.empty())
        return 0;
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.device.streamBlockSize = kBlock;
    auto module = modemsim::DmssModule::Open((folder / "usb-0:1.1:1.0").string(), options);
    if (!module)
        return 0;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*module)->LinkPath().c_str(), 1);
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    engine.channel = 1;
    engine.comPort = kCom;
    engine.baudRate = 921600;
    if (!testing::LoadForDownload(engine, package, folder.string()) || engine.Download_FW() != 0) {
        std::fprintf(stderr, "flash failed: %s\n", engine.statusText.c_str());
        return 0;
    }
    const auto images = (*module)->Device().Images();
    if (images.size() != 4 || images[3].bytes != package.images["amss.mbn"]) {
        std::fprintf(stderr, "the module's images differ from the package\n");
        return 0;
    }
    std::size_t bytes = 0;
    for (const auto& [name, data] : package.images)
        bytes += data.size();
    return bytes;
}

// The flow's block steps and the bare loop's, block after block on a module of their own; false on a fault.
bool Split(const fs::path& folder)
{
    LimitLoop limit;
    if (!limit.Open(std::size_t{kSplitBlocks} * kBlock))
        return false;
    const std::string path = (folder / "split.mbn").string();
    testing::WriteFile(path, testing::RandomBytes(std::size_t{kSplitBlocks} * kBlock, 7));
    ::setenv(("CORV_PORT_COM" + std::to_string(kSplitCom)).c_str(), limit.SlavePath().c_str(), 1);
    CComSync port;
    port.comPort = kSplitCom;
    port.baudRate = 921600;
    if (!port.Open(500))
        return false;
    // A fresh image on the module, as the flow opens one before its blocks.
    const std::uint8_t openBody[] = {0x1B, 0x05};
    const std::vector<std::uint8_t> open = Hdlc_Encode(openBody);
    if (!port.Write(open.data(), static_cast<std::uint32_t>(open.size())) || !port.Read_Byte_Sync_V2(5, 3))
        return false;
    enum Step { kFile, kStatus, kBuild, kPurge, kWrite, kWait, kParse, kSteps };
    static constexpr const char* kNames[kSteps] = {"file", "status", "build", "purge", "write", "wait", "parse"};
    Clock::duration spent[kSteps] = {};
    Clock::duration bareWrite{};
    Clock::duration bareWait{};
    std::vector<char> readAhead(std::size_t{256} << 10);
    std::ifstream file;
    file.rdbuf()->pubsetbuf(readAhead.data(), static_cast<std::streamsize>(readAhead.size()));
    file.open(path, std::ios::binary);
    std::vector<std::uint8_t> block(kBlock + 8);
    PktBuffHolder packet;
    std::string status;
    for (std::uint32_t address = 0; address < kSplitBlocks * kBlock; address += kBlock) {
        Clock::time_point t[kSteps + 1];
        t[kFile] = Clock::now();
        file.read(reinterpret_cast<char*>(block.data()), kBlock);
        t[kStatus] = Clock::now();
        status = Format_Text("Download %s ( %d / %d ) ...... %.1f%%", "AMSS", static_cast<int>(address + kBlock),
                             static_cast<int>(kSplitBlocks * kBlock), (address + kBlock) * 100.0 / (kSplitBlocks * kBlock));
        t[kBuild] = Clock::now();
        const std::uint8_t head[] = {0x07, std::uint8_t(address), std::uint8_t(address >> 8),
                                     std::uint8_t(address >> 16), std::uint8_t(address >> 24)};
        if (file.gcount() != kBlock ||
            !Hdlc_Build_Packet(packet.get(), Hdlc_Packet_Size((kBlock + 9) * 3 / 2, sizeof head + kBlock), head,
                               std::span(block.data(), kBlock)))
            return false;
        t[kPurge] = Clock::now();
        port.Purge_Rx();
        t[kWrite] = Clock::now();
        if (!port.Write(packet->ucp_Buff, packet->Data_Length))
            return false;
        t[kWait] = Clock::now();
        if (!port.Read_Byte_Sync_V2(9, 3))
            return false;
        t[kParse] = Clock::now();
        if (!Find_Stream_Write_Ack(port.pktBuff.ucp_Buff, port.pktBuff.Data_Length, address))
            return false;
        t[kSteps] = Clock::now();
        for (int step = 0; step < kSteps; ++step)
            spent[step] += t[step + 1] - t[step];
        if (!limit.TimedRound(&bareWrite, &bareWait))
            return false;
    }
    auto perBlock = [](Clock::duration d) { return Seconds(d) * 1e6 / kSplitBlocks; };
    for (int step = 0; step < kSteps; ++step)
        std::printf("BENCH dmss_flash_split_%s_us %.2f us\n", kNames[step], perBlock(spent[step]));
    std::printf("BENCH dmss_flash_limit_split_write_us %.2f us\n", perBlock(bareWrite));
    std::printf("BENCH dmss_flash_limit_split_wait_us %.2f us\n", perBlock(bareWait));
    return true;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

}  // namespace

int main()
{
    testing::TempFolder folder("bench");
    LimitLoop limit;
    if (!limit.Open(kPackageBytes)) {
        std::fprintf(stderr, "the bare loop's module did not open\n");
        return 1;
    }
    SlicingSink sink(limit);
    const std::size_t bytes = Flash(folder.path, sink);
    if (bytes == 0 || sink.Failed() || sink.FlowSeconds() <= 0) {
        std::fprintf(stderr, "benchmark failed\n");
        return 1;
    }
    std::vector<double> ratios;
    double limitSeconds = 0;
    int limitBlocks = 0;
    std::size_t inImage = 0;
    double roundFlow = 0;
    double roundLimit = 0;
    for (const SlicePair& pair : sink.Pairs()) {
        limitSeconds += pair.limitSeconds;
        limitBlocks += pair.blocks;
        if (!pair.withinImage || inImage++ < kWarmUpRounds * kRoundSlices)
            continue;
        roundFlow += pair.flowSeconds;
        roundLimit += pair.limitSeconds;
        if (inImage % kRoundSlices == 0) {
            ratios.push_back(roundLimit / roundFlow);
            roundFlow = roundLimit = 0;
        }
    }
    if (ratios.empty() || limitSeconds <= 0) {
        std::fprintf(stderr, "no slices were measured\n");
        return 1;
    }
    const double flash = bytes / sink.FlowSeconds() / 1e6;
    const double limitRate = limitBlocks * double(kBlock) / limitSeconds / 1e6;
    std::printf("BENCH dmss_flash_mb_per_s %.2f MB/s\n", flash);
    std::printf("BENCH dmss_flash_limit_mb_per_s %.2f MB/s\n", limitRate);
    std::printf("BENCH dmss_flash_vs_limit_ratio %.3f x\n", Percentile(ratios, 0.5));
    std::printf("BENCH dmss_flash_vs_limit_p10_ratio %.3f x\n", Percentile(ratios, 0.1));
    std::printf("BENCH dmss_flash_vs_limit_p90_ratio %.3f x\n", Percentile(ratios, 0.9));
    std::printf("BENCH dmss_flash_whole_vs_limit_ratio %.3f x\n", flash / limitRate);
    std::printf("BENCH dmss_flash_rounds %zu rounds\n", ratios.size());
    if (!Split(folder.path)) {
        std::fprintf(stderr, "the split failed\n");
        return 1;
    }
    return 0;
}
