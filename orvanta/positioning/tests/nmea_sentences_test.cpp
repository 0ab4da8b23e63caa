#include "orvanta/positioning/gnss/nmea_fields.h"
#include "orvanta/positioning/gnss/nmea_framer.h"
#include "orvanta/positioning/gnss/nmea_processor.h"
#include "orvanta/positioning/gnss/nmea_sentences.h"
#include "orvanta/positioning/tests/nmea_test_util.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

using test::Nmea;
using test::Sentence;

TEST(NmeaFields, Conversions)
{
    struct IntRow {
        const char* text;
        int value;
    };
    const IntRow ints[] = {{"", -1},    {"A", 1},    {"D", 2},  {"E", 3},   {"M", 4},   {"N", 5}, {"S", 6},
                           {"V", 7},    {"W", 8},    {"AA", 0}, {"08", 8},  {" 12x", 12}, {"-3", -3},
                           {"x1", 0},   {"3.9", 3}};
    for (const auto& r : ints) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(NmeaFieldToInt(r.text), r.value);
    }
    struct DoubleRow {
        const char* text;
        double value;
    };
    const DoubleRow doubles[] = {{"", -1}, {"545.4", 545.4}, {"-32.9", -32.9}, {" 1e2", 100}, {".5", 0.5},
                                 {"abc", 0}, {"nan", 0}, {"12.5M", 12.5}};
    for (const auto& r : doubles) {
        SCOPED_TRACE(r.text);
        EXPECT_DOUBLE_EQ(NmeaFieldToDouble(r.text), r.value);
    }
    const DoubleRow degrees[] = {{"3250.5", 32 + 50.5 / 60}, {"3250.701136", 32 + 50.701136 / 60},
                                 {"11720.123456", 117 + 20.123456 / 60}, {"00020.5", 20.5 / 60},
                                 {"3250", -1}, {"", -1},
                                 // fewer than two digits before the point: minutes only, never a
                                 // negative-length cut
                                 {".5", 0.5 / 60}, {"5.3", 5.3 / 60}, {"45.0", 45.0 / 60}};
    for (const auto& r : degrees) {
        SCOPED_TRACE(r.text);
        EXPECT_NEAR(NmeaDegreesToDecimal(r.text), r.value, 1e-12);
    }
}

TEST(NmeaFields, SplitAtCommasUntilTheStar)
{
    const NmeaFields f("$GPVTG,054.7,T,,M*25");
    EXPECT_EQ(f.Tag(), "$GPVTG");
    EXPECT_EQ(f.Count(), 4u);
    EXPECT_EQ(f[1], "054.7");
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "M");
    EXPECT_EQ(f[9], "");
    EXPECT_FALSE(NmeaFields("$GPGGA*00").HasComma());
}

TEST(NmeaChecksum, ExactButTolerant)
{
    struct Row {
        std::string sentence;
        bool ok;
        bool malformed;
    };
    const std::string good = Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    std::string lower = good;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower.replace(0, lower.find('*'), good.substr(0, good.find('*')));
    std::string wrong = good;
    wrong[wrong.size() - 1] = wrong.back() == '0' ? '1' : '0';
    const Row rows[] = {
        {good, true, false},
        {lower, true, false},  // lower-case hex digits
        {wrong, false, false},
        {"$GPGSA,A,3", true, false},  // no checksum sent
        {"$GPGSA,A,3*", false, true},
        {"$GPGSA,A,3*4", false, true},
        {"$GPGSA,A,3*4G", false, true},
        {"$GPGSA,A,3*412", false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sentence);
        bool malformed = false;
        EXPECT_EQ(NmeaChecksumOk(r.sentence, malformed), r.ok);
        EXPECT_EQ(malformed, r.malformed);
    }
}

