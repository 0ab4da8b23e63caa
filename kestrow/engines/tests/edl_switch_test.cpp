// The EDL switch and whole emergency downloads on a simulated USB bus (runs under umockdev-wrapper).
//
// A module sits at a place on the bus with its diagnostic port; the port's COM number is pointed at a
// simulator that echoes the EDL command as a module does. When the command has come, the test takes the
// module off the bus and, once the engine is looking for new ports, puts it back at the same place as a
// QDLoader device (05C6:9008), the way a module restarts into its emergency download mode. Devices are
// written in umockdev's record format as they show in sysfs.
#pragma GCC diagnostic ignored "-Wrestrict"

#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "firehose_fixture.h"
#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/tests/usb_place.h"
#include "tools/modem-sim/modem_sim.h"

namespace corv::kestrow::edl_switch_test {
namespace {

using namespace corv::kestrow::testing;
using namespace std::chrono_literals;

const std::string kEdlCommand("\x4B\x65\x01\x00\x54\x0F\x7E", 7);
constexpr auto kLimit = 60s;

struct UsbPort {
    int interface;
    int tty;
};

std::string DevicePath(const std::string& place) { return "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + place; }

// A USB device at bus place `place` ("1-3") with one serial port per listed interface.
std::string UsbDevice(const std::string& place, const char* vid, const char* pid, const char* product,
                      std::initializer_list<UsbPort> ports)
{
    const std::string dev = DevicePath(place).substr(4);
    std::string record = "P: " + dev + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                         "L: driver=../../../../bus/drivers/usb\nA: idVendor=" + vid + "\nA: idProduct=" + pid +
                         "\nA: product=" + product + "\n\n";
    for (const UsbPort& port : ports) {
        const std::string iface = dev + "/" + place + ":1." + std::to_string(port.interface);
        const std::string name = "ttyUSB" + std::to_string(port.tty);
        record += "P: " + iface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=option\n"
                  "L: driver=../../../../bus/drivers/option\nA: bInterfaceNumber=0" + std::to_string(port.interface) +
                  "\n\n";
        record += "P: " + iface + "/" + name + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=option1\n"
                  "L: driver=../../../../bus/drivers/option1\nA: port_number=0\n\n";
        record += "P: " + iface + "/" + name + "/tty/" + name + "\nN: " + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" +
                  name + "\n\n";
    }
    return record;
}

// A module in its firmware: diagnostic port on interface 0, AT port on interface 2.
std::string RunningModule(const std::string& place, int firstTty)
{
    return UsbDevice(place, "2c7c", "0125", "Module", {{0, firstTty}, {2, firstTty + 1}});
}

std::string QdloaderModule(const std::string& place, int tty)
{
    return UsbDevice(place, "05c6", "9008", "QHSUSB__BULK", {{0, tty}});
}

class EdlBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = fs::temp_directory_path() / ("kestrow-edl-" + std::to_string(::getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        testbed = umockdev_testbed_new();
    }
    void TearDown() override
    {
        for (const std::string& name : overrides)
            ::unsetenv(name.c_str());
        sims.clear();
        g_object_unref(testbed);
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(config);
    }

    void Add(const std::string& record)
    {
        std::string why;
        ASSERT_TRUE(corv::test::AddUmockdevRecord(testbed, record, why)) << why;
    }
    // Takes the device at `place` off the bus, its ports first.
    void Remove(const std::string& place)
    {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(testbedRoot() + DevicePath(place)))
            if (entry.is_directory() && fs::exists(entry.path() / "uevent"))
                paths.push_back(entry.path().string().substr(testbedRoot().size()));
        std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
        for (const std::string& path : paths)
            umockdev_testbed_remove_device(testbed, path.c_str());
        umockdev_testbed_remove_device(testbed, DevicePath(place).c_str());
    }
    std::string testbedRoot()
    {
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        std::string copy = root ? root : "";
        g_free(root);
        return copy;
    }

    // A module's diagnostic port behind COM<com>: echoes the EDL command and counts it.
    struct Module {
        std::string place;
        int com = 0;
        std::unique_ptr<modemsim::ModemSim> sim;
        int switchedAfter = -1;  // how many channels had completed their switch when this one's command came
        std::atomic<bool> echo{true};
        int backAtOnceAs = 0;  // a tty number: the module is back as a QDLoader device before it echoes
    };
    Module* Plug(const std::string& place, int firstTty)
    {
        Add(RunningModule(place, firstTty));
        auto module = std::make_unique<Module>();
        module->place = place;
        module->com = ComAtPlace(place);
        EXPECT_GT(module->com, 0);
        auto sim = modemsim::ModemSim::Open();
        EXPECT_TRUE(sim) << sim.error().text;
        module->sim = std::move(*sim);
        const std::string name = "CORV_PORT_COM" + std::to_string(module->com);
        ::setenv(name.c_str(), module->sim->SlavePath().c_str(), 1);
        overrides.push_back(name);
        Module* raw = module.get();
        raw->sim->SetByteHandler([this, raw, held = std::string()](modemsim::ModemSim& sim, std::string_view bytes) mutable {
            if (!raw->echo)
                return;
            held += bytes;
            for (std::size_t at; (at = held.find(kEdlCommand)) != std::string::npos;) {
                held.erase(0, at + kEdlCommand.size());
                std::lock_guard lock(mutex);
                if (raw->switchedAfter < 0) {
                    // The module leaves the bus as it takes the command; its echo is on the way already.
                    Remove(raw->place);
                    if (raw->backAtOnceAs > 0)
                        Add(QdloaderModule(raw->place, raw->backAtOnceAs));
                    raw->switchedAfter = SwitchesCompleted();
                    arrivals.push_back(raw);
                    changed.notify_all();
                }
                sim.InjectRaw(kEdlCommand);
            }
        });
        sims.push_back(std::move(module));
        return raw;
    }

    // The next module whose EDL command came, in order of arrival.
    Module* NextSwitch()
    {
        std::unique_lock lock(mutex);
        const std::size_t want = taken + 1;
        if (!changed.wait_for(lock, kLimit, [&] { return arrivals.size() >= want; }))
            return nullptr;
        return arrivals[taken++];
    }

    int SwitchesCompleted()
    {
        int done = 0;
        for (RecordingEngineSink* sink : sinks) {
            const auto texts = sink->Texts();
            done += std::count(texts.begin(), texts.end(), "Switch EDL mode completely") > 0;
        }
        return done;
    }

    // Waits until the engine reports that it is looking for the module's new port.
    static bool WaitForNewPortSearch(const RecordingEngineSink& sink)
    {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        for (;;) {
            const auto texts = sink.Texts();
            if (std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("Detect dynamic new com port"); }))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
    }

