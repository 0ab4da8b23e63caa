/*
 * Turns parsed NMEA records into the texts of the GNSS labels, and an RMC position into signed
 * degrees. Each Show function overwrites its own labels in the shared GnssLabelTexts and writes
 * "---" where a value is missing, which most fields signal by a negative number. ShowAltitude and
 * ShowDop both set the count of satellites used, so the later call decides what is shown.
 */
#include "orvanta/positioning/gnss/gnss_labels.h"

#include "orvanta/positioning/gnss/nmea_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace corv {

// to_chars ignores the locale, so the decimal separator is always a point. A number too long for
// the buffer comes back as "---".
std::string FormatFixed(double value, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("---");
}

std::string FormatUtcTime(double hhmmss)
{
    // hhmmss.ss read as a number, rounded to a tenth of a second as a time: 135659.97 is 13:57:00.0, never the
    // 135660.0 that rounding the number would give. A day's last tenth rounds over to 000000.0.
    const double hours = std::floor(hhmmss / 10000.0);
    const double minutes = std::floor((hhmmss - hours * 10000.0) / 100.0);
    const double seconds = hhmmss - hours * 10000.0 - minutes * 100.0;
    // Rounding the whole time as tenths lets the carry reach minutes and hours: 13:56:59.97 is
    // 50219.97 s, so 502200 tenths, which split into 13, 57, 00 and 0.
    long long tenths = std::llround((hours * 3600.0 + minutes * 60.0 + seconds) * 10.0);
    // A day has 864000 tenths; 235959.97 rounds to exactly that and wraps to 0.
    tenths %= 24LL * 3600 * 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld%02lld%02lld.%lld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

void ShowSpeed(const VtgRecord& vtg, GnssLabelTexts& labels)
{
    labels.speed = vtg.speedKmh < 0 ? "---" : FormatFixed(vtg.speedKmh, 2);
}

void ShowAltitude(const GgaRecord& gga, bool rmcValid, GnssLabelTexts& labels)
{
    // Altitude can be negative below sea level, so its sign cannot mark a missing value; the RMC
    // validity flag decides instead.
    labels.altitude = rmcValid ? FormatFixed(gga.altitude, 1) : "---";
    labels.satellitesUsed = gga.satellitesUsed < 0 ? "0" : std::to_string(gga.satellitesUsed);
}

void ShowDop(const GsaRecord& gsa, GnssLabelTexts& labels)
{
    const auto part = [](const char* name, double value) {
        return std::string(name) + (value < 0 ? "---" : FormatFixed(value, 1));
    };
    labels.dop = part("PDOP:", gsa.pdop) + "    " + part("HDOP:", gsa.hdop) + "    " + part("VDOP:", gsa.vdop);
    labels.locatingType = gsa.fixType == 1 ? "no fix" : gsa.fixType == 2 ? "2D" : gsa.fixType == 3 ? "3D" : "---";
    int used = 0;
    // Counts the entries with a positive satellite number; empty slots add nothing.
    for (const int n : gsa.satellites) used += n > 0;
    labels.satellitesUsed = std::to_string(used);
}

void ShowTimeAndPosition(const RmcRecord& rmc, GnssLabelTexts& labels)
{
    // Zero is a real time, midnight, so only a negative value counts as missing.
    if (rmc.time < 0) {
        labels.utcTime = "---";
    } else {
        labels.utcTime = FormatUtcTime(rmc.time);
    }
    labels.utcDate = rmc.date >= 0 ? rmc.dateText : "---";
    // Any hemisphere other than N or S leaves the number without a letter.
    labels.latitude = rmc.latitude < 0 ? "---"
                                       : FormatFixed(rmc.latitude, 6) + (rmc.latitudeHemisphere == kNmeaN   ? "N"
                                                                         : rmc.latitudeHemisphere == kNmeaS ? "S"
                                                                                                            : "");
    labels.longitude = rmc.longitude < 0 ? "---"
                                         : FormatFixed(rmc.longitude, 6) + (rmc.longitudeHemisphere == kNmeaE   ? "E"
                                                                            : rmc.longitudeHemisphere == kNmeaW ? "W"
                                                                                                                : "");
}

// South and west become negative: 33.5 S gives -33.5. A coordinate whose hemisphere is not
// recognised keeps GeoPosition's default.
GeoPosition SignedPosition(const RmcRecord& rmc)
{
    GeoPosition p;
    if (rmc.latitudeHemisphere == kNmeaN) p.latitude = rmc.latitude;
    if (rmc.latitudeHemisphere == kNmeaS) p.latitude = -rmc.latitude;
    if (rmc.longitudeHemisphere == kNmeaE) p.longitude = rmc.longitude;
    if (rmc.longitudeHemisphere == kNmeaW) p.longitude = -rmc.longitude;
    return p;
}

}  // namespace corv
