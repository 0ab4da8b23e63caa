/*
 * Checks the conversion between text and its hex view in both directions. Two encoders write pairs
 * of digits and keep notes or stamps readable; three decoders read a view back for different uses,
 * and a fourth reads plain hex without view lines. The tables run the same input through several
 * decoders because they differ in how they treat line breaks, notes and control bytes. Bad input
 * must come back as an error naming the position, and every byte value must survive the round
 * trip.
 */
#include "orvanta/core/hex_view.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

const std::string kStamp = "[2024-03-07 09:05:02:045_R:] ";  // 29 characters

// A literal passed here ends at its first zero byte. Data with zeros has to come in as a
// std::string built with an explicit length.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(HexView, TextToHexView)
{
    struct Row {
        std::string text, hex;
    } rows[] = {
        {"AT\r\n", "41 54 0d 0a \r\n"},
        {"\r\n/* x */\r\n", "0d 0a \r\n/* x */\r\n"},
        {"a\nb\n", "61 0a \r\n62 0a \r\n"},
        {std::string("\0\xff", 2), "00 ff "},
        {"\r\n/* x */ y\r\n", "0d 0a \r\n2f 2a 20 78 20 2a 2f 20 79 0d 0a \r\n"},  // not a note: "*/" not at the end
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string out;
        EXPECT_TRUE(TextToHexView(r.text, &out));
        EXPECT_EQ(out, r.hex);
    }
    // Empty input returns false and must leave the caller's string as it was.
    std::string out = "kept";
    EXPECT_FALSE(TextToHexView("", &out));
    EXPECT_EQ(out, "kept");
}

