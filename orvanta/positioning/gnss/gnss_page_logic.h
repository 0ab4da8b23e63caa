// Decisions of the GNSS page that need no window: the NMEA port's settings and their text, the port number
// of a port list item, what each folder tab shows, and when the HTML map follows a new position.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corv {

struct NmeaPortSettings {
    int port = -1;
    int baud = 115200;
    int dataBits = 8;
    int stopBits = 1;
    int parity = 0;  // 0 None, 1 Odd, 2 Even, 3 CRC (no parity on the line)
    int flow = 0;    // 0 None, 1 HW, 2 SW
    bool operator==(const NmeaPortSettings&) const = default;
};

// "115200,8,1,None,None": baud rate, data bits, stop bits, then the parity and flow names.
std::string PortPropertyText(const NmeaPortSettings& settings);

// The decimal number directly after the first "COM" of a port list item; nothing when "COM" is missing,
// no digit follows it, or the number is 0 or does not fit.
std::optional<int> NmeaPortNumber(std::string_view item);

// The five tabs of the page's folder tab.
enum GnssTab { kTabWorldMap = 0, kTabSkyView = 1, kTabSignalBars = 2, kTabMap = 3, kTabNmeaText = 4, kGnssTabs = 5 };
inline constexpr const char* kGnssTabNames[kGnssTabs] = {"World map", "Sky view", "Signal column chart", "Map",
                                                          "NMEA data"};

struct GnssTabView {
    bool worldMap = false;
    bool skyView = false;
    bool signalBars = false;
    bool nmeaText = false;
    bool pane[2] = {false, false};  // the first page's pane, the second's
    bool operator==(const GnssTabView&) const = default;
};
// What a tab shows; the Map tab shows the pane of the map kind (1 the first, else the second).
GnssTabView ViewForTab(int tab, int mapKind);

// The position the HTML map shows last, as "%.6f" texts. Update returns true when either text changed; the
// page then moves the map, but only while the Map tab is current.
class MapFollower {
public:
    MapFollower(double latitude, double longitude);
    bool Update(double latitude, double longitude);

private:
    std::string m_latitude;
    std::string m_longitude;
};

}  // namespace corv