TEST(NmeaGsv, BlocksAndSetEnd)
{
    SatelliteTable table{};
    table[6].used = 1;
    // Block 07 has no position; 120 and 0 are skipped and 09 still read.
    EXPECT_FALSE(ParseGsv(Sentence("GPGSV,3,1,11,07,,,38,120,10,20,30,00,10,20,30,09,45,270,"), table));
    EXPECT_EQ(table[6], (SatelliteInfo{0, 1, 1, -1, -1, 38}));
    EXPECT_EQ(table[8], (SatelliteInfo{1, 0, 0, 45, 270, -1}));
    EXPECT_TRUE(ParseGsv(Sentence("GPGSV,3,3,11,10,05,010,20"), table));
    EXPECT_EQ(table[9], (SatelliteInfo{1, 1, 0, 5, 10, 20}));
    // GLONASS numbers; a trailing NMEA 4.10 signal id is not a block.
    EXPECT_TRUE(ParseGsv(Sentence("GLGSV,1,1,01,70,30,100,35,1"), table));
    EXPECT_EQ(table[69], (SatelliteInfo{1, 1, 0, 30, 100, 35}));

    const SatelliteTable before = table;
    EXPECT_FALSE(ParseGsv(Sentence("GPGSV,3,,11,11,45,270,40"), table));  // empty message number
    EXPECT_FALSE(ParseGsv(Sentence("BDGSV,1,1,01,11,45,270,40"), table));
    EXPECT_EQ(table, before);

    EXPECT_TRUE(IsFirstGsvMessage(Sentence("GPGSV,3,1,11,07,,,38")));
    EXPECT_FALSE(IsFirstGsvMessage(Sentence("GPGSV,3,2,11,07,,,38")));
    EXPECT_TRUE(IsFirstGsvMessage(Sentence("GLGSV,2,1,05,66,40,060,39")));
    EXPECT_FALSE(IsFirstGsvMessage(Sentence("GAGSV,2,1,05,66,40,060,39")));

    // A block cut short after its azimuth keeps the satellite, with an unknown SNR.
    EXPECT_TRUE(ParseGsv(Sentence("GPGSV,1,1,02,12,30,200,41,24,45,120"), table));
    EXPECT_EQ(table[23], (SatelliteInfo{1, 0, 0, 45, 120, -1}));
    EXPECT_EQ(table[11].snr, 41);
    EXPECT_EQ(GsvSignalId(Sentence("GPGSV,1,1,01,12,30,200,41,8")), 8);
    EXPECT_EQ(GsvSignalId(Sentence("GPGSV,1,1,02,12,30,200,41,24,45,120")), 0);

    // Without "*" only the blocks before the cut are read.
    SatelliteTable cut{};
    EXPECT_FALSE(ParseGsv("$GPGSV,2,1,05,12,30,200,41,24,45,12", cut));
    EXPECT_EQ(cut[11], (SatelliteInfo{1, 1, 0, 30, 200, 41}));
    EXPECT_EQ(cut[23], SatelliteInfo{});
}

