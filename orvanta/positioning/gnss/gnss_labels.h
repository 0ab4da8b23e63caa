// Texts of the GNSS page's value labels, made from the last sentence of each kind. "---" stands
// for a value the receiver did not give.
#pragma once

#include "orvanta/positioning/gnss/nmea_sentences.h"

#include <string>

namespace corv {

struct GnssLabelTexts {
    std::string utcTime;
    std::string utcDate;
    std::string latitude;
    std::string longitude;
    std::string altitude;
    std::string speed;
    std::string satellitesUsed;
    std::string locatingType;
    std::string dop;

    bool operator==(const GnssLabelTexts&) const = default;
};

// Signed position in degrees (south and west negative); -1000 for a coordinate whose hemisphere
// letter is missing, which takes the cross-hair off the world map.
struct GeoPosition {
    double latitude = -1000;
    double longitude = -1000;

    bool operator==(const GeoPosition&) const = default;
};

void ShowSpeed(const VtgRecord& vtg, GnssLabelTexts& labels);
// The altitude shows only while the last RMC said the fix is valid.
void ShowAltitude(const GgaRecord& gga, bool rmcValid, GnssLabelTexts& labels);
void ShowDop(const GsaRecord& gsa, GnssLabelTexts& labels);
void ShowTimeAndPosition(const RmcRecord& rmc, GnssLabelTexts& labels);

GeoPosition SignedPosition(const RmcRecord& rmc);

// printf-style "%.<precision>f" that ignores the process locale.
std::string FormatFixed(double value, int precision);
// The UTC time label of an RMC time field (hhmmss.ss as a number, not negative): "hhmmss.s", rounded to the
// tenth of a second with the carry into minutes and hours ("083015.0"; 135659.97 gives "135700.0").
std::string FormatUtcTime(double hhmmss);

}  // namespace corv
