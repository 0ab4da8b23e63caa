/*
 * Tests how serial ports get COM numbers and how a number leads back to a device path. Tests on
 * FakeDevices enumerate a recorded set of devices in a umockdev testbed, so names and properties
 * are fixed. Tests on PortMapFile use a map file in a temp folder of their own and pass identities
 * in as plain strings. Numbers go from Assign or ListPorts into the map file, and ResolvePort and
 * ListChoosablePorts read them back, with CORV_PORT_COM variables taking precedence. Those
 * variables belong to the whole process, so a test that sets them also removes them.
 */
#include "platform/ports.h"
#include "platform/tests/refused_paths.h"

#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace corv {
namespace {

// The machine's devices replaced by a recorded module (runs under umockdev-wrapper).
class FakeDevices : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body but still run TearDown, so the
    // testbed is released either way.
    void SetUp() override
    {
        m_testbed = umockdev_testbed_new();
        std::string why;
        ASSERT_TRUE(corv::test::AddUmockdevRecord(
            m_testbed, corv::test::ReadUmockdevRecord(std::string(CORV_TEST_DATA_DIR) + "/module_four_ports.umockdev"),
            why))
            << why;
    }
    void TearDown() override { g_object_unref(m_testbed); }

    // The pointer leads into the given vector and holds only while that vector lives unchanged;
    // nullptr means no device has the name.
    static const TtyDevice* Find(const std::vector<TtyDevice>& devices, const std::string& name)
    {
        auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.name == name; });
        return it == devices.end() ? nullptr : &*it;
    }

    UMockdevTestbed* m_testbed = nullptr;
};

TEST_F(FakeDevices, ModuleInterfacesWithAndWithoutUdevProperties)
{
    auto devices = EnumerateTtyDevices();
    ASSERT_TRUE(devices) << devices.error().text;
    std::vector<std::string> names;
    for (const auto& d : *devices)
        names.push_back(d.name);
    // Sorted so that the test does not depend on the order of enumeration.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3"}))
        << "the empty 8250 line and the virtual console are not ports";

    struct Row {
        const char* name;
        int interfaceNumber;
        const char* interfaceName;
        const char* portType;
        bool byPath;
    };
    // The interface number is expected in all four rows, so it has to be found from sysfs alone
    // for the first two. The port type and the by-path link come only with udev properties.
    const Row rows[] = {
        // The module gives no interface strings.
        {"ttyUSB0", 0, "", "", false},  // sysfs only
        {"ttyUSB1", 1, "", "", false},
        {"ttyUSB2", 2, "", "AT_PRIMARY", true},  // udev properties
        {"ttyUSB3", 3, "", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TtyDevice* d = Find(*devices, row.name);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->usb);
        EXPECT_EQ(d->driver, "option1") << "the usb-serial port's driver, first one above the tty";
        EXPECT_EQ(d->vendorId, "2c7c");
        EXPECT_EQ(d->productId, "0125");
        EXPECT_EQ(d->manufacturer, "Corvane");
        EXPECT_EQ(d->product, "LTE Module");
        EXPECT_EQ(d->interfaceNumber, row.interfaceNumber);
        EXPECT_EQ(d->interfaceName, row.interfaceName);
        EXPECT_EQ(d->usbPortNumber, 0);
        EXPECT_EQ(d->portType, row.portType);
        EXPECT_EQ(d->devNode, std::string("/dev/") + row.name);
        // Only the presence of the link is compared; its text is shown when the check fails.
        EXPECT_EQ(!d->byPath.empty(), row.byPath) << d->byPath;
    }
    const TtyDevice* legacy = Find(*devices, "ttyS0");
    ASSERT_NE(legacy, nullptr);
    EXPECT_FALSE(legacy->usb);
    EXPECT_EQ(legacy->driver, "serial") << "the serial core's port devices are walked past";
}

// Gives each test a map file two folders deep. Neither folder is created here, so a Save in a
// fresh test has to make them itself.
class PortMapFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run side by side apart; the removal
        // below clears what an earlier process with the same id may have left.
        m_dir = std::filesystem::temp_directory_path() /
                ("corv-ports-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        m_file = (m_dir / "orvanta" / "ports.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
    std::string m_file;
};

