/*
 * Checks the bytes of the requests, the parsing of replies and the texts for their results, using
 * frames written out as hex. A whole frame is aa, a two-byte code, a two-byte length, the payload
 * and a two-byte CRC, with the high byte of each number first. Hex turns written frames into
 * parser input, and ToHex turns built frames into text, so that a mismatch shows the bytes. The
 * reply cases sit in one table walked by a single test. The tests share only constants and depend
 * on no order.
 */
#include "fota/frame_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace corv::fota {
namespace {

// Blanks are skipped and two digits make a byte, so "aa 00" gives two bytes and an empty text
// gives none. The loop bound drops a single digit left at the end.
std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); ) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Holds the separating blank, two digits and the terminating zero; the first byte goes without
    // the blank.
    char h[4];
    for (auto b : bytes) {
        std::snprintf(h, sizeof h, "%s%02x", text.empty() ? "" : " ", b);
        text += h;
    }
    return text;
}

TEST(FrameCodec, Crc16CheckValue)
{
    // These nine digits are the customary check input for CRC-16/XMODEM, with 0x31C3 as the known
    // result. The count is signed, so a negative one must give 0 just as an empty range does.
    const std::string check = "123456789";
    EXPECT_EQ(CFrameCodec::Crc16(reinterpret_cast<const std::uint8_t*>(check.data()), 9), 0x31C3);
    EXPECT_EQ(CFrameCodec::Crc16(reinterpret_cast<const std::uint8_t*>(check.data()), 0), 0);
    EXPECT_EQ(CFrameCodec::Crc16(reinterpret_cast<const std::uint8_t*>(check.data()), -3), 0);
}

// Frames as an independent CRC-16/XMODEM (Python's binascii.crc_hqx) computes them. The begin request's
// CRC covers the eight bytes 00 01 00 04 and the version bytes, not the head.
TEST(FrameCodec, GoldenRequests)
{
    EXPECT_EQ(ToHex(CFrameCodec::BuildDlBegin({1, 2, 3, 4})), "aa 00 01 00 04 01 02 03 04 3c 64");
    // Without a payload the length is 00 00, and the CRC covers only code and length, here 00 05
    // 00 00.
    EXPECT_EQ(ToHex(CFrameCodec::BuildDlEnd()), "aa 00 05 00 00 eb f0");
    EXPECT_EQ(ToHex(CFrameCodec::BuildRun()), "aa 00 07 00 00 85 90");

    std::vector<std::uint8_t> frame;
    CFrameCodec::BuildDlData(0, {}, frame);  // an empty file's one block: length 4, 11 bytes
    EXPECT_EQ(ToHex(frame), "aa 00 03 00 04 00 00 00 00 51 84");
    const std::vector<std::uint8_t> data = {'A', 'B'};
    // The token counts towards the length: four bytes of it and two of data give 00 06. The vector
    // still holds the previous frame at this point, so the expected text also requires BuildDlData
    // to replace the old contents, not append to them.
    CFrameCodec::BuildDlData(0x12345678, data, frame);
    EXPECT_EQ(ToHex(frame), "aa 00 03 00 06 12 34 56 78 41 42 ed 3d");
}

TEST(FrameCodec, LargestDataRequest)
{
    std::vector<std::uint8_t> data(8192, 0x5A), frame;
    CFrameCodec::BuildDlData(7, data, frame);
    // The 11 bytes besides the data are head 1, code 2, length 2, token 4 and CRC 2.
    ASSERT_EQ(frame.size(), 8192u + 11);
    EXPECT_EQ(frame[3], 0x20);  // 8196 = 0x2004
    EXPECT_EQ(frame[4], 0x04);
    // Skipping the head in front and the two CRC bytes behind takes 3 off the frame, so 8203 - 3 =
    // 8200 bytes are covered.
    std::uint16_t crc = CFrameCodec::Crc16(frame.data() + 1, static_cast<int>(frame.size()) - 3);
    EXPECT_EQ(frame[frame.size() - 2], crc >> 8);
    EXPECT_EQ(frame[frame.size() - 1], crc & 0xFF);
}

// Selects the function a table row goes to. Each accepts its own reply code: 2 for Begin, 4 for
// Data, 6 for End and 8 for Run.
enum class Parser { Begin, Data, End, Run };

