// Peak memory of a MediaTek load and download through the program's own binding, against the size of the
// files it sends. A download agent and one image of --size bytes each (random bytes) go to a simulated module
// on a pty; the figures are the process's peak resident memory before the load and after the download, and
// the bytes sent. A binding that reads the files in pieces as they go out keeps the peak near its start, far
// below the bytes it sent.
//
//   bench_mtk_flash [--size BYTES]      (default 64 MiB)
#include "kestrow/engines/mediatek/download_mtk.h"
#include "tools/modem-sim/mtk_device.h"
#include "tools/modem-sim/modem_sim.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace corv;
using namespace corv::kestrow;
namespace fs = std::filesystem;

constexpr int kCom = 242;

long long Arg(int argc, char** argv, const char* name, long long fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtoll(argv[i + 1], nullptr, 10);
    return fallback;
}

// The peak resident memory of this process so far, in kB.
long long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

void WriteRandomFile(const fs::path& file, long long size, unsigned seed)
{
    std::mt19937 random(seed);
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (long long done = 0; done < size; done += static_cast<long long>(block.size())) {
        for (char& c : block)
            c = static_cast<char>(random());
        out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(size - done, block.size())));
    }
}

class QuietSink : public IEngineSink {
public:
    void StatusText(int, const std::string& text) override { last = text; }
    void ProgressPercent(int, int) override {}
    void ProgressPos(int, int) override {}
    void DlMode(int, int) override {}
    void WriteLog(int, const std::string&) override {}
    void ChStart(int, const std::string&) override {}
    std::string last;
};

}  // namespace

int main(int argc, char** argv)
{
    const long long size = Arg(argc, argv, "--size", 64ll << 20);
    std::string dir = (fs::temp_directory_path() / "bench-mtk-flash-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    const fs::path root = dir;
    WriteRandomFile(root / "MTK_AllInOne_DA.bin", size, 1);
    WriteRandomFile(root / "ABCR01A01W32_ROM.bin", size, 2);
    std::ofstream(root / "ABC_scatter.txt") << "# scatter file\nsetting_version: 2\n- file: ABCR01A01W32_ROM.bin\n";

    std::string error;
    if (!LoadMtkLibraries(KESTROW_MTK_BINDING, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The simulated module runs in a child process of its own: what it keeps of the bytes it received does not
    // count in this process's memory. It tells its port through one pipe and ends when the other closes.
    int portPipe[2];
    int endPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(endPipe) != 0)
        return 1;
    const pid_t module = ::fork();
    if (module < 0)
        return 1;
    if (module == 0) {
        ::close(portPipe[0]);
        ::close(endPipe[1]);
        auto opened = modemsim::ModemSim::Open();
        if (!opened)
            ::_exit(1);
        std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
        auto device = modemsim::MtkDevice::Install(*sim, modemsim::MtkDeviceOptions{});
        const std::string path = sim->SlavePath() + "\n";
        if (::write(portPipe[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
            ::_exit(1);
        char byte = 0;
        while (::read(endPipe[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(endPipe[0]);
    std::string port;
    for (char c = 0; ::read(portPipe[0], &c, 1) == 1 && c != '\n';)
        port += c;
    if (port.empty())
        return 1;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), port.c_str(), 1);

    const long long before = PeakRssKb();
    QuietSink sink;
    int result = 1;
    {
        CDownload_MTK engine;
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.comPort = kCom;
        engine.baudCode = 7;
        engine.confirmStep = std::chrono::milliseconds(0);
        if (engine.Load_DA_File((root / "MTK_AllInOne_DA.bin").string()) &&
            engine.Load_ROM_Files((root / "ABC_scatter.txt").string()) && engine.Get_Module_Flash_Name() &&
            engine.LOAD_BIN_FILE())
            result = engine.Download_FW();
        if (result != 0)
            std::fprintf(stderr, "%s\n", engine.statusText.empty() ? sink.last.c_str() : engine.statusText.c_str());
    }
    const long long after = PeakRssKb();
    std::printf("BENCH mtk_flash_bytes_sent %lld bytes\n", 2 * size);
    std::printf("BENCH mtk_flash_peak_rss_before %lld kB\n", before);
    std::printf("BENCH mtk_flash_peak_rss_after %lld kB\n", after);
    std::printf("BENCH mtk_flash_peak_rss_growth %lld kB\n", after - before);
    ::close(endPipe[1]);
    ::waitpid(module, nullptr, 0);
    std::error_code ec;
    fs::remove_all(root, ec);
    return result;
}
