// Frames of the RDA boot monitor, in both directions:
//
//   AD | size (2, big-endian) | FF | payload (size - 1) | check
//
// size counts the flow byte FF and the payload; check is the exclusive-or of FF and every payload byte.
// Every byte after the start flag whose value is 11, 13 or 5C (size and check included) goes out as 5C
// and its complement, which keeps the XON/XOFF characters off the line. Size and check are computed over
// the unescaped bytes. A request's payload is a command byte, a little-endian address and the data; an
// answer's is a type byte and the data (type 3: a read's answer, type 0 with 4 bytes: an event).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corv::kestrow {

inline constexpr std::uint8_t kRdaStartFlag = 0xAD;
inline constexpr std::uint8_t kRdaFlowByte = 0xFF;
inline constexpr std::uint8_t kRdaEscape = 0x5C;

inline constexpr std::uint8_t kRdaCmdReadWord = 0x02;
inline constexpr std::uint8_t kRdaCmdReadReg = 0x04;
inline constexpr std::uint8_t kRdaCmdWriteWord = 0x82;
inline constexpr std::uint8_t kRdaCmdWriteBlock = 0x83;
inline constexpr std::uint8_t kRdaCmdWriteReg = 0x84;

inline constexpr std::uint8_t kRdaTypeEvent = 0x00;
inline constexpr std::uint8_t kRdaTypeReadAnswer = 0x03;
inline constexpr std::uint8_t kRdaReadRequestId = 0x03;

// The size field is 16 bits: a word frame (size 4n + 6) carries at most this many words.
inline constexpr std::uint32_t kRdaMaxFrameDwords = 16382;

inline bool Rda_Needs_Escape(std::uint8_t b)
{
    return b == 0x11 || b == 0x13 || b == kRdaEscape;
}

// Room a frame of `size` needs on the wire when every byte after the flag is escaped, plus the one byte
// the packet buffer keeps free.
inline std::uint32_t Rda_Frame_Room(std::uint32_t size)
{
    return 2 * (size + 3) + 2;
}

// One frame found in received bytes.
struct RdaFrame {
    std::size_t begin = 0;  // offset of its start flag
    std::size_t end = 0;    // offset just past its check byte
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;  // the payload after the type byte
};

// The first valid frame in `bytes`: a start flag followed by a size, the flow byte, size - 1 payload bytes
// and a matching check, all escapes well formed. A start flag that does not begin such a frame (noise, a
// bad escape, a wrong check, or a frame not yet complete) is passed over and the search goes on at the
// next byte. False when none is found.
bool Rda_Find_Frame(const std::uint8_t* bytes, std::size_t length, RdaFrame* frame);

}  // namespace corv::kestrow
