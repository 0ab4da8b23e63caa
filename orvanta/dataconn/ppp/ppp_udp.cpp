/*
 * Builds and takes apart IPv4 packets that carry one UDP datagram, working on raw octets in
 * network byte order. Both directions share one checksum path: the words are summed without
 * folding, from a pseudo header or a previous span if there is one, and folded and complemented
 * once at the end. When building, each checksum is written last, over a field that is still zero.
 * When parsing, each length is checked before the octets it covers are read, and the first check
 * that fails gives the reason.
 */
#include "orvanta/dataconn/ppp/ppp_udp.h"

#include <algorithm>

namespace corv {

namespace {

// Writes the high octet first, so 0x1234 is stored as 12 34. The caller must leave room for two
// octets at the offset.
void Put16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v)
{
    out[at] = std::uint8_t(v >> 8);
    out[at + 1] = std::uint8_t(v);
}

// The one's-complement sum of RFC 1071 before folding: 16-bit words, an odd last octet as the high half.
std::uint64_t WordSum(std::span<const std::uint8_t> octets, std::uint64_t sum)
{
    std::size_t i = 0;
    for (; i + 1 < octets.size(); i += 2)
        sum += std::uint32_t(octets[i] << 8 | octets[i + 1]);
    // Octets 01 02 03 add 0x0102 and 0x0300, giving 0x0402. Only the last span of a chained sum
    // may have an odd length, or the words after it would be paired wrongly.
    if (i < octets.size())
        sum += std::uint32_t(octets[i] << 8);
    return sum;
}

std::uint16_t FoldAndComplement(std::uint64_t sum)
{
    // Adding the carry back can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 0x0001,
    // and the result is 0xFFFE.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

std::uint16_t Get16(std::span<const std::uint8_t> in, std::size_t at) { return std::uint16_t(in[at] << 8 | in[at + 1]); }

// Returned unfolded, to be the starting value for the sum over the segment. Four address words,
// the protocol number 17 and the length fit easily in 32 bits.
std::uint32_t PseudoHeaderSum(const Ipv4Address& source, const Ipv4Address& destination, std::size_t udpLength)
{
    std::uint32_t sum = 0;
    sum += std::uint32_t(source[0] << 8 | source[1]) + std::uint32_t(source[2] << 8 | source[3]);
    sum += std::uint32_t(destination[0] << 8 | destination[1]) + std::uint32_t(destination[2] << 8 | destination[3]);
    sum += 17;
    sum += std::uint32_t(udpLength);
    return sum;
}

}  // namespace

// Over octets that already hold their correct checksum the result is 0, which is how
// ParseUdpDatagram verifies both checksums.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> octets, std::uint32_t sum)
{
    return FoldAndComplement(WordSum(octets, sum));
}

std::uint16_t IpHeaderChecksum(std::span<const std::uint8_t> header) { return InternetChecksum(header); }

std::uint16_t UdpChecksum(const Ipv4Address& source, const Ipv4Address& destination,
                          std::span<const std::uint8_t> udpHeader, std::span<const std::uint8_t> payload)
{
    // The header has an even length, so the payload's words line up behind it where it stands.
    const std::uint64_t sum = WordSum(
        payload, WordSum(udpHeader, PseudoHeaderSum(source, destination, udpHeader.size() + payload.size())));
    const std::uint16_t checksum = FoldAndComplement(sum);
    // On the wire a UDP checksum of 0 means that none was computed, so a computed 0 goes out as
    // 0xFFFF, its equal in one's complement.
    return checksum == 0 ? 0xFFFF : checksum;
}

std::array<std::uint8_t, kUdpHeadersOctets> BuildUdpHeaders(const UdpDatagram& d, std::uint16_t identification)
{
    // Both length fields have 16 bits, so the payload may hold at most 65507 octets (65535 less
    // the 28 header octets).
    const std::size_t udpLength = kUdpHeaderOctets + d.payload.size();
    const std::size_t total = kIpv4HeaderOctets + udpLength;
    std::array<std::uint8_t, kUdpHeadersOctets> out{};
    out[0] = 0x45;
    Put16(out, 2, std::uint16_t(total));
    Put16(out, 4, identification);
    out[8] = 0x80;
    out[9] = 17;
    for (int i = 0; i < 4; ++i) {
        out[12 + i] = d.source[i];
        out[16 + i] = d.destination[i];
    }
    // Must come after the other IPv4 fields are set and while octets 10 and 11 are still zero,
    // since the sum covers them all.
    Put16(out, 10, IpHeaderChecksum(std::span(out).first(kIpv4HeaderOctets)));

    Put16(out, 20, d.sourcePort);
    Put16(out, 22, d.destinationPort);
    Put16(out, 24, std::uint16_t(udpLength));
    const std::span payload(reinterpret_cast<const std::uint8_t*>(d.payload.data()), d.payload.size());
    // The same order holds here: ports and length are in place and octets 26 and 27 are still
    // zero.
    Put16(out, 26, UdpChecksum(d.source, d.destination, std::span(out).subspan(kIpv4HeaderOctets), payload));
    return out;
}

std::vector<std::uint8_t> BuildUdpDatagram(const UdpDatagram& d, std::uint16_t identification)
{
    const auto headers = BuildUdpHeaders(d, identification);
    std::vector<std::uint8_t> out(headers.size() + d.payload.size());
    std::copy(headers.begin(), headers.end(), out.begin());
    std::copy(d.payload.begin(), d.payload.end(), out.begin() + long(headers.size()));
    return out;
}

std::optional<UdpDatagram> ParseUdpDatagram(std::span<const std::uint8_t> packet, UdpRejection* why)
{
    auto refuse = [why](UdpRejection r) -> std::optional<UdpDatagram> {
        if (why)
            *why = r;
        return std::nullopt;
    };
    if (why)
        *why = UdpRejection::None;
    if (packet.empty() || packet[0] >> 4 != 4)
        return refuse(UdpRejection::NotIpv4);
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 octets, and larger values mean
    // options follow.
    const std::size_t headerLength = std::size_t(packet[0] & 0x0F) * 4;
    // From here on at least 20 octets are present, so the fixed header offsets can be read.
    if (headerLength < kIpv4HeaderOctets || packet.size() < headerLength)
        return refuse(UdpRejection::BadHeader);
    const std::size_t total = Get16(packet, 2);
    if (total < headerLength || total > packet.size())
        return refuse(UdpRejection::BadHeader);
    if (InternetChecksum(packet.first(headerLength)) != 0)
        return refuse(UdpRejection::BadHeaderChecksum);
    // More-fragments flag or a fragment offset: a piece of a larger datagram.
    if ((Get16(packet, 6) & 0x3FFF) != 0)
        return refuse(UdpRejection::Fragment);
    if (packet[9] != 17)
        return refuse(UdpRejection::NotUdp);

    // Octets received beyond the total length are dropped here, so they count neither as UDP data
    // nor in the checksum.
    std::span<const std::uint8_t> ip = packet.first(total);
    std::span<const std::uint8_t> segment = ip.subspan(headerLength);
    if (segment.size() < kUdpHeaderOctets)
        return refuse(UdpRejection::BadUdpLength);
    const std::size_t udpLength = Get16(segment, 4);
    if (udpLength < kUdpHeaderOctets || udpLength > segment.size())
        return refuse(UdpRejection::BadUdpLength);
    segment = segment.first(udpLength);

    UdpDatagram d;
    for (int i = 0; i < 4; ++i) {
        d.source[i] = ip[12 + i];
        d.destination[i] = ip[16 + i];
    }
    // A zero field means the sender computed no checksum, so there is nothing to verify.
    if (Get16(segment, 6) != 0 &&
        InternetChecksum(segment, PseudoHeaderSum(d.source, d.destination, udpLength)) != 0)
        return refuse(UdpRejection::BadUdpChecksum);
    d.sourcePort = Get16(segment, 0);
    d.destinationPort = Get16(segment, 2);
    // A UDP length of exactly 8 gives an empty payload, which is a valid datagram.
    d.payload.assign(reinterpret_cast<const char*>(segment.data()) + kUdpHeaderOctets, udpLength - kUdpHeaderOctets);
    return d;
}

}  // namespace corv
