// The machine's serial ports and the module's ports, for the serial-port dialog, the Home page's
// Connect, the GNSS page and the device list. Ports come from platform/ports (udev plus the COM map);
// a USB port's friendly name is built from its USB strings the way the module's driver names it:
// "<maker> USB <function> (COM<n>)", e.g. "Corvane USB AT Port1 (COM5)".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ports.h"
#include "platform/result.h"

namespace corv {

enum ModulePortKind {
    MODULE_PORT_SERIAL = 0,
    MODULE_PORT_AT = 1,
    MODULE_PORT_DM = 2,
    MODULE_PORT_NMEA = 3,
    MODULE_PORT_MODEM = 4,
    MODULE_PORT_TRACE = 5,
    MODULE_PORT_RESERVED = 6,
    MODULE_PORT_OTHER = 7,
};

// One of the module's ports.
struct ModulePortInfo {
    std::string name;        // friendly name, at most 127 characters (longer ones are cut)
    int comNumber = 0;
    int kind = MODULE_PORT_SERIAL;
    int interfaceIndex = 0;  // 1 for "Port1", 2 for "Port2", else 0
};

// One serial port as the GNSS page lists them.
struct SerialPortInfo {
    std::string devicePath;
    std::string portName;  // "COM7"
    std::string friendlyName;
    int usb = 0;
    std::string description;
};

// The system's list of serial ports: port names sorted by number, each with the kind of its driver
// ("serial port", "virtual serial port", "usb serial port", "unknown"). Returns the count.
int ListSerialCommPorts(std::vector<std::string>& names, std::vector<std::string>& kinds);
// The same list unsorted as (kind, port name), the kind "QCUSB" for Qualcomm-style module drivers and
// empty for unknown ones; false when the ports cannot be listed.
bool ListSerialCommEntries(std::vector<std::pair<std::string, std::string>>* entries);
// True when the port of that name is served by a Qualcomm-style module driver.
bool ListQcusbPorts(const std::string& portName);
// Appends the module's ports of the Ports class (portsClass) or the Modem class; returns 0.
int ListModulePorts(bool portsClass, std::vector<ModulePortInfo>* ports);
// The text of a port kind: "usb uart port" (0) ... "usb modem port" (4), "usb unkown port" (5, the trace
// port's number), empty for any other kind.
std::string ModulePortKindText(int kind);
// Copies the last record with that COM number into `out`; `out` stays as it was when none has it.
void FindModulePort(const std::vector<ModulePortInfo>& ports, ModulePortInfo* out, int comNumber);
// Empties `ports` and lists every serial port; with `probe`, ports that a program holds open are left
// out (seen in /proc, never by opening the port). On failure `ports` keeps what was found before.
Status EnumerateSerialPorts(std::vector<SerialPortInfo>* ports, bool probe);
// The ports the GNSS page offers: those whose friendly name holds the `nmea_filter` setting ("NMEA" when
// empty), in the order listed.
std::vector<SerialPortInfo> FilterNmeaPorts(const std::vector<SerialPortInfo>& ports, std::string_view nmeaFilter);
// EnumerateSerialPorts with probing, then FilterNmeaPorts: the GNSS page's port list. On failure `ports`
// holds what was found before it.
Status ListNmeaPorts(std::vector<SerialPortInfo>* ports, std::string_view nmeaFilter);

// Pieces of the above, on their own for the callers that have the data already.
// The kind text of a port's driver, as in ListSerialCommEntries.
std::string SerialCommKind(const TtyDevice& device);
// Sorts names ("COM10") by the number after their first three characters (0 when none), keeping each
// kind with its name.
void SortPortNames(std::vector<std::string>& names, std::vector<std::string>& kinds);
// The friendly name of a port; empty for a port that is not a USB port.
std::string ModuleFriendlyName(const PortEntry& port);
// True when the port is the module's modem (the Modem class).
bool IsModemPort(const PortEntry& port);
// The record of a friendly name of the given class, or nullopt when it is not one of the module's ports
// or carries no readable "COM<n>)" number.
std::optional<ModulePortInfo> ClassifyModulePort(std::string_view name, bool portsClass);
// The decimal number between the first "COM" and the first ")" after it; nullopt when either is missing
// or no digit stands there.
std::optional<int> ParseComNumber(std::string_view name);
// The description of a friendly name: the name without a trailing " (COM7)".
std::string DescriptionOf(const std::string& friendlyName);
// True when any process this user can see has the device open; with `othersOnly` this process is not
// looked at (its own port objects lock the device anyway).
bool PortHeldOpen(const std::string& devicePath, bool othersOnly = false);
// The same for several devices in one look over the processes: one flag a path, in the order given.
std::vector<bool> PortsHeldOpen(const std::vector<std::string>& devicePaths, bool othersOnly = false);

// The names of the machine's devices, as the device list of the application shows them.
class CDeviceHelper {
public:
    CDeviceHelper();
    // Walks every present device; returns how many names equal or hold `pattern`.
    int FindDevices(const char* pattern);
    const std::vector<std::string>& DeviceNames() const { return m_deviceNames; }
    const std::vector<int>& Matches() const { return m_matches; }
    // Enables or disables every device the last search matched, as the system does for USB devices: through
    // the "authorized" attribute of the device or of the nearest device above it that has one (a USB interface
    // switches its USB device). Needs the right to write that attribute. False when any one could not be
    // switched (none matched counts as done).
    bool SetMatchedEnabled(bool enable);
    // True when the first match is disabled ("authorized" is 0); false when it is enabled, when nothing
    // matched or when the device has no such switch.
    bool FirstMatchDisabled() const;

private:
    std::vector<std::string> m_present;  // taken once, when the helper is made
    std::vector<std::string> m_sysPaths;  // of each present device
    std::vector<int> m_matches;
    std::vector<std::string> m_deviceNames;
};

}  // namespace corv
