#include "orvanta/positioning/gnss/nmea_sentences.h"

#include "orvanta/positioning/gnss/nmea_fields.h"

#include <algorithm>

namespace corv {
namespace {

constexpr int kGlonassFirst = 65;
// Mode, fix type, 12 satellite slots, PDOP, HDOP, VDOP.
constexpr size_t kGsaFields = 17;

bool TagIs(std::string_view tag, std::string_view type)
{
    return IsFixTalker(NmeaTalker(tag)) && tag.substr(3) == type;
}

// The GN half from the system id (field 18 of NMEA 4.10: 1 GPS, 2 GLONASS) or, without one, from
// the satellite numbers.
int GngsaHalf(const NmeaFields& f)
{
    if (!f[18].empty()) {
        const int system = NmeaFieldToInt(f[18]);
        return system == 1 ? 0 : system == 2 ? 1 : -1;
    }
    int half = -1;
    for (size_t i = 3; i <= 14; ++i) {
        const int n = NmeaFieldToInt(f[i]);
        if (n >= kGlonassFirst && n <= kSatelliteCount) return 1;
        if (n >= 1 && n < kGlonassFirst) half = 0;
    }
    return half;
}

// 3..14 -> slots [first, first + 12)
void ReadGsaSlots(const NmeaFields& f, GsaRecord& out, size_t first)
{
    for (size_t i = 0; i < 12; ++i) out.satellites[first + i] = NmeaFieldToInt(f[3 + i]);
}

void ReadGsaHead(const NmeaFields& f, GsaRecord& out)
{
    out.selectionMode = NmeaFieldToInt(f[1]);
    out.fixType = NmeaFieldToInt(f[2]);
    out.pdop = NmeaFieldToDouble(f[15]);
    out.hdop = NmeaFieldToDouble(f[16]);
    out.vdop = NmeaFieldToDouble(f[17]);
}

}  // namespace

std::string_view NmeaTalker(std::string_view tag)
{
    return tag.size() == 6 && tag[0] == '$' ? tag.substr(1, 2) : std::string_view();
}

bool IsFixTalker(std::string_view talker)
{
    static constexpr std::string_view kTalkers[] = {"GP", "GN", "GL", "GA", "BD", "GB", "QZ"};
    for (const auto t : kTalkers) {
        if (t == talker) return true;
    }
    return false;
}

SatelliteRange GsvRange(std::string_view talker)
{
    if (talker == "GP") return {1, kGlonassFirst - 1};
    if (talker == "GL") return {kGlonassFirst, kSatelliteCount};
    return {};
}

bool IsFirstGsvMessage(std::string_view sentence)
{
    const NmeaFields f(sentence);
    return (f.Tag() == "$GPGSV" || f.Tag() == "$GLGSV") && f.Count() >= 4 && !f[1].empty() && !f[2].empty() &&
           !f[3].empty() && f[2] == "1";
}

int GsvSignalId(std::string_view sentence)
{
    const NmeaFields f(sentence);
    // Header of three fields, blocks of four, then one more: the signal id.
    if (f.Count() < 4 || (f.Count() - 3) % 4 != 1) return 0;
    return std::max(0, NmeaFieldToInt(f[f.Count()]));
}

// $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
//        |  |  |  +-- blocks of four: number, elevation, azimuth, SNR (any may be empty)
//        |  |  +-- satellites in view
//        |  +-- message number
//        +-- number of messages
bool ParseGsv(std::string_view sentence, SatelliteTable& table, SatelliteMask* listed)
{
    const NmeaFields f(sentence);
    if (f.Tag() != "$GPGSV" && f.Tag() != "$GLGSV") return false;
    if (f[1].empty() || f[2].empty() || f[3].empty()) return false;
    if (NmeaFieldToInt(f[3]) > 0) {
        // A block needs its number, elevation and azimuth; a missing SNR reads as unknown. The
        // single field NMEA 4.10 appends after the last block (the signal id) is not a block.
        // Without "*" the line may have lost its tail: only blocks whose SNR ends in a comma count.
        for (size_t b = 4; b + 2 <= f.Count() && f.HasFields(b + 3); b += 4) {
            const int number = NmeaFieldToInt(f[b]);
            if (number < 1 || number > kSatelliteCount) continue;
            SatelliteInfo& s = table[number - 1];
            const double snr = NmeaFieldToDouble(f[b + 3]);
            const bool again = listed && listed->test(number - 1);
            s.elevation = NmeaFieldToDouble(f[b + 1]);
            s.azimuth = NmeaFieldToDouble(f[b + 2]);
            if (!again || !s.hasSnr || snr > s.snr) s.snr = snr;
            s.hasPosition = s.elevation >= 0 && s.azimuth >= 0;
            s.hasSnr = s.snr >= 0;
            if (listed) listed->set(number - 1);
        }
    }
    return f[1] == f[2];
}

// $GPGGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,*6D
//        time      lat         N/S lon        E/W q sats hdop alt M geoid M age station
bool ParseGga(std::string_view sentence, GgaRecord& out)
{
    const NmeaFields f(sentence);
    if (!TagIs(f.Tag(), "GGA") || !f.HasFields(14)) return false;
    out.time = NmeaFieldToDouble(f[1]);
    out.latitude = NmeaFieldToDouble(f[2]);
    out.latitudeHemisphere = NmeaFieldToInt(f[3]);
    out.longitude = NmeaFieldToDouble(f[4]);
    out.longitudeHemisphere = NmeaFieldToInt(f[5]);
    out.fixQuality = NmeaFieldToInt(f[6]);
    out.satellitesUsed = NmeaFieldToInt(f[7]);
    out.hdop = NmeaFieldToDouble(f[8]);
    out.altitude = NmeaFieldToDouble(f[9]);
    out.geoidSeparation = NmeaFieldToDouble(f[11]);
    out.differentialAge = NmeaFieldToDouble(f[13]);
    out.stationId = NmeaFieldToInt(f[14]);
    return true;
}

// $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25
//        true    magnetic knots    km/h   mode
bool ParseVtg(std::string_view sentence, VtgRecord& out)
{
    const NmeaFields f(sentence);
    if (!TagIs(f.Tag(), "VTG") || !f.HasFields(9)) return false;
    out.courseTrue = NmeaFieldToDouble(f[1]);
    out.courseMagnetic = NmeaFieldToDouble(f[3]);
    out.speedKnots = NmeaFieldToDouble(f[5]);
    out.speedKmh = NmeaFieldToDouble(f[7]);
    out.mode = NmeaFieldToInt(f[9]);
    return true;
}

// $GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A*63
//        time      status lat    N/S lon        E/W knots course ddmmyy var E/W
bool ParseRmc(std::string_view sentence, RmcRecord& out)
{
    const NmeaFields f(sentence);
    if (!TagIs(f.Tag(), "RMC") || !f.HasFields(12)) return false;
    out.time = NmeaFieldToDouble(f[1]);
    out.status = NmeaFieldToInt(f[2]);
    out.latitude = NmeaDegreesToDecimal(f[3]);
    out.latitudeHemisphere = NmeaFieldToInt(f[4]);
    out.longitude = NmeaDegreesToDecimal(f[5]);
    out.longitudeHemisphere = NmeaFieldToInt(f[6]);
    out.speed = NmeaFieldToDouble(f[7]);
    out.course = NmeaFieldToDouble(f[8]);
    out.date = NmeaFieldToInt(f[9]);
    out.magneticVariation = NmeaFieldToDouble(f[10]);
    out.variationDirection = NmeaFieldToInt(f[11]);
    out.timeText = f[1];
    out.dateText = f[9];
    return true;
}

// $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
//        mode fix 12 satellite slots     PDOP HDOP VDOP [system id]
bool ParseGpgsa(std::string_view sentence, GsaRecord& out)
{
    const NmeaFields f(sentence);
    if (f.Tag() != "$GPGSA" || !f.HasFields(kGsaFields)) return false;
    ReadGsaHead(f, out);
    ReadGsaSlots(f, out, 0);
    return true;
}

bool ParseGngsa(std::string_view sentence, GsaRecord& out)
{
    if (NmeaFields(sentence).Tag() != "$GNGSA") return false;
    int half = -1;
    return ParseGsa(sentence, out, half);
}

bool ParseGsa(std::string_view sentence, GsaRecord& out, int& half)
{
    const NmeaFields f(sentence);
    half = -1;
    if (!f.HasFields(kGsaFields)) return false;
    if (f.Tag() == "$GPGSA") {
        half = 0;
    } else if (f.Tag() == "$GLGSA") {
        half = 1;
    } else if (f.Tag() == "$GNGSA") {
        half = GngsaHalf(f);
    } else {
        return false;
    }
    ReadGsaHead(f, out);
    if (half >= 0) ReadGsaSlots(f, out, half * 12);
    return true;
}

void MarkUsedSatellites(const GsaRecord& gsa, SatelliteTable& table)
{
    for (auto& s : table) s.used = 0;
    for (const int n : gsa.satellites) {
        if (n >= 1 && n <= kSatelliteCount) table[n - 1].used = 1;
    }
}

}  // namespace corv
