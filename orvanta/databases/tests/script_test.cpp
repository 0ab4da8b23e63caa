// The script page's files, checks and runs. Runs go against the module simulator on a clock that moves only
// when the test moves it, after the test has seen the module's reply arrive.
#include "orvanta/databases/script_file.h"
#include "orvanta/databases/script_run.h"
#include "orvanta/databases/tests/apn_fixture.h"

#include "orvanta/core/receive_buffers.h"
#include "orvanta/core/tests/at_test_support.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>

namespace corv {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Section names count from 1 while the array counts from 0, so rows[1] is looked up below as
// section "2". The three filled rows are the first two and the last, so a slip by one at either
// end shows.
TEST(ScriptFile, RoundTripOfRowsOneToTwenty)
{
    TempDir dir;
    const auto file = dir.path / "script.ini";
    StoredScript rows;
    rows[0] = ScriptRow{true, "AT+CSQ", false, true, "300", "OK"};
    rows[1] = ScriptRow{false, "41 54 0d", true, false, "", ""};
    rows[19] = ScriptRow{true, "AT", false, true, "abc", "+CSQ: 20,99"};
    ASSERT_TRUE(WriteScriptFile(file, rows));
    // The comparison covers the seventeen untouched rows too: their defaults have to survive the
    // trip just as the filled rows do.
    EXPECT_EQ(ReadScriptFile(file), rows);

    const ProfileFile written = *ProfileFile::Load(file);
    EXPECT_EQ(written.Sections().size(), 20u);
    // Vectors compare in order, so this fixes the order of the keys in the file as well as their
    // names.
    EXPECT_EQ(written.Keys("1"), (std::vector<std::string>{"Cho", "CMD", "HEX", "Enter", "Delay", "Compare", "Errors"}));
    // Errors holds the expected text. An empty one is still written, and reads back as an empty
    // value, not as a missing key.
    EXPECT_EQ(written.Get("2", "Errors"), std::optional<std::string>(""));
    EXPECT_EQ(written.Get("1", "Cho"), std::optional<std::string>("1"));
    EXPECT_TRUE(WriteScriptFile({}, rows)) << "an empty path writes nothing";
}

TEST(ScriptFile, DefaultsSectionsBeyondTwentyAndTheLengthCut)
{
    TempDir dir;
    const auto file = dir.path / "script.ini";
    // 303 characters in all, so the cut to 259 has something to remove: "AT+" and 256 of the
    // letters stay.
    const std::string longCommand = "AT+" + std::string(300, 'A');
    // Section 1 leaves out Enter and Delay, while section 2 gives Delay with nothing after it. The
    // two together tell a missing key, which takes its default, from an empty one, which stays
    // empty.
    std::ofstream(file) << "[1]\nCho=1\nCMD=" << longCommand << "\n[2]\nEnter=0\nDelay=\n"
                        << "[21]\nCho=1\nCMD=AT+ROW21\n";
    const StoredScript rows = ReadScriptFile(file);
    EXPECT_TRUE(rows[0].chosen);
    EXPECT_EQ(rows[0].command, longCommand.substr(0, 259));
    EXPECT_EQ(rows[0].delay, "500");
    EXPECT_TRUE(rows[0].enter);
    EXPECT_FALSE(rows[1].enter);
    EXPECT_EQ(rows[1].delay, "");
    // Row 3 has no section, so it carries the default of each field; the loop below uses it as the
    // pattern for a whole missing file.
    EXPECT_EQ(rows[2], (ScriptRow{false, "", false, true, "500", ""})) << "a missing section";
    // Row 21 is never read; a missing file gives the defaults everywhere.
    for (const ScriptRow& row : ReadScriptFile(dir.path / "none.ini"))
        EXPECT_EQ(row, rows[2]);
}

TEST(ScriptChecks, DelaysAndCycleSettings)
{
    struct DelayCase {
        const char* delay;
        bool chosen;
        bool proper;
        long long runMs;
    };
    // The allowed range is 0 to 50000. An empty delay passes and runs as 1000 ms, letters pass and
    // run as 0, blanks around a number are ignored, and a number of twenty digits is refused
    // instead of wrapping round.
    const DelayCase delays[] = {
        {"", true, true, 1000},      {"0", true, true, 0},         {"50000", true, true, 50000},
        {"50001", true, false, 0},   {"-1", true, false, 0},       {"abc", true, true, 0},
        {" 250 ", true, true, 250},  {"99999999999999999999", true, false, 0},
        {"60000", false, true, 0},  // not chosen: not checked
    };
    for (const DelayCase& c : delays) {
        StoredScript rows;
        // Index 4 is row 5 to the user, which is the number the check has to report.
        rows[4] = ScriptRow{c.chosen, "AT", false, true, c.delay, ""};
        EXPECT_EQ(FirstImproperDelayRow(rows), c.proper ? std::nullopt : std::optional<int>(5)) << c.delay;
        // The refused cases and the row that is not chosen carry 0 only to fill the field, so
        // their running time is not compared.
        if (c.proper && c.chosen) {
            EXPECT_EQ(RowDelayMs(c.delay), c.runMs) << c.delay;
        }
    }
    // The conversion copes with a negative delay by itself and gives 0, although the check above
    // would have refused it.
    EXPECT_EQ(RowDelayMs("-20"), 0);
    EXPECT_EQ(ImproperDelayText(5), "The delay time parameter in 5th row is improper !");

    struct CycleCase {
        const char* cycles;
        const char* pause;
        bool ok;
    };
    // Cycles run from 1 to 999999 and the pause from 0 to 5000, with both ends tried from inside
    // and outside. Leading digits are enough: "3x" counts as 3, and a pause of "x" as 0, but empty
    // cycles are refused.
    const CycleCase cycles[] = {{"1", "1000", true},  {"999999", "5000", true}, {"1", "0", true},
                                {"0", "1000", false}, {"1000000", "0", false},  {"1", "5001", false},
                                {"1", "-1", false},   {"", "10", false},        {"3x", "x", true}};
    for (const CycleCase& c : cycles)
        EXPECT_EQ(ParseCycleSettings(c.cycles, c.pause).has_value(), c.ok) << c.cycles << " / " << c.pause;
    EXPECT_EQ(ParseCycleSettings("3x", "x")->cycles, 3);
    EXPECT_EQ(ParseCycleSettings("3x", "x")->pauseMs, 0);
}

TEST(ScriptChecks, ExpectedTextStandsAnywhereInTheReplyInAnyCase)
{
    // The reply begins with the echo of the command, so a search for the command text finds it
    // there.
    const std::string reply = "AT+CSQ\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
    struct Case {
        const char* expected;
        bool found;
    };
    // Blanks around the expected text are dropped, but those inside it count: "csq: 20" is found
    // and "CSQ:20" is not. The match may also run across line ends.
    const Case cases[] = {{"", true},         {"ok", true},       {" +csq: 20,99 ", true}, {"AT+CSQ", true},
                          {"CSQ", true},      {"csq: 20", true},  {"99\r\n\r\nOK", true},  {"+CSQ: 21", false},
                          {"ERROR", false},   {"CSQ:20", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ReplyHasExpectedText(reply, c.expected), c.found) << c.expected;
    // The search knows no word borders, so the end of BOOK passes for OK.
    EXPECT_TRUE(ReplyHasExpectedText("BOOK\r\n", "OK"));
    EXPECT_FALSE(ReplyHasExpectedText("", "OK"));
}

// A clock that stands still until the test advances it; a sleeper waits for the time it asked for.
class SteppedClock : public Clock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    // Only the steady clock is stepped; wall time stays real.
    std::chrono::system_clock::time_point WallNow() const override { return std::chrono::system_clock::now(); }
    // The end time is fixed on entry from the stepped time. Several small advances add up to it,
    // one large advance may overshoot it, and a sleep of zero returns at once.
    void SleepFor(std::chrono::nanoseconds duration) override
    {
        std::unique_lock lock(m_mutex);
        const auto until = m_now + duration;
        // The duration is announced before the wait, under the same lock, so WaitForSleep learns
        // that the run has really gone to sleep. One condition variable serves both directions,
        // hence notify_all.
        m_sleeping = duration;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_now >= until; });
        // Cleared on waking, so that between two sleeps there is no duration left to match.
        m_sleeping = {};
    }
    void Advance(std::chrono::nanoseconds duration)
    {
        std::lock_guard lock(m_mutex);
        m_now += duration;
        m_changed.notify_all();
    }
    // Waits until a sleeper asked for this duration (the run's reply poll or its pause poll).
    bool WaitForSleep(std::chrono::nanoseconds duration)
    {
        std::unique_lock lock(m_mutex);
        // The match is exact: a sleep of 10 ms does not satisfy a wait for 1 ms. The 20 s are real
        // time, so a run that hangs gives false instead of blocking the test for good.
        return m_changed.wait_for(lock, 20s, [&] { return m_sleeping == duration; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_now{};
    // There is room for one sleeper; a second thread sleeping on this clock would overwrite the
    // duration of the first.
    std::chrono::nanoseconds m_sleeping{};
};

// The shared receive buffer with a record of everything appended, so a test can wait for a reply to arrive.
class WatchedBuffers : public SharedRxBuffers {
public:
    void AppendRxText(std::string_view text) override
    {
        // The text goes into the real buffer before it is recorded. Once WaitFor returns, the run
        // can therefore already take it, and the test may move the clock.
        m_buffers.AppendRxText(text);
        Record(text);
    }
    void AppendRxTextOf(std::string_view bytes) override
    {
        m_buffers.AppendRxTextOf(bytes);
        // Records the text form of the bytes, so that WaitFor searches one kind of text whichever
        // append was used.
        Record(RxTextForm(bytes));
    }
    // Hex is passed on but not recorded, so WaitFor cannot wait for it.
    void AppendRxHex(std::string_view hex) override { m_buffers.AppendRxHex(hex); }
    std::string TakeRxText() override { return m_buffers.TakeRxText(); }
    std::string TakeRxBytes() override { return m_buffers.TakeRxBytes(); }
    void ClearRxText() override { m_buffers.ClearRxText(); }
    // Waits until the text has arrived `count` times in all.
    bool WaitFor(const std::string& text, int count = 1)
    {
        std::unique_lock lock(m_mutex);
        // Counting starts at the beginning of the record on each check, and taking or clearing the
        // buffer does not shorten the record. The count is thus a total for the whole test: the
        // second cycle waits for 2, not for one more.
        return m_added.wait_for(lock, 20s, [&] {
            int seen = 0;
            for (std::size_t at = m_all.find(text); at != std::string::npos; at = m_all.find(text, at + 1))
                ++seen;
            return seen >= count;
        });
    }

private:
    void Record(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        m_all += text;
        m_added.notify_all();
    }

    ReceiveBuffers m_buffers;
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::string m_all;
};

class ScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok());
        // AT+SLOW has neither reply lines nor a final result, which keeps a row collecting until
        // its delay or a stop ends it.
        rig.sim->AddScenario({
            {R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}},
            {R"(AT\+SLOW)", {}, "", false, {}},
        });
        link = ScriptLink{&rig.channel, &rig.engine, &watched, &clock, {}};
        // The hooks run on the thread of the run while the test changes the same members, hence
        // the mutex. Row numbers arrive counted from 1.
        hooks.readRow = [this](int n) -> std::optional<ScriptRow> {
            std::lock_guard lock(mutex);
            return rows[static_cast<std::size_t>(n - 1)];
        };
        hooks.markRow = [this](int n, bool on) {
            std::lock_guard lock(mutex);
            marks.emplace_back(n, on);
        };
        hooks.status = [this](const std::string& text) {
            std::lock_guard lock(mutex);
            statuses.push_back(text);
        };
    }

    void Start(CycleSettings settings)
    {
        // The flag is raised before the thread starts; a run that began with 0 would look stopped.
        running = 1;
        // A deferred launch would not begin until get(), and the test would wait in vain for the
        // replies before it, so the launch has to be async.
        run = std::async(std::launch::async, [this, settings] { return RunScript(link, running, settings, hooks); });
    }
    bool Ended() { return run.wait_for(0s) == std::future_status::ready; }

    // Declared before the rig, whose sinks point to it, so it is destroyed after the rig.
    WatchedBuffers watched;
    testing::SimRig rig{{}, [this](ReceivePathSinks& sinks) { sinks.buffers = &watched; }};
    SteppedClock clock;
    ScriptLink link;
    ScriptRunHooks hooks;
    RunningFlag running{0};
    std::mutex mutex;
    StoredScript rows;
    std::vector<std::pair<int, bool>> marks;
    std::vector<std::string> statuses;
    // Declared last and so destroyed first: the future of std::async waits for its thread, which
    // still uses the members above.
    std::future<ScriptRunResult> run;
};