    // Plays the end of the module's restart into EDL mode (it left the bus when its command came): back as
    // a QDLoader device at the same place once the engine looks for it, with `alsoAppearing` at that moment.
    void RestartIntoEdl(Module* module, RecordingEngineSink& sink, int qdloaderTty, const std::string& alsoAppearing = {})
    {
        ASSERT_TRUE(WaitForNewPortSearch(sink));
        Add(alsoAppearing + (qdloaderTty > 0 ? QdloaderModule(module->place, qdloaderTty) : std::string()));
    }

    fs::path config;
    UMockdevTestbed* testbed = nullptr;
    std::vector<std::string> overrides;
    std::vector<std::unique_ptr<Module>> sims;
    std::vector<RecordingEngineSink*> sinks;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Module*> arrivals;
    std::size_t taken = 0;
};

struct Channel {
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    Channel(int chip, int com, int number)
    {
        engine.ownerWnd = &sink;
        engine.channel = number;
        engine.bbChip = chip;
        engine.comPort = com;
        engine.baudRate = 115200;
        // The overlapped port: under umockdev's preload a pty answers the synchronous port's queue-size
        // ioctl with ENOTTY.
        engine.commType = 1;
        engine.Load_Com_Params();
    }
    std::future<int> Switch()
    {
        return std::async(std::launch::async, [this] {
            int port = 0;
            return engine.Switch_EDL_Mode(&port) ? port : -1;
        });
    }
};

TEST_F(EdlBus, QdloaderPortsAreListedByTheirFriendlyNames)
{
    Add(QdloaderModule("1-3", 4) + QdloaderModule("1-7", 5) + RunningModule("1-4", 6));
    const int first = ComAtPlace("1-3");
    const int second = ComAtPlace("1-7");
    CDownload_Qualcomm engine;
    for (int chip : {QC_BB_9X07, QC_BB_8909, QC_BB_8937, QC_BB_8953, QC_BB_9X45, QC_BB_8917}) {
        SCOPED_TRACE(chip);
        engine.bbChip = chip;
        int ports[64] = {};
        int count = 0;
        ASSERT_TRUE(engine.Read_Reg_QDLoader_Of_QUD(ports, &count));
        std::vector<int> listed(ports, ports + count);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<int>{std::min(first, second), std::max(first, second)}));
    }
    for (int chip : {QC_BB_6695, QC_BB_9X15, QC_BB_9X06}) {
        engine.bbChip = chip;
        int ports[64] = {};
        int count = 0;
        EXPECT_FALSE(engine.Read_Reg_QDLoader_Of_QUD(ports, &count)) << chip;
    }
}

