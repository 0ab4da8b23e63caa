// The printed page laid out with a device whose characters are all 10 units wide (fonts 18, 10 and 20
// units high): the header and its date, the rows of a view, the notes box with its wrapping and
// cut-off, the logo block and the footer's packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trelvik/views/print_page.h"

namespace trelvik {
namespace {

// Counts UTF-8 characters, not bytes, by skipping continuation bytes, whose top two bits are 10.
// The two bytes C3 A9 count as one character.
int Chars(std::string_view text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// With a fixed width per character the expected positions can be worked out by hand: 69 characters
// are 690 units wide.
const MeasureText kMeasure = [](PrintFont font, std::string_view text) {
    const int height = font == PrintFont::Print ? 18 : font == PrintFont::Footer ? 10 : 20;
    return TextExtent{10 * Chars(text), height};
};

// std::tm counts years from 1900 and months from 0, so Day(2000, 6, 8) stores 100 and 5. The
// weekday stays 0, as nothing normalizes the value.
std::tm Day(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return t;
}

// The texts of the notes box below its label.
std::vector<std::string> NotesLines(std::string_view notes)
{
    PrintPage page;
    PrintNotesBox(page, kNotesLabel, notes, kNotesTop, kNotesBottom, kMeasure);
    std::vector<std::string> lines;
    // Text 0 is the label, so the notes start at 1, and empty notes give an empty list.
    for (std::size_t i = 1; i < page.texts.size(); ++i) lines.push_back(page.texts[i].text);
    return lines;
}

TEST(PrintPage, DateOfThePrintout)
{
    struct Case {
        std::tm when;
        const char* text;
    };
    // The month is written in full and the day padded to two digits, as in "June 08".
    const Case cases[] = {
        {Day(2000, 6, 8), "June 08, 2000"},
        {Day(2026, 12, 14), "December 14, 2026"},
        {Day(1999, 1, 31), "January 31, 1999"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPrintDate(c.when), c.text);

    PrintPage page;
    PrintPageHeader(page, Day(2000, 6, 8), kMeasure);
    ASSERT_EQ(page.texts.size(), 2u);
    EXPECT_EQ(page.texts[0].text, kPrintTitle);
    EXPECT_EQ(page.texts[0].x, 30);
    // Heights on the page are negative and fall towards the bottom, so a lower line has a smaller
    // y.
    EXPECT_EQ(page.texts[0].y, -30);
    // "June 08, 2000" has 13 characters, 130 units, so a right edge at 750 puts its start at 620.
    EXPECT_EQ(page.texts[1].x, 750 - 130) << "the date ends at x 750";
    EXPECT_EQ(page.texts[1].y, -30);
}

TEST(PrintPage, NotesWrapAndCutOff)
{
    const std::string word69(69, 'x');
    struct Case {
        const char* what;
        std::string notes;
        std::vector<std::string> lines;
    };
    // The cases turn on a line holding 69 characters. In the one with spaces the whole text has
    // 81, so it breaks after the space, which stays at the end of the first line and makes it 61
    // long.
    const Case cases[] = {
        {"empty notes: label and frame only", "", {}},
        {"CR LF ends lines", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"a lone LF ends a line without eating the next character", "a\nb\nc", {"a", "b", "c"}},
        {"a word wider than the box breaks at the last character that fits", word69 + "yyy", {word69, "yyy"}},
        {"a line breaks after its last space", std::string(60, 'a') + " " + std::string(20, 'b'),
         {std::string(60, 'a') + " ", std::string(20, 'b')}},
        {"a text of exactly the width stays one line", word69, {word69}},
        {"notes that do not fit are cut after the last whole line", "1\r\n2\r\n3\r\n4\r\n5", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NotesLines(c.notes), c.lines);
    }
    // Characters are not split across lines.
    std::string accented;
    // Makes 70 characters in 140 bytes, one character more than a line holds.
    for (int i = 0; i < 70; ++i) accented += "\xC3\xA9";
    const std::vector<std::string> split = NotesLines(accented);
    ASSERT_EQ(split.size(), 2u);
    // The first 69 characters take 138 bytes. Breaking by bytes at 69 would fall between the two
    // bytes of a character.
    EXPECT_EQ(split[0], accented.substr(0, 138));
    EXPECT_EQ(split[1], "\xC3\xA9");
}

TEST(PrintPage, NotesBoxFrameAndLinePlaces)
{
    PrintPage page;
    PrintNotesBox(page, kNotesLabel, "a\r\nb", kNotesTop, kNotesBottom, kMeasure);
    // The top edge runs through the middle of the label (18 high) and leaves a gap for it (60 wide).
    const int yb = -480 - 9;
    // The rules come in a set order: the two pieces of the top edge, then bottom, left and right.
    // The gap runs from 35 to 105, and the label from 40 to 100, which leaves 5 units on either
    // side.
    const std::vector<std::tuple<int, int, int, int>> frame = {
        {30, yb, 35, yb}, {105, yb, 750, yb}, {30, -590, 750, -590}, {30, yb, 30, -590}, {750, yb, 750, -590}};
    // Must stop the test on a mismatch, since the loop below indexes page.rules by the size of
    // frame.
    ASSERT_EQ(page.rules.size(), frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const PrintedRule& r = page.rules[i];
        EXPECT_EQ(std::make_tuple(r.x1, r.y1, r.x2, r.y2), frame[i]) << i;
        EXPECT_EQ(r.width, 1);
    }
    ASSERT_EQ(page.texts.size(), 3u);
    EXPECT_EQ(page.texts[0].x, 40);
    EXPECT_EQ(page.texts[0].y, -480);
    // With yb at -489 the first line of notes stands at -507 and the second, one font height
    // lower, at -525.
    EXPECT_EQ(page.texts[1].y, yb - 18);
    EXPECT_EQ(page.texts[2].y, yb - 18 - 18);
}

TEST(PrintPage, BodyRowsOfAView)
{
    struct Case {
        const char* what;
        int structure;
        bool plane;
        std::vector<std::pair<std::string, std::string>> rows;
        const char* zoLabel;
    };
    // Rows follow the input order of the structure table, so S comes before T. The label of the
    // impedance changes for the edge-coupled pair, whose row is marked differential.
    const Case cases[] = {
        {"surface microstrip", 0, true,
         {{"Height (H):", "10"}, {"Track Width (W):", "5"}, {"Track Width (W1):", "6"}, {"Thickness (T):", "1.4"},
          {"Dielectric Constant (Er):", "4.2"}},
         "Impedance (Zo):"},
        {"edge-coupled embedded microstrip", 6, true,
         {{"Height (H):", "10"}, {"Height (H1):", "3"}, {"Track Width (W):", "5"}, {"Track Width (W1):", "6"},
          {"Separation (S):", "8"}, {"Thickness (T):", "1.4"}, {"Dielectric Constant (Er):", "4.2"}},
         "Differential Impedance:"},
        {"coated coplanar line with Plane ticked", 12, true,
         {{"Height (H):", "10"}, {"Height (H1):", "3"}, {"Track Width (W):", "5"}, {"Track Width (W1):", "6"},
          {"Ground Width (W2):", "Plane"}, {"Ground Width (W3):", "Plane"}, {"Separation (S):", "8"},
          {"Thickness (T):", "1.4"}, {"Dielectric Constant (Er):", "4.2"}},
         "Impedance (Zo):"},
        {"surface coplanar line without Plane", 11, false,
         {{"Height (H):", "10"}, {"Track Width (W):", "5"}, {"Track Width (W1):", "6"},
          {"Ground Width (W2):", "150"}, {"Ground Width (W3):", ""}, {"Separation (S):", "8"},
          {"Thickness (T):", "1.4"}, {"Dielectric Constant (Er):", "4.2"}},
         "Impedance (Zo):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintContent content;
        content.structure = c.structure;
        // The same inputs are set for each case, including ones a structure lacks: the surface
        // microstrip must not print H1, W2 or S. W3 is left unset, so the case without Plane
        // expects an empty value for it.
        content.inputs[Dim::H] = "10";
        content.inputs[Dim::H1] = "3";
        content.inputs[Dim::W] = "5";
        content.inputs[Dim::W1] = "6";
        content.inputs[Dim::W2] = "150";
        content.inputs[Dim::S] = "8";
        content.inputs[Dim::T] = "1.4";
        content.inputs[Dim::Er] = "4.2";
        // When set, a coplanar view prints "Plane" for both ground widths, even though W2 holds
        // 150.
        content.inputs.plane = c.plane;
        content.zo = "50.12";
        content.shownDelay = "";
        content.imperialUnits = false;
        PrintPage page;
        PrintBody(page, content);
        // Each row gives a label and a value, and the impedance and delay add four texts more:
        // five rows make 14.
        ASSERT_EQ(page.texts.size(), 2 * c.rows.size() + 4);
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            // Rows go down in steps of 30. The longest case has nine, so its last one stands at
            // -340, still above the rule at -385.
            const int y = -100 - 30 * static_cast<int>(k);
            EXPECT_EQ(page.texts[2 * k].text, c.rows[k].first);
            EXPECT_EQ(page.texts[2 * k + 1].text, c.rows[k].second);
            EXPECT_EQ(std::make_tuple(page.texts[2 * k].x, page.texts[2 * k].y, page.texts[2 * k + 1].x,
                                      page.texts[2 * k + 1].y),
                      std::make_tuple(460, y, 670, y));
        }
        // Index of the first text after the rows, 10 for the surface microstrip. The results keep
        // their fixed heights however many rows come before them.
        const std::size_t z = 2 * c.rows.size();
        EXPECT_EQ(page.texts[z].text, c.zoLabel);
        EXPECT_EQ(page.texts[z].y, -400);
        EXPECT_EQ(page.texts[z + 1].text, "50.12");
        // The unit in the label goes with imperialUnits being false above.
        EXPECT_EQ(page.texts[z + 2].text, "Delay (ps/cm):");
        EXPECT_EQ(page.texts[z + 2].y, -430);
        EXPECT_EQ(page.texts[z + 3].text, "") << "an empty text is drawn as held";
        ASSERT_EQ(page.rules.size(), 2u);
        EXPECT_EQ(page.rules[0].y1, -385);
        EXPECT_EQ(page.rules[1].y1, -460);
        EXPECT_EQ(page.rules[0].width, 2);
    }
}

TEST(PrintPage, LogoBlockAndFooterPacking)
{
    PrintBranding branding;
    // The three texts that fit start at 30, 330 and 630, each where the one before it ends. Adding
    // "d" would make 720, so neither it nor "e" is placed.
    branding.taglines = {"abc", "de", "f"};
    // Widths 300 + 300 + 110 = 710 fit; the next one passes 710 and ends the line.
    branding.footerLine0 = {std::string(30, 'a'), std::string(30, 'b'), std::string(11, 'c'), "d", "e"};
    branding.footerLine1 = {"x", "y"};
    PrintPage page;
    // Both calls append to the same page, so the taglines must come before the footer texts in the
    // expected list.
    PrintLogoBlock(page, kLogoTop, branding, kMeasure);
    PrintPageFooter(page, kFooterTop, branding, kMeasure);

    ASSERT_EQ(page.bitmaps.size(), 1u);
    EXPECT_EQ(page.bitmaps[0].left, 30);
    EXPECT_EQ(page.bitmaps[0].top, -610);
    EXPECT_EQ(page.bitmaps[0].width, 180);
    // The height is negative because y falls down the page: the bitmap reaches from -610 to -670,
    // just above the footer at -680.
    EXPECT_EQ(page.bitmaps[0].height, -60);

    struct Placed {
        std::string text;
        int x, y;
    };
    // Taglines end at x 750, so "abc" with 30 units starts at 720 and "f" at 740, each 20 below
    // the last. The second footer line starts again at x 30, whatever the first one left out.
    const std::vector<Placed> expected = {
        {"abc", 720, -610}, {"de", 730, -630}, {"f", 740, -650},
        {std::string(30, 'a'), 30, -680}, {std::string(30, 'b'), 330, -680}, {std::string(11, 'c'), 630, -680},
        {"x", 30, -693}, {"y", 40, -693},
    };
    // Eight texts in all, so this also fails if "d" or "e" is placed, and it guards the indexing
    // below.
    ASSERT_EQ(page.texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(page.texts[i].text, expected[i].text);
        EXPECT_EQ(page.texts[i].x, expected[i].x);
        EXPECT_EQ(page.texts[i].y, expected[i].y);
    }
}

}  // namespace
}  // namespace trelvik