TEST_F(ScriptRunTest, CyclesCheckTheReplyAndPauseAfterTheLastCycle)
{
    // Part of a reply line, in another case, is enough.
    rows[0] = ScriptRow{true, "AT+CSQ", false, true, "500", "csq: 20"};
    rows[1] = ScriptRow{false, "AT+SLOW", false, true, "", ""};
    Start(CycleSettings{2, 300});
    for (int cycle = 1; cycle <= 2; ++cycle) {
        // The clock moves only after the reply of this cycle is in the buffer; otherwise the 500
        // ms could run out first and the check would find nothing.
        ASSERT_TRUE(watched.WaitFor("OK\r\n", cycle));
        clock.Advance(501ms);
        // A sleep of 10 ms is the poll of the pause, a sleep of 1 ms the poll for a reply, so this
        // shows that the row is over.
        ASSERT_TRUE(clock.WaitForSleep(10ms)) << "the pause of cycle " << cycle;
        EXPECT_FALSE(Ended()) << "the pause follows every cycle, the last one too";
        clock.Advance(301ms);
    }
    const ScriptRunResult result = run.get();
    EXPECT_EQ(result.end, ScriptEnd::Finished);
    EXPECT_EQ(ScriptEndMessages(result), (std::vector<std::string>{"Test finished!"}));
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+CSQ", "AT+CSQ"})) << "row 2 is not chosen";
    EXPECT_EQ(statuses, (std::vector<std::string>{"(1/2)in testing ...", "(2/2)in testing ...", ""}));
    EXPECT_EQ(marks, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {1, true}, {1, false}}));
}

