// IPv4/UDP datagrams of the PPP link: what the sender puts on the wire and what the receiver hands on. The
// reference datagram is RFC 1071's worked example and hand-computed checksums.
#include "orvanta/dataconn/ppp/ppp_udp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corv {
namespace {

const Ipv4Address kSource{10, 64, 64, 2};
const Ipv4Address kDestination{192, 168, 1, 20};

std::vector<std::uint8_t> Datagram(const std::string& payload, std::uint16_t id = 7)
{
    UdpDatagram d{kSource, kDestination, 4321, 6004, payload};
    return BuildUdpDatagram(d, id);
}

TEST(PppUdp, InternetChecksumOfRfc1071)
{
    // RFC 1071 section 3: the words 0001 f203 f4f5 f6f7 sum to ddf2, whose complement is 220d.
    const std::uint8_t words[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    EXPECT_EQ(InternetChecksum(words), 0x220d);
    // An odd count is summed as if a zero octet followed.
    const std::uint8_t odd[] = {0x12, 0x34, 0x56};
    const std::uint8_t padded[] = {0x12, 0x34, 0x56, 0x00};
    EXPECT_EQ(InternetChecksum(odd), InternetChecksum(padded));
}

// "abc" goes out as three octets: total length 31, UDP length 11, and both checksums verify.
TEST(PppUdp, OddPayloadIsNotPaddedOnTheWire)
{
    const auto wire = Datagram("abc");
    ASSERT_EQ(wire.size(), 31u);
    EXPECT_EQ(wire[0], 0x45);
    EXPECT_EQ(wire[2] << 8 | wire[3], 31);
    EXPECT_EQ(wire[24] << 8 | wire[25], 11);
    EXPECT_EQ(std::string(wire.end() - 3, wire.end()), "abc");
    EXPECT_EQ(InternetChecksum(std::span(wire).first(20)), 0) << "header checksum";
    auto parsed = ParseUdpDatagram(wire);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->payload, "abc");
    EXPECT_EQ(parsed->sourcePort, 4321);
    EXPECT_EQ(parsed->destinationPort, 6004);
    EXPECT_EQ(parsed->source, kSource);
}

// The UDP checksum on the wire against RFC 768's sum worked out here: the pseudo header (source, destination,
// zero octet and protocol 17, UDP length), the UDP header with its checksum field 0, the payload, all as 16-bit
// words; the one's-complement sum complemented, and a result of 0 sent as all ones.
TEST(PppUdp, UdpChecksumIsTheSumOfPseudoHeaderAndSegment)
{
    const struct Row {
        const char* what;
        std::string payload;
        std::vector<std::uint16_t> words;
        std::uint16_t figure;  // worked out by hand from the words
    } rows[] = {
        {"abc, its last octet summed as the high half of a word", "abc",
         {0x0A40, 0x4002, 0xC0A8, 0x0114, 0x0011, 0x000B,  // 10.64.64.2, 192.168.1.20, 0 17, length 11
          0x10E1, 0x1774, 0x000B, 0x0000,                  // ports 4321 and 6004, length 11, checksum 0
          0x6162, 0x6300},
         0x0722},
        // Without the payload the words sum to 0x3479; 0xCB86 makes them all ones, whose complement is 0.
        {"a sum of all ones: 0 goes out as 0xFFFF", "\xCB\x86",
         {0x0A40, 0x4002, 0xC0A8, 0x0114, 0x0011, 0x000A, 0x10E1, 0x1774, 0x000A, 0x0000, 0xCB86},
         0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::uint32_t sum = 0;
        for (std::uint16_t word : row.words)
            sum += word;
        while (sum > 0xFFFF)
            sum = (sum & 0xFFFF) + (sum >> 16);
        const std::uint16_t complement = std::uint16_t(~sum);
        const std::uint16_t expected = complement == 0 ? 0xFFFF : complement;
        ASSERT_EQ(expected, row.figure) << "the words written out";
        const auto wire = Datagram(row.payload);
        EXPECT_EQ(wire[26] << 8 | wire[27], expected);
    }
}

TEST(PppUdp, ReceiverRefusesDamagedAndOversizedDatagrams)
{
    const auto good = Datagram(std::string("hello\0world", 11));
    struct Row {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        UdpRejection why;
    };
    const Row rows[] = {
        {"intact", [](auto&) {}, UdpRejection::None},
        {"IPv6", [](auto& p) { p[0] = 0x60; }, UdpRejection::NotIpv4},
        {"header length below 20", [](auto& p) { p[0] = 0x44; }, UdpRejection::BadHeader},
        {"total length past the octets", [](auto& p) { p[3] = 0xFF; }, UdpRejection::BadHeader},
        {"header checksum", [](auto& p) { p[8] ^= 1; }, UdpRejection::BadHeaderChecksum},
        {"UDP length past the packet", [](auto& p) { p[25] += 1; }, UdpRejection::BadUdpLength},
        {"UDP length below its header", [](auto& p) { p[24] = 0; p[25] = 4; }, UdpRejection::BadUdpLength},
        {"payload changed", [](auto& p) { p.back() ^= 0x20; }, UdpRejection::BadUdpChecksum},
        {"checksum 0: none sent", [](auto& p) { p.back() ^= 0x20; p[26] = p[27] = 0; }, UdpRejection::None},
        {"TCP",
         [](auto& p) {
             p[9] = 6;
             p[10] = p[11] = 0;
             const std::uint16_t sum = InternetChecksum(std::span(p).first(20));
             p[10] = std::uint8_t(sum >> 8);
             p[11] = std::uint8_t(sum);
         },
         UdpRejection::NotUdp},
        {"truncated to its header", [](auto& p) { p.resize(10); }, UdpRejection::BadHeader},
        {"nothing", [](auto& p) { p.clear(); }, UdpRejection::NotIpv4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto packet = good;
        row.damage(packet);
        UdpRejection why = UdpRejection::NotUdp;
        auto parsed = ParseUdpDatagram(packet, &why);
        EXPECT_EQ(why, row.why);
        EXPECT_EQ(parsed.has_value(), row.why == UdpRejection::None);
    }

    // Options in the header: the UDP header starts where the header length says.
    std::vector<std::uint8_t> withOptions = good;
    withOptions.insert(withOptions.begin() + 20, {1, 1, 1, 0});
    withOptions[0] = 0x46;
    const int total = int(withOptions.size());
    withOptions[2] = std::uint8_t(total >> 8);
    withOptions[3] = std::uint8_t(total);
    withOptions[10] = withOptions[11] = 0;
    const std::uint16_t sum = InternetChecksum(std::span(withOptions).first(24));
    withOptions[10] = std::uint8_t(sum >> 8);
    withOptions[11] = std::uint8_t(sum);
    auto parsed = ParseUdpDatagram(withOptions);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->payload, std::string("hello\0world", 11));
}

}  // namespace
}  // namespace corv