TEST(NmeaFix, GgaRmcVtgFieldsAndLabels)
{
    GgaRecord gga;
    ASSERT_TRUE(ParseGga(Sentence("GPGGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,"), gga));
    EXPECT_DOUBLE_EQ(gga.latitude, 3250.701136);
    EXPECT_EQ(gga.latitudeHemisphere, kNmeaN);
    EXPECT_EQ(gga.satellitesUsed, 8);
    EXPECT_DOUBLE_EQ(gga.altitude, 545.4);
    EXPECT_DOUBLE_EQ(gga.differentialAge, -1);
    EXPECT_FALSE(ParseGga(Sentence("GPGSA,083015.00,3250.701136,N"), gga));
    EXPECT_FALSE(ParseGga(Sentence("PQGGA,083015.00,3250.701136,N"), gga));

    struct RmcRow {
        const char* body;
        const char* time;
        const char* date;
        const char* latitude;
        const char* longitude;
        GeoPosition position;
    };
    const RmcRow rmcRows[] = {
        {"GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A", "083015.0", "120524", "32.845019N",
         "117.335391E", {32.8450189333, 117.3353909333}},
        {"GPRMC,083015.00,A,3250.701136,S,00020.5,W,,,120524,,,A", "083015.0", "120524", "32.845019S", "0.341667W",
         {-32.8450189333, -0.3416666667}},
        {"GPRMC,083015.00,A,3250.701136,N,,,,,120524,,,A", "083015.0", "120524", "32.845019N", "---",
         {32.8450189333, -1000}},
        {"GPRMC,,V,,,,,,,,,,N", "---", "---", "---", "---", {-1000, -1000}},
    };
    for (const auto& r : rmcRows) {
        SCOPED_TRACE(r.body);
        RmcRecord rmc;
        ASSERT_TRUE(ParseRmc(Sentence(r.body), rmc));
        GnssLabelTexts labels;
        ShowTimeAndPosition(rmc, labels);
        EXPECT_EQ(labels.utcTime, r.time);
        EXPECT_EQ(labels.utcDate, r.date);
        EXPECT_EQ(labels.latitude, r.latitude);
        EXPECT_EQ(labels.longitude, r.longitude);
        const GeoPosition p = SignedPosition(rmc);
        EXPECT_NEAR(p.latitude, r.position.latitude, 1e-9);
        EXPECT_NEAR(p.longitude, r.position.longitude, 1e-9);
    }

    // The time label rounds as a time: the tenth carries into seconds, minutes and hours.
    const std::pair<double, const char*> times[] = {
        {83015.0, "083015.0"},  {83015.04, "083015.0"}, {83015.06, "083015.1"}, {135659.97, "135700.0"},
        {135659.997, "135700.0"}, {125959.96, "130000.0"}, {235959.96, "000000.0"}, {0.0, "000000.0"},
    };
    for (const auto& [field, shown] : times)
        EXPECT_EQ(FormatUtcTime(field), shown) << field;

    struct VtgRow {
        const char* body;
        const char* speed;
    };
    const VtgRow vtgRows[] = {
        {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A", "10.20"},
        {"GPVTG,054.7,T,034.4,M,,N,,K,N", "---"},  // no speed is not -1 km/h
    };
    for (const auto& r : vtgRows) {
        SCOPED_TRACE(r.body);
        VtgRecord vtg;
        ASSERT_TRUE(ParseVtg(Sentence(r.body), vtg));
        GnssLabelTexts labels;
        ShowSpeed(vtg, labels);
        EXPECT_EQ(labels.speed, r.speed);
    }
}

TEST(NmeaGsa, HalvesFromSystemIdOrNumbers)
{
    struct Step {
        const char* body;
        std::array<int, 3> gpsHead;  // first three GPS slots after the step
        std::array<int, 3> gloHead;
    };
    const Step steps[] = {
        {"GNGSA,A,3,03,06,11,,,,,,,,,,1.8,0.9,1.5,1", {3, 6, 11}, {0, 0, 0}},
        {"GNGSA,A,3,66,67,,,,,,,,,,,1.8,0.9,1.5,2", {3, 6, 11}, {66, 67, -1}},
        // An odd number of GN sentences per epoch does not swap the halves.
        {"GNGSA,A,3,66,75,76,,,,,,,,,,1.8,0.9,1.5,2", {3, 6, 11}, {66, 75, 76}},
        // No system id: the numbers decide.
        {"GNGSA,A,3,04,05,,,,,,,,,,,2.0,1.0,1.7", {4, 5, -1}, {66, 75, 76}},
        {"GNGSA,A,3,70,,,,,,,,,,,,2.0,1.0,1.7", {4, 5, -1}, {70, -1, -1}},
        // BeiDou numbers would land on GPS satellites: neither half changes.
        {"GNGSA,A,3,07,10,,,,,,,,,,,2.0,1.0,1.7,4", {4, 5, -1}, {70, -1, -1}},
        // $GPGSA fills only the GPS half.
        {"GPGSA,A,3,12,,,,,,,,,,,,2.5,1.3,2.1", {12, -1, -1}, {70, -1, -1}},
    };
    GsaRecord gsa;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.body);
        const std::string sentence = Sentence(s.body);
        ASSERT_TRUE(sentence.compare(1, 5, "GPGSA") == 0 ? ParseGpgsa(sentence, gsa) : ParseGngsa(sentence, gsa));
        EXPECT_EQ((std::array<int, 3>{gsa.satellites[0], gsa.satellites[1], gsa.satellites[2]}), s.gpsHead);
        EXPECT_EQ((std::array<int, 3>{gsa.satellites[12], gsa.satellites[13], gsa.satellites[14]}), s.gloHead);
    }
    GnssLabelTexts labels;
    ShowDop(gsa, labels);
    EXPECT_EQ(labels.dop, "PDOP:2.5    HDOP:1.3    VDOP:2.1");
    EXPECT_EQ(labels.locatingType, "3D");
    EXPECT_EQ(labels.satellitesUsed, "2");  // 12 and 70: both halves count

    gsa.pdop = -1;
    gsa.fixType = 5;
    ShowDop(gsa, labels);
    EXPECT_EQ(labels.dop, "PDOP:---    HDOP:1.3    VDOP:2.1");
    EXPECT_EQ(labels.locatingType, "---");

    SatelliteTable table{};
    table[3].used = 1;
    MarkUsedSatellites(gsa, table);
    EXPECT_EQ(table[11].used, 1);
    EXPECT_EQ(table[69].used, 1);
    EXPECT_EQ(table[3].used, 0);  // no longer in the fix
}

