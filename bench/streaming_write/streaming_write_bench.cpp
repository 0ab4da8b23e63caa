// A 16 MiB image written block by block with the streaming protocol (write, wait for the block's ack) to
// the simulated module on a pty, against the same bytes pushed through the same kind of pty by `cat`.
// A pty does not pace bytes by a baud rate, so the ratio shows what the protocol's round trips and framing
// cost on top of moving the raw bytes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "tools/modem-sim/dmss_device.h"
#include "tools/modem-sim/modem_sim.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace corv;
using namespace corv::kestrow;

constexpr std::size_t kImageSize = 16u << 20;
constexpr int kCom = 250;

double MegabytesPerSecond(std::size_t bytes, double seconds)
{
    return seconds > 0 ? bytes / seconds / 1e6 : 0;
}

// Seconds for the streaming writes of the whole image, or a negative value on failure.
double StreamingSeconds(const std::vector<std::uint8_t>& image)
{
    auto sim = modemsim::ModemSim::Open();
    if (!sim)
        return -1;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*sim)->SlavePath().c_str(), 1);
    auto device = modemsim::DmssDevice::Install(**sim);
    CDownload_Qualcomm engine;
    engine.comPort = kCom;
    engine.baudRate = 921600;
    engine.commType = 0;
    engine.Load_Com_Params();
    std::uint32_t block = 0;
    if (!engine.COM_PORT_OPEN() || !engine.Send_Stream_Cmd_Hello(2, &block) ||
        !engine.Send_Stream_Cmd_Open_Multi_Image(5)) {
        std::fprintf(stderr, "setup failed: %s\n", engine.statusText.c_str());
        return -1;
    }
    auto start = Clock::now();
    for (std::size_t at = 0; at < image.size(); at += block) {
        auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, image.size() - at));
        if (!engine.Send_Mbn_Pkt_Data_V3(static_cast<std::uint32_t>(at), image.data() + at, n)) {
            std::fprintf(stderr, "write at %zu failed: %s\n", at, engine.statusText.c_str());
            return -1;
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!engine.Send_Stream_Cmd_Close(4) || device->Image() != image) {
        std::fprintf(stderr, "the module's image differs from the one sent\n");
        return -1;
    }
    return seconds;
}

// Seconds for `cat` to push the image file into the pty until the simulator has read all of it.
double CatSeconds(const std::string& file, std::size_t size)
{
    auto sim = modemsim::ModemSim::Open();
    if (!sim)
        return -1;
    (*sim)->SetByteHandler([](modemsim::ModemSim&, std::string_view) {});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (*sim)->SlavePath().c_str(), O_WRONLY | O_NOCTTY, 0);
    std::string cat = "cat";
    std::vector<char*> argv{cat.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    auto start = Clock::now();
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&actions);
    bool all = (*sim)->WaitForReceived(size, std::chrono::seconds(60));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return all ? seconds : -1;
}

}  // namespace

int main()
{
    std::vector<std::uint8_t> image(kImageSize);
    std::mt19937 random(42);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(random());
    char path[] = "/tmp/streaming-image-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0)
        return 1;
    ::close(fd);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));

    double ours = StreamingSeconds(image);
    double raw = CatSeconds(path, image.size());
    ::unlink(path);
    if (ours <= 0 || raw <= 0) {
        std::fprintf(stderr, "benchmark failed\n");
        return 1;
    }
    double oursRate = MegabytesPerSecond(image.size(), ours);
    double rawRate = MegabytesPerSecond(image.size(), raw);
    std::printf("BENCH streaming_write %.2f MB/s\n", oursRate);
    std::printf("BENCH streaming_write_cat %.2f MB/s\n", rawRate);
    std::printf("BENCH streaming_write_ratio %.3f x\n", oursRate / rawRate);
    return 0;
}
