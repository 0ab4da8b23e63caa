/*
 * Checks how port names are turned into kinds, COM numbers and interface numbers, and how ports
 * and USB devices are found on a system. The first tests pass plain strings and hand-made lists to
 * the functions. The fixture tests run against a recorded device tree served by umockdev, together
 * with a port map file written into a temporary config directory. SetUp writes that map before a
 * test lists ports, because the expected COM numbers come partly from it and partly from the
 * numbers it leaves free.
 */
#include "orvanta/core/port_enum.h"
#include "orvanta/core/serial_port.h"

#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <pty.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corv {
namespace {

TEST(ModulePortNames, KindInterfaceAndNumber)
{
    // The expected interface index is the digit directly after "Port", and the last one wins:
    // "Port1 Port2" gives 2. "Interface 5" gives 0 because its digit does not follow "Port".
    struct Row {
        const char* name;
        bool portsClass;
        // False means the classifier returns no value; the three numbers of such a row are then
        // placeholders that are not compared.
        bool listed;
        int kind;
        int comNumber;
        int interfaceIndex;
    };
    const Row rows[] = {
        {"Corvane USB AT Port1 (COM5)", true, true, MODULE_PORT_AT, 5, 1},
        {"Corvane USB AT Port2 (COM6)", true, true, MODULE_PORT_AT, 6, 2},
        {"Corvane USB DM Port (COM3)", true, true, MODULE_PORT_DM, 3, 0},
        {"Corvane USB NMEA Port (COM4)", true, true, MODULE_PORT_NMEA, 4, 0},
        {"Corvane USB AT NMEA Port (COM4)", true, true, MODULE_PORT_AT, 4, 0},  // "AT" is tested first
        {"Corvane USB Trace Port (COM8)", true, true, MODULE_PORT_TRACE, 8, 0},
        {"Corvane USB Reserved DM Port (COM9)", true, true, MODULE_PORT_RESERVED, 9, 0},
        {"USB Serial Port (COM12)", true, true, MODULE_PORT_SERIAL, 12, 0},
        {"Corvane USB Interface 5 (COM13)", true, true, MODULE_PORT_OTHER, 13, 0},
        {"Corvane USB Port1 Port2 (COM14)", true, true, MODULE_PORT_OTHER, 14, 2},
        {"Corvane USB Modem (COM7)", false, true, MODULE_PORT_MODEM, 7, 0},
        {"Corvane USB Modem (COM7)", true, true, MODULE_PORT_MODEM, 7, 0},
        {"Communications Port (COM1)", true, false, 0, 0, 0},  // not a USB port
        {"Corvane USB AT Port (COM5)", false, false, 0, 0, 0},  // the Modem class has modems only
        // The number must be read inside the name, never past it.
        {"Corvane USB AT Port (COM5", true, false, 0, 0, 0},
        {"Corvane USB AT Port COM5", true, false, 0, 0, 0},
        {"Corvane USB AT Port", true, false, 0, 0, 0},
        {"Corvane USB AT Port (COM)", true, false, 0, 0, 0},
        {"Corvane USB AT ) Port (COMx)", true, false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = ClassifyModulePort(row.name, row.portsClass);
        ASSERT_EQ(info.has_value(), row.listed);
        // A refused name has no record, so reading through the optional below would be undefined.
        if (!info)
            continue;
        EXPECT_EQ(info->kind, row.kind);
        EXPECT_EQ(info->comNumber, row.comNumber);
        EXPECT_EQ(info->interfaceIndex, row.interfaceIndex);
        EXPECT_EQ(info->name, row.name);
    }
    // The name is 21 + 200 + 7 = 228 characters long and "(COM5)" lies at its very end. The stored
    // name is cut to 127 characters, so a number parsed from the stored copy would be lost.
    std::string longName = "Corvane USB AT Port1 " + std::string(200, 'x') + " (COM5)";
    auto cut = ClassifyModulePort(longName, true);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->name.size(), 127u);
    EXPECT_EQ(cut->comNumber, 5) << "the number is read from the whole name";
}

TEST(ModulePortNames, KindTexts)
{
    // Reserved, Other and numbers outside the known kinds share the empty text, so a caller cannot
    // tell them apart by it.
    const std::vector<std::pair<int, std::string>> cases = {
        {MODULE_PORT_SERIAL, "usb uart port"}, {MODULE_PORT_AT, "usb at port"},
        {MODULE_PORT_DM, "usb dm port"},       {MODULE_PORT_NMEA, "usb nmea port"},
        {MODULE_PORT_MODEM, "usb modem port"}, {MODULE_PORT_TRACE, "usb unkown port"},
        {MODULE_PORT_RESERVED, ""},            {MODULE_PORT_OTHER, ""},
        {-1, ""},                              {8, ""},
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(ModulePortKindText(kind), text) << kind;
}

TEST(ModulePortNames, SortDescriptionAndLookup)
{
    // A plain string sort would put COM10 before COM2. The order here is by number, and a name
    // without a number, such as COMX, goes to the front.
    std::vector<std::string> names = {"COM10", "COM2", "COM1", "COMX"};
    std::vector<std::string> kinds = {"ten", "two", "one", "none"};
    SortPortNames(names, kinds);
    EXPECT_EQ(names, (std::vector<std::string>{"COMX", "COM1", "COM2", "COM10"}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"none", "one", "two", "ten"})) << "each kind stays with its name";

    // Only a "(COMn)" ending is cut off, along with the blank before it. Other brackets stay, and
    // a name that would become empty is returned unchanged.
    EXPECT_EQ(DescriptionOf("Corvane USB NMEA Port (COM4)"), "Corvane USB NMEA Port");
    EXPECT_EQ(DescriptionOf("Corvane (test) port"), "Corvane (test) port");
    EXPECT_EQ(DescriptionOf(" (COM4)"), " (COM4)");

    std::vector<ModulePortInfo> ports = {{"a", 5, 1, 1}, {"b", 6, 2, 0}, {"c", 5, 1, 2}};
    ModulePortInfo found{"unchanged", 0, 7, 0};
    // No port has number 9. A failed lookup leaves the caller's record as it was, so a caller must
    // preset it to recognise a miss.
    FindModulePort(ports, &found, 9);
    EXPECT_EQ(found.name, "unchanged");
    FindModulePort(ports, &found, 5);
    EXPECT_EQ(found.name, "c") << "the last record of a number wins";
}

TEST(ModulePortNames, HeldPortIsSeenWithoutOpeningIt)
{
    int master = -1, slave = -1;
    char name[128] = {};
    // The slave side stands in for a serial port that some process, here the test itself, has
    // open.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    EXPECT_TRUE(PortHeldOpen(name));
    ::close(slave);
    // The master is still open at this point, so only an open slave counts as holding the port.
    EXPECT_FALSE(PortHeldOpen(name));
    ::close(master);
    // A path that does not exist reads as not held and is no error.
    EXPECT_FALSE(PortHeldOpen("/dev/nothing-here"));
}

// The recorded four-interface module (DM 0, NMEA 1, AT 2, modem 3) and a 16550 as ttyS0.
class RecordedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test processes that run at the same time out of each other's
        // directory; the removal below clears what an earlier process with the same number may
        // have left.
        m_config = std::filesystem::temp_directory_path() / ("corv-enum-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_config);
        std::filesystem::create_directories(m_config / kPortMapProgram);
        // The map is looked up under XDG_CONFIG_HOME, so the variable must point to the temporary
        // directory before a test lists ports; otherwise the user's own numbers would be read.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        // Numbers a user has had for a while: the DM port is COM10, NMEA COM2, the AT port COM3.
        std::ofstream(m_config / kPortMapProgram / "ports.ini")
            << "[ports]\nCOM10=usb:1-2:1.0-port0\nCOM2=usb:1-2:1.1-port0\n"
               "COM3=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.2-port0\n";

        // The unnamed stream above is destroyed at the end of its statement, so ports.ini is
        // closed and complete by now. The testbed is created before the assertion below because
        // TearDown runs even when SetUp fails, and it releases the testbed.
        m_testbed = umockdev_testbed_new();
        std::string why;
        ASSERT_TRUE(corv::test::AddUmockdevRecord(
            m_testbed, corv::test::ReadUmockdevRecord(std::string(CORV_TEST_DATA_DIR) + "/module_four_ports.umockdev"),
            why))
            << why;
    }
    void TearDown() override
    {
        g_object_unref(m_testbed);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_config);
    }
    std::filesystem::path m_config;
    // Owned by the fixture: created in SetUp, released in TearDown.
    UMockdevTestbed* m_testbed = nullptr;
};