class NmeaProcessorTest : public ::testing::Test {
protected:
    NmeaChanges Feed(std::initializer_list<std::string_view> bodies)
    {
        std::string chunk;
        for (const auto b : bodies) chunk += Nmea(b);
        return p.ProcessNmea(chunk);
    }
    NmeaProcessor p;
};

TEST_F(NmeaProcessorTest, GsvSetsClearOnlyTheirOwnSystem)
{
    // Composed by hand: two epochs of a GPS + GLONASS receiver that sends GLONASS first.
    Feed({"GLGSV,1,1,02,66,40,060,39,67,20,100,30", "GPGSV,2,1,05,03,45,120,41", "GPGSV,2,2,05,04,45,120,41"});
    EXPECT_EQ(p.Satellites()[65].hasPosition, 1);  // the GPS set did not wipe GLONASS
    EXPECT_EQ(p.Satellites()[2].snr, 41);
    EXPECT_FALSE(Feed({"GLGSV,2,1,05,66,40,060,39"}).satellites);  // next epoch: 67 has set
    EXPECT_EQ(p.Satellites()[66].hasPosition, 0);
    EXPECT_EQ(p.Satellites()[2].snr, 41);  // GPS stays until its own next set
    EXPECT_FALSE(Feed({"GPGSV,3,1,09,05,45,120,41"}).satellites);
    EXPECT_EQ(p.Satellites()[2].hasPosition, 0);
    EXPECT_EQ(p.Satellites()[65].hasPosition, 1);
    EXPECT_TRUE(Feed({"GPGSV,3,3,09,06,45,120,41"}).satellites);
}

TEST_F(NmeaProcessorTest, GsvSetsOfSeveralSignalsMerge)
{
    // Composed by hand: an NMEA 4.10 receiver lists GPS L1 (signal 1) and L5 (signal 8) in two
    // sets per epoch; satellite 24 is tracked on L1 only, 03 on both.
    const auto epoch = [&](const char* l1, const char* l5) {
        Feed({l1, l5, "GPGLL,3250.701136,N,11720.123456,E,083015.00,A,A"});
    };
    epoch("GPGSV,1,1,02,03,45,120,41,24,30,200,35,1", "GPGSV,1,1,01,03,45,120,38,8");
    EXPECT_EQ(p.Satellites()[23].snr, 35);  // the L5 set did not clear the L1 set
    EXPECT_EQ(p.Satellites()[2].snr, 41);   // the stronger signal of 03 stays
    epoch("GPGSV,1,1,01,03,46,121,40,1", "GPGSV,1,1,01,03,46,121,,8");
    EXPECT_EQ(p.Satellites()[23].hasPosition, 0);  // a new epoch: 24 has set
    EXPECT_EQ(p.Satellites()[2], (SatelliteInfo{1, 1, 0, 46, 121, 40}));
}