// Another module enters EDL mode at the same moment: the switched module's own place decides.
TEST_F(EdlBus, SwitchTakesThePortAtTheModulesOwnPlace)
{
    Module* module = Plug("1-3", 3);
    Channel ch(QC_BB_8909, module->com, 1);
    sinks.push_back(&ch.sink);
    auto result = ch.Switch();
    ASSERT_EQ(NextSwitch(), module);
    RestartIntoEdl(module, ch.sink, 9, QdloaderModule("1-6", 8));
    const int port = result.get();
    ASSERT_GT(port, 0) << ch.engine.statusText;
    EXPECT_EQ(Usb_Path_Of_Port(port), "1-3");
    EXPECT_EQ(ch.sink.Texts().back(), "Switch EDL mode completely");
    EXPECT_EQ(module->sim->Received().substr(0, 7), kEdlCommand);
}

TEST_F(EdlBus, AnotherModulesPortIsNeverTaken)
{
    Module* module = Plug("1-3", 3);
    Channel ch(QC_BB_8953, module->com, 1);
    sinks.push_back(&ch.sink);
    auto result = ch.Switch();
    ASSERT_EQ(NextSwitch(), module);
    // Only a module elsewhere on the bus comes up in EDL mode; this one stays away.
    RestartIntoEdl(module, ch.sink, 0, QdloaderModule("1-6", 8));
    EXPECT_EQ(result.get(), -1);
    EXPECT_EQ(ch.engine.statusText, "FAIL, Update_USB_QDLoader_Port, No right port!");
}

// The module is back before the search takes its first look, so no port is new: after the search's limit
// the QDLoader port listed during the search at the module's place is taken, not the last one listed.
TEST_F(EdlBus, ModuleBackBeforeTheSearchIsFoundAmongTheListedPorts)
{
    Module* module = Plug("1-3", 3);
    module->backAtOnceAs = 9;
    // Another module waits in EDL mode; its port is listed after this module's.
    Add(QdloaderModule("1-6", 8));
    ASSERT_GT(ComAtPlace("1-6"), module->com);
    Channel ch(QC_BB_8909, module->com, 1);
    int port = 0;
    ASSERT_TRUE(ch.engine.Switch_EDL_Mode(&port)) << ch.engine.statusText;
    EXPECT_EQ(Usb_Path_Of_Port(port), "1-3");
    const auto texts = ch.sink.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "FAIL, Get_New_Dynamic_Com_Port, Timeout fail!"), texts.end());
    EXPECT_EQ(texts.back(), "Switch EDL mode completely");
}

