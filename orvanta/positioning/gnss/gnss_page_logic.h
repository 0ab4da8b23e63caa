// Decisions of the GNSS page that need no window: the NMEA port's settings and their text, the port number
// of a port list item, what each folder tab shows, and when the HTML map follows a new position.
#pragma once

#include "orvanta/positioning/gnss/nmea_sentences.h"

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

// The hint of the page's command edit before and after the NMEA port opened; a click into the edit clears a
// text that holds kCommandHintMark.
inline constexpr const char* kCommandHintClosed = "Input command in this edit box, then push ENTER to send it ......";
inline constexpr const char* kCommandHintOpen = "Input command in this edit, then push ENTER to send it ......";
inline constexpr const char* kCommandHintMark = "Input command in this edit";

// The page's test feed: a fixed sample $GPRMC sentence, parsed, with its position replaced by a fixed southern
// latitude and eastern longitude (33.868820 S, 151.209290 E).
inline constexpr const char* kTestRmcSentence =
    "$GPRMC,083559.00,A,3114.0000,N,12128.0000,E,0.10,0.00,130524,,,A*53";
inline constexpr double kTestRmcLatitude = 33.868820;
inline constexpr double kTestRmcLongitude = 151.209290;
RmcRecord TestRmcRecord();

// The text with `prefix` inserted after every LF that more than a single CR follows (a final LF, or an LF
// followed only by a CR, gets none) and, with `atStart`, also in front of the text unless it starts with LF
// or CR LF.
std::string PrefixLines(std::string_view text, std::string_view prefix, bool atStart);

}  // namespace corv
