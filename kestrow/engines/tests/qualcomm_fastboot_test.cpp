// The 9X15 flow: the boot chain streamed to the simulated module, the rest flashed through the channel's
// stand-in fastboot program, the module found again on its diagnostic port (runs under umockdev-wrapper:
// the port that comes back after the reboot is a USB device of the testbed, added while the engine waits
// for it). Each module shows up as a fastboot device once it has taken its reset, as a real one does.
#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "kestrow/engines/qualcomm/fastboot_output.h"
#include "kestrow/engines/qualcomm/qmsl_own.h"
#include "kestrow/engines/tests/fastboot_fixture.h"
#include "kestrow/engines/tests/pty_fixture.h"
#include "tools/modem-sim/nv_diag.h"

namespace corv::kestrow::qualcomm_fastboot_test {
namespace {

using namespace std::chrono_literals;
using modemsim::DmssEvent;
using modemsim::DmssModule;
using modemsim::DmssModuleOptions;
using testing::FastbootBus;
using testing::Package9x15;
using testing::TempFolder;
namespace fs = std::filesystem;

// A 9X15 module's diagnostic port as a USB device of the testbed at bus place `place`.
std::string DiagDevice(const std::string& place, int tty)
{
    const std::string dev = "/devices/pci0000:00/0000:00:14.0/usb1/" + place;
    const std::string iface = dev + "/" + place + ":1.0";
    const std::string name = "ttyUSB" + std::to_string(tty);
    return "P: " + dev + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
           "L: driver=../../../../bus/drivers/usb\nA: idVendor=05c6\nA: idProduct=9215\nA: product=Diagnostics\n\n"
           "P: " + iface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=option\n"
           "L: driver=../../../../bus/drivers/option\nA: bInterfaceNumber=00\n\n"
           "P: " + iface + "/" + name + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=option1\n"
           "L: driver=../../../../bus/drivers/option1\nA: port_number=0\n\n"
           "P: " + iface + "/" + name + "/tty/" + name + "\nN: " + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" +
           name + "\n\n";
}

// Records the reports and lets the test act on a status text, as the module does on the engine's steps.
class FlowSink : public RecordingEngineSink {
public:
    std::function<void(const std::string&)> onStatus;
    void StatusText(int channel, const std::string& text) override
    {
        RecordingEngineSink::StatusText(channel, text);
        if (onStatus)
            onStatus(text);
    }
};

// One channel: its engine, its module on COM<com>, the serial its module has in fastboot mode and the
// place on the bus its diagnostic port comes back at.
struct Channel {
    int number = 1;
    int com = 0;
    std::string serial;
    std::string place;
    int tty = 0;
    FlowSink sink;
    CDownload_Qualcomm engine;
    std::unique_ptr<DmssModule> module;
    bool inFastboot = false;
    bool switchingBack = false;
    bool backOnBus = false;
};

class FastbootFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
        testbed = umockdev_testbed_new();
    }
    void TearDown() override
    {
        for (auto& channel : channels) {
            channel->sink.onStatus = {};
            ::unsetenv(("CORV_PORT_COM" + std::to_string(channel->com)).c_str());
        }
        channels.clear();
        g_object_unref(testbed);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void AddDevice(const std::string& record)
    {
        std::lock_guard lock(testbedMutex);
        std::string why;
        ASSERT_TRUE(corv::test::AddUmockdevRecord(testbed, record, why)) << why;
    }

    // The tool's port map, as the tool keeps it once it has seen each channel's module: COM<com> is the
    // diagnostic port at the channel's place on the bus.
    void MapPort(int com, const std::string& place)
    {
        mappedPorts[com] = "usb:" + place + ":1.0-port0";
        fs::create_directories(folder.path / "config" / "kestrow");
        std::ofstream map(folder.path / "config" / "kestrow" / "ports.ini", std::ios::trunc);
        map << "[ports]\n";
        for (const auto& [number, identity] : mappedPorts)
            map << "COM" << number << "=" << identity << "\n";
    }

    // A channel whose module is plugged on COM<com> (unless `plugged` is false) and plays its part of the bus.
    Channel& AddChannel(int number, int com, bool plugged = true)
    {
        auto channel = std::make_unique<Channel>();
        Channel& c = *channel;
        c.number = number;
        c.com = com;
        c.serial = "MDM9615-CH" + std::to_string(number);
        c.place = "1-" + std::to_string(4 + number);
        c.tty = 20 + number;
        MapPort(com, c.place);
        c.engine.ownerWnd = &c.sink;
        c.engine.channel = number;
        c.engine.comPort = com;
        c.engine.baudRate = 921600;
        bus.Install(number);
        if (plugged) {
            DmssModuleOptions options;
            options.device.dmssBlockSize = 1536;
            // The reset at the end of the streaming stage sends the module into fastboot mode: its port
            // does not come back.
            options.staysAwayAfter = 3;
            const std::string link = (folder.path / ("usb-ch" + std::to_string(number))).string();
            auto opened = DmssModule::Open(link, options);
            EXPECT_TRUE(opened) << opened.error().text;
            if (opened)
                c.module = std::move(*opened);
            ::setenv(("CORV_PORT_COM" + std::to_string(com)).c_str(), link.c_str(), 1);
        }
        c.sink.onStatus = [this, &c](const std::string& text) {
            if (!c.inFastboot && text.starts_with("Switch fastboot, detect adb (") && c.module) {
                const auto events = c.module->Events();
                if (std::find(events.begin(), events.end(), DmssEvent::Reset) != events.end()) {
                    c.inFastboot = true;
                    bus.AddDevice(c.serial, c.place);
                }
            }
            if (text == "Switch dm mode ......")
                c.switchingBack = true;
            // The module's diagnostic port comes back once the engine watches for it.
            if (c.switchingBack && !c.backOnBus && text.starts_with("Detect dynamic new com port")) {
                c.backOnBus = true;
                AddDevice(DiagDevice(c.place, c.tty));
            }
        };
        channels.push_back(std::move(channel));
        return c;
    }

    TempFolder folder{"fastboot"};
    fs::path toolDir = folder.path / "tool";
    FastbootBus bus{toolDir};
    UMockdevTestbed* testbed = nullptr;
    std::mutex testbedMutex;
    std::map<int, std::string> mappedPorts;
    std::vector<std::unique_ptr<Channel>> channels;
};

std::vector<std::vector<std::string>> CallsOf(const std::vector<std::vector<std::string>>& calls, const std::string& ch)
{
    std::vector<std::vector<std::string>> mine;
    for (const auto& call : calls)
        if (!call.empty() && call[0] == ch)
            mine.push_back(call);
    return mine;
}

// The flashing calls of one channel's fastboot stage, in order: each "-s <serial> <command> <args>".
std::vector<std::vector<std::string>> ExpectedStage(const std::string& serial, const Package9x15& package)
{
    std::vector<std::vector<std::string>> calls;
    for (const char* partition : {"sbl2", "aboot", "dsp1", "system", "boot"})
        calls.push_back({"-s", serial, "flash", partition, package.flashed.at(partition).string()});
    calls.push_back({"-s", serial, "flash", "cache", package.flashed.at("cache").string()});
    calls.push_back({"-s", serial, "flash", "cache", (package.folder / "yaffs_head.ab").string()});
    calls.push_back({"-s", serial, "erase", "misc"});
    calls.push_back({"-s", serial, "reboot"});
    return calls;
}

std::vector<std::vector<std::string>> WithoutChannel(std::vector<std::vector<std::string>> calls)
{
    for (auto& call : calls)
        call.erase(call.begin());
    return calls;
}

// The whole road: the streaming stage writes the boot chain, the module resets into fastboot mode, the
// channel takes the one device that showed up after its reset (never the neighbour's module that sits in
// fastboot mode already), flashes the package's images to it by name, and finds the module's diagnostic
// port again. The package's QCN could not be restored before the download: the run goes on and its
// result says so. Image names with blanks, quotes, ';' and "$(...)" reach the program as they are.
TEST_F(FastbootFlow, StreamsTheBootChainThenFlashesItsOwnDeviceByName)
{
    const std::string odd = " a;b 'q' \"d\" $(touch pwned)";
    Package9x15 package = testing::MakePackage9x15(folder.path / "pkg dir; 'x'", toolDir, odd);
    bus.AddDevice("mdm9615-neighbour", "1-9");
    Channel& c = AddChannel(1, 241);
    ASSERT_TRUE(c.module);
    ASSERT_TRUE(testing::LoadForDownload9x15(c.engine, package, toolDir.string())) << c.engine.statusText;
    ASSERT_EQ(c.engine.bbChip, QC_BB_9X15);
    ASSERT_TRUE(c.engine.qcnAFlag);

    ASSERT_EQ(c.engine.Download_FW(), 0) << c.engine.statusText;
    EXPECT_FALSE(c.engine.busy.load());
    EXPECT_EQ(g_FbBusy.load(), 0);

    // Streaming stage: the four boot-chain images, by name, byte for byte.
    modemsim::DmssDevice& device = c.module->Device();
    const auto images = device.Images();
    ASSERT_EQ(images.size(), 4u);
    const char* const order[] = {"SBL1", "SBL2", "RPM", "APPSBL"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].label, std::string("0:") + order[i]);
        EXPECT_TRUE(images[i].bytes == package.images[order[i]]) << order[i];
    }
    EXPECT_EQ(device.BadFrames(), 0);
    EXPECT_EQ(c.engine.fastbootSerial, c.serial);

    // Fastboot stage: only its own device, every image in order, then erase and reboot.
    EXPECT_EQ(WithoutChannel(CallsOf(bus.Calls(), "CH1")), ExpectedStage(c.serial, package));
    EXPECT_EQ(bus.Calls().size(), CallsOf(bus.Calls(), "CH1").size());
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(package.folder / "pwned"));

    // Back on its diagnostic port, which came back at the channel's place on the bus.
    EXPECT_EQ(Usb_Path_Of_Port(c.engine.comPort), c.place);
    const auto texts = c.sink.Texts();
    for (const char* step : {"Wait for fastboot download ......", "Switch fastboot mode ......",
                             "Switch fastboot mode completely", "Find fastboot mode ......",
                             "Start fastboot downloading ......", "FB Download [ boot ] Finished. Total time: 0.031s",
                             "PASS, FW download success.", "Switch dm mode completely"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), step), texts.end()) << step;

    // The failed restore (no NV definition file in the tool folder) reached the log and is the run's result
    // text, which goes into the report.
    const std::string warning =
        "WARNING, QCN restore failed: FAIL, QLIB_NV_LoadNVDefinitionFile, COM241, Rtn = 0, ResultCode = 1; " +
        c.engine.nvDefinitionPath + " is missing!";
    EXPECT_EQ(c.engine.statusText, warning);
    EXPECT_EQ(texts.back(), warning);
    const auto logs = c.sink.Texts(WM_FW_WRITE_LOG);
    EXPECT_NE(std::find(logs.begin(), logs.end(), warning), logs.end());

    const auto positions = c.sink.Values(WM_FW_PROGRESS_POS);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_LE(positions.back(), 1000);
    EXPECT_GT(positions.back(), 500);
    EXPECT_TRUE(testing::ChildProcesses().empty());
}