TEST_F(NmeaProcessorTest, UsedFlagsFollowTheirOwnSystemAndTheFix)
{
    // Composed by hand: GPS and GLONASS in the fix, then GLONASS drops out of the receiver's GSA
    // run, then the fix is lost while the receiver still lists satellites.
    Feed({"GNGSA,A,3,03,06,,,,,,,,,,,1.8,0.9,1.5,1", "GNGSA,A,3,66,67,,,,,,,,,,,1.8,0.9,1.5,2",
          "GPGSV,1,1,02,03,45,120,41,06,10,20,30"});
    EXPECT_EQ(p.Satellites()[2].used, 1);
    EXPECT_EQ(p.Satellites()[65].used, 1);
    EXPECT_EQ(p.Labels().satellitesUsed, "4");

    Feed({"GPGSA,A,3,03,,,,,,,,,,,,1.8,0.9,1.5", "GPGSV,1,1,02,03,45,120,41,06,10,20,30"});
    EXPECT_EQ(p.Satellites()[2].used, 1);
    EXPECT_EQ(p.Satellites()[5].used, 0);
    EXPECT_EQ(p.Satellites()[65].used, 0);  // not confirmed in this epoch
    EXPECT_EQ(p.Labels().satellitesUsed, "1");

    // A GLGSA updates the GLONASS half only.
    Feed({"GPGSA,A,3,03,,,,,,,,,,,,1.8,0.9,1.5", "GLGSA,A,3,70,,,,,,,,,,,,1.8,0.9,1.5", "GPRMC,,V,,,,,,,,,,N"});
    EXPECT_EQ(p.Satellites()[2].used, 1);
    EXPECT_EQ(p.Satellites()[69].used, 1);

    Feed({"GNGSA,A,1,03,06,,,,,,,,,,,99.0,99.0,99.0,1", "GNGSA,A,1,66,,,,,,,,,,,,99.0,99.0,99.0,2",
          "GPRMC,,V,,,,,,,,,,N"});
    for (int i = 0; i < kSatelliteCount; ++i) ASSERT_EQ(p.Satellites()[i].used, 0) << i + 1;
    EXPECT_EQ(p.Labels().locatingType, "no fix");
    EXPECT_EQ(p.Labels().satellitesUsed, "0");
}

TEST_F(NmeaProcessorTest, UsedFlagsSurviveTheNextGsvSet)
{
    // GSA first, then the GSV set of the same epoch: the charts still show 03 as used.
    Feed({"GNGSA,A,3,03,06,,,,,,,,,,,1.8,0.9,1.5,1", "GPGSV,1,1,02,03,45,120,41,05,10,20,30"});
    EXPECT_EQ(p.Satellites()[2].used, 1);
    EXPECT_EQ(p.Satellites()[4].used, 0);
    EXPECT_EQ(p.Satellites()[2].snr, 41);
}

TEST_F(NmeaProcessorTest, AltitudeWaitsForValidRmc)
{
    Feed({"GPGGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,"});
    EXPECT_EQ(p.Labels().altitude, "---");
    EXPECT_EQ(p.Labels().satellitesUsed, "8");
    Feed({"GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A",
          "GPGGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,"});
    EXPECT_EQ(p.Labels().altitude, "545.4");
    p.ClearRmcValid();
    Feed({"GPGGA,083016.00,3250.701136,N,11720.123456,E,1,,0.9,545.4,M,46.9,M,,"});
    EXPECT_EQ(p.Labels().altitude, "---");
    EXPECT_EQ(p.Labels().satellitesUsed, "0");
}