TEST_F(FakeDevices, NumbersStayWithTheDeviceAcrossRuns)
{
    auto dir = std::filesystem::temp_directory_path() / ("corv-ports-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string file = (dir / "ports.ini").string();
    std::vector<std::pair<int, std::string>> first;
    {
        // This map lives only inside the block, so the second map below can share nothing with it
        // but the file.
        PortMap map(file);
        auto ports = ListPorts(map);
        ASSERT_TRUE(ports) << ports.error().text;
        for (const auto& p : *ports)
            first.emplace_back(p.comNumber, p.device.name);
    }
    // ttyS0 is COM1 by rule; the module's ports take the next free numbers and keep them.
    ASSERT_EQ(first.size(), 5u);
    // The order of the list matters here: COM1 has to come first, and the comparison of both runs
    // below is by position too.
    EXPECT_EQ(first[0], (std::pair<int, std::string>{1, "ttyS0"}));
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_GT(first[i].first, 1);
    PortMap again(file);
    auto ports = ListPorts(again);
    ASSERT_TRUE(ports);
    std::vector<std::pair<int, std::string>> second;
    for (const auto& p : *ports)
        second.emplace_back(p.comNumber, p.device.name);
    EXPECT_EQ(first, second);
    // A number found in the map resolves to the device, by its by-path link or its USB interface.
    for (const auto& p : *ports) {
        // For example, ttyUSB2 has a by-path link and must resolve to that link, while ttyUSB0 has
        // none and must resolve to /dev/ttyUSB0.
        auto path = ResolvePort(p.comNumber, again);
        ASSERT_TRUE(path) << path.error().text;
        EXPECT_EQ(*path, p.device.byPath.empty() ? p.device.devNode : p.device.byPath);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(PortMapFile, LoadSaveAndAssign)
{
    PortMap map(m_file);
    ASSERT_TRUE(map.Load()) << "a missing file is an empty map";
    bool changed = false;
    // The list holds reserved numbers. With 1 and 2 reserved and an empty map the lowest free
    // number is 3; the same identity later gets 3 again without a change, and the next new one
    // gets 4.
    EXPECT_EQ(map.Assign("usb:1-2:1.2", {1, 2}, &changed), 3) << "ttyS numbers are never handed out";
    EXPECT_TRUE(changed);
    changed = false;
    EXPECT_EQ(map.Assign("usb:1-2:1.2", {1, 2}, &changed), 3);
    EXPECT_FALSE(changed);
    EXPECT_EQ(map.Assign("/dev/serial/by-path/x", {1, 2}), 4);
    ASSERT_TRUE(map.Save());

    // Hand-edited lines: junk is skipped, case of section and key does not matter.
    {
        // Appended behind what Save wrote, com9 still falls into the map's section, while COM5
        // follows [other] and is ignored. The end of the block closes the stream, so the lines are
        // in the file before it is loaded.
        std::ofstream out(m_file, std::ios::app);
        out << "com9 = /dev/ttyACM0\nCOMx=/dev/nope\nCOM0=/dev/zero\nnot a line\n[other]\nCOM5=/dev/other\n";
    }
    PortMap loaded(m_file);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.IdentityOf(3), "usb:1-2:1.2");
    EXPECT_EQ(loaded.IdentityOf(4), "/dev/serial/by-path/x");
    EXPECT_EQ(loaded.IdentityOf(9), "/dev/ttyACM0");
    EXPECT_FALSE(loaded.IdentityOf(5));
    // The line without an equals sign and the key in the other section are passed over without
    // being counted.
    EXPECT_EQ(loaded.SkippedLines(), 2) << "COMx and COM0";
}

TEST_F(PortMapFile, RefusedMapFileIsAnErrorAndStaysAsItIs)
{
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        // Each case puts its object at the same name, so the one before has to go first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(std::filesystem::path(m_file).parent_path());
        ASSERT_TRUE(test::MakeRefusedPath(m_file, c.kind));
        const std::string before = test::DescribePath(m_file);
        PortMap map(m_file);
        auto loaded = map.Load();
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().text.find(m_file), std::string::npos) << loaded.error().text;
        EXPECT_TRUE(map.Entries().empty());
        // A new device numbered meanwhile is not stored over the refused file.
        map.Assign("usb:1-2:1.2", {1});
        // The map now holds an entry worth saving, yet Save has to fail because the path is still
        // refused.
        EXPECT_FALSE(map.Save());
        EXPECT_EQ(test::DescribePath(m_file), before);
    }
}

