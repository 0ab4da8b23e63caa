/*
 * Runs the hex text functions on fixed inputs, without a server: a table holds the validity check
 * against the parser, and two more tests cover the text made from raw bytes and the cutting of
 * long text into pieces.
 */
#include "dravon/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corv::dravon {
namespace {

struct HexCase {
    const char* name;
    std::string text;
    bool valid;            // IsValidHexText
    int parse;             // ParseHexText
    std::vector<std::uint8_t> bytes;
};

TEST(HexText, ValidationAndParsingTable)
{
    // The text with a zero byte needs its explicit length of 5, or it would end at the zero; its
    // literal is split so that \0 does not take the 02 after it as octal digits.
    const std::vector<HexCase> cases = {
        {"pairs with blanks", "01 AB ff", true, kHexOk, {0x01, 0xAB, 0xFF}},
        {"pairs without blanks", "00ff7E", true, kHexOk, {0x00, 0xFF, 0x7E}},
        {"empty text", "", true, kHexOk, {}},
        {"only blanks", "   ", true, kHexOk, {}},
        {"a pair split by a blank", "0 1", true, kHexOk, {0x01}},
        {"odd digit count", "ABC", false, kHexOddDigits, {}},
        {"letter outside hex", "0G", false, kHexBadCharacter, {}},
        {"a tab is not a blank", "01\t02", false, kHexBadCharacter, {}},
        {"line break: rejected, yet parsed", "01\r\n02", false, kHexOk, {0x01, 0x02}},
        {"a zero byte in the text", std::string("01\0" "02", 5), false, kHexBadCharacter, {}},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidHexText(c.text), c.valid);
        // The leftover byte shows that the parser replaces what the vector held: it must be gone
        // even where parsing fails.
        std::vector<std::uint8_t> out{0xEE};
        EXPECT_EQ(ParseHexText(c.text, out), c.parse);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(HexText, ChunkFormsShowZeroBytesAsBlanks)
{
    const std::uint8_t data[] = {'A', 0x00, 'b', 0xFF, '\n'};
    std::string chars = "[t]-[5]:";
    std::string hex = "[t]-[5]:";
    FormatChunk(data, sizeof data, chars, hex);
    EXPECT_EQ(chars, std::string("[t]-[5]:A b\xFF\n"));
    EXPECT_EQ(hex, "[t]-[5]:41 00 62 FF 0A ");
    EXPECT_EQ(BytesToHexString(data, 0), "");
}

TEST(HexText, PiecesOfHexText)
{
    // Echo text of 5,000 bytes: four pieces of 1,024 bytes (3,072 characters each), then 904 bytes.
    std::vector<std::uint8_t> data(5000, 0x5A);
    std::string echo = BytesToHexString(data.data(), data.size());
    // Ends are offsets just past each piece: 3,072, 6,144, 9,216, 12,288 and, 904 * 3 characters
    // later, 15,000.
    std::vector<std::size_t> ends = HexPieceEnds(echo);
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_EQ(ends[0], 3072u);
    EXPECT_EQ(ends[3], 4u * 3072u);
    EXPECT_EQ(ends[4], echo.size());

    // Digits without blanks: 3,072 digits make a piece of 1,536 bytes.
    std::string dense(2 * 4000, 'a');
    ends = HexPieceEnds(dense);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0], 3072u);
    EXPECT_EQ(ends[1], 6144u);

    // A piece does not end between the two digits of a pair.
    std::string shifted = "A" + std::string(3071, ' ') + "B" + std::string(3000, ' ');
    // A cut at 3,072 would part A from B, so the first piece takes B too; the 3,000 blanks left
    // form the second.
    ends = HexPieceEnds(shifted);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], 3073u);

    // No text gives no piece, but a lone blank gives one.
    EXPECT_TRUE(HexPieceEnds("").empty());
    EXPECT_EQ(HexPieceEnds(" "), std::vector<std::size_t>{1});
}

}  // namespace
}  // namespace corv::dravon
