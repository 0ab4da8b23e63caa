// The AT Command page's catalogue reading and the texts it shows, against keyed fixture catalogues.
#include "orvanta/databases/atc_catalogue.h"
#include "orvanta/databases/tests/atc_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace corv {
namespace {

using test::TempDir;

std::vector<std::string> Commands(const std::vector<AtcEntry>& found)
{
    std::vector<std::string> out;
    for (const AtcEntry& e : found)
        out.push_back(e.atc);
    return out;
}

TEST(AtcCatalogue, TreeHasClassesInTableOrderAndNoCommandWithoutClass)
{
    TempDir dir;
    AtcCatalogue catalogue(test::MakeSampleAtcDb(dir.path / "ATC.db"), nullptr);
    const std::vector<AtcClassNode> tree = catalogue.LoadTree();
    ASSERT_EQ(tree.size(), 3u);
    // The commands of a class come in the database's order, which the query planner picks.
    std::vector<AtcClassNode> sorted = tree;
    for (AtcClassNode& node : sorted)
        std::sort(node.commands.begin(), node.commands.end());
    EXPECT_EQ(sorted[0], (AtcClassNode{"Basic", {"ATE"}}));
    EXPECT_EQ(sorted[1], (AtcClassNode{"Network's", {"AT+COPS", "AT+CSQ"}})) << "a quote in the class name";
    EXPECT_EQ(sorted[2], (AtcClassNode{"SMS", {"AT+CMG", "AT+CMGF", "AT+CMGS"}}));
    for (const AtcClassNode& node : tree)
        for (const std::string& command : node.commands)
            EXPECT_NE(command, "AT+ORPHAN");
}

TEST(AtcCatalogue, SearchFindsOneManyOrNone)
{
    TempDir dir;
    AtcCatalogue catalogue(test::MakeSampleAtcDb(dir.path / "ATC.db"), nullptr);
    struct Case {
        const char* typed;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"csq", {"AT+CSQ"}},                                      // any case
        {"AT+CSQ=?", {"AT+CSQ"}},                                 // searched up to the first "="
        {"+CMG", {"AT+CMG", "AT+CMGF", "AT+CMGS"}},               // ordered by class, then command
        {"O", {"AT+COPS"}},                                       // AT+ORPHAN has no class
        {"AT+C_Q", {"AT+CSQ"}},                                   // "_" is a wildcard
        {"ATD", {}},
        {"=", {"ATE", "AT+COPS", "AT+CSQ", "AT+CMG", "AT+CMGF", "AT+CMGS"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Commands(catalogue.Search(c.typed)), c.found) << c.typed;
    EXPECT_EQ(catalogue.Search("csq").front(),
              (AtcEntry{"AT+CSQ", "Signal quality", "+CSQ: <rssi>,<ber>", "Network's"}));
    // A clicked short command finds the longer ones that begin with it, the last of them being written into
    // the search field; the search on that text then lists every command containing it.
    std::vector<std::string> prefixed = Commands(catalogue.SelectPrefix("AT+CMG"));
    std::sort(prefixed.begin(), prefixed.end());
    EXPECT_EQ(prefixed, (std::vector<std::string>{"AT+CMG", "AT+CMGF", "AT+CMGS"}));
}

TEST(AtcCatalogue, SearchViewLayouts)
{
    const AtcEntry ate{"ATE", "Command echo", "ATE<value>\r\n<value>: 0 off", "Basic"};
    const AtcEntry csq{"AT+CSQ", "Signal quality", "", "Network"};
    EXPECT_EQ(AtcSearchView({ate}),
              (StyledText{{"Command:     ATE", true},
                          {"\r\nClass    : Basic\r\nFunction: Command echo\r\nParameter reference below : \r\n"
                           "ATE<value>\r\n             <value>: 0 off",
                           false}}));
    EXPECT_EQ(AtcSearchView({ate, csq}),
              (StyledText{{"ATE", true}, {": Command echo [ Basic ]\r\n", false}, {"AT+CSQ", true},
                          {": Signal quality [ Network ]\r\n", false}}));
    EXPECT_TRUE(AtcSearchView({}).empty());
    EXPECT_EQ(AtcHexView("AT+X=1"), "41 54 2b 58 3d 31 ");
    EXPECT_EQ(AtcSearchKey("AT+CMGS=\"123\""), "AT+CMGS");
}

TEST(AtcCatalogue, MissingFileIsLoggedAndWrongKeyGivesNothing)
{
    TempDir dir;
    const std::filesystem::path logPath = dir.path / "temp.log";
    std::FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_NE(log, nullptr);
    AtcCatalogue missing(DbLocation{dir.path / "none.db", "k"}, log);
    EXPECT_TRUE(missing.LoadTree().empty());
    EXPECT_TRUE(missing.Search("AT").empty());
    std::fclose(log);
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("TestItemDlg_atcommand"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Can't open database"), std::string::npos);

    DbLocation db = test::MakeSampleAtcDb(dir.path / "ATC.db");
    db.key = "wrong";
    AtcCatalogue wrongKey(db, nullptr);
    EXPECT_TRUE(wrongKey.LoadTree().empty());
    EXPECT_TRUE(wrongKey.Search("AT").empty());
}

}  // namespace
}  // namespace corv
