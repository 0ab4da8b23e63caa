// The lists of the serial-port parameter dialog and how its choices turn into the six port settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/settings.h"

namespace corv {

struct ChoiceList {
    std::vector<std::string> items;
    int selection = -1;  // -1: nothing selected
};

// Baud rates offered; a stored rate that is not among them is added in its place by size and selected, so
// OK keeps it.
ChoiceList BaudRateList(int baud);
// The same rates with "28800" among them, as the second settings panel offers them.
ChoiceList PanelBaudRateList(int baud);
// "8" .. "4"; an other stored value is added at the end and selected.
ChoiceList DataBitsList(int dataBits);
// "1", "2": "2" for 2, else "1".
ChoiceList StopBitsList(int stopBits);
ChoiceList ParityList(int parity);      // None, Odd, Even, CRC by index
ChoiceList FlowControlList(int flow);   // None, HW Ctrl, SW Ctrl by index
// The port names as listed, the one of `port` selected (none when absent).
ChoiceList PortList(std::vector<std::string> names, int port);

// The number after "COM" in a port name ("COM12 (/dev/ttyUSB2)" gives 12); -1 when there is none.
int PortNumberFromName(std::string_view name);
// The number an item shows; 0 for no selection or a text that is not a number.
int NumberShown(const ChoiceList& list);

}  // namespace corv
