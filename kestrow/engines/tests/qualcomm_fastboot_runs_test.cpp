// The fastboot program's runs of the 9X15 flow: its device list, the flash, erase and reboot runs against
// the channel's stand-in program, and Debian's own fastboot with no device attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "kestrow/engines/qualcomm/fastboot_output.h"
#include "kestrow/engines/tests/fastboot_fixture.h"
#include "kestrow/engines/tests/pty_fixture.h"

namespace corv::kestrow::qualcomm_fastboot_runs_test {
namespace {

using namespace std::chrono_literals;
using testing::FastbootBus;
using testing::TempFolder;
namespace fs = std::filesystem;

TEST(FastbootDeviceList, CountsOnlyDevicesInFastbootMode)
{
    struct Row {
        const char* name;
        std::string_view output;
        std::vector<FASTBOOT_DEVICE> devices;
    };
    const Row rows[] = {
        {"nothing", "", {}},
        {"one device", "MDM9615-1\tfastboot\n", {{"MDM9615-1", ""}}},
        {"two devices", "mdm1\tfastboot\nmdm2\tfastboot\n", {{"mdm1", ""}, {"mdm2", ""}}},
        {"carriage returns and trailing blanks", "mdm1\tfastboot \r\nmdm2\tfastboot\r\n", {{"mdm1", ""}, {"mdm2", ""}}},
        {"last line without its end", "mdm1\tfastboot", {{"mdm1", ""}}},
        {"missing program, Windows interpreter",
         "'C:\\tool\\QCMM\\CH1\\fastboot.exe' is not recognized as an internal or external command,\r\n"
         "operable program or batch file.\r\n",
         {}},
        {"missing program, shell", "sh: 1: /opt/tool/QCMM/CH1/fastboot: not found\n", {}},
        {"a serial named like the state", "fastboot\tfastboot\n", {{"fastboot", ""}}},
        {"another state", "mdm1\tbootloader\nmdm2\tfastbootd\n", {}},
        {"no permission to the device", "????????????\tno permissions; see [http://developer.android.com]\n", {}},
        {"blank before the tab", "\tfastboot\nmdm 1\tfastboot\n", {}},
        {"a warning line beside a device", "< waiting for any device >\nmdm1\tfastboot\n", {{"mdm1", ""}}},
        // The long listing, as "fastboot devices -l" prints it: the serial padded, then the place on the bus.
        {"long listing", "MDM9615-1              fastboot usb:1-5\nmdm2                   fastboot usb:3-1.4.2\n",
         {{"MDM9615-1", "1-5"}, {"mdm2", "3-1.4.2"}}},
        {"long listing without a place", "mdm1                   fastboot\n", {{"mdm1", ""}}},
        {"long listing of a network device", "mdm1                   fastboot tcp:10.0.0.2\n", {}},
        {"long listing, no permissions",
         "no permissions (missing udev rules? user is in the plugdev group); see [http://x] fastboot usb:1-5\n", {}},
        {"long listing, empty place", "mdm1                   fastboot usb:\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Parse_Fastboot_Devices(row.output), row.devices);
        EXPECT_EQ(Count_Fastboot_Devices(row.output), static_cast<int>(row.devices.size()));
    }
}

TEST(FastbootOutputLines, LinesAreWholeHoweverTheOutputIsCut)
{
    CLineAssembler lines;
    EXPECT_TRUE(lines.Feed("Sending 'boot' OK").empty());
    EXPECT_EQ(lines.Feed("AY\r\nWriting"), std::vector<std::string>{"Sending 'boot' OKAY"});
    EXPECT_EQ(lines.Feed(" 'boot' OKAY\n\nFinished."), std::vector<std::string>{"Writing 'boot' OKAY"});
    EXPECT_EQ(lines.Flush(), "Finished.");
    EXPECT_EQ(lines.Flush(), "");
}

class FastbootRuns : public ::testing::Test {
public:  // the rows of a table arrange the fixture
    void SetUp() override
    {
        bus.Install(1);
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.toolDir = toolDir.string();
        engine.fastbootSerial = "mdm9615-1";
        for (int slot : {1, 3, 42}) {
            QC_FILE_ITEM& item = engine.imageTable[slot];
            item.name = slot == 1 ? "SBL2" : slot == 3 ? "APPSBL" : "boot";
            item.path = (folder.path / (item.name + ".bin")).string();
            item.size = 1000;
            item.present = true;
            testing::WriteFile(item.path, testing::RandomBytes(item.size, static_cast<unsigned>(slot)));
        }
        engine.bytesTotal = 4000;
    }
    // A sink that lets a row act on a status text as the engine sends it.
    struct ActingSink : RecordingEngineSink {
        std::function<void(const std::string&)> onStatus;
        void StatusText(int channel, const std::string& text) override
        {
            RecordingEngineSink::StatusText(channel, text);
            if (onStatus)
                onStatus(text);
        }
    };
    TempFolder folder{"fbruns"};
    fs::path toolDir = folder.path / "tool";
    FastbootBus bus{toolDir};
    ActingSink sink;
    CDownload_Qualcomm engine;
    std::unique_ptr<modemsim::DmssModule> module;  // the module a row puts on the channel's port
};

// The image list ends at its first failure with the failing run's text; a silent program is ended at its
// time limit; erase passes when its keywords come in two reads.
TEST_F(FastbootRuns, ImageListPassesOrStopsAtTheFirstFailure)
{
    struct Row {
        const char* name;
        std::function<void(FastbootRuns&)> arrange;
        bool pass;
        std::string text;
        std::size_t calls;  // flash, erase and reboot runs made
    };
    const std::string noFile = "ERROR, FB_DL_FILE, No FB file!";
    const Row rows[] = {
        {"all flashed, misc erased", [](FastbootRuns&) {}, true, "PASS, FW download success.", 4},
        {"device refuses a partition", [](FastbootRuns& t) { t.bus.Set("fail-aboot"); }, false,
         "FAIL, FB_DL_FILE, Download aboot fail!", 2},
        {"flash stays silent",
         [](FastbootRuns& t) {
             t.bus.Set("hang-flash");
             t.engine.fbFlashTimeout = 1500ms;
         },
         false, "FAIL, FB_DL_FILE, Time out!", 0},
        {"erase stays silent",
         [](FastbootRuns& t) {
             t.bus.Set("hang-erase");
             t.engine.fbEraseTimeout = 1500ms;
         },
         false, "FAIL, FB_ERASE, Time out!", 3},
        {"no secondary boot loader in the package",
         [](FastbootRuns& t) { t.engine.imageTable[1].present = false; }, false, noFile, 0},
        {"image file gone", [](FastbootRuns& t) { fs::remove(t.engine.imageTable[42].path); }, false,
         "FAIL, FB_DL_FILE, Download boot fail!", 3},
        {"program missing", [](FastbootRuns& t) { fs::remove(t.toolDir / "QCMM" / "CH1" / "fastboot"); }, false,
         "FAIL, FB_DL_FILE, Create process fail! " + (toolDir / "QCMM" / "CH1" / "fastboot").string() +
             ": No such file or directory",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        fs::remove_all(bus.Folder());
        fs::create_directories(bus.Folder());
        sink.Clear();
        engine.bytesSent = 0;
        engine.fbFlashTimeout = 20s;
        engine.fbEraseTimeout = 10s;
        row.arrange(*this);
        EXPECT_EQ(engine.FB_DL_Images(), row.pass);
        EXPECT_EQ(engine.statusText, row.text);
        EXPECT_EQ(bus.Calls().size(), row.calls);
        EXPECT_TRUE(testing::ChildProcesses().empty()) << "every run is reaped";
        if (row.pass) {
            EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS), (std::vector<int>{250, 500, 750}));
            EXPECT_EQ(sink.Texts().back(), "PASS, FW download success.");
        }
    }
}

// The reboot and the erase run on their own: each shows the program's lines after its prefix, ends a silent
// program at its time limit, and names a program that is gone.
TEST_F(FastbootRuns, RebootAndEraseShowTheirLinesOrFailWithTheirText)
{
    struct Row {
        const char* name;
        bool erase;
        std::function<void(FastbootRuns&)> arrange;
        bool pass;
        std::string text;                // statusText after a failure
        std::vector<std::string> shown;  // status lines after a pass
    };
    const fs::path program = toolDir / "QCMM" / "CH1" / "fastboot";
    const std::string gone = program.string() + ": No such file or directory";
    const Row rows[] = {
        {"reboot", false, [](FastbootRuns&) {}, true, "",
         {"FB reboot Rebooting                                          OKAY [  0.001s]",
          "FB reboot Finished. Total time: 0.051s"}},
        {"erase", true, [](FastbootRuns&) {}, true, "",
         {"FB erase misc Erasing 'misc'                                        OKAY [  0.005s]",
          "FB erase misc Finished. Total time: 0.006s"}},
        {"reboot stays silent",
         false,
         [](FastbootRuns& t) {
             t.bus.Set("hang-reboot");
             t.engine.fbRebootTimeout = 1s;
         },
         false, "FAIL, FB_REBOOT, Time out!", {}},
        {"reboot without its program", false, [&](FastbootRuns&) { fs::remove(program); }, false,
         "FAIL, FB_REBOOT, Create process fail! " + gone, {}},
        {"erase without its program", true, [&](FastbootRuns&) { fs::remove(program); }, false,
         "FAIL, FB_ERASE, Create process fail! " + gone, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(bus.Folder());
        fs::create_directories(bus.Folder());
        bus.Install(1);
        sink.Clear();
        engine.statusText.clear();
        // Limits far beyond what a passing run takes on a busy machine; a row about the limit sets its own.
        engine.fbRebootTimeout = 60s;
        engine.fbEraseTimeout = 60s;
        row.arrange(*this);
        EXPECT_EQ(row.erase ? engine.FB_ERASE() : engine.FB_REBOOT(), row.pass);
        EXPECT_TRUE(testing::ChildProcesses().empty()) << "every run is reaped";
        if (row.pass) {
            EXPECT_EQ(sink.Texts(), row.shown);
        } else {
            EXPECT_EQ(engine.statusText, row.text);
        }
    }
}

TEST_F(FastbootRuns, DeviceCountNeedsAProgramThatEndsWell)
{
    struct Row {
        const char* name;
        std::function<void(FastbootRuns&)> arrange;
        bool ok;
        int count;
        std::string text;
    };
    const Row rows[] = {
        {"two devices", [](FastbootRuns& t) { t.bus.AddDevice("mdm1"); t.bus.AddDevice("mdm2"); }, true, 2, ""},
        {"none", [](FastbootRuns&) {}, true, 0, ""},
        {"program fails", [](FastbootRuns& t) { t.bus.AddDevice("mdm1"); t.bus.Set("devices.exit", "1"); }, false, 0,
         "FAIL, FB_DEVICE, fastboot devices ended with code 1!"},
        {"program hangs",
         [](FastbootRuns& t) {
             t.bus.Set("hang-devices");
             t.engine.fbDevicesTimeout = 1500ms;
         },
         false, 0, "FAIL, FB_DEVICE, Time out!"},
        {"program missing", [](FastbootRuns& t) { t.engine.fastbootProgram = (t.toolDir / "nowhere").string(); },
         false, 0, "FAIL, FB_DEVICE, Create process fail! " + (toolDir / "nowhere").string() + ": No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(bus.Folder());
        fs::create_directories(bus.Folder());
        engine.fastbootProgram.clear();
        engine.fbDevicesTimeout = 10s;
        engine.statusText.clear();
        row.arrange(*this);
        int count = -1;
        EXPECT_EQ(engine.FB_DEVICE_Count(&count), row.ok);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(engine.statusText, row.text);
        EXPECT_TRUE(testing::ChildProcesses().empty());
    }
}

// The fastboot stages end with their own texts: the module's device gone before the images, the device
// list unreadable before or after the reset, the module's port gone before the reset.
TEST_F(FastbootRuns, StagesFailWithTheirTexts)
{
    constexpr int kCom = 236;
    struct Row {
        const char* name;
        std::function<void(FastbootRuns&)> arrange;
        bool switchStage;  // the switch into fastboot mode; else the flash stage
        std::string text;  // followed by the port's reason when it ends in ", "
    };
    const Row rows[] = {
        {"device gone before the images", [](FastbootRuns&) {}, false, "ERROR, FB_DL_2, Detect adb fail!"},
        {"device list unreadable", [](FastbootRuns& t) { t.bus.Set("devices.exit", "1"); }, true,
         "ERROR, Switch_FB, Read adb quan 1st fail!"},
        {"module's port gone",
         [](FastbootRuns& t) {
             t.engine.comPort = 237;
             ::setenv("CORV_PORT_COM237", (t.folder.path / "no-port").c_str(), 1);
             t.engine.Load_Com_Params();
         },
         true, "ERROR, Switch_FB, "},
        // The module takes the reset; the listing that looks for it fails.
        {"device list unreadable after the reset",
         [&](FastbootRuns& t) {
             const std::string link = (t.folder.path / "usb-reset").string();
             auto opened = modemsim::DmssModule::Open(link, {});
             ASSERT_TRUE(opened) << opened.error().text;
             t.module = std::move(*opened);
             testing::AimAtPort(t.engine, t.sink, 1, kCom, link, 921600);
             t.engine.commType = 0;
             t.engine.Load_Com_Params();
             t.sink.onStatus = [&t](const std::string& text) {
                 if (text.starts_with("Stream Reset Module"))
                     t.bus.Set("devices.exit", "1");
             };
         },
         true, "ERROR, Switch_FB, Read adb quan fail!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(bus.Folder());
        fs::create_directories(bus.Folder());
        engine.statusText.clear();
        module.reset();
        sink.onStatus = {};
        row.arrange(*this);
        EXPECT_FALSE(row.switchStage ? engine.Switch_FB() : engine.FB_DL_2());
        if (module) {
            const auto events = module->Events();
            EXPECT_NE(std::find(events.begin(), events.end(), modemsim::DmssEvent::Reset), events.end());
        }
        if (row.text.ends_with(", ")) {
            EXPECT_EQ(engine.statusText.rfind(row.text, 0), 0u) << engine.statusText;
            EXPECT_GT(engine.statusText.size(), row.text.size()) << "with the reason";
        } else {
            EXPECT_EQ(engine.statusText, row.text);
        }
        EXPECT_TRUE(bus.Calls().empty()) << "nothing flashed";
        EXPECT_TRUE(testing::ChildProcesses().empty());
    }
    sink.onStatus = {};
    module.reset();
    ::unsetenv("CORV_PORT_COM237");
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
}

// Which fastboot device is the channel's module: the one at the module's own place on the bus (a device
// elsewhere is another channel's, whatever its name); without a place, the one module listed; once taken,
// the device of that serial. Only a module of this kind ("mdm" in its serial) counts.
TEST_F(FastbootRuns, OnlyTheChannelsOwnDeviceIsFound)
{
    struct Device {
        const char* serial;
        const char* place;
    };
    struct Row {
        const char* name;
        std::vector<std::string> places;
        const char* serial;
        std::vector<Device> bus;
        const char* taken;  // empty: none is the channel's
    };
    const Row rows[] = {
        {"own place among neighbours", {"1-5"}, "",
         {{"mdm-neighbour", "1-6"}, {"MDM9615-1", "1-5"}, {"phone-7", "1-7"}}, "MDM9615-1"},
        {"only neighbours", {"1-5"}, "", {{"mdm-neighbour", "1-6"}, {"mdm-other", "2-1"}}, ""},
        {"own place, not a module of this kind", {"1-5"}, "", {{"phone-7", "1-5"}}, ""},
        {"one of the two root hubs of the controller", {"1-4.2", "2-4.2"}, "", {{"mdm9615-x", "2-4.2"}}, "mdm9615-x"},
        {"no place known, one module", {}, "", {{"mdm9615-x", "1-6"}, {"phone-7", "1-7"}}, "mdm9615-x"},
        {"no place known, two modules", {}, "", {{"mdm-a", "1-6"}, {"mdm-b", "1-7"}}, ""},
        {"no place known, nothing listed", {}, "", {}, ""},
        {"taken by its serial", {"1-5"}, "MDM9615-1", {{"mdm-neighbour", "1-6"}, {"MDM9615-1", "1-5"}}, "MDM9615-1"},
        {"its serial, exact case", {"1-5"}, "mdm9615-1", {{"MDM9615-1", "1-5"}}, ""},
        {"its serial at another place", {"1-5"}, "MDM9615-1", {{"MDM9615-1", "1-6"}}, ""},
        {"its serial, listed without places", {"1-5"}, "MDM9615-1", {{"MDM9615-1", ""}}, "MDM9615-1"},
        {"its serial gone", {}, "mdm-gone", {{"mdm-neighbour", "1-6"}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(bus.Folder());
        fs::create_directories(bus.Folder());
        for (const Device& device : row.bus)
            bus.AddDevice(device.serial, device.place);
        engine.fastbootPlaces = row.places;
        engine.fastbootSerial = row.serial;
        const bool found = engine.FB_DEVICE();
        EXPECT_EQ(found, *row.taken != '\0');
        if (found) {
            EXPECT_EQ(engine.fastbootSerial, row.taken);
        }
    }
}

// Debian's fastboot with no device attached: the device list is empty, and a flash, which waits for its
// device for ever, ends at its time limit with the program ended and reaped.
TEST_F(FastbootRuns, DebiansFastbootWithoutADeviceEndsCleanly)
{
    engine.fastbootProgram = "/usr/bin/fastboot";
    int count = -1;
    ASSERT_TRUE(engine.FB_DEVICE_Count(&count)) << engine.statusText;
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(engine.FB_DEVICE());

    // Long enough for the program to start and say what it waits for on a busy machine.
    engine.fbFlashTimeout = 3000ms;
    EXPECT_FALSE(engine.FB_DL_FILE(engine.imageTable[42]));
    EXPECT_EQ(engine.statusText, "FAIL, FB_DL_FILE, Time out!");
    EXPECT_TRUE(testing::ChildProcesses().empty());
    const auto texts = sink.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "FB Download [ boot ] < waiting for mdm9615-1 >"), texts.end());
}

// The streaming stage refuses what it cannot do before it writes anything, and leaves the port free.
TEST(FastbootStreamingStage, RefusesBadControlsAndBlockSizes)
{
    struct Row {
        const char* name;
        int ctrlDlType;
        int ctrlDloadPort;
        bool module;  // a module in its boot loader that reports 2048-byte flash blocks
        std::string text;
    };
    const Row rows[] = {
        {"download type", 5, 1, false, "Error, Ctrl dl type is wrong!"},
        {"download port", 0, 7, false, "ERROR, Ctrl dload port is wrong!"},
        {"switch over the UART", 0, 2, false, "ERROR, dload port does not use uart port!"},
        {"flash block size", 1, 1, true, "ERROR, Flash block size [ 0x800 ] is wrong!"},
    };
    constexpr int kCom = 247;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder{"fbstage"};
        const fs::path toolDir = folder.path / "tool";
        testing::Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
        std::unique_ptr<modemsim::DmssModule> module;
        std::unique_ptr<testing::PtyPort> pty;
        if (row.module) {
            modemsim::DmssModuleOptions options;
            options.device.startInBootLoader = true;
            options.device.dmssBlockSize = 2048;
            const std::string link = (folder.path / "usb-stage").string();
            auto opened = modemsim::DmssModule::Open(link, options);
            ASSERT_TRUE(opened) << opened.error().text;
            module = std::move(*opened);
            ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), link.c_str(), 1);
        } else {
            pty = std::make_unique<testing::PtyPort>(kCom);
        }
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.comPort = kCom;
        engine.baudRate = 115200;
        ASSERT_TRUE(testing::LoadForDownload9x15(engine, package, toolDir.string())) << engine.statusText;
        engine.ctrlDlType = row.ctrlDlType;
        engine.ctrlDloadPort = row.ctrlDloadPort;
        EXPECT_EQ(engine.DL_Dmss_Streaming_FB(), 1);
        EXPECT_EQ(engine.statusText, row.text);
        EXPECT_EQ(sink.Texts().back(), row.text);
        if (module) {
            EXPECT_TRUE(module->Device().Images().empty());
        }
        CComSync port;
        port.comPort = kCom;
        port.baudRate = 115200;
        EXPECT_TRUE(port.Open(500)) << port.errorText;
        port.Close();
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }
}

// The stage that writes the secondary boot loader alone (and the EFS image when the package is formatted)
// and resets the module.
TEST(FastbootStreamingStage, SecondaryBootLoaderAloneThenReset)
{
    struct Row {
        bool format;
        std::vector<std::string> images;
        const char* text;
    };
    const Row rows[] = {{false, {"0:SBL2"}, "PASS, FW upgrade success."},
                        {true, {"0:SBL2", "type 9"}, "PASS, FW download success."}};
    constexpr int kCom = 248;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TempFolder folder{"fbsbl2"};
        const fs::path toolDir = folder.path / "tool";
        testing::Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
        testing::WriteFile(package.folder / "cefs.mbn", testing::RandomBytes(2048, 90));
        const std::string link = (folder.path / "usb-sbl2").string();
        modemsim::DmssModuleOptions options;
        options.device.dmssBlockSize = 4096;
        auto module = modemsim::DmssModule::Open(link, options);
        ASSERT_TRUE(module) << module.error().text;
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), link.c_str(), 1);
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.comPort = kCom;
        engine.baudRate = 921600;
        ASSERT_TRUE(testing::LoadForDownload9x15(engine, package, toolDir.string())) << engine.statusText;
        engine.formatFlag = row.format;
        ASSERT_TRUE(engine.Load_FW_Files()) << engine.statusText;

