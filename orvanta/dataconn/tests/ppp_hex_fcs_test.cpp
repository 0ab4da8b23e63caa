/*
 * Checks the codec's helpers between hex text and octets, the expansion of an ACCM into 32
 * entries, and the 16-bit frame check sequence, which is compared with known constants and with a
 * slow bit-by-bit calculation.
 */
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corv {
namespace {

using Codec = CPppFrameCodec;

TEST(PppHex, HexToBytesReadsPairsAndRefusesWhatDoesNotFit)
{
    struct Row {
        const char* hex;
        std::size_t capacity;
        bool ok;
        std::vector<std::uint8_t> octets;
    };
    // Blanks are skipped. In "zz1G" the pair zz reads as 00, and 1G as 10 because only the G
    // counts as 0.
    const Row rows[] = {
        {"", 8, true, {}},
        {"7E FF 03", 8, true, {0x7E, 0xFF, 0x03}},
        {"c0a8", 8, true, {0xC0, 0xA8}},
        {"zz1G", 8, true, {0x00, 0x10}},  // a non-hex digit reads as 0
        {"7EF", 8, false, {}},            // odd digit count
        {"01020304", 3, false, {}},       // one octet more than the buffer holds
        {"010203", 3, true, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hex);
        // The buffer is filled with AA and the count set to -7, so a refused text that wrote
        // anything at all would show.
        std::vector<std::uint8_t> out(row.capacity, 0xAA);
        int count = -7;
        EXPECT_EQ(Codec::HexToBytes(row.hex, out, count), row.ok);
        if (row.ok) {
            ASSERT_EQ(count, int(row.octets.size()));
            EXPECT_TRUE(std::equal(row.octets.begin(), row.octets.end(), out.begin()));
        } else {
            EXPECT_EQ(count, -7);
            EXPECT_EQ(out, std::vector<std::uint8_t>(row.capacity, 0xAA));
        }
    }
}

TEST(PppHex, PairAndOctetTexts)
{
    // Exactly two digits are read; any other length gives 0, which a caller cannot tell from the
    // text "00".
    EXPECT_EQ(Codec::HexPairToByte("7e"), 0x7E);
    EXPECT_EQ(Codec::HexPairToByte("C2"), 0xC2);
    EXPECT_EQ(Codec::HexPairToByte("C22"), 0);
    EXPECT_EQ(Codec::HexPairToByte("7"), 0);

    EXPECT_EQ(Codec::BytesToHex(std::string("ab\x7E\0", 4)), "61627e00");
    EXPECT_EQ(Codec::BytesToHex(""), "");
    EXPECT_EQ(Codec::BytesToHexOr00(""), "00");
    EXPECT_EQ(Codec::BytesToHexOr00("ab"), "6162");

    // An empty input is refused and the output left as it was. Otherwise each octet is followed by
    // a blank, the last one too, unlike SpaceHexPairs below, which sets blanks only between pairs.
    std::string out = "kept";
    EXPECT_FALSE(Codec::BytesToSpacedHex("", out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(Codec::BytesToSpacedHex("a\n", out));
    EXPECT_EQ(out, "61 0a ");

    EXPECT_EQ(Codec::SpaceHexPairs("7E FF03C021"), "7E FF 03 C0 21");
    EXPECT_EQ(Codec::SpaceHexPairs("7E"), "7E");
    EXPECT_EQ(Codec::SpaceHexPairs(""), "");
}

TEST(PppHex, AccmExpandsToBitsAndBack)
{
    struct Row {
        const char* accm;
        std::vector<int> set;  // control characters to escape
        const char* back;      // BitsToHex of the map
    };
    // The lowest bit is control octet 00 and the highest 1F, so 80000000 sets only entry 0x1F.
    const Row rows[] = {
        {"000A0000", {0x11, 0x13}, "000a0000"},
        {"FFFFFFFF", {}, "ffffffff"},
        {"00 00 00 01", {0x00}, "00000001"},
        {"80000000", {0x1F}, "80000000"},
        {"0000000", {}, "00000000"},    // not eight digits: nothing escaped
        {"0A00000000", {}, "00000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.accm);
        std::array<int, 32> map;
        // A value that is neither 0 nor 1 shows whether all 32 entries are written, also when the
        // text is refused.
        map.fill(7);
        Codec::ExpandAccm(row.accm, map);
        // This row's list is left empty; all 32 entries are counted instead.
        if (std::string(row.accm) == "FFFFFFFF") {
            EXPECT_EQ(std::count(map.begin(), map.end(), 1), 32);
        } else {
            for (int c = 0; c < 32; ++c)
                EXPECT_EQ(map[c], std::count(row.set.begin(), row.set.end(), c) ? 1 : 0) << c;
        }
        EXPECT_EQ(Codec::BitsToHex(map.data(), 32), row.back);
    }
}

// CRC-16/X-25 check value over "123456789", and the register left by a good frame and its FCS.
TEST(PppFcs, CheckValueAndGoodFrameResidue)
{
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(check.data());
    EXPECT_EQ(Codec::Fcs16(p, int(check.size())), 0x906E);
    // With no octets the register comes back unchanged.
    EXPECT_EQ(Codec::Fcs16Update(0x1234, p, 0), 0x1234);

    std::vector<std::uint8_t> frame(p, p + check.size());
    std::uint16_t fcs = Codec::Fcs16(frame.data(), int(frame.size()));
    // The low octet goes first, as on the wire: 0x906E is appended as 6E 90. In the other order
    // the register would not end at 0xF0B8.
    frame.push_back(std::uint8_t(fcs & 0xFF));
    frame.push_back(std::uint8_t(fcs >> 8));
    EXPECT_EQ(Codec::Fcs16Update(0xFFFF, frame.data(), int(frame.size())), 0xF0B8);
}

// The check runs eight octets at a time with a tail octet by octet: every length around those groups, from
// any starting register and any alignment, agrees with the polynomial worked bit by bit.
TEST(PppFcs, AgreesWithBitwiseRegisterAtEveryLength)
{
    // The CRC-CCITT polynomial 0x1021 with its bits reversed is 0x8408, because octets enter low
    // bit first. No final complement is made here, matching Fcs16Update.
    const auto bitwise = [](std::uint16_t fcs, const std::uint8_t* p, int len) {
        for (int i = 0; i < len; ++i) {
            fcs ^= p[i];
            for (int k = 0; k < 8; ++k)
                fcs = (fcs & 1) ? std::uint16_t((fcs >> 1) ^ 0x8408) : std::uint16_t(fcs >> 1);
        }
        return fcs;
    };
    std::vector<std::uint8_t> octets(1500);
    std::uint32_t seed = 12345;
    for (auto& o : octets) {
        seed = seed * 1103515245u + 12345u;
        o = std::uint8_t(seed >> 16);
    }
    // Lengths up to 40 cover five groups of eight with every possible tail; the offsets move the
    // start address off its alignment.
    for (int offset : {0, 1, 3}) {
        for (int len = 0; len <= 40; ++len) {
            SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(len));
            EXPECT_EQ(Codec::Fcs16Update(0xFFFF, octets.data() + offset, len), bitwise(0xFFFF, octets.data() + offset, len));
            EXPECT_EQ(Codec::Fcs16Update(0x1D0F, octets.data() + offset, len), bitwise(0x1D0F, octets.data() + offset, len));
        }
    }
    // Fcs16 starts from 0xFFFF and complements the result. 1500 octets are 187 groups of eight and
    // a tail of four.
    EXPECT_EQ(Codec::Fcs16(octets.data(), int(octets.size())), std::uint16_t(~bitwise(0xFFFF, octets.data(), int(octets.size()))));
}

}  // namespace
}  // namespace corv
