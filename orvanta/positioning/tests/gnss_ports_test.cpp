// The GNSS page's port list: a module's NMEA port, a USB receiver, a port mapped by the user and the machine's
// built-in UARTs, each offered or not, and every item carrying the number the page connects to.
#include "orvanta/positioning/gnss/gnss_ports.h"

#include "orvanta/positioning/gnss/gnss_page_logic.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace corv {
namespace {

SerialPortInfo Enumerated(int com, const char* path, const char* friendly, bool usb)
{
    SerialPortInfo port;
    port.portName = "COM" + std::to_string(com);
    port.devicePath = path;
    port.friendlyName = friendly;
    port.usb = usb ? 1 : 0;
    return port;
}

TEST(GnssPorts, OffersNmeaPortsUsbReceiversAndMappedPorts)
{
    const std::vector<SerialPortInfo> enumerated = {
        Enumerated(1, "/dev/ttyS0", "Communications Port (COM1)", false),
        Enumerated(5, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.2", "Corvane USB AT Port1 (COM5)", true),
        Enumerated(7, "/dev/ttyACM0", "u-blox GNSS receiver (COM7)", true),
        Enumerated(9, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.1", "Corvane USB NMEA Port (COM9)", true),
    };
    const std::vector<PortEntry> choosable = {
        PortEntry{1, "/dev/ttyS0", {}},
        PortEntry{7, "/dev/ttyACM0", {}},
        PortEntry{12, "/dev/pts/4", {}},  // CORV_PORT_COM12 or a ports.ini entry
        PortEntry{13, "/dev/ttyS12", {}},
    };
    const auto offered = GnssPortChoices(enumerated, choosable, "NMEA");
    std::vector<std::string> names;
    std::vector<int> numbers;
    for (const SerialPortInfo& port : offered) {
        names.push_back(port.friendlyName);
        numbers.push_back(NmeaPortNumber(port.friendlyName).value_or(-1));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Corvane USB NMEA Port (COM9)", "Corvane USB AT Port1 (COM5)",
                                               "u-blox GNSS receiver (COM7)", "COM12 (/dev/pts/4)"}));
    EXPECT_EQ(numbers, (std::vector<int>{9, 5, 7, 12}));

    // A port whose device path holds the filter, in any case of letters, comes first: a mapped link named
    // after the stream, as a receiver's by-id link is.
    const std::vector<PortEntry> linked = {PortEntry{12, "/dev/pts/4", {}}, PortEntry{14, "/run/sim/nmea", {}}};
    const auto byDevice = GnssPortChoices(enumerated, linked, "NMEA");
    ASSERT_EQ(byDevice.size(), 5u);
    EXPECT_EQ(byDevice[0].friendlyName, "Corvane USB NMEA Port (COM9)");
    EXPECT_EQ(byDevice[1].friendlyName, "COM14 (/run/sim/nmea)");
    EXPECT_EQ(byDevice[4].friendlyName, "COM12 (/dev/pts/4)");

    // A filter that names the built-in port offers it too.
    const auto uart = GnssPortChoices(enumerated, {}, "Communications");
    ASSERT_FALSE(uart.empty());
    EXPECT_EQ(uart.front().portName, "COM1");
    EXPECT_TRUE(GnssPortChoices({}, {}, "NMEA").empty());
}

// A port that this program holds open (the module's AT port) is not offered; the same port free again is.
TEST(GnssPorts, PortHeldByThisProgramIsNotOffered)
{
    char pattern[] = "/tmp/corv_gnss_ports_XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::setenv("CORV_PORT_COM211", name, 1);
    const auto offered = [] {
        std::vector<std::string> names;
        for (const SerialPortInfo& port : ListGnssPorts("NMEA"))
            names.push_back(port.portName);
        return names;
    };
    auto names = offered();
    EXPECT_NE(std::find(names.begin(), names.end(), "COM211"), names.end()) << "the free port is offered";

    const int held = ::open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    names = offered();
    EXPECT_EQ(std::find(names.begin(), names.end(), "COM211"), names.end()) << "the held port is offered";
    ::close(held);
    names = offered();
    EXPECT_NE(std::find(names.begin(), names.end(), "COM211"), names.end());

    ::close(master);
    ::unsetenv("CORV_PORT_COM211");
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corv