TEST_F(NmeaProcessorTest, FixFromEveryTalker)
{
    struct Row {
        const char* talker;
        bool read;
    };
    const Row rows[] = {{"GN", true}, {"GL", true}, {"GA", true}, {"BD", true},
                        {"GB", true}, {"QZ", true}, {"GP", true}, {"PQ", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.talker);
        NmeaProcessor q;
        const std::string t = r.talker;
        std::string chunk = Nmea(t + "RMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A") +
                            Nmea(t + "VTG,054.7,T,034.4,M,005.5,N,010.2,K,A") +
                            Nmea(t + "GGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,");
        const auto changes = q.ProcessNmea(chunk);
        EXPECT_EQ(changes.position, r.read);
        EXPECT_EQ(q.Labels().latitude, r.read ? "32.845019N" : "");
        EXPECT_EQ(q.Labels().speed, r.read ? "10.20" : "");
        EXPECT_EQ(q.Labels().altitude, r.read ? "545.4" : "");
    }
}

TEST_F(NmeaProcessorTest, GpWinsWithinAnEpoch)
{
    // Composed by hand: a receiver sending GP and GN for each epoch, GN second with a different
    // solution, then an epoch with GN only.
    Feed({"GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A",
          "GNRMC,083015.00,A,3251.000000,N,11721.000000,E,5.5,54.7,120524,,,A",
          "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A", "GNVTG,054.7,T,034.4,M,005.5,N,020.4,K,A"});
    EXPECT_EQ(p.Labels().latitude, "32.845019N");
    EXPECT_EQ(p.Labels().speed, "10.20");
    Feed({"GNRMC,083016.00,A,3251.000000,N,11721.000000,E,5.5,54.7,120524,,,A",
          "GNVTG,054.7,T,034.4,M,005.5,N,020.4,K,A"});
    EXPECT_EQ(p.Labels().latitude, "32.850000N");
    EXPECT_EQ(p.Labels().speed, "20.40");
    // GNGNS, GLL, ZDA and other talkers' GSV change nothing.
    const GnssLabelTexts before = p.Labels();
    const auto changes = Feed({"GNGNS,083017.00,3250.701136,N,11720.123456,E,AN,08,0.9,545.4,46.9,,",
                               "BDGSV,1,1,01,07,40,100,35", "GNGLL,3250.701136,N,11720.123456,E,083017.00,A,A",
                               "GNZDA,083017.00,12,05,2024,00,00"});
    EXPECT_FALSE(changes.labels || changes.position || changes.satellites);
    EXPECT_EQ(p.Labels(), before);
}

TEST_F(NmeaProcessorTest, RunsOfCrEndALine)
{
    // Composed by hand: CR CR LF and CR CR CR LF line ends.
    const std::string rmc = Sentence("GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A");
    const std::string vtg = Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A");
    p.ProcessNmea(rmc + "\r\r\n" + vtg + "\r\r\r\n");
    EXPECT_EQ(p.Labels().latitude, "32.845019N");
    EXPECT_EQ(p.Labels().speed, "10.20");
    EXPECT_EQ(p.Stats().Dropped(), 0u);
    p.ProcessNmea("$GPVTG,054.7,T\r,034.4,M,005.5,N,010.2,K,A\r\n");  // a CR inside still spoils it
    EXPECT_EQ(p.Stats().malformed, 1u);
}