TEST(HexView, TextToHexKeepStamps)
{
    // A stamp is copied only when complete. Cut to 28 characters it lacks the final blank, so it
    // counts as data and each character becomes a pair.
    struct Row {
        std::string text, hex;
    } rows[] = {
        {kStamp + "OK\r\n", kStamp + "4f 4b 0d 0a \r\n"},
        {"a\nb", "61 0a 62 "},                                  // CR LF only after a final LF
        {kStamp.substr(0, 28), "5b 32 30 32 34 2d 30 33 2d 30 37 20 30 39 3a 30 35 3a 30 32 3a 30 34 35 5f 52 3a 5d "},
        {"/* note */\r\n", "/* note */\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string out;
        EXPECT_TRUE(TextToHexKeepStamps(r.text, &out));
        EXPECT_EQ(out, r.hex);
    }
    std::string out = "kept";
    EXPECT_FALSE(TextToHexKeepStamps("", &out));
    EXPECT_EQ(out, "kept");
}

TEST(HexView, DecodersTable)
{
    // Text and bytes ignore a line break in the view, while the send form keeps it: "41 54 0d 0a
    // \r\n" sends CR LF twice, once from the pairs and once from the break. In "4 1" the blank
    // closes the first digit as byte 04, and the last digit, with nothing after it, is dropped.
    // The shown strings put a blank for a zero byte, and toShow also leaves out control bytes such
    // as 04 and 1a.
    struct Row {
        const char* name;
        std::string hex;
        Bytes text, bytes, toSend;   // HexViewToText, HexViewToBytes, HexViewToSendText
        std::string shown, toShow;
    } rows[] = {
        {"plain pairs", "41 54", B("AT"), B("AT"), B("AT"), "AT", "AT"},
        {"line breaks", "41 54 0d 0a \r\n", B("AT\r\n"), B("AT\r\n"), B("AT\r\n\r\n"), "AT\r\n", "AT\r\n\r\n"},
        {"one-digit byte and a lone last digit", "4 1", B("\x04"), B("\x04"), B("\x04"), "\x04", ""},
        {"zero bytes are data", "00 41 00", B(std::string("\0A\0", 3)), B(std::string("\0A\0", 3)),
         B(std::string("\0A\0", 3)), " A ", " A "},
        {"upper and lower case", "4a 4A", B("JJ"), B("JJ"), B("JJ"), "JJ", "JJ"},
        {"Ctrl+Z is sent, not shown", "41 1a", B("A\x1a"), B("A\x1a"), B("A\x1a"), "A\x1a", "A"},
        {"stamps are copied", kStamp + "4f 4b ", B(kStamp + "OK"), B(kStamp + "OK"), B(kStamp + "OK"),
         kStamp + "OK", kStamp + "OK"},
        {"a line break drops a pending digit only when sending", "4\r\n41", B("D"), B("D"), B("\r\nA"), "D", "\r\nA"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto text = HexViewToText(r.hex);
        ASSERT_TRUE(text) << text.error().text;
        EXPECT_EQ(*text, r.text);
        auto bytes = HexViewToBytes(r.hex);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->bytes, r.bytes);
        EXPECT_EQ(bytes->shown, r.shown);
        auto send = HexViewToSendText(r.hex);
        ASSERT_TRUE(send);
        EXPECT_EQ(send->toSend, r.toSend);
        EXPECT_EQ(send->toShow, r.toShow);
    }
}

TEST(HexView, NoteLinesAndPlainHex)
{
    const std::string note = "/* connect */\r\n";
    EXPECT_EQ(*HexViewToText(note), B(note));
    auto bytes = HexViewToBytes(note);
    ASSERT_TRUE(bytes);
    // A note is display text only, so the byte form shows it but has nothing to send.
    EXPECT_TRUE(bytes->bytes.empty());
    EXPECT_EQ(bytes->shown, note);

    // Plain hex needs no blanks: digits are taken two at a time, so "7eff" is two bytes. A single
    // digit left at the end is dropped, as in "c0 2".
    struct Row {
        std::string hex;
        Bytes bytes;
    } rows[] = {
        {"7e ff 03 00 21 7e", B(std::string("\x7e\xff\x03\x00\x21\x7e", 6))},
        {"7eff", B("\x7e\xff")},
        {"c0 2", B("\xc0")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        auto out = HexTextToString(r.hex);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, r.bytes);
    }
}

TEST(HexView, NotesInsideAViewReadBack)
{
    // The view of a text that holds a note keeps the note on lines of its own; read back, it is that text.
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"note alone", "\r\n/*x*/\r\n"},
        {"note with a break inside", "\r\n/* a\r\nb */\r\n"},
        {"empty note", "\r\n/**/\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string view;
        ASSERT_TRUE(TextToHexView(r.text, &view));
        auto text = HexViewToText(view);
        ASSERT_TRUE(text) << text.error().text;
        EXPECT_EQ(*text, B(r.text));
        auto bytes = HexViewToBytes(view);
        ASSERT_TRUE(bytes) << bytes.error().text;
        EXPECT_EQ(bytes->bytes, B("\r\n"));  // a note is not data to send
        EXPECT_EQ(bytes->shown, r.text);
    }
    // Between hex lines, as the display holds it after received data.
    const std::string display = "41 0d 0a \r\n0d 0a \r\n/* Connect */\r\n4f 4b 0d 0a \r\n";
    // The break after each hex line belongs to the view and vanishes, while the one after the note
    // belongs to the text and stays.
    EXPECT_EQ(*HexViewToText(display), B("A\r\n\r\n/* Connect */\r\nOK\r\n"));
    // Only a whole note at a line start is text: a note without its line end, or one in the middle of a
    // line, is still refused.
    for (std::string bad : {"0d 0a \r\n/*x*/", "41 /*x*/\r\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(HexViewToText(bad));
        EXPECT_FALSE(HexViewToBytes(bad));
    }
}

TEST(HexView, InvalidInputIsRefusedWithItsPosition)
{
    // Positions count from 0 in the hex text itself, blanks included: in "41 zz" the first z is at
    // 3. A stamp is accepted only between bytes, so a digit waiting for its partner makes the
    // bracket an error.
    struct Row {
        const char* name;
        std::string hex;
        const char* position;
    } rows[] = {
        {"letters past f", "41 zz", "'z' at position 3"},
        {"pasted text", "hello", "'h' at position 0"},
        {"control byte", "41\x01", "0x01 at position 2"},
        {"stamp after a lone digit", "4" + kStamp, "'[' at position 1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Wrapping the outcomes in optionals lets one loop check three decoders with different
        // result types. A decoder that accepts the input yields an empty optional and fails the
        // first check.
        for (auto result : {HexViewToText(r.hex).ok() ? std::optional<Error>() : HexViewToText(r.hex).error(),
                            HexViewToBytes(r.hex).ok() ? std::optional<Error>() : HexViewToBytes(r.hex).error(),
                            HexViewToSendText(r.hex).ok() ? std::optional<Error>()
                                                          : HexViewToSendText(r.hex).error()}) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->kind, ErrorKind::Malformed);
            EXPECT_NE(result->text.find(r.position), std::string::npos) << result->text;
        }
    }
    EXPECT_EQ(HexTextToString("41\r\n").error().kind, ErrorKind::Malformed);  // no line breaks in plain hex
    // Empty input is a caller's mistake, not malformed hex, and has its own error kind.
    EXPECT_EQ(HexViewToText("").error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(HexViewToSendText("").error().kind, ErrorKind::InvalidArgument);
}

TEST(HexView, RoundTripOfEveryByteValue)
{
    // Covers zero, CR, LF and the digits' own codes, which must not be confused with the view's
    // layout.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    std::string hex;
    ASSERT_TRUE(TextToHexView(all, &hex));
    auto back = HexViewToText(hex);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, B(all));
}

}  // namespace
}  // namespace corv
