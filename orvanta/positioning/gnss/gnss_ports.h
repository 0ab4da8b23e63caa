// The ports the GNSS page offers for the receiver's NMEA stream. A module names its NMEA port ("... NMEA Port
// (COM9)"), but a receiver on Linux may just as well be a plain USB serial device (/dev/ttyUSB*, /dev/ttyACM*)
// or a port the user mapped to a number in ports.ini: those are offered too, under "COM<n> (<device>)", so the
// page finds the port number after "COM" in every item.
#pragma once

#include "orvanta/core/port_enum.h"
#include "platform/ports.h"

#include <string_view>
#include <vector>

namespace corv {

// From the enumerated ports (friendly names) and the numbers a user can choose (present devices, ports.ini
// entries that exist, CORV_PORT_COM<n>): the ports whose name holds the filter first, then the other USB
// ports, then the chosen numbers not yet offered. Built-in UARTs (/dev/ttyS*) only when their name matches.
std::vector<SerialPortInfo> GnssPortChoices(const std::vector<SerialPortInfo>& enumerated,
                                            const std::vector<PortEntry>& choosable, std::string_view nmeaFilter);

// The same for this machine and the user's port map.
std::vector<SerialPortInfo> ListGnssPorts(std::string_view nmeaFilter);

}  // namespace corv