TEST_F(PortMapFile, ResolveOrderAndDisplay)
{
    PortMap map(m_file);
    (void)map.Assign("/dev/serial/by-path/pci-usb-0:2:1.2-port0", {});
    // With nothing reserved the first identity takes number 1, which the ttyS rule would give to
    // ttyS0. That clash lets the next check show which of the two wins.
    ASSERT_EQ(map.IdentityOf(1), "/dev/serial/by-path/pci-usb-0:2:1.2-port0");
    EXPECT_EQ(*ResolvePort(1, map), "/dev/serial/by-path/pci-usb-0:2:1.2-port0") << "the map before the ttyS rule";
    // Number 4 is neither in the map nor in the environment, so the rule of number minus one
    // applies: ttyS3.
    EXPECT_EQ(*ResolvePort(4, map), "/dev/ttyS3");
    setenv("CORV_PORT_COM1", "/dev/pts/7", 1);
    EXPECT_EQ(*ResolvePort(1, map), "/dev/pts/7") << "the environment overrides";
    unsetenv("CORV_PORT_COM1");
    EXPECT_FALSE(ResolvePort(0, map));
    EXPECT_FALSE(ResolvePort(-3, map));
    EXPECT_EQ(PortDisplayName(7, "/dev/ttyUSB2"), "COM7 (/dev/ttyUSB2)");
    // The reverse rule adds one to the digits, with or without the /dev/ prefix. Missing digits or
    // a letter after them give no number.
    EXPECT_EQ(LegacySerialNumber("/dev/ttyS0"), 1);
    EXPECT_EQ(LegacySerialNumber("ttyS13"), 14);
    EXPECT_FALSE(LegacySerialNumber("ttyUSB0"));
    EXPECT_FALSE(LegacySerialNumber("ttyS"));
    EXPECT_FALSE(LegacySerialNumber("ttyS1a"));
}

TEST_F(PortMapFile, ChoosablePortsTakeTheEnvironmentAndTheMapToo)
{
    std::filesystem::create_directories(m_dir);
    const std::string node = (m_dir / "ttyFAKE0").string();
    const std::string other = (m_dir / "ttyFAKE1").string();
    // Ordinary files stand in for device nodes; the listing needs the path to exist.
    std::ofstream(node).put('\n');
    std::ofstream(other).put('\n');
    // Numbers above any this machine's own ports could take.
    std::vector<int> reserved;
    for (int n = 1; n <= 60; ++n)
        reserved.push_back(n);
    PortMap map(m_file);
    // Reserving 1 to 60 makes the three assignments give 61, 62 and 63.
    ASSERT_EQ(map.Assign(node, reserved), 61);
    ASSERT_EQ(map.Assign("/dev/no-such-tty-corv", reserved), 62);
    ASSERT_EQ(map.Assign(other, reserved), 63);
    ASSERT_TRUE(map.Save());
    // In turn: a number the map lacks, one it also holds, a suffix that is no number, and an empty
    // value, which must not count as a port.
    const char* names[] = {"CORV_PORT_COM64", "CORV_PORT_COM63", "CORV_PORT_COMX", "CORV_PORT_COM65"};
    const char* values[] = {"/dev/pts/64", "/dev/pts/63", "/dev/pts/9", ""};
    for (int i = 0; i < 4; ++i)
        setenv(names[i], values[i], 1);
    // Load is not called on this map, so the listing itself has to read the file.
    PortMap reloaded(m_file);
    std::map<int, std::string> listed;
    for (const PortEntry& entry : ListChoosablePorts(reloaded))
        listed[entry.comNumber] = entry.devicePath;
    // Removed before the checks, so that later tests in this process do not see them.
    for (const char* name : names)
        unsetenv(name);
    EXPECT_EQ(listed[61], node);
    // count() is used because operator[] would insert the missing number.
    EXPECT_FALSE(listed.count(62)) << "a device node that is not there";
    EXPECT_EQ(listed[63], "/dev/pts/63") << "the environment wins over the map";
    EXPECT_EQ(listed[64], "/dev/pts/64");
    EXPECT_FALSE(listed.count(65));
}

}  // namespace
}  // namespace corv