        EXPECT_TRUE(engine.DL_Dmss_Streaming_FB_Sbl2()) << engine.statusText;
        EXPECT_EQ(engine.statusText, row.text);
        std::vector<std::string> labels;
        for (const auto& image : (*module)->Device().Images())
            labels.push_back(image.label);
        ASSERT_EQ(labels, row.images);
        std::ifstream sbl2(package.flashed.at("sbl2"), std::ios::binary);
        const testing::Bytes written((std::istreambuf_iterator<char>(sbl2)), std::istreambuf_iterator<char>());
        EXPECT_TRUE((*module)->Device().Images().front().bytes == written);
        const auto events = (*module)->Events();
        EXPECT_EQ(events.back(), modemsim::DmssEvent::Reset);
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }
}

// A 9X15 package in a folder of the test's own, the simulated module on a link that COM<com> names, and an
// engine loaded for the download on it (`extra` adds files to the package first).
struct StageBench {
    StageBench(const std::string& tag, int comNumber, const modemsim::DmssModuleOptions& options,
               const std::function<void(const testing::Package9x15&)>& extra = {}) :
        folder(tag), com(comNumber)
    {
        package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
        if (extra)
            extra(package);
        auto opened = modemsim::DmssModule::Open(link, options);
        EXPECT_TRUE(opened) << opened.error().text;
        if (opened)
            module = std::move(*opened);
        testing::AimAtPort(engine, sink, 1, com, link, 921600);
        loaded = testing::LoadForDownload9x15(engine, package, toolDir.string());
    }
    ~StageBench() { ::unsetenv(("CORV_PORT_COM" + std::to_string(com)).c_str()); }