TEST_F(EdlBus, ModuleThatDoesNotEchoFailsTheSwitchAndFreesItsPortAndTheLock)
{
    Module* module = Plug("1-3", 3);
    module->echo = false;
    Channel first(QC_BB_8909, module->com, 1);
    int port = 0;
    EXPECT_FALSE(first.engine.Switch_EDL_Mode(&port));
    EXPECT_TRUE(first.engine.statusText.ends_with(" [Send_EDL_Mode]")) << first.engine.statusText;

    // The next channel opens the same port and switches: the port and the lock were given back.
    module->echo = true;
    Channel second(QC_BB_8909, module->com, 2);
    sinks.push_back(&second.sink);
    auto result = second.Switch();
    ASSERT_EQ(NextSwitch(), module);
    RestartIntoEdl(module, second.sink, 9);
    const int edl = result.get();
    ASSERT_GT(edl, 0) << second.engine.statusText;
    EXPECT_EQ(Usb_Path_Of_Port(edl), "1-3");
}

// The module's port does not open (a device that is no serial port stands at its name): the switch fails
// with the port's reason before any command goes out.
TEST_F(EdlBus, PortThatDoesNotOpenFailsTheSwitch)
{
    Module* module = Plug("1-3", 3);
    ::setenv(("CORV_PORT_COM" + std::to_string(module->com)).c_str(), "/dev/null", 1);
    Channel ch(QC_BB_9X07, module->com, 1);
    int port = 0;
    EXPECT_FALSE(ch.engine.Switch_EDL_Mode(&port));
    EXPECT_TRUE(ch.engine.statusText.ends_with(" [1st Open]")) << ch.engine.statusText;
    EXPECT_GT(ch.engine.statusText.size(), std::string(" [1st Open]").size()) << "with the port's reason";
    EXPECT_EQ(ch.sink.Texts().back(), ch.engine.statusText);
    EXPECT_TRUE(module->sim->Received().empty()) << "no command went out";
}

// Two channels switch their modules at the same time: the second module gets its command only once the
// first switch is complete, and each channel takes the port of its own module.
TEST_F(EdlBus, TwoChannelsSwitchOneAfterTheOtherAndEachGetsItsOwnPort)
{
    Module* a = Plug("1-3", 3);
    Module* b = Plug("1-4", 5);
    Channel chA(QC_BB_9X07, a->com, 1);
    Channel chB(QC_BB_9X07, b->com, 2);
    sinks = {&chA.sink, &chB.sink};
    auto resultA = chA.Switch();
    auto resultB = chB.Switch();
    int tty = 9;
    for (int i = 0; i < 2; ++i) {
        Module* next = NextSwitch();
        ASSERT_NE(next, nullptr);
        RestartIntoEdl(next, next == a ? chA.sink : chB.sink, tty++);
    }
    const int portA = resultA.get();
    const int portB = resultB.get();
    ASSERT_GT(portA, 0) << chA.engine.statusText;
    ASSERT_GT(portB, 0) << chB.engine.statusText;
    EXPECT_EQ(Usb_Path_Of_Port(portA), "1-3");
    EXPECT_EQ(Usb_Path_Of_Port(portB), "1-4");
    EXPECT_EQ(arrivals[0]->switchedAfter, 0);
    EXPECT_EQ(arrivals[1]->switchedAfter, 1) << "the second command waited for the first switch";
}

