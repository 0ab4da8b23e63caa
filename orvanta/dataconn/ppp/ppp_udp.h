// IPv4 (RFC 791) and UDP (RFC 768) datagrams as the dial page sends and receives them over the PPP link, with
// the Internet checksum of RFC 1071. No IP stack of the host is involved: the page builds each datagram itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corv {

using Ipv4Address = std::array<std::uint8_t, 4>;

// The largest payload the page sends in one datagram.
inline constexpr std::size_t kUdpMaxPayload = 1400;
inline constexpr std::size_t kIpv4HeaderOctets = 20;
inline constexpr std::size_t kUdpHeaderOctets = 8;

// RFC 1071 over the octets; an odd count is summed as if one zero octet followed (nothing is appended).
std::uint16_t InternetChecksum(std::span<const std::uint8_t> octets, std::uint32_t sum = 0);
// The header checksum of an IPv4 header (its checksum field taken as it stands: 0 when building).
std::uint16_t IpHeaderChecksum(std::span<const std::uint8_t> header);
// The UDP checksum over the pseudo header (addresses, protocol 17, UDP length) and the segment: the 8-octet
// UDP header with its checksum field taken as it stands (0 when building), then the payload. A result of 0 is
// sent as 0xFFFF.
std::uint16_t UdpChecksum(const Ipv4Address& source, const Ipv4Address& destination,
                          std::span<const std::uint8_t> udpHeader, std::span<const std::uint8_t> payload);

struct UdpDatagram {
    Ipv4Address source{};
    Ipv4Address destination{};
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::string payload;
};

inline constexpr std::size_t kUdpHeadersOctets = kIpv4HeaderOctets + kUdpHeaderOctets;

// The IPv4 and UDP headers of the datagram below, both checksums filled in; the payload follows them as it is.
std::array<std::uint8_t, kUdpHeadersOctets> BuildUdpHeaders(const UdpDatagram& datagram, std::uint16_t identification);

// The datagram's octets: IPv4 header (version 4, 20 octets, no fragmentation, TTL 128, protocol 17, the
// given identification), UDP header and the payload as it is, both checksums filled in.
std::vector<std::uint8_t> BuildUdpDatagram(const UdpDatagram& datagram, std::uint16_t identification);

// Why a received IPv4 packet is not handed on.
enum class UdpRejection { None, NotIpv4, BadHeader, BadHeaderChecksum, Fragment, NotUdp, BadUdpLength, BadUdpChecksum };

// Takes a received IPv4 packet apart. The header length and total length must fit the octets received,
// the header checksum must hold, the UDP length must fit the packet and a non-zero UDP checksum must hold.
// Fragments are not reassembled.
std::optional<UdpDatagram> ParseUdpDatagram(std::span<const std::uint8_t> packet, UdpRejection* why = nullptr);

}  // namespace corv