    TempFolder folder;
    int com;
    fs::path toolDir = folder.path / "tool";
    std::string link = (folder.path / "usb-module").string();
    testing::Package9x15 package;
    std::unique_ptr<modemsim::DmssModule> module;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    bool loaded = false;
};

// The streaming stage of the 9X15 flow writes the package's second partition table when the package has one;
// a module that refuses it gets the first table, and the progress counts only the table that went in.
TEST(FastbootStreamingStage, SecondPartitionTableFirstAndTheFirstOneWhenItIsRefused)
{
    struct Row {
        const char* name;
        bool second;                          // the package has partition2.mbn
        std::vector<std::uint8_t> statuses;   // the module's answers to the tables, in order (then 0)
        std::vector<const char*> sent;        // the tables the module received, in order
        std::string text;
    };
    const Row rows[] = {
        {"second table taken", true, {}, {"partition2.mbn"}, "PASS, FW download success."},
        {"second table refused, first taken", true, {2}, {"partition2.mbn", "partition.mbn"},
         "PASS, FW download success."},
        {"no second table", false, {}, {"partition.mbn"}, "PASS, FW download success."},
        {"both refused", true, {2, 3}, {"partition2.mbn", "partition.mbn"},
         "FAIL, Partition status(0x03) is wrong! [Send_Stream_Cmd_Partition_Table]"},
    };
    constexpr int kCom = 238;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modemsim::DmssModuleOptions options;
        options.device.startInBootLoader = true;
        options.device.dmssBlockSize = 4096;
        options.device.partitionStatusQueue = row.statuses;
        StageBench bench("fbpart", kCom, options, [&](const testing::Package9x15& package) {
            if (row.second)
                testing::WriteFile(package.folder / "partition2.mbn", testing::RandomBytes(200, 77));
        });
        ASSERT_TRUE(bench.module && bench.loaded) << bench.engine.statusText;
        CDownload_Qualcomm& engine = bench.engine;
        const testing::Package9x15& package = bench.package;
        ASSERT_EQ(engine.partition2Item.present, row.second);
        engine.ctrlDlType = 1;  // the module waits in its primary boot loader

        const bool passed = engine.DL_Dmss_Streaming_FB() == 0;
        EXPECT_EQ(passed, row.text.starts_with("PASS, ")) << engine.statusText;
        EXPECT_EQ(engine.statusText, row.text);
        std::vector<testing::Bytes> sent;
        for (const char* table : row.sent) {
            std::ifstream in(package.folder / table, std::ios::binary);
            sent.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(bench.module->Device().PartitionTables(), sent);
        if (passed) {
            // The programmer, the table that went in and the four boot images.
            std::uint64_t expected = fs::file_size(package.folder / "ENPRG9X15.hex") + sent.back().size();
            for (const fs::path& image : {package.folder / "sbl1.mbn", package.folder / "rpm.mbn",
                                          bench.toolDir / "QCMM" / "sbl2_tmp.mbn",
                                          bench.toolDir / "QCMM" / "appsboot_tmp.mbn"})
                expected += fs::file_size(image);
            EXPECT_EQ(engine.bytesSent, expected);
            EXPECT_EQ(bench.module->Device().Images().size(), 4u);
        }
    }
}

