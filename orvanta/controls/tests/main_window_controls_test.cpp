/*
 * Checks the rules behind the signal display, the ring notice, the splitter and two text fields by
 * calling functions on tables of inputs and expected results. The stateful part is CallBlink,
 * which is told the time instead of reading it: BlinkEdges steps a FakeClock by 10 ms, feeds
 * received lines through OnRxLine, then calls Advance and records when the notice's visibility
 * flips. The blink blocks share one clock that runs on between them, so their times count from the
 * start of a block, and a check made after the loop depends on where the loop left the clock.
 */
#include "orvanta/controls/edit_filters.h"
#include "orvanta/controls/flat_splitter_layout.h"
#include "orvanta/controls/page_title_logic.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace corv {
namespace {

using namespace std::chrono_literals;

// Family 1 gains a level every 3 csq and is full from 15, while family 0 takes about twice as many
// and is full only at 31. A csq of 15 is thus level 5 in family 1 but level 2 in family 0. The
// rows for family 2 agree with those of family 0.
TEST(PageTitleBar, SignalLevelFromCsqForFamilies0And1)
{
    // Each row: family, the first and last csq of a run, the level the whole run gives.
    struct Row {
        int family, from, to, level;
    } rows[] = {
        {1, 0, 2, 0},   {1, 3, 5, 1},   {1, 6, 8, 2},   {1, 9, 11, 3},  {1, 12, 14, 4}, {1, 15, 31, 5},
        {0, 0, 6, 0},   {0, 7, 12, 1},  {0, 13, 18, 2}, {0, 19, 24, 3}, {0, 25, 30, 4}, {0, 31, 31, 5},
        {2, 25, 30, 4}, {2, 31, 31, 5},
        // Out of the reply's range: 99 is "not known", anything else is noise.
        {0, 32, 99, 0}, {1, 32, 99, 0}, {0, -5, -1, 0}, {1, -5, -1, 0},
    };
    for (const Row& row : rows)
        for (int csq = row.from; csq <= row.to; ++csq)
            EXPECT_EQ(CsqToSignalLevel(row.family, csq), row.level) << "family " << row.family << " csq " << csq;
}

TEST(PageTitleBar, SignalBitmapsAndPlacement)
{
    // Level 0 has no bitmap. Levels 1 to 4 lie in the run from 250 to 253, but 5 gives 242, so one
    // fixed offset cannot serve them all.
    EXPECT_EQ(SignalBitmapFor(0), 0);
    EXPECT_EQ(SignalBitmapFor(1), 250);
    EXPECT_EQ(SignalBitmapFor(4), 253);
    EXPECT_EQ(SignalBitmapFor(5), 242);
    EXPECT_EQ(SignalBitmapFor(7), 242);  // a level set directly above 5 still shows full bars
    const TitleBarPlacement p = PlaceTitleBarItems(440, 70, 13);
    EXPECT_EQ(p.signalX, 400);
    EXPECT_EQ(p.noticeRight, 360);
    EXPECT_EQ(p.noticeLeft, 280);
    EXPECT_EQ(p.noticeBottom, 18);
}

// RING must be the whole line apart from its line end, or follow as +CRING:. Looking for the word
// anywhere would let the text of a stored message start the blink.
TEST(PageTitleBar, OnlyRingLinesStartTheBlink)
{
    struct Row {
        const char* line;
        bool ring;
    } rows[] = {
        {"RING", true},
        {"RING\r\n", true},
        {"+CRING: VOICE", true},
        {"STRING", false},
        {"+CMGR: \"REC READ\",\"RINGTONE\"", false},
        {"RINGING", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsRingLine(row.line), row.ring) << row.line;
    EXPECT_TRUE(IsNoCarrierLine("NO CARRIER"));
    EXPECT_FALSE(IsNoCarrierLine("+CMGR: NO CARRIER HERE"));
}

// Moves the fake clock on in 10 ms steps from now, feeding the lines at their times, and returns the times
// (ms from the start) at which the notice appeared or went.
std::vector<int> BlinkEdges(CallBlink& blink, FakeClock& clock, int untilMs,
                            const std::vector<std::pair<int, const char*>>& lines)
{
    std::vector<int> edges;
    // The lines must be in order of time and their times multiples of 10 up to untilMs. A time
    // that no step hits would hold back that line and those after it.
    std::size_t next = 0;
    // The clock also advances after the last pass, so it ends at untilMs + 10.
    for (int t = 0; t <= untilMs; t += 10, clock.Advance(10ms)) {
        const auto now = clock.Now();
        // Visibility is read before the lines are fed, so a line that hides the notice at once is
        // recorded as an edge at its own time.
        const bool before = blink.Visible();
        while (next < lines.size() && lines[next].first == t)
            blink.OnRxLine(lines[next++].second, now);
        blink.Advance(now);
        if (blink.Visible() != before)
            edges.push_back(t);
    }
    return edges;
}

TEST(PageTitleBar, BlinkTimingOnAFakeClock)
{
    FakeClock clock;
    {
        SCOPED_TRACE("one RING: toggles every 480 ms, stops at 6 s");
        CallBlink blink;
        const auto edges = BlinkEdges(blink, clock, 8000, {{0, "RING"}});
        std::vector<int> expected;
        for (int t = 480; t < 6000; t += 480)
            expected.push_back(t);
        // The toggles from 480 to 5760 number 12, so the notice is already hidden at 6000 and
        // nothing is added. An odd number would leave it visible, and the stop would be one more
        // edge.
        if (expected.size() % 2)
            expected.push_back(6000);  // still visible at the stop: the stop hides it
        EXPECT_EQ(edges, expected);
        EXPECT_FALSE(blink.Ringing());
    }
    {
        SCOPED_TRACE("a second RING 5 s later keeps it blinking until 11 s");
        CallBlink blink;
        // The second RING restarts the 6 s, so the end moves to 5000 + 6000 = 11000, one step past
        // the last pass at 10990.
        BlinkEdges(blink, clock, 10990, {{0, "RING"}, {5000, "RING"}});
        EXPECT_TRUE(blink.Ringing());
        blink.Advance(clock.Now());  // the loop left the clock at 11 s
        EXPECT_FALSE(blink.Ringing());
        EXPECT_FALSE(blink.Visible());
    }
    {
        SCOPED_TRACE("NO CARRIER stops at once");
        CallBlink blink;
        const auto edges = BlinkEdges(blink, clock, 3000, {{0, "+CRING: VOICE"}, {500, "NO CARRIER"}});
        // The notice appears at 480 and would stay until 960, so the edge at 500 can only come
        // from NO CARRIER.
        EXPECT_EQ(edges, (std::vector<int>{480, 500}));
        EXPECT_FALSE(blink.Ringing());
    }
    {
        SCOPED_TRACE("a line merely containing RING starts nothing");
        CallBlink blink;
        EXPECT_TRUE(BlinkEdges(blink, clock, 2000, {{0, "+CMGR: STRING"}}).empty());
    }
}

TEST(FlatSplitter, SashRules)
{
    // The first column takes 0 to 107 and its bar 107 to 111. The middle column of 440 then ends
    // at 551, where the second bar begins and runs to 555.
    constexpr int W = 440;
    EXPECT_FALSE(SplitterPressStartsDrag(108, W));  // on the first bar
    EXPECT_TRUE(SplitterPressStartsDrag(551, W));   // on the second bar
    EXPECT_TRUE(SplitterMoveSnapsBack(true, 500, W));
    EXPECT_FALSE(SplitterMoveSnapsBack(false, 500, W));
    EXPECT_FALSE(SplitterMoveSnapsBack(true, 547, W));
    // A drag to 500 would leave 500 - 111 = 389, less than W, so W is kept. Beyond that the width
    // follows the pointer.
    EXPECT_EQ(SplitterMiddleWidthAfterDrag(500, W), W);
    EXPECT_EQ(SplitterMiddleWidthAfterDrag(700, W), 700 - 107 - 4);

    struct Row {
        int client, midView;
        // The last width is what remains after 107, the middle column and two bars of 4, but never
        // below 0: 1280 - 107 - 440 - 8 = 725. The middle column keeps its width even when the
        // client is narrower.
        std::array<int, 3> widths;
    } rows[] = {
        {1280, 440, {107, 440, 725}},
        {555, 440, {107, 440, 0}},   // exactly the two columns and bars
        {500, 440, {107, 440, 0}},   // narrower than W + 107: the data view gets nothing
        {1280, 1500, {107, 1500, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SplitterColumnWidths(row.client, row.midView), row.widths) << row.client << " " << row.midView;
}

TEST(DigitEdit, AcceptsDigitsOnlyAlsoWhenPasted)
{
    for (char32_t ch : std::u32string(U"0123456789"))
        EXPECT_TRUE(DigitEditCharAllowed(ch));
    // The last character is an Arabic-Indic digit. It is a digit in Unicode, but only 0 to 9 are
    // accepted.
    for (char32_t ch : std::u32string(U"!@#a Z-+.\t\u0661"))
        EXPECT_FALSE(DigitEditCharAllowed(ch)) << static_cast<int>(ch);
    EXPECT_TRUE(DigitEditPasteAllowed(U"5060"));
    EXPECT_TRUE(DigitEditPasteAllowed(U""));
    // One wrong character refuses the whole paste; the good digits are not picked out.
    EXPECT_FALSE(DigitEditPasteAllowed(U"50 60"));
    EXPECT_FALSE(DigitEditPasteAllowed(U"8080x"));
}

// The path is what follows the label, with the blanks trimmed at both ends but kept inside.
// Without the label the result is empty, not the whole text.
TEST(ColorEdit, LogPathFromTheFieldText)
{
    struct Row {
        const char* text;
        const char* path;
    } rows[] = {
        {" Log file: /home/u/logs/a.txt", "/home/u/logs/a.txt"},
        {"Log file: D:\\logs\\a.txt", "D:\\logs\\a.txt"},
        {" Log file:   /x y/z.txt  ", "/x y/z.txt"},
        {"Log file:", ""},
        {"Log file: ", ""},
        {"no label here", ""},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LogPathFromFieldText(row.text), row.path) << row.text;
}

}  // namespace
}  // namespace corv
