/*
 * Checks how one piece of traffic is turned into the text and colour the display shows. Most tests
 * are tables: a kind, a text, the display settings and the state of the last line go into
 * RenderDisplayText, and the exact result is compared. Two tests go further and feed the result to
 * the hex decoder or run the text through a DisplayModel, to show that the hex form loses no byte.
 * Every expected stamp relies on the one fixed time and on the UTC environment being set before
 * the tests run.
 */
#include "orvanta/core/display_render.h"
#include "orvanta/core/display_model.h"
#include "orvanta/core/hex_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace std::chrono;
using namespace std::string_literals;

namespace corv {
namespace {

// Stamps are local time; the tables are written for UTC.
class UtcEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this once before the first test. Without it the hour in each expected stamp
    // would depend on the machine's time zone.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
// The variable exists to make the registration run during static initialisation, before main
// starts the tests. GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// The 123 ms at the end check that the stamp carries milliseconds and does not round to whole
// seconds.
const system_clock::time_point kWhen = sys_days{year{2024} / 3 / 5} + 14h + 7min + 9s + 123ms;
const std::string S = "[2024-03-05 14:07:09:123_S:] ";
const std::string R = "[2024-03-05 14:07:09:123_R:] ";

TEST(FormatKindStamp, SentAndReceivedCarryTheirMarkOthersAreEmpty)
{
    EXPECT_EQ(FormatKindStamp(DISPLAY_SENT, kWhen), S);
    // The length counts the blank after the bracket. The hex view tests use a stamp of the same 29
    // characters, and there one character less is no longer taken as a stamp.
    EXPECT_EQ(FormatKindStamp(DISPLAY_SENT, kWhen).size(), 29u);
    EXPECT_EQ(FormatKindStamp(DISPLAY_RECEIVED, kWhen), R);
    EXPECT_EQ(FormatKindStamp(DISPLAY_NOTE, kWhen), "");
    EXPECT_EQ(FormatKindStamp(-1, kWhen), "");
}

struct RenderCase {
    const char* name;
    int kind;
    std::string text;
    int showtime;
    int showCRLF;
    bool hex;
    // True when the display stands at the start of a line. It decides whether a received block
    // gets a stamp in front and whether a note needs a break before it.
    bool lastLineEmpty;
    std::string expected;
};

TEST(RenderDisplayText, StampsMarksHexAndNotes)
{
    // Texts with a zero byte need the s suffix, since a plain literal would end there. In hex
    // every 0a is followed by a real CR LF, so "AT\r\n" becomes "41 54 0d 0a \r\n". The kind is
    // judged as a signed byte: 129 becomes -127 and is treated as negative, 258 becomes 2 and is a
    // note. In "3,0\r\n\r\nOK\r\n" on an open line, the first piece continues that line, the empty
    // line gets no stamp, and only OK is stamped.
    const RenderCase cases[] = {
        {"empty sent text", DISPLAY_SENT, "", 1, 1, false, true, ""},
        {"empty note", DISPLAY_NOTE, "", 1, 1, false, true, ""},
        {"text cut at a zero byte", DISPLAY_SENT, "AB\0CD"s, 0, 0, false, true, "AB"},
        {"zero byte first of a sent text shows nothing", DISPLAY_SENT, "\0OK"s, 1, 0, false, true, ""},
        {"note on its own line, never stamped", DISPLAY_NOTE, "/* Connect */", 1, 1, false, false,
         "\r\n/* Connect */\r\n"},
        {"note in hex stays readable", DISPLAY_NOTE, "/* Connect */", 1, 0, true, true,
         "0d 0a \r\n/* Connect */\r\n"},
        {"command on empty display: one stamp in front", DISPLAY_SENT, "AT\r\n", 1, 0, false, true, S + "AT\r\n"},
        {"reply beginning with a break: stamp after it", DISPLAY_RECEIVED, "\r\nOK\r\n", 1, 0, false, true,
         "\r\n" + R + "OK\r\n"},
        {"block starting a line", DISPLAY_RECEIVED, "+CSQ: 2", 1, 0, false, true, R + "+CSQ: 2"},
        {"block continuing an open line", DISPLAY_RECEIVED, "3,0\r\n\r\nOK\r\n", 1, 0, false, false,
         "3,0\r\n\r\n" + R + "OK\r\n"},
        {"LF-only lines", DISPLAY_SENT, "a\nb\n", 1, 0, false, true, S + "a\n" + S + "b\n"},
        {"text ending in LF CR", DISPLAY_SENT, "OK\n\r", 1, 0, false, true, S + "OK\n\r"},
        {"line-end marker", DISPLAY_SENT, "AT\r\n", 0, 1, false, true, "AT<CR><LF>\r\n"},
        {"marker on a lone CR or LF only at CR LF", DISPLAY_RECEIVED, "a\rb\nc\r\n", 0, 1, false, true,
         "a\rb\nc<CR><LF>\r\n"},
        {"markers then stamps", DISPLAY_SENT, "AT\r\nATI\r\n", 1, 1, false, true,
         S + "AT<CR><LF>\r\n" + S + "ATI<CR><LF>\r\n"},
        {"no marker in hex", DISPLAY_SENT, "AT\r\n", 0, 1, true, true, "41 54 0d 0a \r\n"},
        {"hex stamp in front", DISPLAY_SENT, "AT\r\n", 1, 0, true, true, S + "41 54 0d 0a \r\n"},
        {"hex reply: first line is not a break pair", DISPLAY_RECEIVED, "\r\nOK\r\n", 1, 0, true, true,
         R + "0d 0a \r\n" + R + "4f 4b 0d 0a \r\n"},
        {"hex line of only a break is not stamped", DISPLAY_RECEIVED, "\r\n\r\nOK\r\n", 1, 0, true, true,
         R + "0d 0a \r\n0d 0a \r\n" + R + "4f 4b 0d 0a \r\n"},
        {"hex line of only LF is not stamped", DISPLAY_RECEIVED, "x\n\nOK", 1, 0, true, false,
         "78 0a \r\n0a \r\n" + R + "4f 4b "},
        {"negative kind: marker, empty stamp", -1, "AT\r\n", 1, 1, false, true, "AT<CR><LF>\r\n"},
        {"kind 129 is negative as a signed byte", 129, "AT\r\n", 1, 1, false, true, "AT<CR><LF>\r\n"},
        {"kind 3: no marker, no stamp", 3, "AT\r\n", 1, 1, false, true, "AT\r\n"},
        {"kind 258 is a note as a byte", 258, "/* x */", 1, 1, false, true, "\r\n/* x */\r\n"},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataViewSettings settings;
        settings.showtime = c.showtime;
        settings.showCRLF = c.showCRLF;
        // The last argument holds the hex flag and then the last-line state, in that order;
        // swapping two bools would still compile.
        const RenderedRun run = RenderDisplayText(c.kind, c.text, settings, kWhen, {c.hex, c.lastLineEmpty});
        EXPECT_EQ(run.text, c.expected);
    }
}

TEST(RenderDisplayText, OnlyReceivedTextUsesTheReceivedColour)
{
    DataViewSettings settings;
    // 0x1ff keeps 0xff and 0x100 keeps 0, so a value above 255 wraps instead of being clamped.
    settings.sentColour = RgbColour::FromInts(0x1ff, 0x100, 7);  // low 8 bits count
    settings.receivedColour = {1, 2, 3};
    EXPECT_EQ(settings.sentColour, (RgbColour{0xff, 0, 7}));
    // The kind is reduced to a byte here as well: 257 becomes 1 and takes the received colour,
    // while unknown and negative kinds fall back to the sent colour.
    const struct {
        int kind;
        RgbColour colour;
    } cases[] = {{DISPLAY_SENT, settings.sentColour},
                 {DISPLAY_RECEIVED, settings.receivedColour},
                 {DISPLAY_NOTE, settings.sentColour},
                 {-5, settings.sentColour},
                 {7, settings.sentColour},
                 {257, settings.receivedColour}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(RenderDisplayText(c.kind, "x", settings, kWhen, {}).colour, c.colour);
    }
}

TEST(RenderDisplayText, HexFormOfEveryByteValueReadsBackExactly)
{
    // Value 0 can be included because the text is rendered as received data; a sent text would end
    // at it and come out empty.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    DataViewSettings settings;
    const RenderedRun hex = RenderDisplayText(DISPLAY_RECEIVED, all, settings, kWhen, {true, true});
    EXPECT_NE(hex.text.find("09 0a \r\n0b "), std::string::npos);  // every LF ends a hex line
    const Result<Bytes> back = HexViewToText(hex.text);
    ASSERT_TRUE(back.ok());
    // Equality shows that the breaks the view adds after each 0a are dropped on the way back,
    // while the data's own 0d and 0a survive as hex pairs.
    EXPECT_EQ(std::string(back->begin(), back->end()), all);
}

TEST(RenderDisplayText, ZeroBytesOfReceivedDataAreShownOtherTextsEndThere)
{
    struct Case {
        const char* name;
        int kind;
        bool hex;
        std::string text;
        std::string shown;
    };
    // The same bytes differ by kind: received "AB\0C" keeps all four, sent text stops after "AB".
    // The text view can't show a zero, so it puts a blank in its place.
    const Case cases[] = {
        {"received, hex view", DISPLAY_RECEIVED, true, "AB\0C"s, "41 42 00 43 "},
        {"received, text view shows a blank", DISPLAY_RECEIVED, false, "AB\0C"s, "AB C"},
        {"received zero byte alone", DISPLAY_RECEIVED, true, "\0"s, "00 "},
        {"sent text ends at a zero byte", DISPLAY_SENT, true, "AB\0C"s, "41 42 "},
        {"a note ends at a zero byte", DISPLAY_NOTE, false, "/* a */\0x"s, "\r\n/* a */\r\n"},
    };
    DataViewSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderDisplayText(c.kind, c.text, settings, kWhen, {c.hex, true}).text, c.shown);
    }
    // Switching the display to hex later shows the zero byte the text view showed as a blank.
    DisplayModel model;
    // The returned text has a blank where the zero was, yet the model must keep the received
    // bytes. If it rebuilt the hex form from the shown text, the check below would find 20 instead
    // of 00.
    EXPECT_EQ(model.Append(DISPLAY_RECEIVED, "AB\0C\r\n"s, settings, kWhen).text, "AB C\r\n");
    std::vector<RenderedRun> runs;
    ASSERT_TRUE(model.SetHexView(true, &runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "41 42 00 43 0d 0a \r\n");
}

}  // namespace
}  // namespace corv
