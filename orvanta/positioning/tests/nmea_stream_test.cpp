// Replays the recorded stream in tests/data (see its header for where it came from).
#include "orvanta/positioning/gnss/nmea_processor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace corv {
namespace {

// The stream is read in binary so the recorded line ends reach the parser unchanged. A file that
// cannot be opened gives an empty string, not an error, which is why RecordedStreamEndState checks
// for it first.
std::string ReadStream()
{
    std::ifstream f(CORV_NMEA_DATA_DIR "/gnss_stream.nmea", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the chunking test compares between two processors, member by member. Take fills it by
// position, so a new member needs its accessor at the same place in Take's list.
struct Snapshot {
    SatelliteTable satellites;
    GgaRecord gga;
    VtgRecord vtg;
    RmcRecord rmc;
    GsaRecord gsa;
    bool rmcValid;
    GnssLabelTexts labels;
    GeoPosition position;
    NmeaFramerStats stats;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const NmeaProcessor& p)
{
    return {p.Satellites(), p.Gga(), p.Vtg(), p.Rmc(), p.Gsa(), p.RmcValid(), p.Labels(), p.Position(), p.Stats()};
}

TEST(NmeaStream, RecordedStreamEndState)
{
    const std::string stream = ReadStream();
    ASSERT_FALSE(stream.empty());
    NmeaProcessor p;
    p.ProcessNmea(stream);
    EXPECT_EQ(p.Stats().badChecksum, 1u);
    EXPECT_EQ(p.Stats().Dropped(), 1u);
    EXPECT_EQ(p.Labels().latitude, "32.846119S");
    EXPECT_EQ(p.Labels().longitude, "117.333961W");
    EXPECT_EQ(p.Labels().utcTime, "083026.0");
    EXPECT_EQ(p.Labels().altitude, "556.4");
    EXPECT_EQ(p.Labels().speed, "12.20");
    EXPECT_EQ(p.Labels().satellitesUsed, "10");  // 7 GPS + 3 GLONASS from the two GN sentences
    EXPECT_EQ(p.Labels().dop, "PDOP:1.8    HDOP:0.9    VDOP:1.5");
    // Satellite 24 has no SNR, 14 has SNR 0; 42 is SBAS; 67 is a used GLONASS satellite.
    EXPECT_EQ(p.Satellites()[23].hasSnr, 0);
    // The table is indexed by satellite number minus one, so 14 sits at [13]. A reported SNR of 0
    // still counts as having one.
    EXPECT_EQ(p.Satellites()[13].hasSnr, 1);
    EXPECT_EQ(p.Satellites()[41].snr, 36);
    EXPECT_EQ(p.Satellites()[66].used, 1);
    EXPECT_EQ(p.Satellites()[2].used, 1);
    EXPECT_EQ(p.Satellites()[13].used, 0);
}

TEST(NmeaStream, ChunkBoundariesDoNotMatter)
{
    const std::string stream = ReadStream();
    NmeaProcessor whole;
    whole.ProcessNmea(stream);
    const Snapshot expected = Take(whole);

    // Both ends are included, so the first and the last round hand over one empty piece, which
    // must change nothing.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        NmeaProcessor p;
        p.ProcessNmea(std::string_view(stream).substr(0, cut));
        p.ProcessNmea(std::string_view(stream).substr(cut));
        ASSERT_EQ(Take(p), expected) << "cut at byte " << cut;
    }
    NmeaProcessor bytewise;
    // The view covers the loop variable alone and is valid just for this call, so the processor
    // has to copy the bytes it keeps between calls.
    for (const char c : stream) bytewise.ProcessNmea(std::string_view(&c, 1));
    EXPECT_EQ(Take(bytewise), expected);
}

// Positions per RMC time ("083016") from our parser, fed sentence by sentence.
std::map<std::string, GeoPosition> OurPositions(const std::string& stream)
{
    std::map<std::string, GeoPosition> out;
    NmeaProcessor p;
    std::istringstream in(stream);
    for (std::string line; std::getline(in, line);) {
        // getline takes the LF but leaves a CR, so adding "\n" restores the line as recorded. The
        // latitude limit keeps epochs without a real position out of the map.
        if (p.ProcessNmea(line + "\n").position && p.Position().latitude > -1000) {
            // Cutting "083026.0" to six characters gives "083026". Later positions under the same
            // RMC time overwrite earlier ones, so the last one of a second stays.
            out[p.Rmc().timeText.substr(0, 6)] = p.Position();
        }
    }
    return out;
}

TEST(NmeaStream, PositionsAgreeWithGpsdecode)
{
    const char* gpsdecode = "/usr/bin/gpsdecode";
    if (access(gpsdecode, X_OK) != 0) GTEST_SKIP() << "gpsdecode (gpsd-clients) is not installed";
    const std::string cmd = std::string("timeout 30 ") + gpsdecode + " < " CORV_NMEA_DATA_DIR "/gnss_stream.nmea";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    while (fgets(buf, sizeof buf, pipe)) output += buf;
    // The limit of 30 seconds in the command ends a hung decoder with a nonzero status, which
    // fails here.
    ASSERT_EQ(pclose(pipe), 0);

    const auto ours = OurPositions(ReadStream());
    // {"class":"TPV",...,"time":"2024-05-12T08:30:16.000Z",...,"lat":32.845118900,"lon":117.335260900,...}
    const std::regex tpv(R"re("class":"TPV".*"time":"[0-9-]+T(\d\d):(\d\d):(\d\d)[^"]*".*"lat":(-?[0-9.]+),"lon":(-?[0-9.]+))re");
    std::istringstream in(output);
    int compared = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, tpv)) continue;
        // For 08:30:16 the three groups join to "083016", the key form OurPositions uses.
        const std::string time = m[1].str() + m[2].str() + m[3].str();
        SCOPED_TRACE(time);
        const auto it = ours.find(time);
        ASSERT_NE(it, ours.end());
        // A millionth of a degree of latitude is about 11 centimetres on the ground.
        EXPECT_NEAR(it->second.latitude, std::stod(m[4].str()), 1e-6);
        EXPECT_NEAR(it->second.longitude, std::stod(m[5].str()), 1e-6);
        ++compared;
    }
    // Twelve epochs, one without a fix; gpsd reports a cycle once it has seen its end.
    EXPECT_GE(compared, 9);
}

}  // namespace
}  // namespace corv
