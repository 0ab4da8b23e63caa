// The start-up file chain, the window title, the version texts and the About bar's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "trelvik/views/shell_logic.h"

namespace trelvik {
namespace {

TEST(ShellLogic, StartupFileChain)
{
    struct Row {
        const char* what;
        const char* commandLine;
        const char* recent;
        // Stands in for the disk: a path exists for the test exactly when it is in this set.
        std::set<std::string> present;
        const char* opens;
    } rows[] = {
        {"nothing anywhere: new document", "", "", {}, ""},
        {"recent file exists", "", "/d/a.Zo", {"/d/a.Zo", "Example.Zo"}, "/d/a.Zo"},
        {"recent file deleted, example present", "", "/d/a.Zo", {"Example.Zo"}, "Example.Zo"},
        {"empty recent list, example present", "", "", {"Example.Zo"}, "Example.Zo"},
        {"recent file deleted, no example", "", "/d/a.Zo", {}, ""},
        {"command line wins", "/x/b.Zo", "/d/a.Zo", {"/d/a.Zo", "Example.Zo"}, "/x/b.Zo"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The existence check is passed in, so no real file is needed. In the last row /x/b.Zo is
        // not in the set and is still expected, so a command-line file is chosen whether or not it
        // exists.
        EXPECT_EQ(ChooseStartupFile(r.commandLine, r.recent,
                                    [&](const std::string& p) { return r.present.count(p) > 0; }),
                  r.opens);
    }
}

TEST(ShellLogic, TitlesAndVersion)
{
    EXPECT_EQ(FrameTitle(""), "Untitled - Trelvik Differential Controlled Impedance Calculator");
    // The folder is dropped from the title and the extension stays.
    EXPECT_EQ(FrameTitle("/tmp/boards/Example.Zo"), "Example.Zo - Trelvik Differential Controlled Impedance Calculator");
    EXPECT_EQ(ProductVersionText(2, 0, 3, 0), "2,0,3,0");
    EXPECT_EQ(AboutVersionLine("2,0,3,0"), "Trelvik  Version 2,0,3,0");
    EXPECT_EQ(AboutVersionLine(""), "Trelvik  Version ");
    // The program's own version may change, so only its form is checked: four parts have three
    // commas between them.
    const std::string mine = ProgramProductVersion();
    EXPECT_EQ(std::count(mine.begin(), mine.end(), ','), 3) << mine;
}

TEST(ShellLogic, GradientStopsAndNoise)
{
    const auto none = [] { return 0; };
    EXPECT_EQ(GradientColour(0, false, none), (Rgb{200, 0, 0}));
    // Halfway between the stops at 0 and 30, green is half of 200.
    EXPECT_EQ(GradientColour(15, false, none), (Rgb{200, 100, 0}));
    EXPECT_EQ(GradientColour(30, false, none), (Rgb{200, 200, 0}));
    EXPECT_EQ(GradientColour(60, false, none), (Rgb{0, 150, 0}));
    EXPECT_EQ(GradientColour(65, false, none), (Rgb{0, 75, 70}));
    EXPECT_EQ(GradientColour(100, false, none), (Rgb{0, 0, 0}));
    // Each draw is masked with 0x2F and the channel limited to 255.
    int draws = 0;
    // All low eight bits are set, so the mask shows: 0xFF & 0x2F is 47, which turns (200, 200, 0)
    // into (247, 247, 47). The counter confirms one draw per channel.
    const auto all = [&] { ++draws; return 0xFF; };
    EXPECT_EQ(GradientColour(30, true, all), (Rgb{247, 247, 47}));
    EXPECT_EQ(draws, 3);
}

}  // namespace
}  // namespace trelvik
