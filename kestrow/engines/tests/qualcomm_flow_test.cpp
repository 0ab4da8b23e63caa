// Whole DMSS streaming downloads of chip types 0 and 1 to the simulated module, over its DIAG port (the
// module re-enumerates at each restart, also slowly, also with a port that another program holds for a moment
// when it comes back) and over its UART AT port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "tools/modem-sim/nv_module.h"

namespace corv::kestrow::qualcomm_flow_test {
namespace {

using namespace std::chrono_literals;
using modemsim::DmssModule;
using modemsim::DmssModuleOptions;
using testing::Bytes;
using testing::Package;
using testing::TempFolder;
namespace fs = std::filesystem;

constexpr int kCom = 241;

class QualcommFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNoticeHandler([this](const std::string& text) {
            std::lock_guard lock(noticeMutex);
            notices.push_back(text);
        });
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.comPort = kCom;
        engine.baudRate = 921600;
    }
    void TearDown() override
    {
        SetNoticeHandler({});
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }
    void Plug(DmssModuleOptions options)
    {
        const std::string link = (folder.path / "usb-0:1.4:1.0").string();
        auto opened = DmssModule::Open(link, std::move(options));
        ASSERT_TRUE(opened) << opened.error().text;
        module = std::move(*opened);
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), link.c_str(), 1);
    }
    int Run() { return engine.Download_FW(); }

    TempFolder folder{"flow"};
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    std::unique_ptr<DmssModule> module;
    std::mutex noticeMutex;
    std::vector<std::string> notices;
};

void ExpectProgressFromZeroToFull(const std::vector<int>& positions)
{
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 1000);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

struct FlowCase {
    const char* name;
    int chip;
    bool uart;
    bool secondaryBootLoader;
    int dlMode;
    const char* passText;
    // A module that takes this long to come back after each restart (default: the simulator's own time).
    std::chrono::milliseconds offBus{0};
    // A port that another program holds this long each time it comes back.
    std::chrono::milliseconds probed{0};
    // The boot loader's largest write, as it reports it; the engine writes at most 1017 bytes at a time.
    std::uint16_t dmssBlock = 4096;
};

class QualcommFlowPaths : public QualcommFlow, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(QualcommFlowPaths, PackageEndsUpInTheModuleByteForByte)
{
    const FlowCase& c = GetParam();
    Package package = testing::MakePackage(folder.path / "pkg", c.chip);
    ASSERT_FALSE(package.emergencyRam.empty()) << "srec_cat";
    DmssModuleOptions options;
    options.device.uartAtPort = c.uart;
    options.device.secondaryBootLoader = c.secondaryBootLoader;
    // A large flash block is used as 1017-byte programmer packets, a preferred streaming block above 1024 as
    // 1024-byte image blocks: the module refuses anything longer.
    options.device.dmssBlockSize = c.dmssBlock;
    options.device.refuseDmssWritesAbove = 1017;
    options.device.streamBlockSize = 4096;
    options.device.refuseStreamWritesAbove = 1024;
    if (c.uart)
        options.reenumerateOnDownloadMode = options.reenumerateOnProgrammer = options.reenumerateOnReset = false;
    if (c.offBus.count() > 0)
        options.offBus = c.offBus;
    options.probedAfterReturn = c.probed;
    Plug(options);
    ASSERT_TRUE(testing::LoadForDownload(engine, package, folder.path.string())) << engine.statusText;
    EXPECT_EQ(engine.bbChip, c.chip);

    ASSERT_EQ(Run(), 0) << engine.statusText;
    EXPECT_EQ(engine.statusText, c.passText);
    EXPECT_EQ(sink.Texts().back(), c.passText);
    EXPECT_FALSE(engine.busy.load());
    EXPECT_EQ(engine.stopRequest.load(), -1);
    EXPECT_EQ(sink.Values(WM_FW_DL_MODE), std::vector<int>{c.dlMode});
    ExpectProgressFromZeroToFull(sink.Values(WM_FW_PROGRESS_POS));

