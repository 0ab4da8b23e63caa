// The toolbar arrangement read back from the program's settings: what it stored comes back, and settings a
// user or an older program left behind (unknown or repeated commands, a wild count, none at all) still give a
// toolbar that holds every command once.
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

}  // namespace
}  // namespace corv::kestrow