// A 9X07 firehose package: the module is switched, the ten-channel page shows its QDLoader port while the
// programs run and its own port again once they passed. A failed run leaves the module in EDL mode, and the
// page keeps showing the QDLoader port.
TEST_F(EdlBus, FirehosePackageOfAn9X07ModuleDownloadsThroughItsQdloaderPort)
{
    const struct {
        const char* what;
        const char* place;
        int tty;
        const char* rawprogram;  // the Firehose loader's transcript; null: the passing one
        const char* text;
    } rows[] = {
        {"passes", "1-3", 3, nullptr, "PASS, FW upgrade success."},
        {"rawprogram fails", "1-4", 5, "{percent files transferred 30.00%}\n@exit 1\n", "FAIL, DL_Rawprogram fail!"},
    };
    int qdloaderTty = 9;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FirehoseTools tools("mdm");
        if (row.rawprogram)
            tools.SetTranscript("rawprogram", row.rawprogram);
        Module* module = Plug(row.place, row.tty);
        Channel ch(QC_BB_9X07, module->com, 4);
        sinks.push_back(&ch.sink);
        tools.Load(ch.engine);
        ch.engine.firehosePkgFlag = 1;
        auto result = std::async(std::launch::async, [&] { return ch.engine.Download_FW(); });
        ASSERT_EQ(NextSwitch(), module);
        RestartIntoEdl(module, ch.sink, qdloaderTty++);
        const bool passes = row.rawprogram == nullptr;
        ASSERT_EQ(result.get(), passes ? 0 : 1) << ch.engine.statusText;
        sinks.pop_back();

        const int edl = ComAtPlace(row.place);
        EXPECT_EQ(ch.engine.statusText, row.text);
        const auto log = ch.sink.Texts(WM_FW_WRITE_LOG);
        for (const std::string& line : {"DM " + std::to_string(module->com), "QDLoader " + std::to_string(edl),
                                        "EDL port " + std::to_string(edl)})
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        EXPECT_EQ(tools.Args("rawprogram").at(0), "--port=" + *Com_Port_Path(edl));
        EXPECT_FALSE(tools.Ran("patch"));
        EXPECT_EQ(ch.engine.comPort, module->com) << "the channel keeps its own port";
        if (passes) {
            EXPECT_EQ(ch.sink.Values(WM_FW_PROGRESS_POS),
                      (std::vector<int>{0, 100, 133, 166, 200, 200, 500, 800, 800, 900, 1000}));
            EXPECT_EQ(ch.sink.Texts(WM_FW_CH_START),
                      (std::vector<std::string>{"QDLoader " + std::to_string(edl), std::to_string(module->com)}));
            EXPECT_NE(std::find(log.begin(), log.end(), row.text), log.end());
        } else {
            EXPECT_EQ(ch.sink.Texts(WM_FW_CH_START), (std::vector<std::string>{"QDLoader " + std::to_string(edl)}));
        }
    }
}

// A module already in EDL mode on the channel's port goes straight to the programs.
TEST_F(EdlBus, ModuleAlreadyInEdlModeSkipsTheSwitch)
{
    FirehoseTools tools("edl");
    Add(QdloaderModule("1-5", 7));
    const int com = ComAtPlace("1-5");
    ASSERT_GT(com, 0);
    Channel ch(QC_BB_8909, com, 1);
    tools.Load(ch.engine);
    ch.engine.formatFlag = true;
    ASSERT_EQ(ch.engine.Download_FW(), 0) << ch.engine.statusText;
    EXPECT_EQ(ch.sink.Values(WM_FW_PROGRESS_POS),
              (std::vector<int>{0, 100, 133, 166, 200, 200, 500, 800, 800, 900, 1000}));
    const auto status = ch.sink.Texts();
    EXPECT_EQ(std::count(status.begin(), status.end(), "Switch EDL mode ......"), 0);
    EXPECT_NE(std::find(status.begin(), status.end(), "EDL port " + std::to_string(com)), status.end());
    EXPECT_EQ(status.back(), "PASS, FW download success.");
    EXPECT_TRUE(ch.sink.Texts(WM_FW_CH_START).empty());
    EXPECT_EQ(tools.Args("sahara").at(1), *Com_Port_Path(com));
    EXPECT_TRUE(tools.Ran("reset"));
}

// An 8937 module that is back before the search looks (no port is new): the 8937 search has its own, longer
// limit and no fall-back to the ports listed during it, so the switch fails at the search's end.
TEST_F(EdlBus, An8937ModuleBackBeforeTheSearchIsNotLookedForAmongTheListedPorts)
{
    Module* module = Plug("1-3", 3);
    module->backAtOnceAs = 9;
    Channel ch(QC_BB_8937, module->com, 1);
    ch.engine.edlSearchSeconds = 2;
    ch.engine.edlSearchSecondsLong = 4;
    int port = 0;
    EXPECT_FALSE(ch.engine.Switch_EDL_Mode(&port));
    EXPECT_EQ(ch.engine.statusText, "FAIL, Get_New_Dynamic_Com_Port, Timeout fail!");
    const auto texts = ch.sink.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Detect dynamic new com port ...... 4"), texts.end())
        << "the 8937's limit";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Switch EDL mode completely"), 0);
}

