#include "orvanta/core/display_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace std::chrono;

namespace corv {
namespace {

const system_clock::time_point kT0 = sys_days{year{2024} / 3 / 5} + 14h;

struct Message {
    int kind;
    std::string text;
};

// A session as the program produces it: a note, a command, a reply split over two blocks, a hex-looking
// reply with every byte value, and a kind no one defined.
std::vector<Message> Session()
{
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    return {
        {DISPLAY_NOTE, "/* Connect */"},
        {DISPLAY_SENT, "AT+CSQ\r\n"},
        {DISPLAY_RECEIVED, "\r\n+CSQ: 2"},
        {DISPLAY_RECEIVED, "3,0\r\n\r\nOK\r\n"},
        {DISPLAY_RECEIVED, everyByte},
        {-3, "x\r\n"},
        {DISPLAY_SENT, "ATI\r\n"},
    };
}

class DisplayModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        settings.showtime = 1;
        settings.showCRLF = 1;
    }

    void Feed(const std::vector<Message>& messages)
    {
        auto t = kT0;
        for (const Message& m : messages) {
            shown += model.Append(m.kind, m.text, settings, t).text;
            t += 1234ms;
        }
    }

    DataViewSettings settings;
    DisplayModel model;
    std::string shown;  // what the display received, in order
};

TEST_F(DisplayModelTest, HexAndBackGivesTheSameTextAndColours)
{
    Feed(Session());
    const std::vector<RenderedRun> before = model.RenderAll(false);
    EXPECT_EQ(model.Text(), shown);

    std::vector<RenderedRun> hexRuns;
    EXPECT_TRUE(model.SetHexView(true, &hexRuns));
    EXPECT_EQ(hexRuns.size(), before.size());
    EXPECT_NE(model.Text(), shown);
    EXPECT_NE(model.Text().find("0d 0a \r\n/* Connect */\r\n"), std::string::npos);
    EXPECT_EQ(model.ByteCount(), model.Text().size());

    std::vector<RenderedRun> back;
    EXPECT_TRUE(model.SetHexView(false, &back));
    EXPECT_EQ(model.Text(), shown);
    ASSERT_EQ(back.size(), before.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].text, before[i].text) << i;
        EXPECT_EQ(back[i].colour, before[i].colour) << i;
    }
}

TEST_F(DisplayModelTest, TextShownInHexIsRebuiltAsTextWouldHaveShownIt)
{
    ASSERT_FALSE(model.SetHexView(true));  // empty: nothing to convert, form switched
    Feed(Session());
    model.SetHexView(false);

    DisplayModel textOnly;
    std::string expected;
    auto t = kT0;
    for (const Message& m : Session()) {
        expected += textOnly.Append(m.kind, m.text, settings, t).text;
        t += 1234ms;
    }
    EXPECT_EQ(model.Text(), expected);
}

TEST_F(DisplayModelTest, EachTextKeepsTheSettingsItWasShownWith)
{
    Feed({{DISPLAY_SENT, "AT\r\n"}});
    settings.sentColour = {0, 200, 0};
    settings.showtime = 0;
    settings.showCRLF = 0;
    Feed({{DISPLAY_SENT, "ATI\r\n"}});
    model.SetHexView(true);
    const std::vector<RenderedRun> runs = model.RenderAll(false);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].colour, (RgbColour{255, 0, 0}));
    EXPECT_EQ(runs[0].text, "[2024-03-05 14:00:00:000_S:] AT<CR><LF>\r\n");
    EXPECT_EQ(runs[1].colour, (RgbColour{0, 200, 0}));
    EXPECT_EQ(runs[1].text, "ATI\r\n");
}

TEST_F(DisplayModelTest, EmptyTextsAreNotRemembered)
{
    Feed({{DISPLAY_NOTE, ""}, {DISPLAY_SENT, std::string("\0AT", 3)}});
    EXPECT_TRUE(model.Empty());
    EXPECT_FALSE(model.SetHexView(true));
}

TEST_F(DisplayModelTest, LineCapDropsWholeOldestTextsAndKeepsStampPlacement)
{
    settings.showtime = 1;
    settings.showCRLF = 0;
    Feed({{DISPLAY_SENT, "A\r\n"}, {DISPLAY_RECEIVED, "B1\r\nB2\r\n"}, {DISPLAY_RECEIVED, "C"}, {DISPLAY_RECEIVED, "c\r\n"}});
    EXPECT_EQ(model.LineCount(), 4u);
    const std::string full = model.Text();

    const std::size_t dropped = model.TrimToLines(2);
    EXPECT_EQ(model.MessageCount(), 2u);
    EXPECT_EQ(model.LineCount(), 1u);
    EXPECT_EQ(full.substr(dropped), model.Text());
    // The continued block "c" still has no stamp at its start after a rebuild in either form.
    model.SetHexView(true);
    model.SetHexView(false);
    EXPECT_EQ(full.substr(dropped), model.Text());

    // The newest text stays even when it alone passes the cap.
    Feed({{DISPLAY_SENT, "1\n2\n3\n4\n"}});
    model.TrimToLines(2);
    EXPECT_EQ(model.MessageCount(), 1u);
    EXPECT_EQ(model.TrimToLines(0), 0u);
}

// Traffic without line ends never reaches a line cap: the byte cap bounds it, dropping whole oldest texts.
TEST_F(DisplayModelTest, ByteCapBoundsTextWithoutLineEnds)
{
    settings.showtime = 0;
    settings.showCRLF = 0;
    for (int i = 0; i < 100; ++i)
        Feed({{DISPLAY_RECEIVED, std::string(100, static_cast<char>('a' + i % 26))}});
    EXPECT_EQ(model.LineCount(), 0u);
    EXPECT_EQ(model.TrimTo(200000, 0), 0u) << "the line cap alone keeps everything";
    const std::string full = model.Text();
    const std::size_t dropped = model.TrimTo(200000, 1050);
    EXPECT_EQ(dropped, 9000u);
    EXPECT_EQ(model.ByteCount(), 1000u);
    EXPECT_EQ(model.Text(), full.substr(dropped));
    // The newest text stays even when it alone passes the cap.
    Feed({{DISPLAY_RECEIVED, std::string(5000, 'z')}});
    model.TrimTo(0, 1000);
    EXPECT_EQ(model.MessageCount(), 1u);
}

}  // namespace
}  // namespace corv
