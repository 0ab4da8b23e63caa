#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/sms_text.h"
#include "orvanta/messaging/sms/string_convert.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(SmsTextConvert, HexPairs)
{
    EXPECT_EQ(TextToHexPairs("hello"), "68 65 6c 6c 6f ");
    EXPECT_EQ(TextToHexPairs("\xC4"), "c4 ");
    EXPECT_EQ(NumberToHexPairs("+86"), "2b 38 36 ");
    EXPECT_EQ(HexPairsToText("68 65 6c 6c 6f "), "hello");
    EXPECT_EQ(HexPairsToText("68656C6C6F"), "hello");
    EXPECT_EQ(HexPairsToText("68 65 00 6c"), "he");
    EXPECT_EQ(HexPairsToText("68 6"), "");
    EXPECT_EQ(HexPairsToText("zz"), "");  // not hex: refused, not read as zero bytes
    EXPECT_EQ(HexPairsToText(""), "");
    const auto bytes = HexPairsToBytes("c4 e3 ba c3 ");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{0xC4, 0xE3, 0xBA, 0xC3}));
    EXPECT_FALSE(HexPairsToBytes("abc"));
}

TEST(SmsTextConvert, Ucs2HexBothWays)
{
    struct Row {
        const char* text;
        const char* hex;
    };
    const Row rows[] = {
        {"AB", "00410042"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "4F60597D"},
        {"\xF0\x9F\x98\x80", "D83DDE00"},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        EXPECT_EQ(TextToUcs2Hex(r.text), r.hex);
        EXPECT_EQ(ToUcs2HexText(r.text), r.hex);
        auto back = Ucs2HexToText(r.hex);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, r.text);
    }
    // Blanks are dropped and lower case accepted; a partial unit at the end is ignored.
    EXPECT_EQ(*Ucs2HexToText("4f60 597d 00"), "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_FALSE(Ucs2HexToText("00G1"));
    // Text that is not UTF-8 converts with replacement characters, never past the input.
    EXPECT_EQ(TextToUcs2Hex("a\xC4"), "0061FFFD");

    const CStringConvert convert;
    std::string out = "X";
    EXPECT_EQ(convert.AnsiToUcs2Hex("\xE4\xBD\xA0" "A", out), 4);
    EXPECT_EQ(out, "X4F600041");
    EXPECT_EQ(convert.HexPairToChar('c', '4'), 0xC4);
    EXPECT_EQ(convert.HexPairToChar('g', '0'), -1);
}

TEST(SmsTextConvert, NonAsciiUnitsAndLineBreaks)
{
    EXPECT_FALSE(HasNonAsciiUnit(TextToUcs2Hex("plain text")));
    EXPECT_TRUE(HasNonAsciiUnit(TextToUcs2Hex("\xE4\xBD\xA0")));
    EXPECT_TRUE(HasNonAsciiUnit("004"));
    EXPECT_TRUE(HasNonAsciiUnit("0080"));
    EXPECT_FALSE(HasNonAsciiUnit(""));
    EXPECT_EQ(CountCrLf("a\r\nb\r\n\r\n\n\r"), 3);
}

TEST(SmsSubmitPdu, BuildsWithoutAddingACountryCode)
{
    auto sms = BuildSubmitPdu("+8613800100500", "12345", "hello", 0);
    ASSERT_TRUE(sms) << sms.error().text;
    EXPECT_EQ(sms->pdu, "0891683108100005F0" "1100" "0581" "2143F5" "000000" "05E8329BFD06");
    EXPECT_EQ(sms->tpduLength, 16);

    auto ucs2 = BuildSubmitPdu("+8613800100500", "+8612345", "\xE4\xBD\xA0\xE5\xA5\xBD", 2);
    ASSERT_TRUE(ucs2);
    EXPECT_EQ(ucs2->pdu.substr(18), "1100" "0791" "682143F5" "000800" "044F60597D");

    auto bad = BuildSubmitPdu("+8613800100500", "12345", std::string(161, 'a'), 0);
    EXPECT_FALSE(bad);
    EXPECT_FALSE(GetTpduLength("0A11"));
}

TEST(SmsSubmitPdu, SmscFromCscaReply)
{
    auto number = ParseCscaRead("\r\n+CSCA: \"+8612345\",145\r\n\r\nOK\r\n");
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, "+8612345");
    EXPECT_FALSE(ParseCscaRead("+CSCA: \"+8612345\r\nOK\r\n"));
    EXPECT_FALSE(ParseCscaRead("\r\nOK\r\n"));
}

// Each octet gives one character of Windows-1252 (iconv's CP1252 for the assigned ones); none is dropped.
TEST(SmsText, EightBitOctetsShowAsASingleByteCodePage)
{
    const std::pair<std::string, std::string> rows[] = {
        {"hello", "hello"},
        {"\xE9\xFC\xFF", "\xC3\xA9\xC3\xBC\xC3\xBF"},             // é ü ÿ
        {"\x80\x8A\x9F", "\xE2\x82\xAC\xC5\xA0\xC5\xB8"},        // € Š Ÿ
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},                          // unassigned: their own code point
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},               // a zero octet shows, never ends the text
        {"\xC3\xA9", "\xC3\x83\xC2\xA9"},                          // octets, not UTF-8
        {"", ""},
    };
    for (const auto& [octets, shown] : rows) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(SingleByteToUtf8(octets), shown);
    }
}

}  // namespace
}  // namespace corv