TEST_F(RecordedModule, ModulePortsWithKindsAndInterfaces)
{
    std::vector<ModulePortInfo> ports;
    // Connect asks for the Modem class first, then the Ports class, into the same list.
    EXPECT_EQ(ListModulePorts(false, &ports), 0);
    // Both calls return 0 although together they add four records, so the result is a status and
    // no count. The second call appends and does not clear what the first one found.
    EXPECT_EQ(ListModulePorts(true, &ports), 0);
    // Has to be an assertion that stops the test, since ports[0] is read next.
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].kind, MODULE_PORT_MODEM);
    // The map gives the modem no number, so the expected name is built from the number that was
    // assigned.
    EXPECT_EQ(ports[0].name, "Corvane USB Modem (COM" + std::to_string(ports[0].comNumber) + ")");
    struct Want {
        int comNumber;
        const char* name;
        int kind;
        int interfaceIndex;
    };
    // The interface index follows the name and not the USB interface: the AT port sits on USB
    // interface 2 but is called "Port1" and gives 1.
    const Want want[] = {
        {2, "Corvane USB NMEA Port (COM2)", MODULE_PORT_NMEA, 0},
        {3, "Corvane USB AT Port1 (COM3)", MODULE_PORT_AT, 1},
        {10, "Corvane USB DM Port (COM10)", MODULE_PORT_DM, 0},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.name);
        // A fresh record for each number, because a miss leaves the record alone and would
        // otherwise show the previous port's data.
        ModulePortInfo found;
        FindModulePort(ports, &found, w.comNumber);
        EXPECT_EQ(found.name, w.name);
        EXPECT_EQ(found.kind, w.kind);
        EXPECT_EQ(found.interfaceIndex, w.interfaceIndex);
    }
}

