/*
 * Checks the text handling behind choosing a file: filter texts split into caption and pattern
 * pairs, names matched against patterns, typed and initial names turned into paths. Tables drive
 * most cases, while the folder listing runs on real files in a temporary folder.
 */
#include "platform/file_choice.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corv {
namespace {

TEST(FileChoice, FilterTexts)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> filters;
    };
    // The closing bars are optional, and a text that holds no caption and pattern pair falls back
    // to the single filter "*".
    const Case cases[] = {
        {"TO transfer file (*.*)|*.*||", {{"TO transfer file (*.*)", "*.*"}}},
        {"File(*.bin)|*.BIN", {{"File(*.bin)", "*.BIN"}}},
        {"A|*.a|B|*.b;*.c||", {{"A", "*.a"}, {"B", "*.b;*.c"}}},
        {"", {{"*", "*"}}},
        {"no bar", {{"*", "*"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& f : ParseFileFilter(c.text))
            got.emplace_back(f.caption, f.pattern);
        EXPECT_EQ(got, c.filters) << c.text;
    }
}

TEST(FileChoice, PatternsIgnoreCaseAndStarDotStarTakesEveryName)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // A pattern must cover the whole name, so fw.bin.md5 fails *.bin; the blank after a semicolon
    // does not count as part of the next pattern.
    const Case cases[] = {
        {"fw.bin", "*.BIN", true},     {"FW.BIN", "*.bin", true},  {"fw.bin.md5", "*.bin", false},
        {"README", "*.*", true},       {"a.txt", "*.*", true},     {"a.md5", "*.bin; *.md5", true},
        {"a.txt", "*.bin;*.md5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(FileChoice, FolderListingAndTypedNames)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "sub");
    std::filesystem::create_directory(dir.Path() / ".hidden");
    for (const char* name : {"b.bin", "a.BIN", "c.txt"})
        std::ofstream(dir.Path() / name) << "x";
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& e : ListFolder(dir.Path().string(), "*.bin"))
        got.emplace_back(e.name, e.isFolder);
    // The comparison includes order: the folder comes first although its name does not match
    // *.bin, and a.BIN precedes b.bin.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"sub", true}, {"a.BIN", false}, {"b.bin", false}}));
    EXPECT_TRUE(ListFolder((dir.Path() / "missing").string(), "*").empty());

    EXPECT_EQ(ResolveTypedName("/work", "fw.bin"), "/work/fw.bin");
    EXPECT_EQ(ResolveTypedName("/work", "/tmp/fw.bin"), "/tmp/fw.bin");

    struct Case {
        const char* initial;
        const char* folder;
        const char* name;
    };
    // A wildcard as the last part leaves the name empty but keeps its folder; without a folder,
    // /cwd stands in.
    const Case cases[] = {
        {"/fw/app.bin", "/fw", "app.bin"}, {"/app.bin", "/", "app.bin"}, {"*.*", "/cwd", ""},
        {"/fw/*.*", "/fw", ""},            {"app.bin", "/cwd", "app.bin"}, {"", "/cwd", ""},
    };
    for (const auto& c : cases) {
        const auto got = SplitInitialFile(c.initial, "/cwd");
        EXPECT_EQ(got.folder, c.folder) << c.initial;
        EXPECT_EQ(got.name, c.name) << c.initial;
    }
}

}  // namespace
}  // namespace corv
