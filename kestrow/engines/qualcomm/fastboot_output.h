// What the fastboot program prints, read as whole lines: its device list and the lines of a run's output
// as they arrive in pieces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corv::kestrow {

// The serial numbers of the devices in fastboot mode that "fastboot devices" lists: one line per device,
// "<serial>\tfastboot" (trailing blanks and a carriage return allowed). Any other line (a device in another
// state, an error of the program or of the system, a blank line) names no device.
std::vector<std::string> Parse_Fastboot_Devices(std::string_view output);

// The number of devices in fastboot mode in the listing (lines as above).
int Count_Fastboot_Devices(std::string_view output);

// Cuts output that arrives in pieces into whole lines (without their line ends); a piece of a line waits
// for the rest. Empty lines are dropped.
class CLineAssembler {
public:
    std::vector<std::string> Feed(std::string_view chunk);
    // What is left without a line end, once the output ended (empty when nothing is left).
    std::string Flush();

private:
    std::string m_partial;
};

}  // namespace corv::kestrow
