// Asynchronous HDLC-like framing of the DIAG, DMSS and streaming download protocols.
//
//   [7E] body... fcs-lo fcs-hi 7E
//
// Inside the body and the check, 7E goes as 7D 5E and 7D as 7D 5D; nothing else is escaped. The check is
// the FCS-16 (CRC-16/X-25) of the unescaped body, low byte first. Every frame we build starts with a flag,
// except the fixed DIAG download command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrow/engines/common/pkt_buff.h"

namespace corv::kestrow {

inline constexpr std::uint8_t kHdlcFlag = 0x7E;
inline constexpr std::uint8_t kHdlcEscape = 0x7D;
inline constexpr std::uint8_t kHdlcEscapeXor = 0x20;

// Frames that never change, kept as bytes.
inline constexpr std::array<std::uint8_t, 5> kFrameDmssNoOp{0x7E, 0x06, 0x4E, 0x95, 0x7E};
inline constexpr std::array<std::uint8_t, 5> kFrameDmssAck{0x7E, 0x02, 0x6A, 0xD3, 0x7E};
inline constexpr std::array<std::uint8_t, 5> kFrameDmssParamRequest{0x7E, 0x07, 0xC7, 0x84, 0x7E};
inline constexpr std::array<std::uint8_t, 5> kFrameDiagStatus{0x7E, 0x0C, 0x14, 0x3A, 0x7E};
inline constexpr std::array<std::uint8_t, 4> kFrameDiagDownload{0x3A, 0xA1, 0x6E, 0x7E};
inline constexpr std::array<std::uint8_t, 5> kFrameDiagBadCommand{0x13, 0x0C, 0xD2, 0x7A, 0x7E};

// Frame check over `length` bytes. With skipEscape the input is an escaped body: a 7D is not counted
// itself, the byte after it counts XOR 0x20 in its place.
std::uint16_t Crc16_Hdlc(bool skipEscape, const std::uint8_t* bytes, std::size_t length);

// Appends the unescaped body of one received frame to `destination`: skips a leading 7E, stops at the
// next 7E or at the end of the input, turns 7D x into x XOR 0x20. False when the destination lacks room.
bool Hdlc_Unescape(PKT_BUFF* destination, const std::uint8_t* frame, std::size_t length);

// The whole frame of a body: optional start flag, escaped body, escaped check, end flag.
std::vector<std::uint8_t> Hdlc_Encode(std::span<const std::uint8_t> body, bool startFlag = true);

// The most bytes a body of n bytes can take on the wire (every byte escaped, flags included).
std::size_t Hdlc_Worst_Case_Size(std::size_t bodyLength);

// Storage for the frame of a body: the builder's nominal size, but never less than the worst case of the
// body (escaping can double it) plus the byte that always stays free.
std::uint32_t Hdlc_Packet_Size(std::uint32_t nominal, std::size_t bodyLength);

// Gives the packet `size` zeroed bytes of storage (keeping storage of that size it already has) and builds
// the frame of `body` in it, the way the packet builders do. False, with the packet left empty, when the
// frame does not fit.
bool Hdlc_Build_Packet(PKT_BUFF* packet, std::uint32_t size, std::span<const std::uint8_t> body);
// The same for a body made of `head` followed by `data`, without copying them together first.
bool Hdlc_Build_Packet(PKT_BUFF* packet, std::uint32_t size, std::span<const std::uint8_t> head,
                       std::span<const std::uint8_t> data);

// Checks an unescaped reply body that still carries its check in its last two bytes (low byte first):
// true when the check matches, and then the body's length without the check is in `bodyLength`.
bool Hdlc_Check_Body(const std::uint8_t* body, std::size_t length, std::size_t* bodyLength);

}  // namespace corv::kestrow
