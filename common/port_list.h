// The numbers of the serial ports this PC has, ascending, at most 256 of them.
#pragma once

#include <string>
#include <vector>

namespace corv {

inline constexpr std::size_t kMaxComPorts = 256;

// Program name of the COM-number map ("ports.ini" in its config folder).
inline constexpr const char* kPellamPortMapProgram = "pellam";

// Numbers from port names: the decimal number after the first "COM" ("COM12" and "COM12 (/dev/ttyUSB0)"
// give 12, "COM" alone gives 0). Names without "COM" are skipped. Sorted ascending; only the first 256
// names are looked at.
std::vector<int> ComNumbersFromNames(const std::vector<std::string>& names);

// The machine's ports through the COM-number map: the present devices and the map's entries that name an
// existing device node. Always true: what cannot be enumerated leaves the map's entries.
bool GetComPorts(std::vector<int>& numbers);

}  // namespace corv
