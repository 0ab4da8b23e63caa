// A 9X15 firmware package on disk, the channel's stand-in fastboot program and the bus of fastboot
// devices it plays (see data/stand_in_fastboot.sh), for the fastboot flow tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::testing {

struct Package9x15 {
    fs::path folder;
    std::string firmware;                  // the file the operator loads
    std::map<std::string, Bytes> images;   // the streamed boot images by the name the module is given
    std::map<std::string, fs::path> flashed;  // the fastboot images by partition
};

// A 9X15 package: the two programmers, the partition table, the four boot-chain images, one DSP image, a
// root file system, a boot image, the two cache heads and a QCN file. `odd` goes into the names of the
// flashed images (blanks, quotes, ';' and "$(...)" reach fastboot as they are). The temporary boot images
// go into "<tool folder>/QCMM".
inline Package9x15 MakePackage9x15(const fs::path& folder, const fs::path& toolDir, const std::string& odd = "")
{
    Package9x15 p;
    p.folder = folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directories(toolDir / "QCMM");
    // srec_cat runs through a shell: the programmers are made in a plain folder and copied.
    const fs::path plain = folder.parent_path() / "hex-work";
    fs::create_directories(plain);
    MakeProgrammerHex(plain / "ENPRG9X15.hex", 11);
    MakeProgrammerHex(plain / "NPRG9X15.hex", 21);
    fs::copy_file(plain / "ENPRG9X15.hex", folder / "ENPRG9X15.hex");
    fs::copy_file(plain / "NPRG9X15.hex", folder / "NPRG9X15.hex");
    fs::remove_all(plain);
    WriteFile(folder / "partition.mbn", RandomBytes(300, 31));
    unsigned seed = 50;
    const std::pair<const char*, const char*> streamed[] = {{"sbl1.mbn", "SBL1"}, {"rpm.mbn", "RPM"}};
    for (const auto& [file, name] : streamed) {
        p.images[name] = RandomBytes(3000, seed++);
        WriteFile(folder / file, p.images[name]);
    }
    p.images["SBL2"] = RandomBytes(2500, seed++);
    WriteFile(toolDir / "QCMM" / "sbl2_tmp.mbn", p.images["SBL2"]);
    p.images["APPSBL"] = RandomBytes(2200, seed++);
    WriteFile(toolDir / "QCMM" / "appsboot_tmp.mbn", p.images["APPSBL"]);
    const std::pair<std::string, std::string> flashed[] = {
        {"sbl2.mbn", "sbl2"},
        {"appsboot.mbn", "aboot"},
        {"dsp1.mbn", "dsp1"},
        {"mdm9615-rootfs" + odd + ".yaffs2", "system"},
        {"boot" + odd + ".img", "boot"},
        {"yaffs_head.aa", "cache"}};
    for (const auto& [file, partition] : flashed) {
        WriteFile(folder / file, RandomBytes(1000, seed++));
        p.flashed[partition] = folder / file;
    }
    WriteFile(folder / "yaffs_head.ab", RandomBytes(800, seed++));
    WriteFile(folder / "module.qcn", RandomBytes(100, seed++));
    p.firmware = (folder / "sbl1.mbn").string();
    return p;
}

// Loads the package the way the page does for a download, with the package's QCN file to restore.
inline bool LoadForDownload9x15(CDownload_Qualcomm& engine, const Package9x15& package, const std::string& toolDir)
{
    if (!engine.Detect_BB_Chip(package.firmware) || !engine.Scan_FW_Package_By_Chip(package.firmware))
        return false;
    engine.Set_Work_Dir(toolDir);
    engine.nvDefinitionPath = toolDir + "/NvDefinition.xml";
    engine.commType = 0;
    engine.downloadFlag = true;
    engine.formatFlag = false;
    engine.qcnAFlag = engine.qcnAItem.present;
    engine.backupFlag = engine.restoreFlag = engine.optionFlag = false;
    engine.qcnBItem = QC_FILE_ITEM{"QCN-B", "", 0, false};
    engine.ctrlDlType = 0;
    engine.ctrlDloadPort = 1;
    engine.fbDetectSeconds = 1;
    engine.Load_Com_Params();
    return engine.Check_FW_Files() && engine.Load_FW_Files();
}

// The bus of fastboot devices that the stand-in programs of all channels below `toolDir` share.
class FastbootBus {
public:
    explicit FastbootBus(const fs::path& toolDir) : m_toolDir(toolDir), m_folder(toolDir / "fastboot-bus")
    {
        fs::create_directories(m_folder);
    }
    const fs::path& Folder() const { return m_folder; }

    // The channel's own copy of the program.
    void Install(int channel) const
    {
        const fs::path folder = m_toolDir / "QCMM" / ("CH" + std::to_string(channel));
        fs::create_directories(folder);
        fs::copy_file(CORV_STAND_IN_FASTBOOT, folder / "fastboot", fs::copy_options::overwrite_existing);
    }
    // A device in fastboot mode shows up at a place on the bus ("1-5"; empty: the listing gives none). The
    // list is replaced whole, so a program never reads half of it.
    void AddDevice(const std::string& serial, const std::string& place = "") const
    {
        std::string list = Read("devices") + serial + "\t" + place + "\n";
        const fs::path temporary = m_folder / ("devices.new" + std::to_string(::getpid()));
        std::ofstream(temporary) << list;
        fs::rename(temporary, m_folder / "devices");
    }
    void Set(const std::string& name, const std::string& text = "") const { std::ofstream(m_folder / name) << text; }
    // The calls but "devices", in order; each as the channel folder and then the arguments.
    std::vector<std::vector<std::string>> Calls() const
    {
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(Read("calls"));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::size_t start = 0;
            for (std::size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
                fields.push_back(line.substr(start, bar - start));
                start = bar + 1;
            }
            calls.push_back(fields);
        }
        return calls;
    }

private:
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path m_toolDir;
    fs::path m_folder;
};

// The child processes of this test process that still exist (reaped ones are gone; zombies are listed).
inline std::vector<int> ChildProcesses()
{
    std::vector<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // pid (comm) state ppid ...: the command may hold blanks and brackets, so read after the last ')'.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid())
            children.push_back(std::stoi(name));
    }
    return children;
}

}  // namespace corv::kestrow::testing