TEST_F(RecordedModule, PortListSortedByNumberWithDriverKinds)
{
    std::vector<std::string> names, kinds;
    // Unlike ListModulePorts, this call returns the number of ports: the four of the module and
    // ttyS0.
    ASSERT_EQ(ListSerialCommPorts(names, kinds), 5);
    // ttyS0 is COM1 by rule; the new modem port got the lowest free number, 4.
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM10"}));
    EXPECT_EQ(kinds[0], "serial port");
    EXPECT_EQ(kinds[4], "unknown");
    // The answer is true although the kind beside COM10 says "unknown", so it does not depend on
    // that text. A number that no port has gives false.
    EXPECT_TRUE(ListQcusbPorts("COM10"));
    EXPECT_FALSE(ListQcusbPorts("COM1"));
    EXPECT_FALSE(ListQcusbPorts("COM77"));
}

// Beside the module: a converter, a device of the communications class and a module of the Qualcomm-style
// driver. Each port's kind comes from its driver; the port list tells no module kind and says "unknown" there.
TEST_F(RecordedModule, UsbPortsAreKnownByTheirDrivers)
{
    std::string why;
    ASSERT_TRUE(corv::test::AddUmockdevRecord(
        m_testbed, corv::test::ReadUmockdevRecord(std::string(CORV_TEST_DATA_DIR) + "/usb_serial_adapters.umockdev"),
        why))
        << why;
    std::vector<std::pair<std::string, std::string>> entries;
    ASSERT_TRUE(ListSerialCommEntries(&entries));
    // The entries come in no promised order, so they are sorted by port name as text. That is why
    // COM10 stands between COM1 and COM2 in the expected list.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // The new ports get the lowest free numbers in the order of their device paths: the converter COM5, the
    // communications device COM6, the single-port module COM7.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"serial port", "COM1"},          {"QCUSB", "COM10"},          {"QCUSB", "COM2"}, {"QCUSB", "COM3"},
        {"QCUSB", "COM4"},                {"virtual serial port", "COM5"}, {"usb serial port", "COM6"},
        {"QCUSB", "COM7"},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(ListQcusbPorts("COM7"));
    EXPECT_FALSE(ListQcusbPorts("COM5"));
    EXPECT_FALSE(ListQcusbPorts("COM6"));

    std::vector<std::string> names, kinds;
    // Five of the eight ports belong to the Qualcomm-style driver: COM2, COM3, COM4, COM7 and
    // COM10. They account for the five "unknown" kinds below.
    ASSERT_EQ(ListSerialCommPorts(names, kinds), 8);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM10"}));
    // The kinds of the port list, whichever port each stands beside.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"serial port", "unknown", "unknown", "unknown", "unknown", "unknown",
                                               "usb serial port", "virtual serial port"}));
}

