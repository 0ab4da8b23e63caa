// What the fastboot program prints, read as whole lines: its device list and the lines of a run's output
// as they arrive in pieces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corv::kestrow {

// A device in fastboot mode: its serial number and, when the listing gives it, its place on the USB bus
// ("1-5", the kernel's name of the USB device).
struct FASTBOOT_DEVICE {
    std::string serial;
    std::string place;
    bool operator==(const FASTBOOT_DEVICE&) const = default;
};

// The devices in fastboot mode that "fastboot devices" lists, one line per device: "<serial>\tfastboot", or
// with "-l" "<serial>   fastboot usb:<place>" (the serial padded with blanks; the place may be missing).
// Trailing blanks and a carriage return are allowed. Any other line (a device in another state, an error of
// the program or of the system, a blank line) names no device.
std::vector<FASTBOOT_DEVICE> Parse_Fastboot_Devices(std::string_view output);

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