struct ParseCase {
    const char* name;
    Parser parser;
    const char* bytes;
    // Either the status field of the reply, with 0 for success, or a PARSE_ code when no usable
    // reply was found.
    int result;
    std::uint32_t out;  // token or value afterwards (both start at 0x11111111 / 0x1111)
};

// Nonzero start values tell an output that was left alone from one that was cleared.
constexpr std::uint32_t kTokenBefore = 0x11111111;
constexpr std::uint16_t kValueBefore = 0x1111;

// The search passes over noise and frames of other codes: in "11 aa 22 aa 00 aa 00 04 ..." the
// reply starts at offset 5. The first header with the wanted code decides; a wrong length there
// ends the parse even if a good reply follows, and is reported before the CRC is looked at. Output
// values change only once the CRC matches, but then also for a nonzero status. For too few bytes
// the codes differ by parser: an incomplete frame is PARSE_USEFUL_DATA_LOST for Data but
// PARSE_USEFUL_DATA_LENGTH_LESS for Begin.
const ParseCase kParseCases[] = {
    {"data: no bytes", Parser::Data, "", PARSE_READ_NO_DATA, kTokenBefore},
    {"end: no bytes", Parser::End, "", PARSE_READ_DATA_LENGTH_LESS, 0},
    {"begin: no bytes", Parser::Begin, "", PARSE_USEFUL_DATA_LENGTH_LESS, kValueBefore},
    {"data: five bytes", Parser::Data, "aa 00 04 00 06", PARSE_READ_DATA_LENGTH_LESS, kTokenBefore},
    {"run: five bytes", Parser::Run, "aa 00 08 00 02", PARSE_READ_DATA_LENGTH_LESS, 0},
    {"begin: five bytes", Parser::Begin, "aa 00 02 00 04", PARSE_USEFUL_DATA_LENGTH_LESS, kValueBefore},
    {"data: reply", Parser::Data, "aa 00 04 00 06 00 00 de ad be ef f9 9d", 0, 0xDEADBEEF},
    {"data: noise before the reply", Parser::Data, "11 aa 22 aa 00 aa 00 04 00 06 00 00 de ad be ef f9 9d", 0,
     0xDEADBEEF},
    {"data: bytes after the reply are ignored", Parser::Data, "aa 00 04 00 06 00 00 de ad be ef f9 9d ff ff", 0,
     0xDEADBEEF},
    {"data: a frame of another code is skipped", Parser::Data,
     "aa 00 06 00 02 00 00 a3 e5 aa 00 04 00 06 00 00 de ad be ef f9 9d", 0, 0xDEADBEEF},
    {"data: header and length only", Parser::Data, "00 aa 00 04 00 06", PARSE_USEFUL_DATA_LOST, kTokenBefore},
    {"data: one byte missing", Parser::Data, "aa 00 04 00 06 00 00 de ad be ef f9", PARSE_USEFUL_DATA_LOST,
     kTokenBefore},
    {"begin: frame not complete", Parser::Begin, "00 aa 00 02 00 04 00", PARSE_USEFUL_DATA_LENGTH_LESS, kValueBefore},
    {"data: wrong length even with a good reply behind it", Parser::Data,
     "aa 00 04 00 05 00 00 de ad be f9 9d aa 00 04 00 06 00 00 de ad be ef f9 9d", PARSE_USEFUL_DATA_LENGTH_LESS,
     kTokenBefore},
    {"end: wrong length", Parser::End, "aa 00 06 00 04 00 00 00 00 a3 e5", PARSE_USEFUL_DATA_LENGTH_LESS, 0},
    {"data: bad CRC keeps the token", Parser::Data, "aa 00 04 00 06 00 00 de ad be ef f9 9e", PARSE_CHECKSUM_ERROR,
     kTokenBefore},
    {"data: payload changed under the CRC", Parser::Data, "aa 00 04 00 06 00 00 de ad be ee f9 9d",
     PARSE_CHECKSUM_ERROR, kTokenBefore},
    {"data: status 1 still replaces the token", Parser::Data, "aa 00 04 00 06 00 01 de ad be ef 53 cc", 1, 0xDEADBEEF},
    {"data: no header at all", Parser::Data, "01 02 03 04 05 06 07", PARSE_NO_REPLY_HEADER, kTokenBefore},
    {"begin: success hands back the value", Parser::Begin, "aa 00 02 00 04 00 00 00 01 f9 c4", 0, 1},
    {"begin: status 3", Parser::Begin, "aa 00 02 00 04 00 03 00 01 a0 94", 3, 1},
    {"begin: bad CRC", Parser::Begin, "aa 00 02 00 04 00 00 00 01 f9 c5", PARSE_CHECKSUM_ERROR, kValueBefore},
    {"end: success", Parser::End, "aa 00 06 00 02 00 00 a3 e5", 0, 0},
    {"end: flash wrong", Parser::End, "aa 00 06 00 02 00 02 83 a7", STATUS_FLASH_WRONG, 0},
    {"end: a run reply is not an end reply", Parser::End, "aa 00 08 00 02 00 00 6c 4d", PARSE_NO_REPLY_HEADER, 0},
    {"run: success", Parser::Run, "aa 00 08 00 02 00 00 6c 4d", 0, 0},
};