// A package whose QCN file the module takes: its calibration is restored before the download, and the run
// ends with its plain pass text.
TEST_F(FastbootFlow, PackageCalibrationIsRestoredBeforeTheDownload)
{
    Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
    std::vector<QCN_RECORD> calibration(2);
    calibration[0].item = 550;
    calibration[0].data = {9, 8, 7, 6};
    calibration[1].item = 2000;
    calibration[1].index = 1;
    calibration[1].data = {0x7E, 0x7D};
    ASSERT_TRUE(Write_Qcn_File((package.folder / "module.qcn").string(), calibration));
    std::ofstream(toolDir / "NvDefinition.xml") << R"(<NvDefinition><NvItem id="550"/><NvItem id="2000"/></NvDefinition>)";
    Channel& c = AddChannel(1, 246);
    ASSERT_TRUE(c.module);
    std::map<int, modemsim::SimNvItem> items;
    items[550] = {false, 4, {{0, 0, 0, 0}}};
    items[2000] = {true, 2, {{1, 1}, {0, 0}}};
    modemsim::NvDiagService nv(items);
    nv.Install(c.module->Device());
    // The module outlives the service: it stops asking it when the test ends, however it ends.
    struct Detach {
        modemsim::DmssDevice& device;
        ~Detach() { device.SetDiagService({}); }
    } detach{c.module->Device()};
    ASSERT_TRUE(testing::LoadForDownload9x15(c.engine, package, toolDir.string())) << c.engine.statusText;
    ASSERT_TRUE(c.engine.qcnAFlag);

    ASSERT_EQ(c.engine.Download_FW(), 0) << c.engine.statusText;
    EXPECT_EQ(c.engine.statusText, "PASS, FW download success.");
    const auto after = nv.Items();
    EXPECT_EQ(after.at(550).values, (std::vector<std::vector<std::uint8_t>>{{9, 8, 7, 6}}));
    EXPECT_EQ(after.at(2000).values, (std::vector<std::vector<std::uint8_t>>{{1, 1}, {0x7E, 0x7D}}));
}

