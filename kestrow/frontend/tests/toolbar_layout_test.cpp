// The toolbar arrangement read back from the program's settings: what it stored comes back, and settings a
// user or an older program left behind (unknown or repeated commands, a wild count, none at all) still give a
// toolbar that holds every command once. The operator's own toolbars come back the same way: a broken or
// unknown entry among them is passed over and the others stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrow/frontend/tests/test_files.h"
#include "kestrow/frontend/toolbar_layout.h"

namespace corv::kestrow {
namespace {

constexpr int kAbout = 5014;
constexpr int kOther = 7000;

struct Case {
    const char* name;
    const char* stored;  // the [Toolbar-Standard] section as the settings file holds it
    ToolbarLayout expected;
};

TEST(ToolbarLayout, ReadsWhatTheSettingsHold)
{
    const std::vector<int> defaults{kAbout, kOther};
    const Case cases[] = {
        {"nothing stored", "", {{{kAbout, true}, {kOther, true}}, true}},
        {"order and a hidden command", "Commands=2\nCommand0=7000\nShown0=0\nCommand1=5014\nShown1=1\nVisible=0\n",
         {{{kOther, false}, {kAbout, true}}, false}},
        {"an unknown and a repeated command", "Commands=3\nCommand0=99\nCommand1=5014\nShown1=0\nCommand2=5014\n",
         {{{kAbout, false}, {kOther, true}}, true}},
        {"a wild count", "Commands=2000000000\nCommand0=7000\n", {{{kOther, true}, {kAbout, true}}, true}},
        {"a negative count", "Commands=-5\n", {{{kAbout, true}, {kOther, true}}, true}},
    };
    const auto dir = test_files::MakeTempDir("kestrow-toolbar-layout");
    for (const Case& c : cases) {
        const auto file = dir / "registry.ini";
        test_files::WriteFile(file, std::string("[Toolbar-Standard]\n") + c.stored);
        Registry registry = Registry::AtPath(file);
        EXPECT_EQ(ReadToolbarLayout(registry, "Toolbar-Standard", defaults), c.expected) << c.name;
    }
}

TEST(ToolbarLayout, WhatIsWrittenIsReadBack)
{
    const auto dir = test_files::MakeTempDir("kestrow-toolbar-layout");
    Registry registry = Registry::AtPath(dir / "registry.ini");
    const ToolbarLayout layout{{{kOther, true}, {kAbout, false}}, false};
    ASSERT_TRUE(WriteToolbarLayout(registry, "Toolbar-Standard", layout));
    EXPECT_EQ(ReadToolbarLayout(registry, "Toolbar-Standard", {kAbout, kOther}), layout);
}

struct UserCase {
    const char* name;
    const char* stored;  // the settings file
    std::vector<UserToolbar> expected;
};

// The commands of the toolbar "Mine" (id 3) in the settings.
#define MINE "[Toolbar-User3]\nCommands=1\nCommand0=5014\n"

TEST(ToolbarLayout, ReadsTheUserToolbarsAndPassesOverBrokenEntries)
{
    const std::vector<int> commands{kAbout, kOther};
    const UserToolbar mine{3, "Mine", {{{kAbout, true}}, true}};
    const UserToolbar empty{1, "Empty", {{}, true}};
    const std::string many = [] {
        std::string text = "[UserToolbars]\nCount=12\n";
        for (int i = 0; i < 12; ++i)
            text += "Id" + std::to_string(i) + "=" + std::to_string(i + 1) + "\nName" + std::to_string(i) + "=Bar " +
                    std::to_string(i + 1) + "\n";
        return text;
    }();
    const UserCase cases[] = {
        {"none", "", {}},
        {"two, one hidden with a hidden command",
         "[UserToolbars]\nCount=2\nId0=3\nName0=Mine\nId1=1\nName1=Empty\n[Toolbar-User1]\nVisible=0\n"
         "Commands=1\nCommand0=7000\nShown0=0\n" MINE,
         {mine, {1, "Empty", {{{kOther, false}}, false}}}},
        {"an id out of range, a taken id, no name",
         "[UserToolbars]\nCount=5\nId0=11\nName0=Far\nId1=0\nName1=Zero\nId2=3\nName2=Mine\nId3=3\nName3=Again\n"
         "Id4=1\n" MINE,
         {mine}},
        {"unknown and repeated commands",
         "[UserToolbars]\nCount=1\nId0=3\nName0=Mine\n[Toolbar-User3]\nCommands=3\nCommand0=99\nCommand1=5014\n"
         "Command2=5014\n",
         {mine}},
        {"a wild count", "[UserToolbars]\nCount=2000000000\nId0=3\nName0=Mine\nId1=1\nName1=Empty\n",
         {{3, "Mine", {{}, true}}, empty}},
        {"a negative count", "[UserToolbars]\nCount=-1\nId0=3\nName0=Mine\n", {}},
        {"a count beyond the entries", "[UserToolbars]\nCount=3\nId0=1\nName0=Empty\n", {empty}},
    };
    const auto dir = test_files::MakeTempDir("kestrow-toolbar-layout");
    for (const UserCase& c : cases) {
        const auto file = dir / "registry.ini";
        test_files::WriteFile(file, c.stored);
        Registry registry = Registry::AtPath(file);
        EXPECT_EQ(ReadUserToolbars(registry, commands), c.expected) << c.name;
    }

    // More than can be made: the first ten come back.
    const auto file = dir / "registry.ini";
    test_files::WriteFile(file, many);
    const std::vector<UserToolbar> read = ReadUserToolbars(Registry::AtPath(file), commands);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kMaxUserToolbars));
    EXPECT_EQ(read.back().name, "Bar 10");
}
#undef MINE

TEST(ToolbarLayout, UserToolbarsWrittenAreReadBack)
{
    const auto dir = test_files::MakeTempDir("kestrow-toolbar-layout");
    Registry registry = Registry::AtPath(dir / "registry.ini");
    const std::vector<UserToolbar> three{
        {2, "Two", {{{kOther, true}, {kAbout, false}}, true}}, {7, "Seven", {{}, false}}, {1, "One", {{{kAbout, true}}, true}}};
    ASSERT_TRUE(WriteUserToolbars(registry, three));
    EXPECT_EQ(ReadUserToolbars(registry, {kAbout, kOther}), three);
    // One deleted, one emptied: nothing of them is left behind in what is read.
    const std::vector<UserToolbar> two{{1, "One", {{}, true}}, {2, "Two", {{{kOther, true}}, true}}};
    ASSERT_TRUE(WriteUserToolbars(registry, two));
    EXPECT_EQ(ReadUserToolbars(registry, {kAbout, kOther}), two);
}

}  // namespace
}  // namespace corv::kestrow
