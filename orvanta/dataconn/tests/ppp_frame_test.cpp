/*
 * Runs PPP frames through the codec in both directions, as hex text with two digits to an octet,
 * so string positions count digits. Sending is BuildPppFrame, which adds header, length and check
 * sequence, then escaping. Receiving is CutReceivedFrame on the collected text, then undoing the
 * escapes, then the length and check sequence tests, then SplitPppFrame. Cutting must come before
 * unescaping, because a 7E octet marks a frame edge only while those in the data are still
 * escaped.
 */
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace corv {
namespace {

using Codec = CPppFrameCodec;

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char may hold.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// LCP Terminate-Request, identifier 05, no data: length 4; FCS 0xA45C sent low octet first.
constexpr const char* kTerminateRequest = "7EFF03C021050500045CA47E";

TEST(PppBuild, TerminateRequestWithoutData)
{
    Codec codec;
    EXPECT_EQ(codec.BuildPppFrame("C021", "05", "05", ""), kTerminateRequest);
    // Besides returning text, the builder leaves the octets in m_byFrame: flag, FF 03, protocol
    // C021, code, identifier and length 0004. The length counts code, identifier and itself, hence
    // 4 without data.
    const std::uint8_t header[] = {0x7E, 0xFF, 0x03, 0xC0, 0x21, 0x05, 0x05, 0x00, 0x04};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), codec.m_byFrame.begin()));
}

TEST(PppBuild, RefusesDataThatIsNotWholeOctetsOrDoesNotFit)
{
    Codec codec;
    // Three data digits, and below a three-digit protocol, are not whole octets; the refusal is an
    // empty string.
    EXPECT_EQ(codec.BuildPppFrame("C021", "01", "01", "010"), "");
    EXPECT_EQ(codec.BuildPppFrame("C21", "01", "01", ""), "");
    // 9 header octets + data must fit the 2048-octet frame buffer.
    EXPECT_NE(codec.BuildPppFrame("0021", "45", "00", std::string(2 * 2039, '0')), "");
    // 9 + 2039 = 2048 octets just fit; 2040 data octets would make 2049.
    EXPECT_EQ(codec.BuildPppFrame("0021", "45", "00", std::string(2 * 2040, '0')), "");
}

