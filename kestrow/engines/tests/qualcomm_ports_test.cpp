// The module's diagnostic ports and the wait for the ports of a module that came back on the bus (runs under
// umockdev-wrapper). Devices are written in umockdev's record format as a module of each kind shows them in
// sysfs; the second module appears while the wait runs, after the wait's first look.
#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <future>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/tests/pty_fixture.h"

namespace corv::kestrow::qualcomm_ports_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A USB device at bus place `place` ("1-3") with one serial port per interface.
std::string UsbModule(const std::string& place, const char* product, std::initializer_list<std::pair<int, int>> ports)
{
    const std::string dev = "/devices/pci0000:00/0000:00:14.0/usb1/" + place;
    std::string record = "P: " + dev + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                         "L: driver=../../../../bus/drivers/usb\nA: idVendor=05c6\nA: idProduct=" + product +
                         "\nA: product=Diagnostics\n\n";
    for (const auto& [interface, tty] : ports) {
        const std::string iface = dev + "/" + place + ":1." + std::to_string(interface);
        const std::string name = "ttyUSB" + std::to_string(tty);
        record += "P: " + iface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=option\n"
                  "L: driver=../../../../bus/drivers/option\nA: bInterfaceNumber=0" + std::to_string(interface) +
                  "\n\n";
        record += "P: " + iface + "/" + name + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=option1\n"
                  "L: driver=../../../../bus/drivers/option1\nA: port_number=0\n\n";
        record += "P: " + iface + "/" + name + "/tty/" + name + "\nN: " + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" +
                  name + "\n\n";
    }
    return record;
}

class QualcommPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = fs::temp_directory_path() / ("kestrow-qcports-" + std::to_string(::getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        testbed = umockdev_testbed_new();
        Add(UsbModule("1-3", "9003", {{0, 5}, {1, 6}}));
        engine.ownerWnd = &sink;
        engine.bbChip = QC_BB_6695;
    }
    void TearDown() override
    {
        g_object_unref(testbed);
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(config);
    }
    void Add(const std::string& record)
    {
        std::string why;
        ASSERT_TRUE(corv::test::AddUmockdevRecord(testbed, record, why)) << why;
    }
    fs::path config;
    UMockdevTestbed* testbed = nullptr;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
};

TEST_F(QualcommPorts, DiagnosticPortsOfTheChipTypesDevice)
{
    Add(UsbModule("1-4", "9090", {{0, 7}}));  // a 6270 module: another device id
    int ports[64] = {};
    int count = 0;
    ASSERT_TRUE(engine.Read_Reg_USB_DM_Port(ports, &count)) << engine.statusText;
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Usb_Path_Of_Port(ports[0]), "1-3");

    engine.bbChip = QC_BB_6270;
    ASSERT_TRUE(engine.Read_Reg_USB_DM_Port(ports, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Usb_Path_Of_Port(ports[0]), "1-4");

    engine.bbChip = QC_BB_8909;
    EXPECT_FALSE(engine.Read_Reg_USB_DM_Port(ports, &count));
    EXPECT_EQ(count, 0);
}