TEST_F(NmeaProcessorTest, DamagedInputIsDroppedAndCounted)
{
    std::string bad = Nmea("GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A");
    bad[20] = '9';  // a line error in the latitude
    p.ProcessNmea(bad);
    p.ProcessNmea("$\r\n$\n$GP\x01GGA\r\n");
    p.ProcessNmea("$GPRMC,1*zz\r\n");
    p.ProcessNmea("$GPVTG,0" + Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A"));
    EXPECT_EQ(p.Position(), GeoPosition{});
    EXPECT_EQ(p.Labels().speed, "10.20");
    const auto& s = p.Stats();
    EXPECT_EQ(s.badChecksum, 1u);
    EXPECT_EQ(s.malformed, 2u);
    EXPECT_EQ(s.interrupted, 1u);
    EXPECT_EQ(s.sentences, 3u);  // the two bare "$" lines and the VTG

    // A stream that never sends LF cannot grow the buffer without end.
    p.ProcessNmea("$GPGSV" + std::string(100000, ','));
    EXPECT_EQ(p.Stats().overlong, 1u);
}

TEST_F(NmeaProcessorTest, ALineWithoutStarCountsOnlyWithAllItsFields)
{
    // Without "*" a line may have lost its tail on the wire: it is read only when the last field
    // the parser needs still ends in its comma; otherwise the last fix stays as it was.
    struct Row {
        const char* line;
        bool taken;
    };
    const Row rows[] = {
        {"$GPRMC,083016.00,A,3250.70", false},
        {"$GPRMC,083016.00,A,3251.000000,N,11721.000000,E,5.5,54.7,120524,,,A", false},
        {"$GPRMC,083016.00,A,3251.000000,N,11721.000000,E,5.5,54.7,120524,,,A,V", true},
        {"$GPGGA,083016.00,3251.000000,N,11721.000000,E,1,09,0.9,546.0,M,46.9,M,,", false},
        {"$GPGGA,083016.00,3251.000000,N,11721.000000,E,1,09,0.9,546.0,M,46.9,M,,,", true},
        {"$GPVTG,054.7,T,034.4,M,006.0,N,011.1", false},
        {"$GPVTG,054.7,T,034.4,M,006.0,N,011.1,K,A", false},
        {"$GPVTG,054.7,T,034.4,M,006.0,N,011.1,K,A,", true},
        {"$GPGSA,A,3,04,05,,09", false},
        {"$GPGSA,A,3,04,05,,,,,,,,,,,2.0,1.0,1.7", false},
        {"$GNGSA,A,3,04,05,,,,,,,,,,,2.0,1.0,1.7,1", true},
        {"$GPGSV,3,1,12,07,40,12", false},
        {"$GPGSV,1,1,01,07,40,120,35", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        NmeaProcessor q;
        q.ProcessNmea(Nmea("GPGSA,A,3,03,06,,,,,,,,,,,1.8,0.9,1.5") +
                      Nmea("GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A") +
                      Nmea("GPGGA,083015.00,3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,") +
                      Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A"));
        const NmeaProcessor before = q;
        ASSERT_EQ(before.Labels().latitude, "32.845019N");
        const auto changes = q.ProcessNmea(std::string(r.line) + "\r\n");
        EXPECT_EQ(changes.labels, r.taken);
        EXPECT_EQ(q.Labels() != before.Labels(), r.taken);
        if (r.taken) continue;
        EXPECT_EQ(q.Rmc(), before.Rmc());
        EXPECT_EQ(q.Gga(), before.Gga());
        EXPECT_EQ(q.Vtg(), before.Vtg());
        EXPECT_EQ(q.Gsa(), before.Gsa());
        EXPECT_EQ(q.Satellites(), before.Satellites());
        EXPECT_EQ(q.Position(), before.Position());
    }
}

TEST_F(NmeaProcessorTest, SentenceSplitAcrossChunks)
{
    const std::string rmc = Nmea("GPRMC,083015.00,A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A");
    EXPECT_FALSE(p.ProcessNmea(rmc.substr(0, 30)).position);
    EXPECT_FALSE(p.ProcessNmea(rmc.substr(30, rmc.size() - 31)).position);  // all but the LF
    EXPECT_TRUE(p.ProcessNmea("\n").position);
    EXPECT_EQ(p.Labels().latitude, "32.845019N");
}

}  // namespace
}  // namespace corv
