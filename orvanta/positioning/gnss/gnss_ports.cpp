/*
 * Builds the list of serial ports offered for the NMEA stream. ListGnssPorts collects the
 * enumerated ports and the numbers from the port map, GnssPortChoices merges them into one ordered
 * list without repeated names, and the ports found open are then taken out. Enumerated ports go
 * first, so their entry wins over a chosen number of the same name.
 */
#include "orvanta/positioning/gnss/gnss_ports.h"

#include "orvanta/core/serial_port.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace corv {

namespace {

bool HoldsIgnoringCase(std::string_view text, std::string_view part)
{
    // The casts matter because std::tolower is undefined for negative values, which a plain char
    // above 0x7F can be.
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

}  // namespace

bool IsNmeaPortMatch(const SerialPortInfo& port, std::string_view nmeaFilter)
{
    // An empty filter would be found in every name and make every port a match, so "NMEA" takes
    // its place.
    const std::string_view filter = nmeaFilter.empty() ? std::string_view("NMEA") : nmeaFilter;
    return port.friendlyName.find(filter) != std::string::npos || HoldsIgnoringCase(port.devicePath, filter);
}

std::vector<SerialPortInfo> GnssPortChoices(const std::vector<SerialPortInfo>& enumerated,
                                            const std::vector<PortEntry>& choosable, std::string_view nmeaFilter)
{
    std::vector<SerialPortInfo> matching, usb, mapped;
    std::set<std::string> names;
    for (const SerialPortInfo& port : enumerated) {
        // insert reports false for a name already in the set, so the first port of a name is kept
        // and later ones are passed over.
        if (!names.insert(port.portName).second)
            continue;
        if (IsNmeaPortMatch(port, nmeaFilter))
            matching.push_back(port);
        else if (port.usb)
            usb.push_back(port);
    }
    for (const PortEntry& entry : choosable) {
        SerialPortInfo port;
        port.portName = "COM" + std::to_string(entry.comNumber);
        port.devicePath = entry.devicePath;
        // The /dev/ttyS test comes first, so such an entry is skipped without its name being
        // recorded; a port with that path gets into the list only from the enumerated ones.
        if (entry.devicePath.starts_with("/dev/ttyS") || !names.insert(port.portName).second)
            continue;
        port.usb = entry.device.usb ? 1 : 0;
        // Has to be set before the match below, which looks at both the friendly name and the
        // device path.
        port.friendlyName = PortDisplayName(entry.comNumber, entry.devicePath);
        (IsNmeaPortMatch(port, nmeaFilter) ? matching : mapped).push_back(std::move(port));
    }
    // Appending USB ports before mapped ones gives the final order: matches, USB, mapped.
    for (std::vector<SerialPortInfo>* group : {&usb, &mapped})
        matching.insert(matching.end(), group->begin(), group->end());
    return matching;
}

std::vector<SerialPortInfo> ListGnssPorts(std::string_view nmeaFilter)
{
    std::vector<SerialPortInfo> enumerated;
    (void)EnumerateSerialPorts(&enumerated, false);
    PortMap map(DefaultPortMapFile(kPortMapProgram));
    const std::vector<SerialPortInfo> offered = GnssPortChoices(enumerated, ListChoosablePorts(map), nmeaFilter);
    std::vector<std::string> paths;
    for (const SerialPortInfo& port : offered)
        paths.push_back(port.devicePath);
    // held[i] belongs to paths[i], so paths must have one entry per offered port, in the same
    // order.
    const std::vector<bool> held = PortsHeldOpen(paths);
    std::vector<SerialPortInfo> free;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (!held[i])
            free.push_back(offered[i]);
    return free;
}

}  // namespace corv
