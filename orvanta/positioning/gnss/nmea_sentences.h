// Parsers of the NMEA sentences the GNSS page shows, and its table of 96 satellites.
// Each parser checks the sentence's tag first and leaves its record untouched on a mismatch, and
// also when a line without "*" lacks some of the fields it reads (NmeaFields::HasFields).
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>

namespace corv {

// One satellite, indexed by NMEA number - 1: 1..32 GPS, 33..64 SBAS, 65..96 GLONASS.
// Elevation, azimuth and SNR are -1 when the receiver left them empty.
struct SatelliteInfo {
    int hasPosition = 0;
    int hasSnr = 0;
    int used = 0;
    double elevation = 0;
    double azimuth = 0;
    double snr = 0;

    bool operator==(const SatelliteInfo&) const = default;
};

constexpr int kSatelliteCount = 96;
using SatelliteTable = std::array<SatelliteInfo, kSatelliteCount>;

// Positions are the raw (d)ddmm.mmmm numbers in GGA and degrees in RMC; -1 marks an empty field,
// letter fields hold the codes of NmeaFieldToInt.
struct GgaRecord {
    double time = 0;
    double latitude = 0;
    int latitudeHemisphere = 0;
    double longitude = 0;
    int longitudeHemisphere = 0;
    int fixQuality = 0;
    int satellitesUsed = 0;
    double hdop = 0;
    double altitude = 0;
    double geoidSeparation = 0;
    double differentialAge = 0;
    int stationId = 0;

    bool operator==(const GgaRecord&) const = default;
};

struct VtgRecord {
    double courseTrue = 0;
    double courseMagnetic = 0;
    double speedKnots = 0;
    double speedKmh = 0;
    int mode = 0;

    bool operator==(const VtgRecord&) const = default;
};

struct RmcRecord {
    double time = 0;
    int status = 0;
    double latitude = 0;
    int latitudeHemisphere = 0;
    double longitude = 0;
    int longitudeHemisphere = 0;
    double speed = 0;
    double course = 0;
    int date = 0;
    double magneticVariation = 0;
    int variationDirection = 0;
    std::string timeText;
    std::string dateText;

    bool operator==(const RmcRecord&) const = default;
};

// Slots 1..12 (index 0..11) hold the GPS half, 13..24 the GLONASS half; -1 for an empty slot.
struct GsaRecord {
    int selectionMode = 0;
    int fixType = 0;
    std::array<int, 24> satellites{};
    double pdop = 0;
    double hdop = 0;
    double vdop = 0;

    bool operator==(const GsaRecord&) const = default;
};

// Talkers whose position, time and course sentences (GGA, RMC, VTG) are read: GP, GN
// (combined), GL, GA, BD and GB (BeiDou), QZ. A receiver that sends only GN sentences shows its
// fix like one that sends GP.
bool IsFixTalker(std::string_view talker);
// "GP" of "$GPRMC"; empty when the tag is not "$" followed by five characters.
std::string_view NmeaTalker(std::string_view tag);

// The satellites of one GSV talker: GP lists GPS and SBAS (1..64), GL lists GLONASS (65..96).
// Other talkers' numbers would collide with these and have no place in the table.
struct SatelliteRange {
    int first = 0;
    int last = -1;
    bool Empty() const { return last < first; }
};
SatelliteRange GsvRange(std::string_view talker);

// TRUE for the first message of a $GPGSV or $GLGSV set that lists satellites: the one after
// which that talker's satellites may be cleared.
bool IsFirstGsvMessage(std::string_view sentence);
// The NMEA 4.10 signal id after the last satellite block; 0 when the sentence carries none.
int GsvSignalId(std::string_view sentence);

// Satellites already listed since their talker's range was cleared.
using SatelliteMask = std::bitset<kSatelliteCount>;

// $GPGSV / $GLGSV: writes the satellites the message lists (number, elevation, azimuth, SNR; a
// block cut short after its azimuth has an unknown SNR). A satellite's `used` flag stays as the
// last GSA set it. With `listed`, a satellite listed again in the same epoch (one GSV set per
// signal) keeps its strongest signal. Returns true for the last message of a set.
bool ParseGsv(std::string_view sentence, SatelliteTable& table, SatelliteMask* listed = nullptr);

// Each takes the sentence of any fix talker ($GPGGA, $GNGGA, $GLGGA ...).
bool ParseGga(std::string_view sentence, GgaRecord& out);
bool ParseVtg(std::string_view sentence, VtgRecord& out);
bool ParseRmc(std::string_view sentence, RmcRecord& out);

// $GPGSA: fills the GPS half.
bool ParseGpgsa(std::string_view sentence, GsaRecord& out);
// $GNGSA: one constellation per sentence. The half comes from the system id (field 18 of NMEA
// 4.10: 1 GPS, 2 GLONASS); without one, from the satellite numbers (65..96 GLONASS, else GPS).
// Sentences of other systems (Galileo, BeiDou), whose numbers would collide with GPS, and
// sentences without satellites or id leave both halves as they are; DOP and fix type are taken
// from every GN sentence.
bool ParseGngsa(std::string_view sentence, GsaRecord& out);
// $GPGSA, $GLGSA or $GNGSA; `half` gets the half it filled: 0 GPS, 1 GLONASS, -1 none.
bool ParseGsa(std::string_view sentence, GsaRecord& out, int& half);

// Sets `used` of exactly the satellites listed in the 24 slots; every other entry's flag clears.
void MarkUsedSatellites(const GsaRecord& gsa, SatelliteTable& table);

}  // namespace corv
