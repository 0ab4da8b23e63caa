// The NV backup file of the AT path (".nvk") and the module's NV replies, apart from the port.
//
// An .nvk file is a run of 131-byte records without header, count or checksum:
//   0     1  mark 0x26 ('&')
//   1     2  item number, little-endian
//   3   128  block: a single-value item's P4 data bytes, or an indexed item's index (low 8 bits) and then its
//            P4 data bytes; zeros after the data
// The data length P4 is not stored; a restore asks the module for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corv::kestrow {

inline constexpr std::size_t kNvkRecordSize = 131;
inline constexpr std::uint8_t kNvkMark = 0x26;
inline constexpr std::size_t kNvkBlockSize = 128;
// The hex text of one data reply is kept in 512-byte buffers: longer ones are malformed.
inline constexpr std::size_t kMaxNvHexChars = 511;

using NvkRecord = std::array<std::uint8_t, kNvkRecordSize>;

// The record of one item (or one index of an indexed item); nothing when the data does not fit the block
// (more than 128 bytes, or 127 for an indexed item).
std::optional<NvkRecord> MakeNvkRecord(std::uint16_t item, bool indexed, int index,
                                       std::span<const std::uint8_t> data);

// "0a1B" -> {0x0A, 0x1B}; nothing for an odd length or a character that is no hex digit.
std::optional<std::vector<std::uint8_t>> NvHexToBytes(std::string_view hex);
// Upper-case hex, two digits per byte.
std::string NvBytesToHex(std::span<const std::uint8_t> bytes);

// "+JNVR: (<first>-<max item>),<max length>" in the reply to "AT+JNVR=?".
struct NvLimits {
    int maxItem = 0;
    int maxLength = 0;
};
struct NvLimitsReading {
    std::optional<NvLimits> limits;
    std::string error;  // the failure text when there are none
};
NvLimitsReading ParseNvLimitsReply(std::string_view reply);

// One reply out of the received bytes, as the pipelined backup reads them.
enum class NvParse { Incomplete, Skipped, Reply, Malformed };

// A data reply behind the echo of its command: "AT+JNVR=<item>,<index>" CR ... then "ERROR" or
// "+JNVR: "<hex>"". `consumed` is how many bytes the caller drops from the front.
struct NvDataReply {
    NvParse state = NvParse::Incomplete;
    std::size_t consumed = 0;
    int item = 0;
    int index = 0;
    bool refused = false;  // "ERROR": no such item or index
    std::string hex;
};
NvDataReply ParseNvDataReply(std::string_view received);

// A parameter reply: "+JNVR: <P1>,<P2>,<P3>,<P4>" (blanks allowed).
struct NvParamsReply {
    NvParse state = NvParse::Incomplete;
    std::size_t consumed = 0;
    int item = 0;
    int p3 = 0;
    int p4 = 0;
    int count = 0;  // numbers found (a malformed reply has fewer than four)
};
NvParamsReply ParseNvParamsReply(std::string_view received);

}  // namespace corv::kestrow
