#include "orvanta/positioning/gnss/nmea_sentences.h"

#include "orvanta/positioning/gnss/nmea_fields.h"

namespace corv {
namespace {

constexpr int kGlonassFirst = 65;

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

bool IsFirstGsvMessage(std::string_view sentence)
{
    const NmeaFields f(sentence);
    return f.Tag() == "$GPGSV" && f.Count() >= 4 && !f[1].empty() && !f[2].empty() && !f[3].empty() &&
           f[2] == "1";
}

// $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
//        |  |  |  +-- blocks of four: number, elevation, azimuth, SNR (any may be empty)
//        |  |  +-- satellites in view
//        |  +-- message number
//        +-- number of messages
bool ParseGsv(std::string_view sentence, SatelliteTable& table)
{
    const NmeaFields f(sentence);
    if (f.Tag() != "$GPGSV" && f.Tag() != "$GLGSV") return false;
    if (f[1].empty() || f[2].empty() || f[3].empty()) return false;
    if (NmeaFieldToInt(f[3]) > 0) {
        // NMEA 4.10 appends a signal id after the last block; a block needs all four fields.
        for (size_t b = 4; b + 3 <= f.Count(); b += 4) {
            const int number = NmeaFieldToInt(f[b]);
            if (number < 1 || number > kSatelliteCount) continue;
            SatelliteInfo& s = table[number - 1];
            s.elevation = NmeaFieldToDouble(f[b + 1]);
            s.azimuth = NmeaFieldToDouble(f[b + 2]);
            s.snr = NmeaFieldToDouble(f[b + 3]);
            s.hasPosition = s.elevation >= 0 && s.azimuth >= 0;
            s.hasSnr = s.snr >= 0;
        }
    }
    return f[1] == f[2];
}

// $GPGGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,*6D
//        time      lat         N/S lon        E/W q sats hdop alt M geoid M age station
bool ParseGga(std::string_view sentence, GgaRecord& out)
{
    const NmeaFields f(sentence);
    if (f.Tag() != "$GPGGA" || !f.HasComma()) return false;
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
    if (f.Tag() != "$GPVTG" || !f.HasComma()) return false;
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
    if (f.Tag() != "$GPRMC" || !f.HasComma()) return false;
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
    if (f.Tag() != "$GPGSA" || !f.HasComma()) return false;
    ReadGsaHead(f, out);
    ReadGsaSlots(f, out, 0);
    return true;
}

bool ParseGngsa(std::string_view sentence, GsaRecord& out)
{
    const NmeaFields f(sentence);
    if (f.Tag() != "$GNGSA" || !f.HasComma()) return false;
    int half = -1;  // 0 GPS, 1 GLONASS
    if (!f[18].empty()) {
        const int system = NmeaFieldToInt(f[18]);
        half = system == 1 ? 0 : system == 2 ? 1 : -1;
    } else {
        for (size_t i = 3; i <= 14; ++i) {
            const int n = NmeaFieldToInt(f[i]);
            if (n >= kGlonassFirst && n <= kSatelliteCount) {
                half = 1;
                break;
            }
            if (n >= 1 && n < kGlonassFirst) half = 0;
        }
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