// A module left in fastboot mode (a failed run, then the tool started again: nothing of the earlier run is
// known) is flashed without the streaming stage, found at its place on the bus, the place the port map has
// for the channel's port; a neighbour's module that sits in fastboot mode too is left alone. Until the reboot
// the module has no port.
TEST_F(FastbootFlow, ModuleAlreadyInFastbootModeIsFlashedWithoutStreaming)
{
    Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
    Channel& c = AddChannel(1, 242, false);
    ASSERT_TRUE(c.engine.fastbootSerial.empty());
    bus.AddDevice("mdm9615-neighbour", "1-9");
    bus.AddDevice(c.serial, c.place);
    ASSERT_TRUE(testing::LoadForDownload9x15(c.engine, package, toolDir.string())) << c.engine.statusText;
    c.engine.qcnAFlag = false;
    int portWhileFlashing = 0;
    c.sink.onStatus = [&, previous = c.sink.onStatus](const std::string& text) {
        if (text == "Start fastboot downloading ......")
            portWhileFlashing = c.engine.comPort;
        previous(text);
    };

    ASSERT_EQ(c.engine.Download_FW(), 0) << c.engine.statusText;
    EXPECT_EQ(portWhileFlashing, -1);
    EXPECT_EQ(c.engine.fastbootSerial, c.serial);
    EXPECT_EQ(WithoutChannel(bus.Calls()), ExpectedStage(c.serial, package));
    EXPECT_EQ(Usb_Path_Of_Port(c.engine.comPort), c.place);
    EXPECT_EQ(c.engine.statusText, "PASS, FW download success.");
    const auto texts = c.sink.Texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Open com port......"), texts.end());
}