TEST_F(ScriptRunTest, MissingExpectedTextStopsTheRun)
{
    rows[0] = ScriptRow{true, "AT+CSQ", false, true, "200", "+CSQ: 31"};
    // Chosen, so that its absence from the commands proves that the failed row 1 ended the run,
    // with four cycles still to go.
    rows[1] = ScriptRow{true, "AT+SLOW", false, true, "", ""};
    Start(CycleSettings{5, 0});
    ASSERT_TRUE(watched.WaitFor("OK\r\n"));
    clock.Advance(201ms);
    const ScriptRunResult result = run.get();
    EXPECT_EQ(result.end, ScriptEnd::ExpectedMissing);
    EXPECT_EQ(result.failedRow, 1);
    EXPECT_EQ(ScriptEndMessages(result), (std::vector<std::string>{"Fail to execute the command!", "Test stopped!"}));
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+CSQ"}));
    EXPECT_EQ(statuses.back(), "");
}

TEST_F(ScriptRunTest, StopEndsTheRowBeingCollected)
{
    struct Case {
        const char* expected;
        std::vector<std::string> messages;
    };
    // A stop does not skip the check of the row: with an expected text that has not arrived, the
    // failure is reported before the stop.
    const Case cases[] = {{"", {"Test stopped!"}}, {"DONE", {"Fail to execute the command!", "Test stopped!"}}};
    for (const Case& c : cases) {
        rig.sim->ClearRecords();
        marks.clear();
        // The clock moves by just 1 ms in this test, so the delay of 50000 ms cannot be what ends
        // the row.
        rows[0] = ScriptRow{true, "AT+SLOW", false, true, "50000", c.expected};
        rows[1] = ScriptRow{true, "AT+CSQ", false, true, "", ""};
        Start(CycleSettings{1, 5000});
        // Waits for the command first, then for the reply poll. A stop before the command went out
        // would leave the list of commands empty.
        ASSERT_TRUE(rig.sim->WaitForCommands(1, 20s));
        ASSERT_TRUE(clock.WaitForSleep(1ms));
        running = 0;  // Stop
        // The run sees the cleared flag only when its poll wakes, so the clock has to move once
        // more.
        clock.Advance(1ms);
        EXPECT_EQ(ScriptEndMessages(run.get()), c.messages) << c.expected;
        EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+SLOW"})) << "no row after the stop";
        EXPECT_EQ(marks, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
    }
}

TEST_F(ScriptRunTest, EmptyCommandWithEnterSendsTheLineEndAlone)
{
    rows[0] = ScriptRow{true, "", false, true, "0", ""};
    rows[1] = ScriptRow{true, "41542b435351", true, true, "0", "OK"};
    Start(CycleSettings{1, 0});
    // Even a delay of 0 ms goes through one reply poll, which the clock has to pass.
    ASSERT_TRUE(clock.WaitForSleep(1ms));
    clock.Advance(1ms);
    ASSERT_TRUE(watched.WaitFor("+CSQ: 20,99"));
    clock.Advance(1ms);
    // A pause of 0 ms likewise sleeps for one poll of 10 ms before the run can finish.
    ASSERT_TRUE(clock.WaitForSleep(10ms));
    clock.Advance(11ms);
    EXPECT_EQ(run.get().end, ScriptEnd::Finished);
    // Only the last command is compared, so it does not matter what the simulator records for the
    // bare line end.
    const auto commands = rig.sim->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "AT+CSQ") << "the hex row goes out as its bytes";
}

}  // namespace
}  // namespace corv