    modemsim::DmssDevice& device = module->Device();
    const Bytes& ram = c.dlMode == 1 ? package.emergencyRam : package.normalRam;
    EXPECT_EQ(device.DmssMemory(), ram) << "programmer RAM";
    EXPECT_EQ(device.GoAddress(), 0x2A000000);
    EXPECT_EQ(device.PartitionTable(), package.partition);
    const auto images = device.Images();
    ASSERT_EQ(images.size(), 5u);
    const std::pair<const char*, const Bytes*> expected[] = {
        {"type 15", &package.images["dbl.mbn"]}, {"type 17", &package.images["fsbl.mbn"]},
        {"type 16", &package.images["osbl.mbn"]}, {"type 5", &package.images["amss.mbn"]}, {"type 9", &package.efs}};
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].label, expected[i].first);
        EXPECT_TRUE(images[i].bytes == *expected[i].second) << images[i].label;
    }
    EXPECT_EQ(device.BadFrames(), 0);
    if (!c.uart) {
        // The last restart completes after the run has ended: it is waited for, not assumed.
        ASSERT_TRUE(module->WaitReenumerations(3, 10s + c.offBus + c.probed));
        EXPECT_EQ(module->Reenumerations(), 3) << "into the boot loader, the programmer and back";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, QualcommFlowPaths,
    ::testing::Values(FlowCase{"DiagEmergency6695", 0, false, false, 1, "PASS, FW download success."},
                      FlowCase{"DiagNormal6270", 1, false, true, 2, "PASS, FW upgrade success."},
                      FlowCase{"LargeFlashBlockNormal6270", 1, false, true, 2, "PASS, FW upgrade success.", 0ms, 0ms,
                               16384},
                      FlowCase{"UartEmergency6695", 0, true, false, 1, "PASS, FW download success."},
                      // Slower than the wait after the switch, inside the time the port has to come back.
                      FlowCase{"DiagNormalSlowModule", 1, false, true, 2, "PASS, FW upgrade success.", 7000ms},
                      // Listed before it opens: another program holds each new port until after the wait.
                      FlowCase{"DiagNormalProbedPort", 1, false, true, 2, "PASS, FW upgrade success.", 0ms,
                               6000ms}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// A module already in its download mode is not switched: no DIAG download command goes out.
TEST_F(QualcommFlow, ModuleAlreadyInDownloadModeIsNotSwitched)
{
    Package package = testing::MakePackage(folder.path / "pkg", 0, 3000, false);
    DmssModuleOptions options;
    options.device.startInBootLoader = true;
    options.device.secondaryBootLoader = true;
    options.device.dmssBlockSize = 512;  // 512-byte programmer packets, paced
    Plug(options);
    ASSERT_TRUE(testing::LoadForDownload(engine, package, folder.path.string())) << engine.statusText;
    ASSERT_EQ(Run(), 0) << engine.statusText;
    const auto commands = module->Device().Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x3A), 0);
    EXPECT_EQ(sink.Values(WM_FW_DL_MODE), std::vector<int>{2});
    EXPECT_EQ(module->Device().DmssMemory(), package.normalRam);
    EXPECT_EQ(engine.blockKind, 1);
}

// A module on its UART AT port whose NV items are saved before the download: the backup's AT commands go at
// 115200, and the download still switches the module at the run's own rate and flashes it.
TEST_F(QualcommFlow, UartBackupThenDownloadSwitchesAtTheRunsRate)
{
    Package package = testing::MakePackage(folder.path / "pkg", 0, 3000, false);
    modemsim::NvModule nv;  // outlives the simulator, whose rows answer from it
    nv.maxItem = 6;
    nv.items[3] = {false, 4, {{0xDE, 0xAD, 0xBE, 0xEF}}};
    auto opened = modemsim::ModemSim::Open();
    ASSERT_TRUE(opened) << opened.error().text;
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    nv.Install(*sim);
    modemsim::DmssDeviceOptions options;
    options.dmssBlockSize = 4096;
    auto device = modemsim::DmssDevice::InstallAfterUartSwitch(*sim, options);
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), sim->SlavePath().c_str(), 1);
    engine.baudRate = 460800;
    ASSERT_TRUE(testing::LoadForDownload(engine, package, folder.path.string())) << engine.statusText;
    engine.ctrlDloadPort = 2;
    engine.backupFlag = true;
    // As the save dialog leaves it: the probe finds the AT port and the engine adds ".nvk".
    engine.qcnBItem = QC_FILE_ITEM{"QCN-BACKUP", (folder.path / "bk").string(), 0, true};

    ASSERT_EQ(Run(), 0) << engine.statusText;
    EXPECT_EQ(engine.statusText, "PASS, FW download success.");
    EXPECT_EQ(fs::file_size(folder.path / "bk.nvk"), 131u);
    std::vector<std::string> switches;
    for (const std::string& command : sim->Commands())
        if (command.rfind("AT+JDL=", 0) == 0)
            switches.push_back(command);
    EXPECT_EQ(switches, std::vector<std::string>{"AT+JDL=460800"});
    EXPECT_EQ(engine.baudRate, 460800);
    EXPECT_EQ(device->DmssMemory(), package.emergencyRam);
    EXPECT_TRUE(device->Images().back().bytes == package.images["amss.mbn"]);
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_flow_test