// The 9X15 programmer is written packet by packet, each waited for: a packet that three writes in a row bring no
// acknowledge for ends the stage before the programmer is started.
TEST(FastbootStreamingStage, ProgrammerPacketWithoutAcknowledgeEndsTheStageAfterThreeTries)
{
    modemsim::DmssModuleOptions options;
    options.device.startInBootLoader = true;
    options.device.dmssBlockSize = 4096;
    StageBench bench("fbnoack", 239, options);
    ASSERT_TRUE(bench.module && bench.loaded) << bench.engine.statusText;
    bench.module->Device().InjectFault(0x0F, modemsim::DmssFault::DropReply, 3);
    CDownload_Qualcomm& engine = bench.engine;
    engine.ctrlDlType = 1;

    EXPECT_EQ(engine.DL_Dmss_Streaming_FB(), 1);
    // The port itself did not fail: its error text, which the text carries, is empty.
    EXPECT_EQ(engine.comSync.errorText, "");
    EXPECT_EQ(engine.statusText, "FAIL, Read hex rsp timeout,  [Send_Hex_Pkt_Data_V2]");
    EXPECT_EQ(bench.sink.Texts().back(), engine.statusText);
    const auto commands = bench.module->Device().Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x0F), 3) << "one packet, three times";
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x05), 0) << "no GO";
}

