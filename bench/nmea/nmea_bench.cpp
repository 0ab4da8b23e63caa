// Parses a 100 000-sentence NMEA stream (a GPS + GLONASS receiver's epoch repeated: RMC, VTG, GGA,
// two GSA, five GSV) handed over in 64-byte chunks, as a serial port delivers it. Prints sentences
// per second and the multiple of what a 115200-baud port can carry.
#include "orvanta/positioning/gnss/nmea_processor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Frames a body as a sentence: the checksum is the XOR of the body's bytes, without the $ and the
// *, as two hex digits. "AB" gives 0x41 ^ 0x42 = 0x03, so the result is "$AB*03" plus CR LF.
std::string Nmea(const std::string& body)
{
    unsigned sum = 0;
    // Without the cast, a byte above 0x7F would sign-extend where char is signed, and the sum
    // would no longer fit two hex digits.
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Stops at exactly the requested count, even in the middle of an epoch, and reports it through
// made. At ten sentences an epoch, 100000 take 10000 epochs.
std::string MakeStream(size_t sentences, size_t& made)
{
    std::string stream;
    made = 0;
    for (int epoch = 0; made < sentences; ++epoch) {
        char t[32];
        // The epoch number serves as seconds of the day, wrapping after 24 hours: 3661 becomes
        // 010101.00.
        std::snprintf(t, sizeof t, "%02d%02d%02d.00", epoch / 3600 % 24, epoch / 60 % 60, epoch % 60);
        const std::string time = t;
        const std::vector<std::string> bodies = {
            "GPRMC," + time + ",A,3250.701136,N,11720.123456,E,5.5,54.7,120524,,,A",
            "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A",
            "GPGGA," + time + ",3250.701136,N,11720.123456,E,1,08,0.9,545.4,M,46.9,M,,",
            "GNGSA,A,3,03,06,11,19,22,28,31,,,,,,1.8,0.9,1.5,1",
            "GNGSA,A,3,66,67,75,,,,,,,,,,1.8,0.9,1.5,2",
            "GPGSV,3,1,10,03,45,120,41,06,62,040,44,11,20,300,33,14,08,200,00",
            "GPGSV,3,2,10,19,75,090,47,22,33,250,38,24,12,010,,28,50,170,40",
            "GPGSV,3,3,10,31,05,330,27,42,30,160,36",
            "GLGSV,2,1,05,66,40,060,39,67,70,190,42,75,15,280,30,76,55,350,45",
            "GLGSV,2,2,05,82,03,100,",
        };
        for (const auto& b : bodies) {
            if (made == sentences) break;
            stream += Nmea(b);
            ++made;
        }
    }
    return stream;
}

}  // namespace

int main()
{
    size_t sentences = 0;
    const std::string stream = MakeStream(100000, sentences);
    constexpr size_t kChunk = 64;

    double best = 0;
    for (int run = 0; run < 5; ++run) {
        // A fresh parser for each run, so its sentence count covers one pass over the stream.
        corv::NmeaProcessor p;
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < stream.size(); at += kChunk) {
            // Chunks cut sentences anywhere, so the parser has to carry a partial one over to the
            // next call; substr shortens the last chunk.
            p.ProcessNmea(std::string_view(stream).substr(at, kChunk));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A miscount ends the program before any BENCH line is printed.
        if (p.Stats().sentences != sentences) {
            std::fprintf(stderr, "parsed %zu of %zu sentences\n", p.Stats().sentences, sentences);
            return 1;
        }
        best = std::max(best, sentences / seconds);
    }
    // 115200 baud, 8N1: 11520 bytes per second.
    const double portSentences = 11520.0 / (double(stream.size()) / sentences);
    std::printf("BENCH nmea_sentences_per_s %.0f sentences/s\n", best);
    // With sentences averaging 64 bytes, for example, the port would carry 11520 / 64 = 180 per
    // second.
    std::printf("BENCH nmea_vs_115200_baud_ratio %.0f x\n", best / portSentences);
    return 0;
}
