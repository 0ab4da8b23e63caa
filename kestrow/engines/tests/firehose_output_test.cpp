// What the emergency download programs print, turned into lines, progress and verdicts: fed in every way a
// pipe read can cut it. The outputs are composed by hand in the programs' shape (not captured).
#include "kestrow/engines/qualcomm/firehose_output.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow::firehose_output_test {
namespace {

// What one run of the parser left behind. Each report's text lands in log, the ones marked for
// display also in status, and positions takes the progress values that are not negative. A verdict
// still at Continue means that the output ended undecided.
struct Outcome {
    std::vector<std::string> status;
    std::vector<std::string> log;
    std::vector<int> positions;
    RunVerdict verdict = RunVerdict::Continue;
    bool operator==(const Outcome&) const = default;
};

// Feeds the pieces in order, stopping at the first verdict as the runner does, and finishes the output when
// no verdict came.
Outcome Feed_All(FirehoseStep step, const std::vector<std::string>& pieces)
{
    // One object takes all pieces of a run, since it has to remember an unfinished line and the
    // keywords seen so far from one read to the next. The reports vector is shared by the calls as
    // well, so reports of later pieces stand behind those of earlier ones.
    CFirehoseOutput output(step);
    std::vector<CFirehoseOutput::Report> reports;
    Outcome out;
    for (const std::string& piece : pieces) {
        out.verdict = output.Feed(piece, &reports);
        if (out.verdict != RunVerdict::Continue)
            break;
    }
    // Finish hands out a last line that never got its line end. It can return Continue again, as
    // when just one of the two loader keywords was printed.
    if (out.verdict == RunVerdict::Continue)
        out.verdict = output.Finish(&reports);
    for (const auto& r : reports) {
        out.log.push_back(r.text);
        if (r.status)
            out.status.push_back(r.text);
        if (r.position >= 0)
            out.positions.push_back(r.position);
    }
    return out;
}

// The 40.00% after the 50.00% is there to be left out of the status. The text holds both the 100
// percent line and the closing keyword, because a rawprogram run needs the two of them to pass.
const std::string kRawprogram =
    "Sending rawprogram_unsparse.xml\r\n"
    "{percent files transferred  50.00%}\r\n"
    "{percent files transferred  40.00%}\r\n"
    "{percent files transferred 100.00%}\r\n"
    "{All Finished Successfully}\r\n";

TEST(FirehoseOutput, RawprogramShowsOnlyRisingPercentagesAndPasses)
{
    const Outcome out = Feed_All(FirehoseStep::Rawprogram, {kRawprogram});
    EXPECT_EQ(out.verdict, RunVerdict::Pass);
    // The shown text is not the printed one: the opening brace is gone, a blank stands in place of
    // the closing one, and the percentage is repeated in the prefix. The comparison is exact, so
    // these blanks count.
    EXPECT_EQ(out.status, (std::vector<std::string>{"DL-Rawprogram( 50.00% ),  percent files transferred  50.00% ",
                                                    "DL-Rawprogram( 100.00% ),  percent files transferred 100.00% "}));
    // A percentage p becomes 200 + 6 * p: 50 gives 500 and 100 gives 800. The 40 would give 440, a
    // step back, and leaves no entry.
    EXPECT_EQ(out.positions, (std::vector<int>{500, 800}));
    EXPECT_EQ(out.log.front(), "Sending rawprogram_unsparse.xml") << "every line goes to the log as printed";
}

// Whatever two or three reads the output arrives in, the lines, the progress and the verdict are the same:
// a percent line or a keyword cut by a read is never lost. (A failing run ends with the read that brought
// "error:", so only its verdict is compared.)
TEST(FirehoseOutput, ReadsSplitAnywhereGiveTheSameResult)
{
    struct Case {
        FirehoseStep step;
        std::string text;
    };
    // One text for each step; the Reset one ends in a failure, so that a cut inside "ERROR:" is
    // tried too.
    const Case cases[] = {
        {FirehoseStep::Rawprogram, kRawprogram},
        {FirehoseStep::Firehose, "Sahara protocol completed\nFile transferred successfully\n"},
        {FirehoseStep::Patch, "patching...\n{All Finished Successfully}\n"},
        {FirehoseStep::Reset, "{percent files transferred 7.00%}\nERROR: 14 no response\n"},
    };
    for (const Case& c : cases) {
        // The output in a single read is the reference for all the cuts. It must reach a verdict,
        // or the comparisons below would only show that undecided runs agree.
        const Outcome whole = Feed_All(c.step, {c.text});
        ASSERT_NE(whole.verdict, RunVerdict::Continue);
        // The run ends with the read that completes the keywords: its last line may have come only in part.
        auto sameLines = [](const std::vector<std::string>& split, const std::vector<std::string>& all) {
            // Lists of different length can't match, and empty ones must both be empty. Returning
            // here also keeps end() - 1 and back() below away from an empty list.
            if (split.size() != all.size() || split.empty())
                return split == all;
            return std::equal(split.begin(), split.end() - 1, all.begin()) && all.back().starts_with(split.back());
        };
        auto same = [&](const Outcome& split) {
            if (split.verdict != whole.verdict)
                return false;
            return whole.verdict == RunVerdict::Fail ||
                   (split.positions == whole.positions && sameLines(split.status, whole.status) &&
                    sameLines(split.log, whole.log));
        };
        // Starts at 1 and stops before the size, so neither of the two pieces is empty.
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            SCOPED_TRACE(c.text.substr(0, cut) + "|" + c.text.substr(cut));
            EXPECT_TRUE(same(Feed_All(c.step, {c.text.substr(0, cut), c.text.substr(cut)})));
            // The second cut lies halfway between the first and the end: in 100 bytes, a cut at 10
            // puts it at 55. With the first cut before the last byte, 99, the sum 199 halves to 99
            // again; the middle piece would be empty, so the three-piece run is skipped.
            const std::size_t second = (cut + c.text.size()) / 2;
            if (second > cut) {
                EXPECT_TRUE(
                    same(Feed_All(c.step, {c.text.substr(0, cut), c.text.substr(cut, second - cut), c.text.substr(second)})));
            }
        }
        // One byte per read is the hardest split: each keyword, number and line end arrives in
        // fragments, CR and LF apart from each other.
        std::vector<std::string> bytes;
        for (char ch : c.text)
            bytes.emplace_back(1, ch);
        EXPECT_TRUE(same(Feed_All(c.step, bytes)));
    }
}