// The tool's port list cannot be read: the switch of a 9X07 module fails before its command with the
// list's text; a QDLoader device whose name cannot be read is skipped, except for the 8937, which says so in
// a box and fails the listing.
TEST_F(EdlBus, AnUnreadablePortListFailsTheSwitchAndTheQdloaderListing)
{
    Module* module = Plug("1-3", 3);
    Add(QdloaderModule("1-6", 8));
    fs::remove_all(config / "kestrow" / "ports.ini");
    fs::create_directories(config / "kestrow" / "ports.ini");
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });

    Channel ch(QC_BB_9X07, module->com, 1);
    int port = 0;
    EXPECT_FALSE(ch.engine.Switch_EDL_Mode(&port));
    EXPECT_EQ(ch.engine.statusText, "FAIL, Get_Reg_Com_Port_List, Read reg fail!");
    EXPECT_TRUE(module->sim->Received().empty()) << "no command went out";

    struct Row {
        std::int32_t chip;
        bool listed;
        std::size_t notices;
    };
    for (const Row& row : {Row{QC_BB_8909, true, 0}, Row{QC_BB_9X07, true, 0}, Row{QC_BB_8937, false, 1}}) {
        SCOPED_TRACE(row.chip);
        notices.clear();
        ch.engine.bbChip = row.chip;
        int ports[64] = {};
        int count = -1;
        EXPECT_EQ(ch.engine.Read_Reg_QDLoader_Of_QUD(ports, &count), row.listed);
        EXPECT_EQ(count, 0);
        ASSERT_EQ(notices.size(), row.notices);
        if (row.notices > 0) {
            EXPECT_EQ(notices.front(), "ERROR, Read_Reg_QDLoader_Of_QUD, Fail!");
        }
    }
    SetNoticeHandler({});
}

// Modules of the 8917 and the 8937 that wait in EDL mode on the channel's port: the 8917's programmer is
// given five seconds more to come up before the raw program goes, the 8937's flow writes its EDL port into
// the channel's log.
TEST_F(EdlBus, The8917And8937FlowsOnAModuleInEdlMode)
{
    struct TimedSink : RecordingEngineSink {
        std::mutex mutex;
        std::map<std::string, std::chrono::steady_clock::time_point> firstSeen;
        void StatusText(int channel, const std::string& text) override
        {
            RecordingEngineSink::StatusText(channel, text);
            std::lock_guard lock(mutex);
            firstSeen.emplace(text, std::chrono::steady_clock::now());
        }
    };
    Add(QdloaderModule("1-5", 7));
    const int com = ComAtPlace("1-5");
    ASSERT_GT(com, 0);
    for (std::int32_t chip : {QC_BB_8917, QC_BB_8937}) {
        SCOPED_TRACE(chip);
        FirehoseTools tools(chip == QC_BB_8917 ? "f17" : "f37");
        TimedSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.bbChip = chip;
        engine.comPort = com;
        engine.baudRate = 115200;
        engine.commType = 1;
        engine.Load_Com_Params();
        tools.Load(engine);
        ASSERT_EQ(engine.Download_FW(), 0) << engine.statusText;
        EXPECT_EQ(engine.statusText, "PASS, FW upgrade success.");
        const std::string edl = "EDL port " + std::to_string(com);
        const auto logs = sink.Texts(WM_FW_WRITE_LOG);
        EXPECT_EQ(std::find(logs.begin(), logs.end(), edl) != logs.end(), chip == QC_BB_8937);
        if (chip == QC_BB_8917) {
            // The programmer's own wait (three times 1200 ms) ends with "wait for 1 seconds", then 1200 ms and
            // the 8917's five seconds before the raw program starts.
            std::lock_guard lock(sink.mutex);
            const auto programmerDone = sink.firstSeen.at("DL-Firehose, wait for 1 seconds ......");
            const auto rawprogram = sink.firstSeen.at("Download rawprogram file ......");
            EXPECT_GE(rawprogram - programmerDone, std::chrono::milliseconds(6200));
        }
    }
}

}  // namespace
}  // namespace corv::kestrow::edl_switch_test