TEST(PppEscape, FlagsEscapeOctetsAndControlCharacters)
{
    // The first two maps are both all zero. Only the accmKnown flag tells "nothing negotiated,
    // escape every control octet" from "negotiated, escape none".
    std::array<int, 32> unknown{};
    std::array<int, 32> none{};
    std::array<int, 32> xonXoff{};
    // Bit n stands for control octet n: 000A0000 has bits 17 and 19 set, which are 0x11 and 0x13.
    Codec::ExpandAccm("000A0000", xonXoff);
    struct Row {
        const char* what;
        const char* frame;
        int accmKnown;
        const std::array<int, 32>* map;
        const char* escaped;
    };
    // An escaped octet becomes 7D and the octet with bit 0x20 flipped: 03 gives 7D23, 7E gives
    // 7D5E and 7D gives 7D5D. The first and last 7E are the frame's flags and stay bare, while the
    // 7E inside the check sequence is escaped under either ACCM state.
    const Row rows[] = {
        // Terminate-Request id 74: its check sequence is 58 7E.
        {"ACCM unknown: every control octet, the control field too", "7EFF03C02105740004587E7E", 0, &unknown,
         "7EFF7D23C0217D25747D207D24587D5E7E"},
        {"ACCM 00000000: only the flag octet in the FCS", "7EFF03C02105740004587E7E", 1, &none,
         "7EFF03C02105740004587D5E7E"},
        {"ACCM 000A0000: XON and XOFF only; 7E and 7D in data", "7eff03c0210901000a7e7d13000011097e", 1,
         &xonXoff, "7EFF03C0210901000A7D5E7D5D7D330000 7D31097E"},
        {"blanks dropped, flags stay", "7E FF 03 C0 21 7E", 1, &none, "7EFF03C0217E"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string expected;
        // Blanks in the expected text only make it readable; the codec's result has none.
        for (const char* c = row.escaped; *c; ++c)
            if (*c != ' ')
                expected += *c;
        EXPECT_EQ(Codec::EscapeFrameHex(row.frame, row.accmKnown, *row.map), expected);
    }
}

// The octet form of the escapes gives the very octets of the hex form, for every octet value and ACCM.
TEST(PppEscape, OctetFormMatchesHexForm)
{
    Codec codec;
    std::mt19937 random(7);
    for (const char* accm : {"", "00000000", "000A0000", "FFFFFFFF"}) {
        std::array<int, 32> map{};
        Codec::ExpandAccm(accm, map);
        // The empty text stands for an ACCM not yet known, the others for negotiated ones.
        const int known = *accm ? 1 : 0;
        std::string data;
        for (int v = 0; v < 256; ++v)
            data += Codec::BytesToHex(std::string(1, char(v)));
        for (int i = 0; i < 40; ++i)
            data += Codec::BytesToHex(std::string(1, char(random() & 0xFF)));
        // Code 7E and identifier 7D put octets that need escaping into the header as well as the
        // data.
        const std::string frame = codec.BuildPppFrame("C021", "7E", "7D", data);
        // Drops the two digits of the flag at each end, since EscapeInto would escape a 7E and the
        // flags are written by hand below.
        const std::vector<std::uint8_t> inner = Codec::FrameOctets(frame.substr(2, frame.size() - 4));
        // Escaped in pieces, as the sender escapes a frame's header, payload and check one after another.
        const auto table = Codec::MakeEscapeTable(known, map);
        // Room for the worst case, every octet doubled by an escape, plus two flags; the resize
        // below cuts it to what was written.
        std::vector<std::uint8_t> octets(2 * inner.size() + 2);
        octets[0] = 0x7E;
        std::uint8_t* end = octets.data() + 1;
        const std::span all(inner);
        // Each call returns the next write position, which the next call continues from. The
        // pieces are address, control and protocol; then code, identifier, length and the first
        // three data octets; then the rest with the check sequence.
        end = Codec::EscapeInto(end, all.first(4), table);
        end = Codec::EscapeInto(end, all.subspan(4, 7), table);
        end = Codec::EscapeInto(end, all.subspan(11), table);
        *end++ = 0x7E;
        octets.resize(std::size_t(end - octets.data()));
        EXPECT_EQ(octets, Codec::FrameOctets(Codec::EscapeFrameHex(frame, known, map))) << accm;
    }
}

TEST(PppEscape, UnescapeTable)
{
    struct Row {
        const char* escaped;
        const char* plain;
    };
    // The second row turns 7D5E into 7E and 7D5D into 7D, and also shows that lower-case input
    // comes back in upper case.
    const Row rows[] = {
        {"7EFF7D23C021", "7EFF03C021"},
        {"7eff7d23c0217d5e7d5d00007e", "7EFF03C0217E7D00007E"},
        {"7EFF03C0217D7E", "7EFF03C0217D7E"},  // 7D before the closing flag aborts; it is not an escape
        {"7EFFA7D5E07E", "7EFFA7D5E07E"},      // the digits 7D at an odd position are not an octet
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.escaped);
        EXPECT_EQ(Codec::UnescapeFrameHex(row.escaped), row.plain);
    }
}

TEST(PppEscape, UnescapeUndoesEscapeForEveryOctetValue)
{
    Codec codec;
    std::string data;
    for (int v = 0; v < 256; ++v) {
        char pair[3];
        // Lower-case digits on purpose: the unescaped frame comes back in upper case, which is why
        // the comparisons go through Upper.
        std::snprintf(pair, sizeof pair, "%02x", v);
        data += pair;
    }
    std::string frame = codec.BuildPppFrame("C021", "09", "7D", data);
    std::array<int, 32> unknown{};
    std::array<int, 32> some{};
    // Bits 31, 29, 2 and 0, so 1F, 1D, 02 and 00 are escaped when the map is known.
    Codec::ExpandAccm("A0000005", some);
    for (int known : {0, 1}) {
        SCOPED_TRACE(known);
        std::string escaped = Codec::EscapeFrameHex(frame, known, some);
        EXPECT_EQ(Codec::UnescapeFrameHex(escaped), Upper(frame));
        // Between the flags no 7E octet remains.
        for (std::size_t i = 2; i + 2 < escaped.size(); i += 2)
            EXPECT_NE(escaped.substr(i, 2), "7E") << i;
    }
    EXPECT_EQ(Codec::UnescapeFrameHex(Codec::EscapeFrameHex(frame, 0, unknown)), Upper(frame));
}

