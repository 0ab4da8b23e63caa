// Firmware throughput of the RDA engine against the line it runs on. The simulated chip takes bytes no
// faster than the baud rate would carry them (10 bits a byte), so the line rate is baud / 10 bytes per
// second. The figure is the firmware's bytes (4 per word) over the time of the firmware step, without the
// step's fixed settling pause; a plain write of the same number of bytes through the same paced line is
// measured in the same run as the raw peer.
//
//   bench_rda_flash [--size BYTES] [--buffer-words W] [--command-ms MS]
//
// --size is the firmware (default 1 MiB of random words), W the loader's buffer (default 8192 words),
// MS the loader's time per flash command (default 0).
#include "kestrow/engines/rda/download_rda.h"
#include "tools/modem-sim/rda_device.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corv;
using namespace corv::kestrow;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCom = 241;
constexpr int kBaud = 921600;

std::string LodText(std::uint32_t address, std::size_t words, std::uint32_t seed, bool header)
{
    std::mt19937 random(seed);
    std::string text;
    text.reserve(words * 9 + 64);
    if (header)
        text += "#$MODE=FLSH_SPI32M\n";
    char line[16];
    // Phases of at most 65536 words, 256 KiB apart.
    for (std::size_t done = 0; done < words; done += 65536) {
        std::snprintf(line, sizeof line, "@%08x\n", address + static_cast<std::uint32_t>(done * 4));
        text += line;
        for (std::size_t i = done; i < std::min(words, done + 65536); ++i) {
            std::snprintf(line, sizeof line, "%08x\n", static_cast<std::uint32_t>(random()));
            text += line;
        }
    }
    text += "#end\n";
    return text;
}

long Arg(int argc, char** argv, const char* name, long fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtol(argv[i + 1], nullptr, 10);
    return fallback;
}

class TimingSink : public IEngineSink {
public:
    void StatusText(int, const std::string& text) override
    {
        last = text;
        if (text == "Download fw file......")
            fwStart = SteadyClock::now();
    }
    void ProgressPercent(int, int) override {}
    void ProgressPos(int, int) override {}
    void DlMode(int, int) override {}
    void WriteLog(int, const std::string&) override {}
    void ChStart(int, const std::string&) override {}

    std::string last;
    SteadyClock::time_point fwStart{};
};

// Bytes per second of a plain write of `size` bytes through the paced line until the chip took them all.
double RawLine(std::size_t size)
{
    auto sim = modemsim::ModemSim::Open();
    if (!sim)
        return -1;
    modemsim::RdaDeviceOptions options;
    options.baud = kBaud;
    options.sink = true;
    auto device = modemsim::RdaDevice::Install(**sim, options);
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*sim)->SlavePath().c_str(), 1);
    SIMPLE_COM port;
    port.comPort = kCom;
    port.baudRate = kBaud;
    port.flowMode = 2;
    if (!Open_Com_Simple(&port))
        return -1;
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    auto start = SteadyClock::now();
    auto written = port.hComm->Write(bytes, std::chrono::seconds(120));
    bool done = written && *written == size && device->WaitForBytes(size, std::chrono::seconds(120));
    double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    Close_Com_Simple(&port);
    return done ? static_cast<double>(size) / seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t size = static_cast<std::size_t>(Arg(argc, argv, "--size", 1 << 20));
    const auto bufferWords = static_cast<std::uint32_t>(Arg(argc, argv, "--buffer-words", 8192));
    const auto commandMs = Arg(argc, argv, "--command-ms", 0);
    const std::size_t words = size / 4;

    char folder[] = "/tmp/rda-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string fwPath = std::string(folder) + "/fw.lod";
    const std::string ramrunPath = std::string(folder) + "/ramrun.lod";
    std::ofstream(fwPath, std::ios::binary) << LodText(0x08000000, words, 1, true);
    std::ofstream(ramrunPath, std::ios::binary) << LodText(0x81C10000, 4096, 2, false);

    auto sim = modemsim::ModemSim::Open();
    if (!sim) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().text.c_str());
        return 1;
    }
    modemsim::RdaDeviceOptions options;
    options.baud = kBaud;
    options.bufferWords = bufferWords;
    options.commandTime = std::chrono::milliseconds(commandMs);
    auto device = modemsim::RdaDevice::Install(**sim, options);
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*sim)->SlavePath().c_str(), 1);

    TimingSink sink;
    CDownload_RDA engine;
    engine.ownerWnd = &sink;
    engine.channel = 1;
    engine.comPort = kCom;
    engine.baudRate = kBaud;
    std::chrono::nanoseconds fixedWaits{0};
    std::chrono::nanoseconds fwWaits{0};
    engine.pauseHook = [&](std::chrono::milliseconds time) {
        std::this_thread::sleep_for(time);
        fixedWaits += time;
        if (sink.fwStart != SteadyClock::time_point{})
            fwWaits += time;
    };
    engine.fwLod.cs_Name = "FW";
    engine.fwLod.cs_Path = fwPath;
    engine.ramrunLod.cs_Name = "RamRun";
    engine.ramrunLod.cs_Path = ramrunPath;
    if (!engine.Load_Lod_File_Params(fwPath) || !engine.Load_Lod_File(&engine.fwLod) ||
        !engine.Load_Lod_File(&engine.ramrunLod)) {
        std::fprintf(stderr, "load: %s\n", engine.statusText.c_str());
        return 1;
    }
    engine.bytesTotal = engine.fwLod.dw_File_Size + engine.ramrunLod.dw_File_Size;

    auto start = SteadyClock::now();
    int result = engine.Download_FW();
    auto end = SteadyClock::now();
    if (result != 0 || !device->FcsPassed()) {
        std::fprintf(stderr, "download failed: %s\n", sink.last.c_str());
        return 1;
    }
    const double fwSeconds = std::chrono::duration<double>(end - sink.fwStart - fwWaits).count();
    const double fwRate = static_cast<double>(words * 4) / fwSeconds;
    const double lineRate = kBaud / 10.0;
    std::printf("BENCH rda_flash_firmware_rate %.0f B/s\n", fwRate);
    std::printf("BENCH rda_flash_line_rate_ratio %.3f x\n", fwRate / lineRate);
    std::printf("BENCH rda_flash_fixed_waits %.0f ms\n", std::chrono::duration<double, std::milli>(fixedWaits).count());
    std::printf("BENCH rda_flash_run_time %.2f s\n", std::chrono::duration<double>(end - start).count());
    std::fflush(stdout);

    const double raw = RawLine(std::min<std::size_t>(size, 512 * 1024));
    if (raw <= 0) {
        std::fprintf(stderr, "raw line measurement failed\n");
        return 1;
    }
    std::printf("BENCH rda_flash_raw_line_rate %.0f B/s\n", raw);
    std::printf("BENCH rda_flash_raw_line_ratio %.3f x\n", fwRate / raw);
    std::filesystem::remove_all(folder);
    return 0;
}
