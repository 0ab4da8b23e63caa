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

// The machine's ports through the COM-number map. False (and no numbers) when the ports cannot be
// listed; callers treat that as a PC without ports.
bool GetComPorts(std::vector<int>& numbers);

}  // namespace corv
