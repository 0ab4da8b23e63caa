// The framed request/reply protocol of the serial downloader.
//
// Before any frame the tool synchronises with two one-byte stages: it sends SYNC_BYTE_1 until it reads
// SYNC_ACK_1, then SYNC_BYTE_2 until it reads SYNC_ACK_2.
//
// Frame (requests and replies; L = payload length, numbers big-endian):
//   AA 00 code Lhi Llo payload[L] CRChi CRClo
// The CRC-16/XMODEM covers the 4 + L bytes from the 00 byte to the end of the payload, not the head.
//
//   request               payload                              reply              payload
//   1 CMD_DL_BEGIN        version bytes (first 4 of the file)  2 RSP_DL_BEGIN     status(2) value(2)
//   3 CMD_DL_DATA         token(4) data                        4 RSP_DL_DATA      status(2) token(4)
//   5 CMD_DL_END          -                                    6 RSP_DL_END       status(2)
//   7 CMD_RUN_NEW_SW      -                                    8 RSP_RUN_NEW_SW   status(2)
//
// The first data request carries token 0, every later one the token of the last data reply whose CRC was
// right, whatever its status. The tool never looks inside a token; the module chooses it.
//
// Reply parsers return the reply's status (0..65535) or a negative parse result, so the two never
// collide. The codec keeps no state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corv::fota {

// Handshake bytes, shared with the module's download side.
inline constexpr std::uint8_t SYNC_BYTE_1 = 0x7E;
inline constexpr std::uint8_t SYNC_ACK_1 = 0xE7;
inline constexpr std::uint8_t SYNC_BYTE_2 = 0x5A;
inline constexpr std::uint8_t SYNC_ACK_2 = 0xA5;

inline constexpr std::uint8_t FRAME_HEAD = 0xAA;

inline constexpr std::uint8_t CMD_DL_BEGIN = 1;
inline constexpr std::uint8_t RSP_DL_BEGIN = 2;
inline constexpr std::uint8_t CMD_DL_DATA = 3;
inline constexpr std::uint8_t RSP_DL_DATA = 4;
inline constexpr std::uint8_t CMD_DL_END = 5;
inline constexpr std::uint8_t RSP_DL_END = 6;
inline constexpr std::uint8_t CMD_RUN_NEW_SW = 7;
inline constexpr std::uint8_t RSP_RUN_NEW_SW = 8;

// Frame bytes around the payload: head, 00, code, two length bytes, two CRC bytes.
inline constexpr int FRAME_OVERHEAD = 7;

inline constexpr int STATUS_SUCCESS = 0;
inline constexpr int STATUS_FLASH_WRONG = 2;

inline constexpr int PARSE_READ_DATA_LENGTH_LESS = -1;    // fewer than 6 bytes
inline constexpr int PARSE_USEFUL_DATA_LENGTH_LESS = -2;  // length field is not the reply's length
inline constexpr int PARSE_USEFUL_DATA_LOST = -3;         // header found, frame not complete yet
inline constexpr int PARSE_CHECKSUM_ERROR = -4;
inline constexpr int PARSE_READ_NO_DATA = -5;             // no bytes at all
inline constexpr int PARSE_NO_REPLY_HEADER = -6;          // no header of the expected reply in the bytes

using VersionBytes = std::array<std::uint8_t, 4>;

// The bracketed text recorded for a parse result or status: "[Checksum Error]", "[State Error:3]";
// empty for success.
std::string ParseResultText(int result);

class CFrameCodec {
public:
    // CRC-16/XMODEM of `count` bytes; a count of 0 or less gives 0.
    static std::uint16_t Crc16(const std::uint8_t* bytes, int count);

    // 11-byte begin request carrying the version bytes.
    static std::vector<std::uint8_t> BuildDlBegin(const VersionBytes& version);
    // Data request into `frame` (its capacity is reused): length field = data bytes + 4.
    static void BuildDlData(std::uint32_t token, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& frame);
    // 7-byte requests without payload.
    static std::vector<std::uint8_t> BuildDlEnd();
    static std::vector<std::uint8_t> BuildRun();

    // The first reply of the expected code in the bytes; later bytes are ignored and frames of other
    // codes are skipped like noise. The begin parser answers PARSE_USEFUL_DATA_LENGTH_LESS where the
    // others give PARSE_READ_DATA_LENGTH_LESS or PARSE_USEFUL_DATA_LOST: for the begin step it means
    // "read more". `value` and `token` are written only when the CRC is right.
    static int ParseDlBeginReply(std::span<const std::uint8_t> bytes, std::uint16_t& value);
    static int ParseDlDataReply(std::span<const std::uint8_t> bytes, std::uint32_t& token);
    static int ParseDlEndReply(std::span<const std::uint8_t> bytes);
    static int ParseRunReply(std::span<const std::uint8_t> bytes);

    // True when more bytes could change the parser's answer (short input, an incomplete frame, no
    // header yet), false once the answer is final. Lets a read stop as soon as a reply is complete.
    static bool ReplyNeedsMore(std::uint8_t replyCode, std::span<const std::uint8_t> bytes);
};

}  // namespace corv::fota
