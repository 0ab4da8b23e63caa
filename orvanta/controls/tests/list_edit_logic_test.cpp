// The rules behind the sortable lists, the numeric edit, the shaded progress bar and the hex and phone
// fields. Orders are checked against GNU sort on the same lines.
#pragma GCC diagnostic ignored "-Wrestrict"
#include "orvanta/controls/edit_filters.h"
#include "orvanta/controls/num_edit_logic.h"
#include "orvanta/controls/shaded_progress.h"
#include "orvanta/controls/sort_list_logic.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>

namespace corv::controls {
namespace {

// The kind is settled once from the whole column, then used for each comparison. Descending order
// flips the comparison instead of reversing the result, so cells that compare equal keep their
// input order in both directions.
std::vector<std::string> SortLikeTheList(std::vector<std::string> cells, bool ascending)
{
    // These views point into the strings of cells, so they are used up before the sort starts to
    // move those strings about.
    std::vector<std::string_view> views(cells.begin(), cells.end());
    const SortKind kind = ColumnSortKind(views);
    std::stable_sort(cells.begin(), cells.end(), [&](const std::string& a, const std::string& b) {
        const int c = CompareCells(kind, a, b);
        return ascending ? c < 0 : c > 0;
    });
    return cells;
}

// Writes the lines to a temporary file, runs sort on it and cuts the output at the newlines. A
// line must not itself hold a newline, or it would come back as two. If the run fails the
// expectation is recorded, but whatever output arrived is still returned.
std::vector<std::string> GnuSort(const std::vector<std::string>& lines, std::vector<std::string> options)
{
    // mkstemp replaces the six X characters in place, so it needs a writable string, and it also
    // creates the file. The descriptor is closed at once because the stream below opens the file
    // again by name.
    std::string path = (std::filesystem::temp_directory_path() / "corv-sort-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream out(path);
        for (const auto& l : lines)
            out << l << '\n';
    }
    ::setenv("LC_ALL", "C", 1);
    // LC_ALL=C asks for comparison by byte value instead of by language rules. It was set in this
    // process, so it stays set after the function returns.
    ProcessSpec run;
    // With -s sort drops its last-resort comparison of whole lines, so lines with equal keys keep
    // their input order, as they do under std::stable_sort.
    run.argv = {"sort", "-s"};
    run.argv.insert(run.argv.end(), options.begin(), options.end());
    run.argv.push_back(path);
    std::string output;
    // A chunk may end in the middle of a line, so the pieces are only joined here and split after
    // the run has ended.
    run.onStdout = [&](std::string_view chunk) { output += chunk; };
    auto exit = RunProcess(run);
    std::filesystem::remove(path);
    EXPECT_TRUE(exit && exit->Succeeded());
    std::vector<std::string> sorted;
    std::size_t pos = 0;
    // Text after the last newline would be dropped, but sort ends its last line with one too.
    // Empty output gives an empty vector.
    for (std::size_t nl; (nl = output.find('\n', pos)) != std::string::npos; pos = nl + 1)
        sorted.push_back(output.substr(pos, nl - pos));
    return sorted;
}

std::vector<std::string> Reversed(std::vector<std::string> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

TEST(SortOrder, MatchesGnuSortForNumbersDatesAndText)
{
    // A fixed seed gives the same cells on each run. The values are cut down with % because the
    // standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(7);
    std::vector<std::string> imeis;
    for (int i = 0; i < 300; ++i) {
        std::string digits = std::to_string(random() % 10);
        // One digit plus 0 to 17 more makes 1 to 18 digits. Leading zeros can occur, so two
        // different texts may be equal as numbers.
        const int length = static_cast<int>(random() % 18);  // short counters up to IMEI-long and longer
        for (int d = 0; d < length; ++d)
            digits += static_cast<char>('0' + random() % 10);
        imeis.push_back(digits);
    }
    std::vector<std::string> dates;
    for (int i = 0; i < 200; ++i) {
        char date[16];
        // Days stop at 28, so the date exists in whichever month is drawn. The years run from 1995
        // to 2024, and the text takes 10 characters and a terminator.
        std::snprintf(date, sizeof date, "%02u/%02u/%04u", static_cast<unsigned>(random() % 28 + 1),
                      static_cast<unsigned>(random() % 12 + 1), static_cast<unsigned>(random() % 30 + 1995));
        dates.push_back(date);
    }
    // By byte value digits come before capitals and capitals before small letters: 12a, 9, AT,
    // AT+CGMR and so on to ATI, Zeta, alpha, at+cops?. An order that ignored case would put alpha
    // first among the words.
    std::vector<std::string> texts = {"AT+CSQ", "ATI", "AT+CGMR", "at+cops?", "AT", "AT+CMGF=1", "Zeta", "alpha",
                                      "ATE0",   "AT+CREG?", "12a", "9"};

    struct Row {
        const char* name;
        const std::vector<std::string>& cells;
        std::vector<std::string> options;
    };
    // For the dates, -t/ splits at the slashes and the keys are compared as numbers in the order
    // year, month, day. 31/12/2008 comes before 01/01/2009 because the year already decides.
    const Row rows[] = {
        {"numbers of any length", imeis, {"-n"}},
        {"dates, year before month before day", dates, {"-t/", "-k3,3n", "-k2,2n", "-k1,1n"}},
        {"text", texts, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto expected = GnuSort(row.cells, row.options);
        EXPECT_EQ(SortLikeTheList(row.cells, true), expected);
        // Reversing an ascending result would also reverse the ties, so the input is reversed
        // first. With 007 before 7, sort is given 7, 007 and keeps that order, and the final
        // reversal yields 007, 7, which is what a stable descending sort gives.
        EXPECT_EQ(SortLikeTheList(row.cells, false), Reversed(GnuSort(Reversed(row.cells), row.options)));
    }
}

TEST(SortOrder, KindIsChosenOncePerColumn)
{
    EXPECT_EQ(SortLikeTheList({"10", "9", "100"}, true), (std::vector<std::string>{"9", "10", "100"}));
    EXPECT_EQ(SortLikeTheList({"10", "9", "100"}, false), (std::vector<std::string>{"100", "10", "9"}));
    // As text 01/01/2009 would come first, since 0 is below 3, so this order shows that the column
    // was taken as dates.
    EXPECT_EQ(SortLikeTheList({"01/01/2009", "31/12/2008"}, true),
              (std::vector<std::string>{"31/12/2008", "01/01/2009"}));
    // A mixed column compares as text in both directions, so the order no longer depends on which row
    // happens to be asked first.
    EXPECT_EQ(ColumnSortKind({"9", "12a"}), SortKind::Text);
    EXPECT_EQ(CompareCells(SortKind::Text, "9", "12a"), -CompareCells(SortKind::Text, "12a", "9"));
    // An empty cell does not turn a column of numbers into text, and it sorts before the numbers.
    EXPECT_EQ(ColumnSortKind({"", "7"}), SortKind::Number);
    EXPECT_LT(CompareCells(SortKind::Number, "", "7"), 0);
    EXPECT_EQ(CompareCells(SortKind::Number, "007", "7"), 0);
    // Both values exceed 64 bits, and as doubles they would round to the same number. As text the
    // first would be the larger, since 9 is above 1. Only a comparison of the digits that takes
    // their count into account gets this right.
    EXPECT_LT(CompareCells(SortKind::Number, "99999999999999999999", "100000000000000000000"), 0);
    // One date without two-digit day and month is enough to make the whole column text.
    EXPECT_EQ(ColumnSortKind({"31/12/2008", "1/1/2009"}), SortKind::Text);
}

TEST(SortOrder, HeaderClicksColumnDefinitionsAndStoredWidths)
{
    // Column 2, then 3, then 3 again.
    bool ascending = true;
    int column = -1;
    for (auto [clicked, expected] : {std::pair{2, true}, {3, true}, {3, false}, {3, true}}) {
        // The column passed in is the one clicked before, so it is updated only after the call.
        // Starting from -1, clicks on 2 and 3 each meet a new column and give ascending order; the
        // next two clicks on 3 flip it.
        ascending = NextSortAscending(clicked, column, ascending);
        column = clicked;
        EXPECT_EQ(ascending, expected) << clicked;
    }

    struct Def {
        const char* text;
        std::vector<std::pair<std::string, int>> columns;
    };
    // An entry without a comma is left out, while one with a comma but no readable number is kept
    // with width 0.
    const Def defs[] = {
        {"A,50;B,60", {{"A", 50}, {"B", 60}}},
        {"A,50;B", {{"A", 50}}},
        {"A,;B,60", {{"A", 0}, {"B", 60}}},
        {"Name,120;Command,x", {{"Name", 120}, {"Command", 0}}},
        {"", {}},
    };
    for (const Def& def : defs) {
        SCOPED_TRACE(def.text);
        std::vector<std::pair<std::string, int>> got;
        for (const auto& c : ParseColumnDefinition(def.text))
            got.emplace_back(c.name, c.width);
        EXPECT_EQ(got, def.columns);
    }

    // Three widths take 4 bytes for the count and 4 for each width, 16 in all, with the low byte
    // first: 3 stands at offset 0 and 120 at offset 4.
    const auto blob = EncodeColumnState({120, 200, 0});
    EXPECT_EQ(blob.size(), 16u);
    EXPECT_EQ(blob[0], 3);
    EXPECT_EQ(blob[4], 120);
    EXPECT_EQ(DecodeColumnState(blob, 3), (std::vector<int>{120, 200, 0}));
    EXPECT_FALSE(DecodeColumnState(blob, 2));  // another column count: widths untouched
    // The count says 3 but only one byte follows it. The empty blob below lacks even the count, so
    // it is refused although no columns are expected.
    EXPECT_FALSE(DecodeColumnState({3, 0, 0, 0, 1}, 3));
    EXPECT_FALSE(DecodeColumnState({}, 0));
}

TEST(NumEdit, ValidityStepAndFormatTable)
{
    NumEditModel m;
    m.m_fMinValue = 0;
    m.m_fMaxValue = 10;
    struct Row {
        const char* text;
        int code;
    };
    // Both bounds belong to the range. Blanks around a number are ignored, so " 12 " is judged by
    // its value, but a blank inside makes it no number. 1e999 is well formed yet too large for a
    // float, and counts as out of range, not as a bad text.
    const Row rows[] = {
        {"5", kNumValid},          {" 12 ", kNumOutOfRange}, {"11", kNumOutOfRange}, {"-1", kNumOutOfRange},
        {"0", kNumValid},          {"10", kNumValid},        {"10.0001", kNumOutOfRange},
        {"0.5", kNumValid},        {".5", kNumValid},        {"5.", kNumValid},     {"1e1", kNumValid},
        {"+", kNumLoneSign},       {"-", kNumLoneSign},      {"", kNumNotANumber},  {"12ab", kNumNotANumber},
        {"1 2", kNumNotANumber},   {"0,5", kNumNotANumber},  {"inf", kNumNotANumber}, {"nan", kNumNotANumber},
        {"0x1", kNumNotANumber},   {"1e", kNumNotANumber},   {"e5", kNumNotANumber}, {"--1", kNumNotANumber},
        {"1e999", kNumOutOfRange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(m.Validity(row.text), row.code);
    }
    EXPECT_EQ(m.ValueOf("abc"), 0.0f);  // the minimum for a text that is no number
    EXPECT_EQ(m.ValueOf("-"), 0.0f);

    // Stepping clamps to the range.
    m.m_fDelta = 3;
    // The second argument counts steps of m_fDelta. 9 + 3 = 12 is cut to 10, 1 - 3 = -2 is raised
    // to 0, and 4 + 2 x 3 lands exactly on 10.
    EXPECT_EQ(m.Stepped("9", 1), 10.0f);
    EXPECT_EQ(m.Stepped("1", -1), 0.0f);
    EXPECT_EQ(m.Stepped("20", -1), 0.0f);  // out of range reads as the minimum, stepped down, clamped
    EXPECT_EQ(m.Stepped("4", 2), 10.0f);

    // Decimals only grow.
    NumEditModel f;
    // The order of these four calls matters, because the model remembers the most decimals it has
    // needed. 0.125 raises the count to three, after which the same 2 is written as 2.000.
    EXPECT_EQ(f.Format(2), "2");
    EXPECT_EQ(f.Format(0.125f), "0.125");
    EXPECT_EQ(f.Format(2), "2.000");
    EXPECT_EQ(f.Format(0.5f), "0.500");
    NumEditModel e;
    EXPECT_EQ(e.Format(1.5e7f), "15000000.00000");  // "1.5E+07": five characters after the point

    // The spin position goes back to the middle near either end.
    for (auto [pos, step, expected] : {std::tuple{999, 1, 500}, {1, 1, 500}, {998, 1, 998}, {500, -1, 500},
                                       {2, -1, 2}, {0, -1, 500}}) {
        // 2 and 998 stay where they are, while 0, 1 and 999 return to 500. The direction does not
        // have to point at the near end: position 1 is recentred on a step up as well.
        EXPECT_EQ(SpinRecentredPos(pos, step), expected) << pos << " " << step;
    }
}

TEST(NumEdit, ReadsAndWritesTheCFormUnderADecimalCommaLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The text returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string saved = old ? old : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine (scripts/install-deps.sh does it)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is really in force
    NumEditModel m;
    m.m_fMinValue = 0;
    m.m_fMaxValue = 5;
    float value = 0;
    EXPECT_EQ(m.Validity("0.5", &value), kNumValid);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(m.Validity("0,5"), kNumNotANumber);
    EXPECT_EQ(m.Format(0.25f), "0.25");
    EXPECT_EQ(m.Format(3), "3.00");
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // use EXPECT, which carries on after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ShadedProgress, FillFollowsBothBoundsAndIsFullAtTheUpperOne)
{
    struct Row {
        int lower, upper, pos, width, fill;
    };
    // The fill is the position's share of the range: for 20 to 100 at 60 it is 40 x 200 / 80 =
    // 100. Positions outside are pulled to the nearer bound, and an empty range such as 5 to 5
    // gives 0.
    const Row rows[] = {
        {0, 100, 0, 200, 0},    {0, 100, 50, 200, 100}, {0, 100, 100, 200, 200}, {0, 100, 150, 200, 200},
        {20, 100, 20, 200, 0},  {20, 100, 60, 200, 100}, {20, 100, 10, 200, 0},  {5, 5, 5, 200, 0},
        {0, 100, 50, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.lower << ".." << r.upper << " @" << r.pos);
        EXPECT_EQ(ProgressFill(r.lower, r.upper, r.pos, r.width), r.fill);
    }
    EXPECT_EQ(GradientSteps({255, 0, 0}, {0, 0, 255}), 255);
    EXPECT_EQ(GradientSteps({10, 10, 10}, {10, 10, 10}), 1);  // equal colours: one band, no division by 0
    EXPECT_EQ(GradientBand({152, 251, 152}, {0, 147, 0}, 152, 0), (Rgb{152, 251, 152}));
    // Band 76 of 152 is halfway: red and blue go from 152 to 76, and green loses half of 251 - 147
    // = 104, which gives 199.
    EXPECT_EQ(GradientBand({152, 251, 152}, {0, 147, 0}, 152, 76), (Rgb{76, 199, 76}));
}

TEST(EditFilters, HexAndPhoneCharactersAndPastes)
{
    for (char32_t ch : std::u32string(U"0123456789abcdefABCDEF "))
        EXPECT_TRUE(HexEditCharAllowed(ch)) << static_cast<int>(ch);
    // The blank is the only separator allowed; tabs and line ends are refused, and so is x, which
    // rules out a 0x prefix.
    for (char32_t ch : std::u32string(U"gG+-\t\r\nx\u00e4"))
        EXPECT_FALSE(HexEditCharAllowed(ch)) << static_cast<int>(ch);
    for (char32_t ch : std::u32string(U"0123456789+"))
        EXPECT_TRUE(PhoneEditCharAllowed(ch)) << static_cast<int>(ch);
    for (char32_t ch : std::u32string(U"*#- aP"))
        EXPECT_FALSE(PhoneEditCharAllowed(ch)) << static_cast<int>(ch);
}

}  // namespace
}  // namespace corv::controls
