// A DMSS firmware package on disk and a simulated module behind a COM number, for the Qualcomm flow
// tests and the benchmark. The programmer files are Intel-hex files made by srec_cat from binaries
// written here, so the module's RAM can be compared with those binaries byte for byte.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kestrow/engines/common/engine_sink.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "tools/modem-sim/dmss_module.h"

namespace corv::kestrow::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    // Plenty of flag and escape bytes, so framing is exercised everywhere.
    for (std::size_t i = 0; i < n; i += 7)
        b[i] = (i / 7) % 2 ? 0x7E : 0x7D;
    return b;
}

// Names `link` as port COM<com> and sets the engine up to download on it over `channel`, reporting to `sink`.
inline void AimAtPort(CDownload_Qualcomm& engine, IEngineSink& sink, int channel, int com, const std::string& link,
                      int baudRate)
{
    ::setenv(("CORV_PORT_COM" + std::to_string(com)).c_str(), link.c_str(), 1);
    engine.ownerWnd = &sink;
    engine.channel = channel;
    engine.comPort = com;
    engine.baudRate = baudRate;
}

inline void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A programmer as srec_cat writes it: two segments (a gap between them) and, unless told otherwise, a
// start address. Returns the RAM the module should hold from the first address on (gap zero-filled).
inline Bytes MakeProgrammerHex(const fs::path& hexPath, unsigned seed, bool withRunAddress = true)
{
    const Bytes first = RandomBytes(5000, seed);
    const Bytes second = RandomBytes(3000, seed + 1);
    const fs::path a = hexPath.string() + ".a.bin";
    const fs::path b = hexPath.string() + ".b.bin";
    WriteFile(a, first);
    WriteFile(b, second);
    std::string command = "srec_cat '" + a.string() + "' -binary -offset 0x2A000000 '" + b.string() +
                          "' -binary -offset 0x2A010000 ";
    if (withRunAddress)
        command += "-execution-start-address 0x2A000000 ";
    command += "-o '" + hexPath.string() + "' -intel";
    if (std::system(command.c_str()) != 0)
        return {};
    fs::remove(a);
    fs::remove(b);
    Bytes ram(0x10000 + second.size(), 0);
    std::copy(first.begin(), first.end(), ram.begin());
    std::copy(second.begin(), second.end(), ram.begin() + 0x10000);
    return ram;
}

struct Package {
    fs::path folder;
    Bytes emergencyRam;
    Bytes normalRam;
    std::map<std::string, Bytes> images;  // by file name
    Bytes partition;
    Bytes efs;

    fs::path File(const std::string& name) const { return folder / name; }
};

// A package of chip type 0 ("PRG6695") or 1 ("PRG6270") with the four boot-chain images and an EFS image.
inline Package MakePackage(const fs::path& folder, int chip, std::size_t amssSize = 40000, bool withEfs = true)
{
    Package p;
    p.folder = folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string tag = chip == 0 ? "6695" : "6270";
    p.emergencyRam = MakeProgrammerHex(folder / ("ENPRG" + tag + ".hex"), 10);
    p.normalRam = MakeProgrammerHex(folder / ("NPRG" + tag + ".hex"), 20);
    p.partition = RandomBytes(300, 30);
    WriteFile(folder / "partition.mbn", p.partition);
    const std::pair<const char*, std::size_t> images[] = {
        {"dbl.mbn", 3000}, {"fsbl.mbn", 2048}, {"osbl.mbn", 5000}, {"amss.mbn", amssSize}};
    unsigned seed = 40;
    for (const auto& [name, size] : images) {
        p.images[name] = RandomBytes(size, seed++);
        WriteFile(folder / name, p.images[name]);
    }
    if (withEfs) {
        p.efs = RandomBytes(4096, 60);
        WriteFile(folder / "efs.mbn", p.efs);
    }
    return p;
}

// A temporary folder of its own for each test, removed at the end.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string& tag)
    {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("kestrow-qc-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Loads the package into the engine the way the single-port page does for "Download MBN & QCN".
inline bool LoadForDownload(CDownload_Qualcomm& engine, const Package& package, const std::string& toolDir)
{
    const std::string firmware = package.File("amss.mbn").string();
    if (!engine.Detect_BB_Chip(firmware) || !engine.Scan_FW_Package_By_Chip(firmware))
        return false;
    engine.Set_Work_Dir(toolDir);
    engine.commType = 0;
    engine.downloadFlag = true;
    engine.formatFlag = engine.efsItem.present;
    engine.qcnAFlag = engine.qcnAItem.present;
    engine.backupFlag = engine.restoreFlag = false;
    engine.qcnBItem = QC_FILE_ITEM{"QCN-B", "", 0, false};
    engine.Load_Com_Params();
    return engine.Check_FW_Files() && engine.Load_FW_Files();
}

}  // namespace corv::kestrow::testing
