// Serial ports of the machine and their COM numbers.
//
// The programs keep ports as numbers ("COM7") in their settings and messages. Here a number stands for
// a stable device identity, kept in "ports.ini" in the user's config folder:
// - /dev/ttyS<n> is always COM<n+1>;
// - a USB port is known by its /dev/serial/by-path link (its place on the bus, the same after a replug),
//   or, without udevd, by the kernel name of its USB interface ("usb:1-2:1.2");
// - a device seen for the first time gets the lowest number that is neither taken nor a present ttyS.
// CORV_PORT_COM<N>=/dev/... in the environment overrides number N (tests point it at a pty).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace corv {

// One tty with a device behind it, as udev (or sysfs where udev says nothing) describes it.
struct TtyDevice {
    std::string name;              // kernel name: "ttyUSB2"
    std::string devNode;           // "/dev/ttyUSB2"
    std::string sysPath;
    std::string byPath;            // "/dev/serial/by-path/..." when udev made the link, else empty
    std::string driver;            // first driver up the parent chain that is not the serial core's "port"
    bool usb = false;
    std::string vendorId;          // "2c7c", lower-case hex as sysfs has it
    std::string productId;
    int interfaceNumber = -1;      // bInterfaceNumber of the USB interface
    std::string usbInterface;      // kernel name of that interface: "1-2:1.2"
    int usbPortNumber = -1;        // port_number of a usb-serial port (converters with several ports)
    std::string interfaceName;     // the interface's string descriptor, when the device has one
    std::string manufacturer;
    std::string product;
    std::string portType;          // ModemManager's udev port type: "AT_PRIMARY", "QCDM", "GPS", ...
};

// Every tty that has a device behind it, serial core ports that report no UART left out.
// Tolerates missing udev properties (no udevd running): the USB facts then come from sysfs.
Result<std::vector<TtyDevice>> EnumerateTtyDevices();

// A name for every device that has a driver bound: its model, else its description (interface or
// name attribute), else its subsystem, else "<Unknown Device>".
Result<std::vector<std::string>> EnumerateDeviceNames();
// The same devices with the sysfs path of each, in the same order.
struct NamedDevice {
    std::string name;
    std::string sysPath;
};
Result<std::vector<NamedDevice>> EnumerateNamedDevices();

// The identity a device is stored under in the port map.
std::string StableIdentity(const TtyDevice& device);

// Number of /dev/ttyS<n> style names ("ttyS3" -> 4), or nullopt for any other name.
std::optional<int> LegacySerialNumber(const std::string& name);

// "COM7 (/dev/ttyUSB2)"
std::string PortDisplayName(int comNumber, const std::string& devicePath);

// "$XDG_CONFIG_HOME/<program>/ports.ini" ($HOME/.config when XDG_CONFIG_HOME is not set).
std::string DefaultPortMapFile(const std::string& program);

class PortMap {
public:
    explicit PortMap(std::string file) : m_file(std::move(file)) {}

    // A missing file is an empty map; a key that is not COM<n> with a value is skipped and counted.
    Status Load();
    Status Save() const;

    std::optional<std::string> IdentityOf(int comNumber) const;
    std::optional<int> NumberOf(const std::string& identity) const;
    // The number of the identity; a new identity gets the lowest free number above 0 that is not in
    // `reserved`. `changed` tells whether the map grew.
    int Assign(const std::string& identity, const std::vector<int>& reserved, bool* changed = nullptr);
    const std::map<int, std::string>& Entries() const { return m_entries; }
    int SkippedLines() const { return m_skipped; }

private:
    std::string m_file;
    std::map<int, std::string> m_entries;
    int m_skipped = 0;
};

struct PortEntry {
    int comNumber = 0;
    std::string devicePath;  // the node to open: the by-path link or /dev/tty...
    TtyDevice device;
};

// Numbers the given devices through the map (ttyS by rule, others stored), sorted by number.
std::vector<PortEntry> NumberPorts(const std::vector<TtyDevice>& devices, PortMap& map, bool* changed);

// The system's ports with their numbers; new devices are added to the map file.
Result<std::vector<PortEntry>> ListPorts(PortMap& map);

// Every port a user can pick: the present devices, the numbers that CORV_PORT_COM<N> points somewhere, and
// the map's entries that name a device node which exists now; each number once (the environment wins, as
// in ResolvePort), sorted by number. Devices that cannot be enumerated leave the other two sources.
std::vector<PortEntry> ListChoosablePorts(PortMap& map);

// The device path of COM<n>: the environment override, then /dev/ttyS<n-1>, then the map
// (a USB identity without a by-path link is looked up among the present devices).
Result<std::string> ResolvePort(int comNumber, const PortMap& map);

}  // namespace corv