// The module on 1-5 comes back, and at the same moment another module shows up on 1-6: the module's own port
// is taken by its place on the bus, never the first new one. When only the other module shows up, no new port is
// the module's, and the wait says so.
TEST_F(QualcommPorts, ModuleIsFoundAgainByItsPlaceOnTheBus)
{
    struct Row {
        const char* name;
        std::string appearing;  // the devices that show up while the wait runs
        std::string text;       // empty: the module's port at 1-5 is found
    };
    const Row rows[] = {
        {"the module and another one", UsbModule("1-6", "9003", {{0, 8}}) + UsbModule("1-5", "9003", {{0, 9}, {1, 10}}),
         ""},
        {"only another module", UsbModule("1-7", "9003", {{0, 11}, {1, 12}}), "FAIL, Update_USB_DL_Port, No right port!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.moduleUsbPath = "1-5";
        const std::size_t textsBefore = sink.Texts().size();
        auto waiting = std::async(std::launch::async, [this] {
            int port = 0;
            bool ok = engine.Update_USB_DL_Port(99, &port);
            return ok ? port : -1;
        });
        // After the wait's first look, the devices appear.
        while (sink.Texts().size() == textsBefore &&
               waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            std::this_thread::yield();
        Add(row.appearing);
        const int port = waiting.get();
        if (!row.text.empty()) {
            EXPECT_EQ(port, -1);
            EXPECT_EQ(engine.statusText, row.text);
            EXPECT_EQ(sink.Texts().back(), row.text);
            continue;
        }
        ASSERT_GT(port, 0) << engine.statusText;
        EXPECT_EQ(Usb_Path_Of_Port(port), "1-5");
        int diag[64] = {};
        int count = 0;
        ASSERT_TRUE(engine.Read_Reg_USB_DM_Port(diag, &count));
        EXPECT_NE(std::find(diag, diag + count, port), diag + count) << "the diagnostic interface of the module";
        EXPECT_NE(sink.Texts().back().find("Detect dynamic new com port( "), std::string::npos);
    }
}

// A port that leaves the bus while the wait runs shrinks the list the wait compares with, so its return counts
// as new: the module that restarted on the same port is found.
TEST_F(QualcommPorts, APortThatLeavesDuringTheWaitAndComesBackIsNew)
{
    int before[64] = {};
    int beforeCount = 0;
    ASSERT_TRUE(Get_Com_Port_List(before, 64, &beforeCount));
    ASSERT_EQ(beforeCount, 2) << "the module's two ports";
    auto textsSoFar = [this] { return sink.Texts().size(); };
    auto waiting = std::async(std::launch::async, [this] {
        int ports[64] = {};
        int count = 0;
        bool ok = engine.Get_New_Dynamic_Com_Port(ports, &count, 30);
        return ok ? std::vector<int>(ports, ports + count) : std::vector<int>{};
    });
    // Gone after the wait's first look; back once the wait has looked without it.
    ASSERT_TRUE(testing::WaitUntil([&] { return textsSoFar() >= 1; }, 30s));
    // Each node of the module goes, from its ports up to the device.
    const std::string device = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
    for (const auto& [interface, tty] : {std::pair{0, 5}, std::pair{1, 6}}) {
        const std::string iface = device + "/1-3:1." + std::to_string(interface);
        const std::string name = "ttyUSB" + std::to_string(tty);
        umockdev_testbed_remove_device(testbed, (iface + "/" + name + "/tty/" + name).c_str());
        umockdev_testbed_remove_device(testbed, (iface + "/" + name).c_str());
        umockdev_testbed_remove_device(testbed, iface.c_str());
    }
    umockdev_testbed_remove_device(testbed, device.c_str());
    ASSERT_FALSE(Is_Com_Port_Exist(before[0]));
    const std::size_t gone = textsSoFar();
    ASSERT_TRUE(testing::WaitUntil([&] { return textsSoFar() >= gone + 2; }, 30s));
    // Back at its place on the bus (the system names its ttys anew): the same port numbers.
    Add(UsbModule("1-3", "9003", {{0, 15}, {1, 16}}));
    const std::vector<int> found = waiting.get();
    EXPECT_EQ(found, std::vector<int>(before, before + beforeCount)) << engine.statusText;
}

// A port list that cannot be read (the tool's port map is unreadable) fails the wait and the lookup of the
// diagnostic ports with their texts; the lookup also says so in a box.
TEST_F(QualcommPorts, AnUnreadablePortListFailsTheWaitAndTheLookup)
{
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    fs::remove_all(config / "kestrow" / "ports.ini");
    fs::create_directories(config / "kestrow" / "ports.ini");
    int ports[64] = {};
    int count = 0;
    EXPECT_FALSE(engine.Get_New_Dynamic_Com_Port(ports, &count, 5));
    EXPECT_EQ(engine.statusText, "FAIL, Get_New_Dynamic_Com_Port, Read reg fail!");
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(engine.Read_Reg_USB_DM_Port(ports, &count));
    EXPECT_EQ(engine.statusText, "ERROR, Read_Reg_USB_DM_Port, Fail!");
    EXPECT_EQ(notices, std::vector<std::string>{"ERROR, Read_Reg_USB_DM_Port, Fail!"});
    SetNoticeHandler({});
}

// The devices of one id are listed up to 63; a 64th makes the list fail with its box.
TEST_F(QualcommPorts, SixtyThreeDevicesOfAnIdAreListedASixtyFourthIsTooMany)
{
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    std::string record;
    for (int i = 0; i < 63; ++i)
        record += UsbModule("2-" + std::to_string(i + 1), "9008", {{0, 100 + i}});
    Add(record);
    std::vector<std::string> instances;
    ASSERT_TRUE(Get_Reg_Usb_Dev_List("VID_05C6&PID_9008", &instances));
    EXPECT_EQ(instances.size(), 63u);
    EXPECT_TRUE(notices.empty());
    Add(UsbModule("2-64", "9008", {{0, 163}}));
    EXPECT_FALSE(Get_Reg_Usb_Dev_List("VID_05C6&PID_9008", &instances));
    EXPECT_TRUE(instances.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"ERROR, Get_Reg_Usb_Dev_List, Too many usb device!"});
    SetNoticeHandler({});
}

// Where a port's module sits on the bus, also while the port is away: from the identity the port map keeps,
// a USB interface name or a by-path link (whose host controller may carry two root hubs, USB 2 and USB 3).
TEST_F(QualcommPorts, PlaceOfAPortFromItsStoredIdentity)
{
    const std::string hubs[] = {"/devices/pci0000:00/0000:00:14.0/usb1", "/devices/pci0000:00/0000:00:14.0/usb2",
                                "/devices/pci0000:00/0000:00:1d.0/usb3"};
    for (const std::string& hub : hubs)
        Add("P: " + hub + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nA: idVendor=1d6b\n\n");
    struct Row {
        const char* identity;
        std::vector<std::string> places;
    };
    const Row rows[] = {
        {"usb:1-5:1.0-port0", {"1-5"}},
        {"usb:3-1.4.2:1.2", {"3-1.4.2"}},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.5:1.0-port0", {"1-1.5", "2-1.5"}},
        {"/dev/serial/by-path/pci-0000:00:1d.0-usb-0:2:1.0-port0", {"3-2"}},
        {"/dev/serial/by-path/pci-0000:00:1f.0-usb-0:2:1.0-port0", {}},
        {"/dev/serial/by-path/pci-0000:00:1d.0-usbv2-0:2:1.0", {"3-2"}},
        {"/dev/serial/by-path/pci-0000:00:1d.0-usbvx-0:2:1.0", {}},
        {"/dev/serial/by-path/pci-0000:00:1d.0-usb-1:2:1.0", {}},
        {"/dev/ttyS0", {}},
        {"usb:", {}},
        {"usb::1.0", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identity);
        EXPECT_EQ(Usb_Places_Of_Identity(row.identity), row.places);
    }

    // A port that is there has its place from the device; one that is away, from the map.
    int present[64] = {};
    int count = 0;
    ASSERT_TRUE(Get_Com_Port_List(present, 64, &count));
    ASSERT_GE(count, 1);
    EXPECT_EQ(Usb_Places_Of_Com(present[0]), std::vector<std::string>{"1-3"});
    {
        std::ofstream map(config / "kestrow" / "ports.ini", std::ios::app);
        map << "COM77=usb:1-9:1.0-port0\n";
    }
    EXPECT_FALSE(Is_Com_Port_Exist(77));
    EXPECT_EQ(Usb_Places_Of_Com(77), std::vector<std::string>{"1-9"});
    EXPECT_TRUE(Usb_Places_Of_Com(78).empty());
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_ports_test
