/*
 * Exercises the rules behind the row window without opening a window: which ports a row can list
 * and start, which buttons are usable, how log and status texts are built, and what loading and
 * saving the settings yields. The pure functions are checked against fixed values or tables of
 * cases. The tests that touch files each work in a fresh TempDir. There one ini object is shared
 * between saving and loading, so a load sees what the save before it stored.
 */
#include "fota/pellam_view_logic.h"
#include "platform/tests/refused_paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corv::fota {
namespace {

using testing::TempDir;

TEST(PellamViewLogic, ComListsAndTheRowsStartRuns)
{
    EXPECT_EQ(ComListEntries({}), (std::vector<std::string>{"No Use"}));
    EXPECT_EQ(ComListEntries({1, 3, 10}), (std::vector<std::string>{"No Use", "1", "3", "10"}));

    // Entry 0 and "nothing selected" (-1) both give 0, the value that keeps a row from being
    // started below.
    EXPECT_EQ(ComFromSelection(0, "No Use"), 0);
    EXPECT_EQ(ComFromSelection(-1, ""), 0);
    // The number is taken from the entry's text, not from its index: entry 2 reading "12" is port
    // 12.
    EXPECT_EQ(ComFromSelection(2, "12"), 12);

    // Rows are indexed from 0 in idle and com, but the pairs in started count them from 1. In the
    // third case rows 1 and 4 start on ports 3 and 6; row 2 has port 4 but is busy, and row 3 is
    // idle but has port 0.
    struct Case {
        RowFlags idle;
        std::array<int, kRowCount> com;
        std::vector<std::pair<int, int>> started;
    };
    const Case cases[] = {
        {{true, true, true, true}, {0, 0, 0, 0}, {}},                        // every row on "No Use"
        {{false, false, false, false}, {3, 4, 5, 6}, {}},                    // every row running
        {{true, false, true, true}, {3, 4, 0, 6}, {{1, 3}, {4, 6}}},         // busy and unused rows skipped
        {{true, true, true, true}, {7, 7, 0, 0}, {{1, 7}, {2, 7}}},          // the same port twice
    };
    for (const auto& c : cases) {
        // Flattened to pairs so that one comparison covers rows, ports and their order.
        std::vector<std::pair<int, int>> started;
        for (const auto& row : RowsToStart(c.idle, c.com))
            started.emplace_back(row.row, row.com);
        EXPECT_EQ(started, c.started);
    }
}

TEST(PellamViewLogic, StartWhileAnyRowIsIdleSelectOnlyWhenAllAre)
{
    struct Case {
        RowFlags idle;
        bool start;
        bool select;
    };
    // The busy row sits first in one case and last in another, so a check that looked at one end
    // of the flags would fail.
    const Case cases[] = {
        {{true, true, true, true}, true, true},
        {{false, true, true, true}, true, false},
        {{true, true, true, false}, true, false},
        {{false, false, false, false}, false, false},
    };
    for (const auto& c : cases) {
        const auto states = ButtonStatesFor(c.idle);
        EXPECT_EQ(states.start, c.start);
        EXPECT_EQ(states.selectBinFile, c.select);
    }
}

TEST(PellamViewLogic, LogPaneLinesAndStatusLooks)
{
    // Row 0 is the program itself and gets "Sys Info:". Rows 3 and 4 get their port, padded to two
    // digits but not cut at three, and row 5 gets no prefix at all.
    EXPECT_EQ(LogPaneLine(0, 0, "Open Bin File to Get Ver Info Fail!"), "Sys Info:Open Bin File to Get Ver Info Fail!");
    EXPECT_EQ(LogPaneLine(3, 7, "E7 "), "COM07:E7 ");
    EXPECT_EQ(LogPaneLine(4, 123, "x"), "COM123:x");
    EXPECT_EQ(LogPaneLine(5, 7, "x"), "x");
    // The prefix counts towards the limit: "COM02:" and 2000 letters together come out at exactly
    // kLogLineLimit bytes.
    EXPECT_EQ(LogPaneLine(1, 2, std::string(2000, 'a')).size(), kLogLineLimit);
    // A cut never splits a character: "é" is two bytes and would straddle the limit.
    const std::string accented = std::string(kStatusLimit - 1, 'a') + "\xC3\xA9";
    EXPECT_EQ(CutText(accented, kStatusLimit), std::string(kStatusLimit - 1, 'a'));

    EXPECT_EQ(StatusLookOf("PASS"), StatusLook::Pass);
    // Pass wins when a text holds both words, and the all-lowercase "pass" matches neither look.
    EXPECT_EQ(StatusLookOf("Pass and Fail"), StatusLook::Pass);
    EXPECT_EQ(StatusLookOf("FAIL"), StatusLook::Fail);
    EXPECT_EQ(StatusLookOf("Upgrading"), StatusLook::Normal);
    EXPECT_EQ(StatusLookOf("pass"), StatusLook::Normal);
}

TEST(PellamViewLogic, LogFileLinesAppendToTheirFile)
{
    TempDir dir;
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 January 2026. The single-digit
    // fields show that dates and times are written without leading zeros.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    // The first argument picks the form: 1 and 2 carry the time and an arrow, 0 and 3 have a fixed
    // frame without a time, and an unknown value such as 9 leaves the bare text.
    EXPECT_EQ(LogFileLine(1, t, "AT"), "2026-1-5; 7:8:9 --> AT\n");
    EXPECT_EQ(LogFileLine(2, t, "OK"), "2026-1-5; 7:8:9 <-- OK\n");
    EXPECT_EQ(LogFileLine(0, t, "Start"), "======================< Start >======================\n");
    EXPECT_EQ(LogFileLine(3, t, "i"), "Info ===> i\n");
    EXPECT_EQ(LogFileLine(9, t, "plain"), "plain\n");

    // The one number selects both the file and the line's form: 3 writes to Log_3.log in the "Info
    // ===>" form.
    ASSERT_TRUE(AppendLogFile(dir.Path().string(), 3, t, "one"));
    ASSERT_TRUE(AppendLogFile(dir.Path().string(), 3, t, "two"));
    std::ifstream in(dir.File("Log_3.log"));
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "Info ===> one\nInfo ===> two\n");
    // A missing folder is not created; the append fails instead.
    EXPECT_FALSE(AppendLogFile((dir.Path() / "missing").string(), 1, t, "x"));
}