TEST(FrameCodec, ReplyParsers)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        auto bytes = Hex(c.bytes);
        std::uint32_t token = kTokenBefore;
        std::uint16_t value = kValueBefore;
        // Only Begin and Data have an output to compare; the out column is not read for End and
        // Run.
        switch (c.parser) {
        case Parser::Begin:
            EXPECT_EQ(CFrameCodec::ParseDlBeginReply(bytes, value), c.result);
            EXPECT_EQ(value, c.out);
            break;
        case Parser::Data:
            EXPECT_EQ(CFrameCodec::ParseDlDataReply(bytes, token), c.result);
            EXPECT_EQ(token, c.out);
            break;
        case Parser::End: EXPECT_EQ(CFrameCodec::ParseDlEndReply(bytes), c.result); break;
        case Parser::Run: EXPECT_EQ(CFrameCodec::ParseRunReply(bytes), c.result); break;
        }
    }
}

// A reply split across reads: the parser must say "more" until the last byte, and then be final.
TEST(FrameCodec, ReplyNeedsMoreUntilComplete)
{
    // The leading 33 is noise, which makes the input 14 bytes long; the loop tries the prefixes of
    // 0 to 13 bytes.
    auto reply = Hex("33 aa 00 04 00 06 00 00 de ad be ef f9 9d");
    for (std::size_t n = 0; n < reply.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(CFrameCodec::ReplyNeedsMore(RSP_DL_DATA, std::span(reply.data(), n)));
    }
    EXPECT_FALSE(CFrameCodec::ReplyNeedsMore(RSP_DL_DATA, reply));
    // A bad CRC on a complete frame is final, since further bytes could not repair it.
    EXPECT_FALSE(CFrameCodec::ReplyNeedsMore(RSP_DL_DATA, Hex("aa 00 04 00 06 00 00 de ad be ef f9 9e")));
    // The length 5 already rules this frame out as a data reply, so the answer is final although
    // its last bytes are still to come.
    EXPECT_FALSE(CFrameCodec::ReplyNeedsMore(RSP_DL_DATA, Hex("aa 00 04 00 05 00 00 de ad be")));
}

TEST(FrameCodec, ResultTexts)
{
    // A result from 0 to 65535 is a status from the reply and is shown by its number, with words
    // added for 2. The PARSE_ codes must lie outside that range, or a status would get their text.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {STATUS_FLASH_WRONG, "[State Error:2 Flash Wrong]"},
        {3, "[State Error:3]"},
        {65535, "[State Error:65535]"},
        {PARSE_READ_DATA_LENGTH_LESS, "[Read Data Length Less]"},
        {PARSE_USEFUL_DATA_LENGTH_LESS, "[Useful Data Length Less]"},
        {PARSE_USEFUL_DATA_LOST, "[Useful Data Lost]"},
        {PARSE_CHECKSUM_ERROR, "[Checksum Error]"},
        {PARSE_READ_NO_DATA, "[Read No Data]"},
    };
    for (auto [result, text] : cases)
        EXPECT_EQ(ParseResultText(result), text) << result;
}

}  // namespace
}  // namespace corv::fota