// Two fastboot devices that show up together after the channel's reset: neither is known to be the
// channel's module, so none is taken and the switch ends at its time limit.
TEST(FastbootSwitch, TwoDevicesAtOnceAreNeverTaken)
{
    TempFolder folder{"fbtwo"};
    const fs::path toolDir = folder.path / "tool";
    testing::Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
    FastbootBus bus(toolDir);
    bus.Install(1);
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.staysAwayAfter = 3;
    const std::string link = (folder.path / "usb-two").string();
    auto module = modemsim::DmssModule::Open(link, options);
    ASSERT_TRUE(module) << module.error().text;
    constexpr int kCom = 249;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), link.c_str(), 1);

    struct TwoAtOnce : RecordingEngineSink {
        FastbootBus* bus = nullptr;
        bool shown = false;
        void StatusText(int channel, const std::string& text) override
        {
            RecordingEngineSink::StatusText(channel, text);
            if (!shown && text.starts_with("Switch fastboot, detect adb (")) {
                shown = true;
                bus->AddDevice("mdm9615-a");
                bus->AddDevice("mdm9615-b");
            }
        }
    } sink;
    sink.bus = &bus;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    engine.channel = 1;
    engine.comPort = kCom;
    engine.baudRate = 921600;
    ASSERT_TRUE(testing::LoadForDownload9x15(engine, package, toolDir.string())) << engine.statusText;
    engine.qcnAFlag = false;
    engine.fbSwitchSeconds = 2;

    EXPECT_EQ(engine.Download_FW(), 1);
    EXPECT_EQ(engine.statusText, "FAIL, Switch_FB, Detect adb device time out!");
    EXPECT_TRUE(sink.shown);
    EXPECT_TRUE(engine.fastbootSerial.empty());
    EXPECT_TRUE(bus.Calls().empty()) << "nothing flashed";
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
}