// Two channels at once: their fastboot stages run one after the other, and each flashes the device that
// its own module became.
TEST_F(FastbootFlow, TwoChannelsTakeTurnsAndEachFlashesItsOwnModule)
{
    Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
    Channel& one = AddChannel(1, 243);
    Channel& two = AddChannel(2, 244);
    ASSERT_TRUE(one.module && two.module);
    for (Channel* c : {&one, &two}) {
        ASSERT_TRUE(testing::LoadForDownload9x15(c->engine, package, toolDir.string())) << c->engine.statusText;
        c->engine.qcnAFlag = false;
    }
    int results[2] = {-1, -1};
    std::thread first([&] { results[0] = one.engine.Download_FW(); });
    std::thread second([&] { results[1] = two.engine.Download_FW(); });
    first.join();
    second.join();
    ASSERT_EQ(results[0], 0) << one.engine.statusText;
    ASSERT_EQ(results[1], 0) << two.engine.statusText;

    const auto calls = bus.Calls();
    ASSERT_EQ(calls.size(), 2 * ExpectedStage("", package).size());
    // One whole stage, then the other: the first call's channel owns the first half.
    const std::string firstChannel = calls.front()[0];
    const std::size_t half = calls.size() / 2;
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i][0] == firstChannel, i < half) << "call " << i << " of " << calls[i][0];
    EXPECT_EQ(WithoutChannel(CallsOf(calls, "CH1")), ExpectedStage(one.serial, package));
    EXPECT_EQ(WithoutChannel(CallsOf(calls, "CH2")), ExpectedStage(two.serial, package));
    EXPECT_EQ(Usb_Path_Of_Port(one.engine.comPort), one.place);
    EXPECT_EQ(Usb_Path_Of_Port(two.engine.comPort), two.place);
    for (Channel* c : {&one, &two})
        EXPECT_EQ(c->module->Device().Images().size(), 4u);
}

// Without a download, a failed restore of the package's QCN fails the run.
TEST_F(FastbootFlow, FailedQcnRestoreWithoutDownloadFailsTheRun)
{
    Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
    testing::PtyPort port(245);
    Channel& c = AddChannel(1, 245, false);
    ASSERT_TRUE(testing::LoadForDownload9x15(c.engine, package, toolDir.string())) << c.engine.statusText;
    c.engine.downloadFlag = false;
    ASSERT_EQ(c.engine.Download_FW(), 1);
    EXPECT_EQ(c.engine.statusText, "FAIL, INIT_LIB_245, IS_PHONE_CONNECTED is timeout!");
    EXPECT_EQ(c.sink.Texts().back(), c.engine.statusText);
    EXPECT_TRUE(bus.Calls().empty());
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_fastboot_test