TEST_F(RecordedModule, GnssListFiltersFriendlyNames)
{
    // The stale record must be gone afterwards: enumeration replaces the list, where
    // ListModulePorts adds to it.
    std::vector<SerialPortInfo> ports = {{"stale", "", "", 0, ""}};
    ASSERT_TRUE(EnumerateSerialPorts(&ports, false));
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].friendlyName, "Communications Port (COM1)");
    EXPECT_EQ(ports[0].description, "Communications Port");
    EXPECT_EQ(ports[0].usb, 0);
    // The module names no interface: the NMEA port is known by its interface number.
    struct Row {
        const char* filter;
        std::vector<std::string> offered;
    } rows[] = {
        {"", {"Corvane USB NMEA Port (COM2)"}},  // an empty setting reads as "NMEA"
        {"NMEA", {"Corvane USB NMEA Port (COM2)"}},
        {"Corvane", {"Corvane USB NMEA Port (COM2)", "Corvane USB AT Port1 (COM3)", "Corvane USB Modem (COM4)",
                     "Corvane USB DM Port (COM10)"}},
        {"GPS", {}},
    };
    // The filter is looked for in the friendly name. "Corvane" therefore offers all four module
    // ports but not "Communications Port (COM1)", and "GPS" offers nothing, with no fallback to
    // the whole list.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.filter);
        std::vector<std::string> offered;
        for (const auto& p : FilterNmeaPorts(ports, r.filter))
            offered.push_back(p.friendlyName);
        EXPECT_EQ(offered, r.offered);
    }
    // The device path follows the form of the map entry: COM2 is stored by its USB position and
    // gets the plain device name, while COM3 is stored as a by-path link and keeps that link.
    EXPECT_EQ(ports[1].devicePath, "/dev/ttyUSB1");
    EXPECT_EQ(ports[2].devicePath, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.2-port0");
}

TEST_F(RecordedModule, DeviceNames)
{
    CDeviceHelper helper;
    // A search without a match still collects the names of the devices it passed, which the lines
    // below rely on.
    EXPECT_EQ(helper.FindDevices("XX"), 0);
    const auto& names = helper.DeviceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "LTE Module"), names.end());
    EXPECT_EQ(helper.FindDevices("LTE Module"), 1) << "the module's own name; its interfaces have none";
}

// The module switched off and on again through its USB device's "authorized" attribute; a search that matched
// nothing switches nothing.
TEST_F(RecordedModule, MatchedDevicesAreDisabledAndEnabledThroughTheirSwitch)
{
    const std::string usbDevice = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    umockdev_testbed_set_attribute(m_testbed, usbDevice.c_str(), "authorized", "1");
    // Opens the attribute anew on each call, so it shows what the helper has just written and no
    // buffered older value.
    const auto switchValue = [&] {
        std::ifstream in(usbDevice + "/authorized");
        std::string value;
        std::getline(in, value);
        return value;
    };
    CDeviceHelper helper;
    // The switch calls work on the matches of the latest search, so a search has to come first.
    ASSERT_EQ(helper.FindDevices("LTE Module"), 1);
    EXPECT_FALSE(helper.FirstMatchDisabled());
    EXPECT_TRUE(helper.SetMatchedEnabled(false));
    EXPECT_EQ(switchValue(), "0");
    EXPECT_TRUE(helper.FirstMatchDisabled());
    EXPECT_TRUE(helper.SetMatchedEnabled(true));
    EXPECT_EQ(switchValue(), "1");
    EXPECT_FALSE(helper.FirstMatchDisabled());

    // The new search replaces the earlier match. Without that, the next call would switch the
    // module off.
    ASSERT_EQ(helper.FindDevices("nothing of that name"), 0);
    EXPECT_TRUE(helper.SetMatchedEnabled(false)) << "nothing to switch";
    EXPECT_FALSE(helper.FirstMatchDisabled());
}

}  // namespace
}  // namespace corv