TEST(PellamViewLogic, LoadStepReadsSettingsAndVersionBytes)
{
    TempDir dir;
    CIniFile ini(PellamConfigPath(dir.Path().string()));

    // No Config.ini: the defaults, and no file chosen yet, which is no failure to tell.
    auto loaded = RunLoadStep(ini);
    EXPECT_EQ(loaded.settings.BaudRate(), 115200);
    EXPECT_EQ(loaded.settings.BlockSize(), 4096);
    EXPECT_TRUE(loaded.log.empty());

    PellamSettings settings;
    // A file that was chosen but is gone is told with the system's reason, unlike no choice at
    // all.
    settings.binFilePath = dir.File("gone.bin");
    ASSERT_TRUE(SaveSettings(ini, settings));
    EXPECT_EQ(RunLoadStep(ini).log, (std::vector<std::string>{"Open Bin File to Get Ver Info Fail! open " +
                                                               dir.File("gone.bin") + ": No such file or directory"}));

    // The length is given because the third byte is zero; without it the string would end after
    // two bytes.
    settings.binFilePath = dir.Write("fw.bin", std::string("\x01\xAB\x00\x7F\x55", 5));
    ASSERT_TRUE(SaveSettings(ini, settings));
    EXPECT_TRUE(RunLoadStep(ini).log.empty()) << "a readable file logs nothing without Show_Debug";

    settings.showDebug = true;
    ASSERT_TRUE(SaveSettings(ini, settings));
    // Only the first four bytes are shown, so the fifth, 55, must not appear.
    EXPECT_EQ(RunLoadStep(ini).log, (std::vector<std::string>{"01 AB 00 7F "}));

    settings.binFilePath = dir.Write("short.bin", "abc");
    ASSERT_TRUE(SaveSettings(ini, settings));
    EXPECT_TRUE(RunLoadStep(ini).log.empty()) << "a file too short for version bytes logs nothing";

    // Indexes outside their tables, as a damaged file may hold them, read as the defaults.
    ini.WriteInt("Main", "Baudrate", 9);
    // One index lies past the end of its table and the other before its start, so both bounds are
    // covered.
    ini.WriteInt("Main", "Block_Size", -1);
    loaded = RunLoadStep(ini);
    EXPECT_EQ(loaded.settings.BaudRate(), 115200);
    EXPECT_EQ(loaded.settings.BlockSize(), 4096);
}

TEST(PellamViewLogic, StartWithNothingToRunSaysWhy)
{
    // The first flag says that ports exist, the second that rows are already running.
    EXPECT_EQ(NothingToStartText(false, false), "No serial port found: Start needs a COM port in a row's list!");
    EXPECT_EQ(NothingToStartText(true, false), "No COM port chosen: choose one in a row's COM list, then Start!");
    EXPECT_EQ(NothingToStartText(true, true), "") << "rows run: Start only adds idle rows, nothing failed";
}

TEST(PellamViewLogic, RefusedConfigFileIsLoggedAndNeverRewritten)
{
    for (const corv::test::RefusedPathCase& c : corv::test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CIniFile ini(PellamConfigPath(dir.Path().string()));
        ASSERT_TRUE(corv::test::MakeRefusedPath(ini.Path(), c.kind));
        // Taken before the load, so a change made by either the load or the save would show in the
        // last comparison.
        const std::string before = corv::test::DescribePath(ini.Path());

        const LoadStepResult loaded = RunLoadStep(ini);
        EXPECT_EQ(loaded.settings.BaudRate(), 115200);
        ASSERT_FALSE(loaded.log.empty());
        // rfind from position 0 matches only at the very start; the reason after the path may
        // differ from case to case.
        EXPECT_EQ(loaded.log[0].rfind("Config.ini not used: " + ini.Path(), 0), 0u) << loaded.log[0];
        // Closing the window saves what it holds: the file stays as it was.
        EXPECT_FALSE(SaveSettings(ini, loaded.settings));
        EXPECT_EQ(corv::test::DescribePath(ini.Path()), before);
    }
}

}  // namespace
}  // namespace corv::fota
