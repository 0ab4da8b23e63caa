/*
 * Builds the item lists and the preselected rows for the serial-port choices, and reads numbers
 * back out of item texts. The rate and data-bit lists first take in a positive stored value they
 * lack, then find its row by comparing text. Stop bits, parity and flow control turn the value
 * straight into a row index. PortNumberFromName and NumberShown go the other way, from text to
 * number, through the strict parser Number.
 */
#include "orvanta/core/serial_port_lists.h"

#include <algorithm>
#include <charconv>

namespace corv {
namespace {

// Compares whole decimal texts, so 8 finds "8" but not "08"; without an equal item the selection
// stays -1.
ChoiceList SelectNumber(std::vector<std::string> items, int value)
{
    ChoiceList list{std::move(items), -1};
    const std::string text = std::to_string(value);
    const auto at = std::find(list.items.begin(), list.items.end(), text);
    if (at != list.items.end())
        list.selection = static_cast<int>(at - list.items.begin());
    return list;
}

// The end check refuses trailing text, and from_chars takes no leading blank or plus sign. So
// "8x", " 8", an empty text and a number too large for int all give 0, the same result as a real
// "0".
int Number(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

namespace {
ChoiceList RateList(std::vector<int> rates, int baud)
{
    // The rates passed in must be ascending, because upper_bound searches by halves: 100000 lands
    // between 57600 and 115200. A rate of 0 or less is not added and so selects nothing.
    if (baud > 0 && std::find(rates.begin(), rates.end(), baud) == rates.end())
        rates.insert(std::upper_bound(rates.begin(), rates.end(), baud), baud);
    std::vector<std::string> items;
    for (int rate : rates)
        items.push_back(std::to_string(rate));
    return SelectNumber(std::move(items), baud);
}
}  // namespace

ChoiceList BaudRateList(int baud)
{
    return RateList({4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, 2900000, 3200000, 3686400,
                     4000000},
                    baud);
}

ChoiceList PanelBaudRateList(int baud)
{
    return RateList({4800, 9600, 19200, 28800, 38400, 57600, 115200, 230400, 460800, 921600, 2900000, 3200000,
                     3686400, 4000000},
                    baud);
}

ChoiceList DataBitsList(int dataBits)
{
    std::vector<std::string> items = {"8", "7", "6", "5", "4"};
    if (dataBits > 0 && std::find(items.begin(), items.end(), std::to_string(dataBits)) == items.end())
        items.push_back(std::to_string(dataBits));
    return SelectNumber(std::move(items), dataBits);
}

ChoiceList StopBitsList(int stopBits)
{
    return {{"1", "2"}, stopBits == 2 ? 1 : 0};
}

ChoiceList ParityList(int parity)
{
    return {{"None", "Odd", "Even", "CRC"}, parity >= 0 && parity <= 3 ? parity : -1};
}

ChoiceList FlowControlList(int flow)
{
    return {{"None", "HW Ctrl", "SW Ctrl"}, flow >= 0 && flow <= 2 ? flow : -1};
}

ChoiceList PortList(std::vector<std::string> names, int port)
{
    ChoiceList list{std::move(names), -1};
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        // Without the port > 0 test, a port of -1 would match the first name that has no number,
        // since PortNumberFromName returns -1 for those.
        if (port > 0 && PortNumberFromName(list.items[i]) == port) {
            list.selection = static_cast<int>(i);
            break;
        }
    }
    return list;
}

int PortNumberFromName(std::string_view name)
{
    if (!name.starts_with("COM"))
        return -1;
    name.remove_prefix(3);
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    // Six digits keep the value at 999999 or below, well inside int; a longer run is refused, not
    // cut short.
    if (digits == 0 || digits > 6)
        return -1;
    return Number(name.substr(0, digits));
}

int NumberShown(const ChoiceList& list)
{
    if (list.selection < 0 || list.selection >= static_cast<int>(list.items.size()))
        return 0;
    return Number(list.items[static_cast<std::size_t>(list.selection)]);
}

}  // namespace corv
