// Delay units, the progress steps and what a dimension edit accepts and tidies.
#include <gtest/gtest.h>

#include <vector>

#include "trelvik/views/view_text.h"

namespace trelvik {
namespace {

TEST(ViewText, ShownDelayStartsFromTheStoredText)
{
    EXPECT_EQ(ShownDelay("5000.00", true), "127.00");
    EXPECT_EQ(ShownDelay("5000.00", false), "50.00");
    EXPECT_EQ(ShownDelay("", true), "");
    EXPECT_EQ(ShownDelay("", false), "");
    // From the two-decimal text: 5905.51 ps/m is 150.00 ps/in, whatever the solver's further digits.
    EXPECT_EQ(ShownDelay("5905.51", true), "150.00");
    EXPECT_STREQ(DelayLabel(true), "Delay (ps/in):");
    EXPECT_STREQ(DelayLabel(false), "Delay (ps/cm):");
}

TEST(ViewText, ProgressSlowsDownAndRestsAt960)
{
    ProgressPoller poller;
    std::vector<int> positions;
    for (int i = 0; i < 400; ++i) positions.push_back(poller.Next());
    EXPECT_EQ(positions[0], 20);
    EXPECT_EQ(positions[9], 200);   // 10 polls of 20
    EXPECT_EQ(positions[49], 600);  // then 40 of 10
    EXPECT_EQ(positions[89], 800);  // 40 of 5
    EXPECT_EQ(positions[149], 920);  // 60 of 2
    EXPECT_EQ(positions[189], 960);  // 40 of 1
    EXPECT_EQ(positions[190], 960);
    EXPECT_EQ(positions.back(), 960);
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
}

TEST(ViewText, NumericEditAcceptsDigitsControlsAndOnePoint)
{
    struct Row {
        const char* text;
        long from, to;
        int ch;
        bool accepted;
    } rows[] = {
        {"1.5", 3, 3, '.', false},  // a second point
        {"1.5", 0, 3, '.', true},   // replaces the selected point
        {"15", 1, 1, '.', true},
        {"1.5", 1, 2, '.', true},   // the selection holds the point
        {"1.5", 0, 1, '.', false},  // the point stays after the selection
        {"", 0, 0, '-', false},
        {"", 0, 0, '+', false},
        {"1", 1, 1, 'e', false},
        {"1", 1, 1, ' ', false},
        {"1", 1, 1, '\b', true},
        {"1", 1, 1, 0x16, true},  // Ctrl+V
        {"", 0, 0, '7', true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " + " + char(r.ch));
        EXPECT_EQ(AcceptNumericChar(r.text, r.from, r.to, r.ch), r.accepted);
    }
}

// A typed decimal comma goes in as the point, under the point's rule; every other key as it is or not at all.
TEST(ViewText, ATypedDecimalCommaIsThePoint)
{
    struct Row {
        const char* text;
        long from, to;
        int ch;
        int typed;
    } rows[] = {
        {"1", 1, 1, ',', '.'},
        {"", 0, 0, ',', '.'},
        {"1.5", 0, 3, ',', '.'},  // replaces the selected point
        {"1.5", 3, 3, ',', 0},    // a second point
        {"1", 1, 1, ';', 0},
        {"1", 1, 1, '-', 0},
        {"1", 1, 1, '7', '7'},
        {"1.5", 3, 3, '.', 0},
        {"1", 1, 1, '\b', '\b'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " + " + char(r.ch));
        EXPECT_EQ(NumericCharTyped(r.text, r.from, r.to, r.ch), r.typed);
    }
}

TEST(ViewText, LeavingAnEditTidiesTheNumber)
{
    const std::pair<const char*, const char*> rows[] = {
        {"1.50", "1.5"}, {".5", "0.5"}, {"007", "7"}, {"2.", "2"}, {"10", "10"},
        {"0", "0"},      {"3.000", "3"}, {"", ""},    {"abc", "0"}, {"0.000000000001", "0.000000000001"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(NormaliseNumberText(in), out) << in;
}

}  // namespace
}  // namespace trelvik
