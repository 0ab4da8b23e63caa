#include "orvanta/positioning/gnss/gnss_ports.h"

#include "orvanta/core/serial_port.h"

#include <set>
#include <string>

namespace corv {

std::vector<SerialPortInfo> GnssPortChoices(const std::vector<SerialPortInfo>& enumerated,
                                            const std::vector<PortEntry>& choosable, std::string_view nmeaFilter)
{
    std::vector<SerialPortInfo> offered = FilterNmeaPorts(enumerated, nmeaFilter);
    std::set<std::string> names;
    for (const SerialPortInfo& port : offered)
        names.insert(port.portName);
    for (const SerialPortInfo& port : enumerated)
        if (port.usb && names.insert(port.portName).second)
            offered.push_back(port);
    for (const PortEntry& entry : choosable) {
        SerialPortInfo port;
        port.portName = "COM" + std::to_string(entry.comNumber);
        port.devicePath = entry.devicePath;
        if (entry.devicePath.starts_with("/dev/ttyS") || names.count(port.portName))
            continue;
        port.usb = entry.device.usb ? 1 : 0;
        port.friendlyName = PortDisplayName(entry.comNumber, entry.devicePath);
        names.insert(port.portName);
        offered.push_back(std::move(port));
    }
    return offered;
}

std::vector<SerialPortInfo> ListGnssPorts(std::string_view nmeaFilter)
{
    std::vector<SerialPortInfo> enumerated;
    (void)EnumerateSerialPorts(&enumerated, true);
    PortMap map(DefaultPortMapFile(kPortMapProgram));
    return GnssPortChoices(enumerated, ListChoosablePorts(map), nmeaFilter);
}

}  // namespace corv
