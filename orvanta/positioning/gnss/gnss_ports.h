// The ports the GNSS page offers for the receiver's NMEA stream. A module names its NMEA port ("... NMEA Port
// (COM9)"), but a receiver on Linux may just as well be a plain USB serial device (/dev/ttyUSB*, /dev/ttyACM*)
// or a port the user mapped to a number in ports.ini: those are offered too, under "COM<n> (<device>)", so the
// page finds the port number after "COM" in every item. A port that a program holds open (the module's AT
// port that this program opened among them) cannot take the stream and is not offered.
#pragma once

#include "orvanta/core/port_enum.h"
#include "platform/ports.h"

#include <string>
#include <string_view>
#include <vector>

namespace corv {

// True when the port's name holds the filter (as written), or its device path does in any case of letters:
// device nodes and links are named in lower case ("/dev/serial/by-id/...-nmea", a link ".../nmea").
bool IsNmeaPortMatch(const SerialPortInfo& port, std::string_view nmeaFilter);

// From the enumerated ports (friendly names) and the numbers a user can choose (present devices, ports.ini
// entries that exist, CORV_PORT_COM<n>): the ports that match the filter first, then the other USB ports, then
// the chosen numbers not yet offered; built-in UARTs (/dev/ttyS*) only when they match.
std::vector<SerialPortInfo> GnssPortChoices(const std::vector<SerialPortInfo>& enumerated,
                                            const std::vector<PortEntry>& choosable, std::string_view nmeaFilter);

// The same for this machine and the user's port map, leaving out the ports that any process holds open,
// this one included (seen in /proc, never by opening a port).
std::vector<SerialPortInfo> ListGnssPorts(std::string_view nmeaFilter);

}  // namespace corv
