/*
 * Checks the page tables of each module family, the gate that decides whether a page switch may
 * start, and PageHostLogic, which carries the switch out. The tables turn a family and a page
 * index into a PageKind, and the host then drives the window through PageHostActions.
 * RecordingActions stands in for that window and turns the calls into a list of step texts, so the
 * tests can compare order as well as content. The host works on the same AppFlags object as the
 * test, so a flag set between two calls affects the next one.
 */
#include "orvanta/core/page_host_logic.h"
#include "orvanta/core/page_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace corv {
namespace {

using enum PageKind;

// What each page bar text and each View command stands for, written down independently of the tables.
const std::map<std::string, PageKind> kBarTextPage = {
    {"Home", Home},     {"SMS", Sms},         {"MMS", Mms},       {"Voice Call", VoiceCall},
    {"TCP/UDP", TcpUdp}, {"PPP", Ppp},        {"CorvLocator", CellLocator}, {"GNSS", Gnss},
    {"AT Command", AtCommand}, {"Tessel", Script},
};
// The ids do not follow page order: 32843 is Sms and 32844 VoiceCall, while Mms is 32869. Each
// pair is therefore spelled out.
const std::map<int, PageKind> kViewCommandPage = {
    {32842, Home}, {32843, Sms}, {32869, Mms}, {32844, VoiceCall}, {32845, TcpUdp},
    {32846, Ppp},  {32865, CellLocator}, {32870, Gnss}, {32847, AtCommand}, {32848, Script},
};

// Ties three tables together by position: entry i of the page bar must name the page at entry i of
// the page set, and a View command must carry that same index for the family.
TEST(PageSets, PageBarAndViewCommandsAgreeWithThePageSetOfEveryFamily)
{
    for (int family = 0; family < kModuleFamilies; ++family) {
        SCOPED_TRACE("family " + std::to_string(family));
        const auto set = PageSet(family);
        const auto bar = PageBarItems(family);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(bar.size(), set.size());
        EXPECT_EQ(LastPageIndex(family), static_cast<int>(set.size()) - 1);
        for (std::size_t i = 0; i < bar.size(); ++i) {
            SCOPED_TRACE(bar[i].text);
            EXPECT_EQ(bar[i].index, static_cast<int>(i));
            // Stops on an unknown text before at() below would throw.
            ASSERT_TRUE(kBarTextPage.count(bar[i].text));
            EXPECT_EQ(kBarTextPage.at(bar[i].text), set[i].page) << "caption " << set[i].caption;
        }
        std::vector<int> commandsPerPage(set.size(), 0);
        for (const ViewCommand& command : ViewCommands()) {
            SCOPED_TRACE(command.label);
            ASSERT_TRUE(kViewCommandPage.count(command.id));
            const int index = command.index[family];
            // A page that the family lacks has index -1 on both sides, as with Mms in family 0.
            EXPECT_EQ(index, PageIndexOf(family, kViewCommandPage.at(command.id)));
            // Skips -1, which would turn into a huge subscript once cast to an unsigned type.
            if (index >= 0)
                ++commandsPerPage[static_cast<std::size_t>(index)];
        }
        // Every page has exactly one View command.
        EXPECT_EQ(commandsPerPage, std::vector<int>(set.size(), 1));
    }
    // A family number past either end of the range gives an empty list.
    EXPECT_TRUE(PageSet(3).empty());
    EXPECT_TRUE(PageBarItems(-1).empty());
}

TEST(PageSets, FamiliesDifferWhereTheModulesDo)
{
    // The last index is 7, so family 0 has eight pages: the ten kinds without Mms and Gnss.
    EXPECT_EQ(LastPageIndex(0), 7);
    EXPECT_EQ(PageIndexOf(0, Mms), -1);
    EXPECT_EQ(PageIndexOf(0, Gnss), -1);
    // Family 2 puts the locator before PPP and names it differently in the title bar.
    EXPECT_EQ(PageIndexOf(2, CellLocator), 5);
    EXPECT_EQ(PageIndexOf(2, Ppp), 6);
    // The title caption and the bar text are separate strings, so the same page at index 5 reads
    // differently in each place.
    EXPECT_STREQ(PageSet(2)[5].caption, "Location");
    EXPECT_STREQ(PageBarItems(2)[5].text, "CorvLocator");
    EXPECT_EQ(GetDefaultApn(0), "CMNET");
    EXPECT_EQ(GetDefaultApn(1), "UNINET");
    EXPECT_EQ(GetDefaultApn(2), "UNINET");
}

// The flags are tested in the order busy, locator, TCP, PPP, and the first one set decides the
// answer. With locator, TCP and PPP all set, only the PDP context message is given.
TEST(PageSwitchGate, RefusalMessagesInOrderForEachFlag)
{
    struct Row {
        int busy, locator, tcp, ppp;
        // Needed beside the message, since an empty message goes with both a permitted switch and
        // a silently dropped one.
        bool allowed;
        std::string_view message;
    } rows[] = {
        {0, 0, 0, 0, true, {}},
        {1, 0, 0, 0, false, {}},
        {1, 1, 1, 1, false, {}},  // a running task drops the request silently, whatever else holds
        {0, 1, 0, 0, false, "Please switch view after deacting the PDP context!"},
        {0, 0, 1, 0, false, "Please switch view after deacting the TCP/UDP context!"},
        {0, 0, 0, 1, false, "Please switch view after disconnecting PPP dial!"},
        {0, 1, 1, 1, false, "Please switch view after deacting the PDP context!"},
        {0, 0, 1, 1, false, "Please switch view after deacting the TCP/UDP context!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.busy << row.locator << row.tcp << row.ppp);
        const PageSwitchGate gate = CheckPageSwitch(row.busy, row.locator, row.tcp, row.ppp);
        EXPECT_EQ(gate.allowed, row.allowed);
        EXPECT_EQ(gate.message, row.message);
    }
}

// Writes down every step a switch asks of the hosting window.
class RecordingActions : public PageHostActions {
public:
    std::vector<std::string> steps;
    // Keyed by page kind, not by index. Looking up a page that was never set creates an empty
    // text, which the host sees as an empty edit.
    std::map<PageKind, std::string> apn;
    // The answer that RunCheckSequence gives; set it to false to play a module that is not ready.
    bool checkReady = true;

    void ShowMessage(std::string_view text) override { steps.push_back("message " + std::string(text)); }
    void ClearCollectedText() override { steps.push_back("clear"); }
    void ShowPicture(bool show) override { steps.push_back(show ? "picture on" : "picture off"); }
    void SetTitleCaption(std::string_view caption) override { steps.push_back("caption " + std::string(caption)); }
    // Records the numeric value of the PageKind, which can differ from the page index: index 2 in
    // family 0 is Voice Call and is recorded as "show 3".
    void ShowOnlyPage(PageKind page) override { steps.push_back("show " + std::to_string(int(page))); }
    // Reading leaves no step behind, so the expected lists show only APN writes.
    std::string ApnText(PageKind page) override { return apn[page]; }
    void SetApnText(PageKind page, std::string_view text) override
    {
        apn[page] = text;
        steps.push_back("apn " + std::string(text));
    }
    void NavigateMap(PageKind, int pane, int mapPage) override
    {
        steps.push_back("map " + std::to_string(pane) + "->" + std::to_string(mapPage));
    }
    void RefreshPortSummary() override { steps.push_back("summary"); }
    void LoadScriptFile() override { steps.push_back("load script"); }
    bool RunCheckSequence(int kind) override
    {
        steps.push_back("check " + std::to_string(kind));
        return checkReady;
    }
    void SavePageSettings(PageKind page) override { steps.push_back("save " + std::to_string(int(page))); }
};

// GoogleTest builds a new fixture for each test, so flags and recorded steps do not carry over
// from one test to the next.
struct PageHostFixture : ::testing::Test {
    AppFlags flags;
    RecordingActions actions;
};

TEST_F(PageHostFixture, SwitchRunsItsStepsInOrder)
{
    flags.m_bPortConnected = 1;
    PageHostLogic host(1, flags, actions);
    EXPECT_EQ(host.ShowPage(7), PageRequest::Switched);
    // The check comes before the page shows, so the page never shows while the check takes the input.
    EXPECT_EQ(actions.steps, (std::vector<std::string>{"clear", "picture off", "caption GNSS", "check 6", "show 7",
                                                       "map 0->1", "map 1->2"}));
    EXPECT_EQ(host.m_nCurrentPage, 7);

    actions.steps.clear();
    // Home turns the picture on and refreshes the port summary. It runs no check, although the
    // port is still connected.
    EXPECT_EQ(host.ShowPage(0), PageRequest::Switched);
    EXPECT_EQ(actions.steps,
              (std::vector<std::string>{"clear", "picture on", "caption HOME", "show 0", "summary"}));
}

TEST_F(PageHostFixture, RefusedAndRepeatedRequestsChangeNothing)
{
    PageHostLogic host(0, flags, actions);
    // A new host starts on page 0, so asking for page 0 is already a repeat.
    EXPECT_EQ(host.ShowPage(0), PageRequest::SamePage);
    flags.m_bBusy = 1;
    EXPECT_EQ(host.ShowPage(4), PageRequest::Dropped);
    flags.m_bBusy = 0;
    flags.m_bPppOnline = 1;
    EXPECT_EQ(host.ShowPage(4), PageRequest::Refused);
    // The list was never cleared, so this single entry also proves that the repeated and the
    // dropped request left no step.
    EXPECT_EQ(actions.steps, std::vector<std::string>{"message Please switch view after disconnecting PPP dial!"});
    EXPECT_EQ(host.m_nCurrentPage, 0);
}

TEST_F(PageHostFixture, OutOfRangeIndexesAreIgnored)
{
    // Valid indexes for family 0 are 0 to 7, which makes 8 the first one out of range.
    PageHostLogic host(0, flags, actions);
    ASSERT_EQ(host.ShowPage(3), PageRequest::Switched);
    actions.steps.clear();
    for (int index : {8, 9, -1, 100}) {
        EXPECT_EQ(host.ShowPage(index), PageRequest::OutOfRange) << index;
    }
    EXPECT_TRUE(actions.steps.empty());
    EXPECT_EQ(host.m_nCurrentPage, 3);
    host.SaveSetting();  // still the TCP/UDP page that is shown
    // Index 3 in family 0 is the TCP/UDP page, whose kind has the value 4.
    EXPECT_EQ(actions.steps, std::vector<std::string>{"save 4"});
}

TEST_F(PageHostFixture, DefaultApnFillsOnlyAnEmptyEdit)
{
    struct Row {
        int family;
        int index;
        std::string before, after;
    } rows[] = {
        {0, 3, "", "CMNET"},
        {0, 3, "internet.provider", "internet.provider"},
        {2, 4, "", "UNINET"},
        {2, 5, "", "UNINET"},
        {2, 6, "3gnet", "3gnet"},
        {1, 4, "", ""},  // family 1 keeps its APN edits as they are
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "family " << row.family << " page " << row.index);
        RecordingActions rec;
        PageHostLogic host(row.family, flags, rec);
        // The edit texts are stored by kind, so the row's index is translated first. The text must
        // be in place before ShowPage, which is when an empty edit gets its default.
        const PageKind page = PageSet(row.family)[static_cast<std::size_t>(row.index)].page;
        rec.apn[page] = row.before;
        ASSERT_EQ(host.ShowPage(row.index), PageRequest::Switched);
        EXPECT_EQ(rec.apn[page], row.after);
    }
}

TEST_F(PageHostFixture, CheckSequenceRunsOnlyWithThePortConnectedAndNoticesAsTheTableSays)
{
    PageHostLogic host(0, flags, actions);
    host.ShowPage(2);
    EXPECT_EQ(std::count(actions.steps.begin(), actions.steps.end(), "check 2"), 0);

    flags.m_bPortConnected = 1;
    // A failed check does not stop the switch. Voice Call adds a message before the page shows,
    // while SMS goes on without one.
    actions.checkReady = false;
    actions.steps.clear();
    host.ShowPage(1);  // SMS: the check runs, its result is not reported, then the page shows
    EXPECT_EQ(actions.steps, (std::vector<std::string>{"clear", "picture off", "caption SMS", "check 0", "show 1"}));
    actions.steps.clear();
    host.ShowPage(2);
    EXPECT_EQ(actions.steps, (std::vector<std::string>{
                                 "clear", "picture off", "caption Voice Call", "check 2",
                                 "message Testing environment is not ready,it will lead to abnormal results!",
                                 "show 3"}));
    actions.steps.clear();
    host.ShowPage(6);  // AT Command has no check
    EXPECT_EQ(actions.steps.back(), "show 8");
}

TEST_F(PageHostFixture, ScriptFileLoadsOnTheFirstShowOnly)
{
    PageHostLogic host(1, flags, actions);
    host.ShowPage(9);
    // Leaving the page is needed here: a second request for page 9 straight away would count as
    // the same page and prove nothing about loading.
    host.ShowPage(0);
    host.ShowPage(9);
    EXPECT_EQ(std::count(actions.steps.begin(), actions.steps.end(), "load script"), 1);
}

TEST_F(PageHostFixture, SaveSettingSavesOnlyPagesWithSettings)
{
    for (int family = 0; family < kModuleFamilies; ++family) {
        const auto set = PageSet(family);
        for (int index = static_cast<int>(set.size()) - 1; index >= 0; --index) {
            RecordingActions rec;
            PageHostLogic host(family, flags, rec);
            // For index 0 this is a repeat, because the new host already stands on Home, and
            // SaveSetting then acts on Home.
            host.ShowPage(index);
            // Drops the steps of the switch itself, so the size below counts only what SaveSetting
            // asked for.
            rec.steps.clear();
            host.SaveSetting();
            const PageKind page = set[static_cast<std::size_t>(index)].page;
            const bool saves = page == TcpUdp || page == Ppp || page == Mms || page == CellLocator || page == Script;
            EXPECT_EQ(rec.steps.size(), saves ? 1u : 0u) << "family " << family << " page " << index;
        }
    }
}

}  // namespace
}  // namespace corv