TEST(FirehoseOutput, Verdicts)
{
    struct Case {
        const char* what;
        FirehoseStep step;
        std::vector<std::string> pieces;
        RunVerdict verdict;
    };
    // The keywords are looked for in the whole output so far, without regard to case, reads or
    // line ends, while "error:" outranks them. The colon belongs to it: "0 errors" must not fail a
    // run that goes on to succeed.
    const Case cases[] = {
        {"both loader keywords, either order, any case", FirehoseStep::Firehose,
         {"SAHARA PROTOCOL COMPLETED\n", "File Transferred Successfully\n"}, RunVerdict::Pass},
        {"a keyword broken over two lines still counts", FirehoseStep::Firehose,
         {"file transferred\nsuccessfully sahara protocol\ncompleted"}, RunVerdict::Pass},
        {"one loader keyword is not enough", FirehoseStep::Firehose, {"Sahara protocol completed\n"},
         RunVerdict::Continue},
        {"error: fails even after the success keywords of the same read", FirehoseStep::Firehose,
         {"ERROR: function: sahara_main:924 Sahara protocol completed file transferred successfully"},
         RunVerdict::Fail},
        {"error: cut across reads", FirehoseStep::Rawprogram, {"{percent files transferred 10.00%}\nerr", "or: x\n"},
         RunVerdict::Fail},
        {"rawprogram needs the 100 percent line too", FirehoseStep::Rawprogram, {"{All Finished Successfully}\n"},
         RunVerdict::Continue},
        {"patch in mixed case braces", FirehoseStep::Patch, {"{aLL fINISHED sUCCESSFULLY}"}, RunVerdict::Pass},
        {"patch without braces", FirehoseStep::Patch, {"All Finished Successfully\n"}, RunVerdict::Continue},
        {"reset", FirehoseStep::Reset, {"{all finished successfully}\r\n"}, RunVerdict::Pass},
        {"an 'error' without colon is no failure", FirehoseStep::Reset, {"0 errors\n{all finished successfully}\n"},
         RunVerdict::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Feed_All has already called Finish, so Continue here stands for a program that ended
        // without its keywords. The step makes a failure of that, such as "FAIL, DL_Rawprogram
        // fail!".
        EXPECT_EQ(Feed_All(c.step, c.pieces).verdict, c.verdict);
    }
}

TEST(FirehoseOutput, LinesOfTheOtherStepsAreShownWithTheirPrefix)
{
    // The empty line between the two CR LF pairs gives no status text. The last line is joined
    // from two reads and has no line end, yet it is shown whole.
    const Outcome out = Feed_All(FirehoseStep::Patch, {"Sending patch0.xml\r\n\r\n{All Finished", " Successfully}"});
    EXPECT_EQ(out.status, (std::vector<std::string>{"DL-Patch Sending patch0.xml", "DL-Patch {All Finished Successfully}"}));
    const Outcome firehose = Feed_All(FirehoseStep::Firehose, {"Binary build date\n"});
    EXPECT_EQ(firehose.status, (std::vector<std::string>{"DL-Firehose Binary build date"}));
}

TEST(FirehoseOutput, OutputWithoutLineEndsIsCutIntoBoundedLines)
{
    // 10000 bytes fit into three lines of at most 4096, for instance 4096 + 4096 + 1808. The bound
    // keeps a program that never ends its line from growing the held text without limit.
    const Outcome out = Feed_All(FirehoseStep::Reset, {std::string(10000, '.')});
    ASSERT_EQ(out.status.size(), 3u);
    for (const std::string& line : out.status)
        EXPECT_LE(line.size(), std::string("DL-Reset ").size() + 4096);
}

TEST(FirehoseOutput, PercentAndPosition)
{
    struct Case {
        const char* line;
        bool ok;
        double percent;
    };
    // The number may have blanks on both sides, but takes no sign, no exponent and no second
    // point, and must not exceed 100. The braces and the percent sign are required; letter case is
    // not.
    const Case cases[] = {
        {"{percent files transferred 50.00%}", true, 50.0},
        {"{Percent Files Transferred   7.5 %}", true, 7.5},
        {"{percent files transferred 100%}", true, 100.0},
        {"{percent files transferred 100.01%}", false, 0},
        {"{percent files transferred -5.00%}", false, 0},
        {"{percent files transferred 1e2%}", false, 0},
        {"{percent files transferred 50.00}", false, 0},
        {"{percent files transferred %}", false, 0},
        {"{percent files transferred 1.2.3%}", false, 0},
        {"percent files transferred 50.00%", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        double percent = -1;
        EXPECT_EQ(Parse_Firehose_Percent(c.line, &percent), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(percent, c.percent);
        }
    }
    // The result is cut down, not rounded: 200 + 6 * 33.33 is 399.98 and gives 399. 0 and 100
    // percent mark the ends of the step's range, 200 and 800.
    EXPECT_EQ(Rawprogram_Position(0.0), 200);
    EXPECT_EQ(Rawprogram_Position(50.0), 500);
    EXPECT_EQ(Rawprogram_Position(33.33), 399);
    EXPECT_EQ(Rawprogram_Position(100.0), 800);
}

TEST(FirehoseOutput, ComNumberOfFriendlyName)
{
    struct Case {
        const char* name;
        bool ok;
        int port;
    };
    // The first closing parenthesis ends the search, which is why "(COM5) (COM6)" gives 5 and
    // "(USB) (COM4)" gives nothing. Digits are required, and a number too large for an int is
    // refused instead of wrapping to some other port.
    const Case cases[] = {
        {"Qualcomm HS-USB QDLoader 9008 (COM23)", true, 23},
        {"qualcomm hs-usb qdloader 9008 (com7)", true, 7},
        {"Diagnostics (COM5) (COM6)", true, 5},
        {"QDLoader (COM)", false, 0},
        {"QDLoader COM23", false, 0},
        {"QDLoader (USB) (COM4)", false, 0},  // cut at the first ')'
        {"QDLoader (COM99999999999)", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int port = -1;
        EXPECT_EQ(Com_Number_Of_Friendly_Name(c.name, &port), c.ok);
        if (c.ok) {
            EXPECT_EQ(port, c.port);
        }
    }
}

}  // namespace
}  // namespace corv::kestrow::firehose_output_test