// A whole 9X15 run with Debian's fastboot and no device: the module takes the boot chain and its reset, no
// fastboot device shows up, and the run fails at the switch's time limit with nothing left running and
// the module's port free for the next run.
TEST(FastbootDebianRun, NoFastbootDeviceAfterTheResetFailsCleanly)
{
    TempFolder folder{"fbreal"};
    const fs::path toolDir = folder.path / "tool";
    testing::Package9x15 package = testing::MakePackage9x15(folder.path / "pkg", toolDir);
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 8192;
    const std::string link = (folder.path / "usb-real").string();
    auto module = modemsim::DmssModule::Open(link, options);
    ASSERT_TRUE(module) << module.error().text;
    constexpr int kCom = 246;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    testing::AimAtPort(engine, sink, 1, kCom, link, 921600);
    ASSERT_TRUE(testing::LoadForDownload9x15(engine, package, toolDir.string())) << engine.statusText;
    engine.qcnAFlag = false;
    engine.fastbootProgram = "/usr/bin/fastboot";
    engine.fbSwitchSeconds = 2;

    EXPECT_EQ(engine.Download_FW(), 1);
    EXPECT_EQ(engine.statusText, "FAIL, Switch_FB, Detect adb device time out!");
    EXPECT_EQ(sink.Texts().back(), engine.statusText);
    EXPECT_TRUE(engine.fastbootSerial.empty());
    EXPECT_EQ(g_FbBusy.load(), 0);
    EXPECT_TRUE(testing::ChildProcesses().empty());
    const auto events = (*module)->Events();
    EXPECT_NE(std::find(events.begin(), events.end(), modemsim::DmssEvent::Reset), events.end());
    ASSERT_TRUE((*module)->WaitReenumerations(3, 10s));
    CComSync port;
    port.comPort = kCom;
    port.baudRate = 921600;
    EXPECT_TRUE(port.Open(500)) << port.errorText;
    port.Close();
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_fastboot_runs_test