TEST(PppReceive, CutsFramesOnOctetBoundaries)
{
    Codec codec;
    const std::string f = codec.BuildPppFrame("C021", "05", "05", "");
    const std::string g = codec.BuildPppFrame("C021", "06", "05", "");
    struct Row {
        const char* what;
        std::string collected;
        std::vector<std::string> frames;  // in order
        std::string left;
    };
    // After a cut the closing flag stays in the collected text, as it may also open the next
    // frame; hence the "7E" left over in most rows. An escaped address is FF with bit 0x20
    // flipped, so 7DDF also counts as a frame start.
    const Row rows[] = {
        {"nothing yet", "", {}, ""},
        {"no frame start: text dropped", "41542B", {}, ""},
        {"no frame start: a flag at the end waits for its FF", "41547E", {}, "7E"},
        {"text before the frame is dropped", "0D0A" + f, {f}, "7E"},
        {"digits 7EFF across octets are no start", "A7EFF0" + f, {f}, "7E"},
        {"incomplete frame waits", "00" + f.substr(0, f.size() - 2), {}, f.substr(0, f.size() - 2)},
        {"two frames with their own flags", f + g, {f, g}, "7E"},
        {"two frames sharing one flag", f + g.substr(2), {f, g}, "7E"},
        {"blanks dropped", Codec::SpaceHexPairs(f), {f}, "7E"},
        {"a frame too short for its length field ends at its flag", "7EFF037E", {"7EFF037E"}, "7E"},
        {"a frame cut short does not swallow the frame behind it", "7EFF037E" + f, {"7EFF037E", f}, "7E"},
        {"a noise fragment before a frame does not hide it", "7E1234" + f, {"7E12347E", f}, "7E"},
        {"an aborted frame does not swallow the next", "7EFF03C0217D" + f, {"7EFF03C0217D7E", f}, "7E"},
        {"empty frames between flags are skipped", "7E7E7E" + f.substr(2), {f}, "7E"},
        {"an escaped address opens a frame", "7E7DDF7D23" + f.substr(6), {"7E7DDF7D23" + f.substr(6)}, "7E"},
        {"a frame longer than the largest is dropped", "7EFF" + std::string(2 * PPP_MAX_FRAME_OCTETS, '1') + "7E" + f,
         {f}, "7E"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string collected = row.collected;
        std::vector<std::string> frames;
        // Each call removes what it consumed from collected, so the loop ends when no complete
        // frame is left.
        while (auto frame = Codec::CutReceivedFrame(collected))
            frames.push_back(*frame);
        EXPECT_EQ(frames, row.frames);
        EXPECT_EQ(collected, row.left);
    }
}

// What a cut frame holds on the wire besides the escapes of the sender: escaped address and control octets,
// and control octets a modem inserted (XON/XOFF), which the receive ACCM marks for dropping.
TEST(PppReceive, DecodeUndoesEscapesAndDropsInsertedControlOctets)
{
    Codec codec;
    const std::string f = codec.BuildPppFrame("C021", "09", "01", "0000000041");
    // Ten digits are the flag, address, control and protocol; 11 goes in behind them. Eight more
    // digits are code, identifier and length, and 13 goes in before the data.
    const std::string withXonXoff = f.substr(0, 10) + "11" + f.substr(10, 8) + "13" + f.substr(18);
    struct Row {
        const char* what;
        std::string escaped;
        std::uint32_t accm;
        bool same;
    };
    // The first row replaces the plain 7EFF by 7E7DDF. The last shows that dropping applies to
    // bare control octets only: with every ACCM bit set, the escaped zeros of the data must still
    // arrive.
    const Row rows[] = {
        {"escaped address and control", "7E7DDF" + Codec::EscapeFrameHex(f, 0, {}).substr(4), 0xFFFFFFFFu, true},
        {"XON and XOFF inside the receive ACCM", withXonXoff, 0x000A0000u, true},
        {"XON and XOFF outside the receive ACCM are data", withXonXoff, 0, false},
        {"an escaped control octet is kept whatever the ACCM", Codec::EscapeFrameHex(f, 0, {}), 0xFFFFFFFFu, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string decoded = Codec::DecodeReceivedFrame(row.escaped, row.accm);
        EXPECT_EQ(decoded == Upper(f), row.same) << decoded;
        // Where the inserted octets are kept as data, the length and check sequence tests together
        // must reject the frame.
        EXPECT_EQ(codec.CheckFrameLength(decoded) && codec.CheckFrameFcs(decoded), row.same);
    }
}

// 200 MB from the module without a frame end, in the 4 KB blocks the receive path hands on: what the deframer
// keeps stays within one frame and one block, and a frame after the flood is still found.
TEST(PppReceive, FloodKeepsCollectedTextBounded)
{
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kFlood = 200u << 20;
    // Counted in characters, two for each octet; the factor 4 leaves room for the spare capacity a
    // growing string takes.
    constexpr std::size_t kBound = 4 * (2 * PPP_MAX_FRAME_OCTETS + 2 * kBlock);  // flat: no share of the flood
    Codec codec;
    const std::string f = codec.BuildPppFrame("C021", "05", "05", "");
    // Noise without any flag, and one frame start followed by data that never ends.
    for (const std::string& opening : {std::string(), std::string("7EFF03C021")}) {
        SCOPED_TRACE(opening.empty() ? "noise" : "endless frame");
        std::string collected = opening;
        // Two blocks taking turns, so that no block boundary makes a flag either.
        std::string blocks[2];
        for (std::size_t i = 0; i < kBlock; ++i) {
            blocks[0] += i % 2 ? "A5" : "03";
            blocks[1] += i % 2 ? "03" : "A5";
        }
        std::size_t largest = 0;
        for (std::size_t sent = 0; sent < kFlood; sent += kBlock) {
            collected += blocks[sent / kBlock % 2];
            // Cutting after each block, 51200 times in all, is what trims the text; no frame may
            // come out of the flood.
            EXPECT_FALSE(Codec::CutReceivedFrame(collected).has_value());
            // Capacity rather than size, since it is the memory held that must stay bounded.
            largest = std::max(largest, collected.capacity());
        }
        EXPECT_LE(largest, kBound);
        // The opening flag of f also ends the endless frame, which is too long and is dropped, so
        // the first frame returned must be f itself.
        collected += f;
        auto frame = Codec::CutReceivedFrame(collected);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(*frame, f);
    }
}

TEST(PppReceive, FindFrameEndLooksAtEvenDistancesOnly)
{
    // From position 2 the digits pair as FF 03 A7 E0 7E, and the flag is at 10. From 3 the pairs
    // shift, and the 7 of A7 with the E of E0 match at 7. The starting position itself counts, and
    // -1 means none found.
    EXPECT_EQ(Codec::FindFrameEnd("7EFF03A7E07E", 2), 10);
    EXPECT_EQ(Codec::FindFrameEnd("7EFF03A7E07E", 3), 7);  // the distance counts from `from`
    EXPECT_EQ(Codec::FindFrameEnd("7EFF", 0), 0);
    EXPECT_EQ(Codec::FindFrameEnd("7EFF", 4), -1);
}

TEST(PppCheck, LengthAndCheckSequence)
{
    std::vector<std::string> notes;
    Codec codec([&](const std::string& note) { notes.push_back(note); });
    const std::string good = codec.BuildPppFrame("C021", "01", "01", "010405dc");
    // The same frame with the two octets of its check sequence exchanged.
    std::string swapped = good;
    // The last two digits are the closing flag, so the four before them are the check sequence.
    std::swap_ranges(swapped.end() - 6, swapped.end() - 4, swapped.end() - 4);
    std::string longer = good;
    // Digit 14 starts the length field, behind seven octets. The true value is 4 + 4 data octets =
    // 8, so 0009 claims one octet too many; it also spoils the check sequence.
    longer.replace(14, 4, "0009");

    struct Row {
        const char* what;
        std::string frame;
        bool length;
        bool fcs;
    };
    const Row rows[] = {
        {"good", good, true, true},
        {"check sequence octets exchanged", swapped, true, false},
        {"length field says more than arrived", longer, false, false},
        {"shorter than 12 octets", "7EFF037E", false, false},
        {"odd digit count", good.substr(1), false, false},
        {"larger than the frame buffer", "7EFF03" + std::string(2 * 2100, '0') + "7E", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared for each row, so the notes seen belong to this frame. The length check reports
        // nothing; only a failed check sequence gives a note, exactly one, quoting the frame.
        notes.clear();
        EXPECT_EQ(codec.CheckFrameLength(row.frame), row.length);
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(codec.CheckFrameFcs(row.frame), row.fcs);
        if (row.fcs)
            EXPECT_TRUE(notes.empty());
        else
            EXPECT_EQ(notes, std::vector<std::string>{"/* checksum is wrong ,the source data is : " + row.frame +
                                                      " */"});
    }
}

TEST(PppCheck, SplitTakesHeaderFieldsAndData)
{
    Codec codec;
    std::string frame = Codec::UnescapeFrameHex(codec.BuildPppFrame("C021", "01", "2A", "010405dc020600000000"));
    std::string protocol, code, id, data;
    ASSERT_TRUE(Codec::SplitPppFrame(frame, protocol, code, id, data));
    EXPECT_EQ(protocol, "C021");
    EXPECT_EQ(code, "01");
    EXPECT_EQ(id, "2A");
    EXPECT_EQ(data, "010405DC020600000000");

    // The strings still hold the fields of the good frame, so this also shows that a refused frame
    // empties all four.
    EXPECT_FALSE(Codec::SplitPppFrame("7EFF03C0210101", protocol, code, id, data));
    EXPECT_EQ(protocol + code + id + data, "");
}

// Whatever the payload and the peer's ACCM, a frame the codec sends comes back whole through the receive steps.
TEST(PppReceive, RandomFramesSurviveTheWholePath)
{
    std::mt19937 random(1662);
    Codec codec;
    for (int i = 0; i < 200; ++i) {
        std::string data;
        std::size_t size = random() % 300;
        for (std::size_t k = 0; k < size; ++k) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", unsigned(random() % 256));
            data += pair;
        }
        // The map counts only when known is 1; in the other rounds every control octet is escaped
        // whatever the map says.
        std::array<int, 32> map{};
        char accm[9];
        std::snprintf(accm, sizeof accm, "%08X", unsigned(random()));
        Codec::ExpandAccm(accm, map);
        int known = int(random() % 2);

        std::string sent = Codec::EscapeFrameHex(codec.BuildPppFrame("C021", "09", "01", data), known, map);
        // Line-end text in front, and a second copy without its opening flag, so the two frames
        // share one.
        std::string collected = "0D0A" + sent + sent.substr(2);
        for (int copy = 0; copy < 2; ++copy) {
            SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(copy));
            auto cut = Codec::CutReceivedFrame(collected);
            ASSERT_TRUE(cut.has_value());
            std::string frame = Codec::UnescapeFrameHex(*cut);
            EXPECT_TRUE(codec.CheckFrameLength(frame));
            EXPECT_TRUE(codec.CheckFrameFcs(frame));
            std::string protocol, code, id, body;
            ASSERT_TRUE(Codec::SplitPppFrame(frame, protocol, code, id, body));
            // The data was written in upper case, so it can be compared without conversion.
            EXPECT_EQ(body, data);
        }
    }
}

}  // namespace
}  // namespace corv
