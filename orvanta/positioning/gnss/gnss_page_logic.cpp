/*
 * Turns the GNSS page's settings, list items, tab numbers and positions into plain values that the
 * page can apply to its controls. The functions depend on their arguments alone, apart from the
 * fixed test record. MapFollower is the one piece with state: it keeps the last two coordinate
 * texts and compares each new position with them.
 */
#include "orvanta/positioning/gnss/gnss_page_logic.h"

#include "orvanta/positioning/gnss/gnss_labels.h"
#include "orvanta/positioning/gnss/nmea_fields.h"

#include <climits>

namespace corv {

std::string PortPropertyText(const NmeaPortSettings& s)
{
    static const char* const kParity[] = {",None", ",Odd", ",Even", ",CRC"};
    static const char* const kFlow[] = {",None", ",HW", ",SW"};
    std::string text = std::to_string(s.baud) + "," + std::to_string(s.dataBits) + "," + std::to_string(s.stopBits);
    // A parity or flow value outside its table adds no text, which keeps the index in bounds but
    // leaves the result with fewer than five parts.
    if (s.parity >= 0 && s.parity <= 3)
        text += kParity[s.parity];
    if (s.flow >= 0 && s.flow <= 2)
        text += kFlow[s.flow];
    return text;
}

std::optional<int> NmeaPortNumber(std::string_view item)
{
    const std::size_t com = item.find("COM");
    if (com == std::string_view::npos)
        return std::nullopt;
    long long number = 0;
    std::size_t i = com + 3;
    const std::size_t first = i;
    for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
        number = number * 10 + (item[i] - '0');
        // Tested after each digit, so the long long cannot overflow however long the digit run is:
        // "COM9999999999" leaves here at its tenth digit.
        if (number > INT_MAX)
            return std::nullopt;
    }
    if (i == first || number <= 0)
        return std::nullopt;
    return static_cast<int>(number);
}

GnssTabView ViewForTab(int tab, int mapKind)
{
    GnssTabView view;
    switch (tab) {
    case kTabWorldMap: view.worldMap = true; break;
    case kTabSkyView: view.skyView = true; break;
    case kTabSignalBars: view.signalBars = true; break;
    // Every map kind other than 1 selects the second pane, so the index stays 0 or 1.
    case kTabMap: view.pane[mapKind == 1 ? 0 : 1] = true; break;
    case kTabNmeaText: view.nmeaText = true; break;
    default: break;
    }
    return view;
}

MapFollower::MapFollower(double latitude, double longitude)
    : m_latitude(FormatFixed(latitude, 6)), m_longitude(FormatFixed(longitude, 6))
{
}

bool MapFollower::Update(double latitude, double longitude)
{
    std::string lat = FormatFixed(latitude, 6);
    std::string lng = FormatFixed(longitude, 6);
    // Comparing the rounded texts hides movement below the sixth decimal: 31.2333331 and
    // 31.2333334 both read "31.233333" and count as unchanged.
    const bool changed = lat != m_latitude || lng != m_longitude;
    // Stored whatever the result, so a change is reported once; a caller that ignores it gets
    // false for the same position next time.
    m_latitude = std::move(lat);
    m_longitude = std::move(lng);
    return changed;
}

RmcRecord TestRmcRecord()
{
    RmcRecord rmc;
    ParseRmc(kTestRmcSentence, rmc);
    // Must follow the parse, which writes these fields too: the sentence's own 3114.0000 would
    // leave 31.233333 here.
    rmc.latitude = kTestRmcLatitude;
    rmc.latitudeHemisphere = kNmeaS;
    rmc.longitude = kTestRmcLongitude;
    rmc.longitudeHemisphere = kNmeaE;
    return rmc;
}

std::string PrefixLines(std::string_view text, std::string_view prefix, bool atStart)
{
    std::string out;
    out.reserve(text.size() + prefix.size() * 4);
    if (atStart && !text.starts_with('\n') && !text.starts_with("\r\n"))
        out += prefix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != '\n')
            continue;
        // With the prefix "> " and atStart, "a\nb\n" becomes "> a\n> b\n"; the last LF has nothing
        // after it and gets no prefix.
        const std::string_view rest = text.substr(i + 1);
        if (!rest.empty() && rest != "\r")
            out += prefix;
    }
    return out;
}

}  // namespace corv
