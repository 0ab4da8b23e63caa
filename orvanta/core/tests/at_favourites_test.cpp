// The favourite commands in ModuleName_null.ini: loading, adding, deleting and modifying rows, and the
// entries the file cannot hold.
#pragma GCC diagnostic ignored "-Wrestrict"
#include "orvanta/core/at_favourites.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corv {
namespace {

// Each test works in a fresh temporary directory. The file itself does not exist until Write or
// the list's Add makes it, which is what the missing-file test relies on.
class FavouritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and m_dir
        // may be set only after the call.
        std::string dir = (std::filesystem::temp_directory_path() / "corv-fav-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        m_dir = dir;
        m_file = m_dir / kFavouritesFileName;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // list loads it. Binary mode keeps \r\n and \n as the test wrote them.
    void Write(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
    std::string Text() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Loads the file again on every call, so the tests compare what was saved and not what the
    // list holds in memory.
    std::vector<std::string> Sections() const { return ProfileFile::Load(m_file)->Sections(); }

    std::filesystem::path m_dir;
    std::filesystem::path m_file;
};

// The commands in row order. Compare with Sections(): the two can differ in order and in number.
std::vector<std::string> Commands(const AtFavouriteList& list)
{
    std::vector<std::string> out;
    for (const auto& r : list.Rows())
        out.push_back(r.command);
    return out;
}

TEST_F(FavouritesTest, ListsSectionsInFileOrderWithDefaults)
{
    Write("[AT+CSQ]\r\ncarriage return=1\r\ncomment=signal\r\n[ATI]\r\n[AT+CMGF=1]\r\ncomment=text mode\r\n");
    AtFavouriteList list(m_file);
    list.Load();
    ASSERT_EQ(list.Rows().size(), 3u);
    EXPECT_EQ(list.Rows()[0].command, "AT+CSQ");
    EXPECT_EQ(list.Rows()[0].withEnter, "1");
    EXPECT_EQ(list.Rows()[0].comment, "signal");
    EXPECT_EQ(list.Rows()[1].command, "ATI");
    EXPECT_EQ(list.Rows()[1].withEnter, "0");
    // A missing comment reads as one blank, not as an empty string.
    EXPECT_EQ(list.Rows()[1].comment, " ");
    EXPECT_EQ(list.Rows()[2].command, "AT+CMGF=1");  // "=" in a section name is kept
    EXPECT_EQ(list.Rows()[2].comment, "text mode");
}

TEST_F(FavouritesTest, MissingFileGivesAnEmptyListAndAddCreatesIt)
{
    AtFavouriteList list(m_file);
    list.Load();
    EXPECT_TRUE(list.Rows().empty());
    // The comment holds an equals sign of its own, so reading it back whole shows that the value
    // is not cut there.
    ASSERT_TRUE(list.Add({"AT+CMGF=1", "1", "text = mode"}));
    AtFavouriteList again(m_file);
    again.Load();
    ASSERT_EQ(again.Rows().size(), 1u);
    EXPECT_EQ(again.Rows()[0].command, "AT+CMGF=1");
    EXPECT_EQ(again.Rows()[0].withEnter, "1");
    EXPECT_EQ(again.Rows()[0].comment, "text = mode");
}

TEST_F(FavouritesTest, AddingACommandTwiceShowsTwoRowsAndKeepsOneSection)
{
    AtFavouriteList list(m_file);
    ASSERT_TRUE(list.Add({"AT+CSQ", "1", "first"}));
    ASSERT_TRUE(list.Add({"AT+CSQ", "0", "second"}));
    // Rows and sections part here: the list gets a row for each Add, while the file has one
    // section per command, so the second Add overwrites the comment of the first.
    EXPECT_EQ(Commands(list), (std::vector<std::string>{"AT+CSQ", "AT+CSQ"}));
    EXPECT_EQ(Sections(), std::vector<std::string>{"AT+CSQ"});
    EXPECT_EQ(ReadProfileString(m_file, "AT+CSQ", kFavouriteCommentKey, ""), "second");
}

TEST_F(FavouritesTest, ModifyRenamesTheSectionAndDeleteShiftsTheRows)
{
    Write("[AT+CSQ]\ncarriage return=1\ncomment=signal\n[ATI]\n[AT+CREG?]\ncarriage return=1\n");
    AtFavouriteList list(m_file);
    list.Load();
    ASSERT_TRUE(list.Modify(0, {"AT+CSQ?", "0", "renamed"}));
    // The renamed section moves to the end of the file while its row stays at index 0. A row index
    // therefore must not be used as a section position.
    EXPECT_EQ(Sections(), (std::vector<std::string>{"ATI", "AT+CREG?", "AT+CSQ?"}));
    EXPECT_EQ(ReadProfileString(m_file, "AT+CSQ?", kFavouriteEnterKey, ""), "0");
    EXPECT_EQ(ReadProfileString(m_file, "AT+CSQ?", kFavouriteCommentKey, ""), "renamed");

    // Delete row 1 (ATI), then modify row 1 again: that is now AT+CREG?.
    ASSERT_TRUE(list.Delete(1));
    EXPECT_EQ(Commands(list), (std::vector<std::string>{"AT+CSQ?", "AT+CREG?"}));
    // The command stays the same here, so the section keeps its place in the file and just its
    // values change.
    ASSERT_TRUE(list.Modify(1, {"AT+CREG?", "0", "registration"}));
    EXPECT_EQ(Sections(), (std::vector<std::string>{"AT+CREG?", "AT+CSQ?"}));
    EXPECT_EQ(ReadProfileString(m_file, "AT+CREG?", kFavouriteCommentKey, ""), "registration");

    // A change of case only is a rename too: the file keeps one section, in the new spelling.
    ASSERT_TRUE(list.Modify(1, {"at+creg?", "1", "lower"}));
    EXPECT_EQ(Sections(), (std::vector<std::string>{"AT+CSQ?", "at+creg?"}));

    // Two rows are left, so 0 and 1 are the valid indexes; 2 in the Modify below is the first one
    // past the end.
    EXPECT_FALSE(list.Delete(5));
    EXPECT_FALSE(list.Delete(-1));
    EXPECT_FALSE(list.Modify(2, {"AT", "1", ""}));
}

TEST_F(FavouritesTest, EntriesTheFileCannotHoldAreRefusedAndTheFileIsUntouched)
{
    Write("[ATI]\ncomment=id\n");
    const std::string before = Text();
    AtFavouriteList list(m_file);
    list.Load();
    // Brackets, line breaks and blanks at either end of the command, and a line break in the
    // comment. Written as it stands, "AT\n[evil]" would put a section line of its own into the
    // file.
    const AtFavourite refused[] = {
        {"AT]X", "1", ""},           {"[AT", "1", ""},          {"AT\r\nATZ", "1", ""},
        {"AT\n[evil]", "1", ""},     {" AT", "1", ""},          {"AT ", "1", ""},
        {"AT", "1", "two\nlines"},
    };
    for (const AtFavourite& f : refused) {
        SCOPED_TRACE(f.command + "|" + f.comment);
        const Status added = list.Add(f);
        // ASSERT rather than EXPECT, because the next line reads error(), which has a meaning just
        // for a failed status.
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().kind, ErrorKind::InvalidArgument);
        // Row 0 exists, so this refusal comes from the entry and not from the index.
        EXPECT_FALSE(list.Modify(0, f));
    }
    // Checked after all the refusals: neither the bytes of the file nor the rows in memory may
    // have changed on the way to an error.
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Commands(list), std::vector<std::string>{"ATI"});
}

}  // namespace
}  // namespace corv
