// The main window's command rules that need no window: when closing is refused, how reloaded log lines are
// classified and cut, the map type's write, the page of each View command and its help topic, and the tool
// commands read from sysparam.ini.
#include "orvanta/app/main_commands.h"
#include "orvanta/core/page_sets.h"
#include "platform/profile.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace corv {
namespace {

// The first row has no flag set and expects the empty text, which stands for "closing is allowed".
// The other rows set overlapping flags to fix the order in which the conditions are tried: with
// all four set the busy text wins, and locator or TCP/UDP together with PPP names the former, not
// PPP.
TEST(CloseRules, FirstConditionThatHoldsNamesTheRefusal)
{
    struct Row {
        int busy, locator, tcpUdp, ppp;
        const char* refusal;
    };
    const Row rows[] = {
        {0, 0, 0, 0, ""},
        {1, 1, 1, 1, "Program is running!"},
        {0, 1, 0, 1, "Please exit after deacting the Corvlocator context!"},
        {0, 0, 1, 1, "Please exit after deacting the TCP/UDP context!"},
        {0, 0, 0, 1, "Please exit after disconnecting the PPP dial!"},
    };
    for (const Row& row : rows) {
        // Fresh flags for each row, so that nothing set by an earlier row can decide the refusal
        // of a later one.
        AppFlags flags;
        flags.m_bBusy = row.busy;
        flags.m_bLocatorPdpActive = row.locator;
        flags.m_bTcpUdpActive = row.tcpUdp;
        flags.m_bPppOnline = row.ppp;
        EXPECT_EQ(CloseRefusal(flags), row.refusal) << row.busy << row.locator << row.tcpUdp << row.ppp;
    }
}

TEST(ReloadLog, LinesAreClassifiedBySentStampOrComment)
{
    struct Row {
        const char* line;
        int kind;
    };
    // Kind 0 covers sent lines and comments, kind 1 everything else, the empty line included.
    // "SEND OK" under an _R: stamp must stay 1: an 'S' in the text after the stamp does not make a
    // line a sent one.
    const Row rows[] = {
        {"[2024-01-02 03:04:05:006_S:] AT+CSQ\r\n", 0},
        {"[2024-01-02 03:04:05:006_R:] +CSQ: 20,99\r\n", 1},
        {"/* a note of the program */\r\n", 0},
        {"OK\r\n", 1},
        {"SMS text without stamp\r\n", 1},  // its first 'S' is at index 0
        {"", 1},
        {"[2024-01-02 03:04:05:006_R:] SEND OK\r\n", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReloadLineKind(row.line), row.kind) << row.line;
}

TEST(ReloadLog, LongLinesArriveInPiecesOf511WithLineEndsKept)
{
    const std::string longLine(600, 'x');
    std::istringstream in("AT\r\n" + longLine + "\nlast");
    const auto pieces = ReloadPieces(in);
    // 600 characters are cut as 511 + 89, and the line end stays with the 89. With "AT\r\n" before
    // and the unterminated "last" after, that makes four pieces.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "AT\r\n");
    EXPECT_EQ(pieces[1], std::string(511, 'x'));
    EXPECT_EQ(pieces[2], std::string(89, 'x') + "\n");
    EXPECT_EQ(pieces[3], "last");

    // Read a block at a time, however the blocks fall, the log is cut the same way.
    const std::string log = "AT\r\n" + longLine + "\n" + std::string(1100, 'y') + "\r\n\nlast";
    std::istringstream whole(log);
    const auto expected = ReloadPieces(whole);
    // The 1100 'y' are cut as 511 + 511 + 78, the last with its "\r\n". Together with "AT\r\n",
    // the two pieces of 'x', the lone "\n" and "last" that gives eight.
    ASSERT_EQ(expected.size(), 8u);
    // A block of 1 parts every "\r\n" between two feeds, 511 and 512 fall at and just past the
    // piece limit, and 4096 exceeds the log's 1712 bytes, so one feed carries it whole.
    for (std::size_t block : {1u, 7u, 511u, 512u, 4096u}) {
        SCOPED_TRACE(block);
        std::vector<std::string> cut;
        const auto keep = [&cut](const std::string& piece) { cut.push_back(piece); };
        ReloadSplitter splitter;
        for (std::size_t at = 0; at < log.size(); at += block)
            splitter.Feed(std::string_view(log).substr(at, block), keep);
        // "last" has no line end, so nothing in the fed text shows that it is complete; Finish
        // hands over such a remainder.
        splitter.Finish(keep);
        EXPECT_EQ(cut, expected);
    }
}

TEST(MapType, OnlyAChangeIsWritten)
{
    test::TempDir dir;
    const auto ini = dir.Path() / "sysparam.ini";
    SysParamSettings settings;
    settings.GoogleMap = 0;
    // The flag false chooses Baidu, stored as 0, and true Google, stored as 1. The result tells
    // whether the choice differed from the setting; here it does not, so not even the file is
    // created.
    EXPECT_FALSE(ChooseMapType(settings, dir.Path(), false));
    EXPECT_FALSE(std::filesystem::exists(ini));
    Status written;
    // The outcome of the write comes through the optional last argument, apart from the returned
    // "changed".
    EXPECT_TRUE(ChooseMapType(settings, dir.Path(), true, &written));
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(settings.GoogleMap, 1);
    // "?" is the fallback for a missing key, so reading "1" proves that the key was written.
    EXPECT_EQ(ReadProfileString(ini, "function", "GoogleMap", "?"), "1");
    EXPECT_FALSE(ChooseMapType(settings, dir.Path(), true));
    // Any value other than 0 counts as different from Baidu.
    settings.GoogleMap = 7;
    EXPECT_TRUE(ChooseMapType(settings, dir.Path(), false));
    EXPECT_EQ(ReadProfileString(ini, "function", "GoogleMap", "?"), "0");
}

TEST(ViewCommands, EachFamilyShowsItsOwnPageIndexAndHelpTopic)
{
    // command, index in families 0, 1, 2
    const int table[][4] = {
        {32842, 0, 0, 0}, {32843, 1, 1, 1}, {32869, -1, 2, 2}, {32844, 2, 3, 3}, {32845, 3, 4, 4},
        {32846, 4, 5, 6}, {32865, 5, 6, 5}, {32870, -1, 7, 7}, {32847, 6, 8, 8}, {32848, 7, 9, 9},
    };
    for (const auto& row : table) {
        // Stays null when no command has the id, which the assertion below catches before the
        // index is read.
        const ViewCommand* found = nullptr;
        for (const ViewCommand& command : ViewCommands())
            if (command.id == row[0])
                found = &command;
        ASSERT_NE(found, nullptr) << row[0];
        // Column 0 of the table is the command id, hence the shift by one. An index of -1 means
        // that the family has no such page.
        for (int family = 0; family < 3; ++family)
            EXPECT_EQ(found->index[family], row[family + 1]) << row[0] << " family " << family;
    }
    EXPECT_EQ(HelpTopic(0, 0), 1001);
    EXPECT_EQ(HelpTopic(0, 6), 1007);
    EXPECT_EQ(HelpTopic(0, 7), 1008);
    // Family 0 has the pages 0 to 7, so index 8 falls back to the first topic, as -1 does below. A
    // valid index is added to 1001: page 9 of family 1 gives 1010.
    EXPECT_EQ(HelpTopic(0, 8), 1001);
    EXPECT_EQ(HelpTopic(1, 9), 1010);
    EXPECT_EQ(HelpTopic(2, -1), 1001);
    EXPECT_EQ(HelpFile("/opt/corv", 0), std::filesystem::path("/opt/corv/CorvaneHelp.chm"));
    EXPECT_EQ(HelpFile("/opt/corv", 2), std::filesystem::path("/opt/corv/CorvaneHelp_Vega.chm"));
}

// The viewer's words take the file and the topic where they name them; the file goes last when none does.
TEST(ViewCommands, HelpViewerGetsTheFileAndTheTopicWhereItsCommandNamesThem)
{
    using Argv = std::vector<std::string>;
    const std::filesystem::path file("/opt/corv/CorvaneHelp.chm");
    const struct {
        // Placeholders are replaced inside a word too, and each time they occur. Only %f counts as
        // naming the file: a command with %t alone still gets the file appended.
        Argv command;
        Argv argv;
    } cases[] = {
        {{"xdg-open"}, {"xdg-open", "/opt/corv/CorvaneHelp.chm"}},
        {{"viewer", "--topic=%t", "%f"}, {"viewer", "--topic=1007", "/opt/corv/CorvaneHelp.chm"}},
        {{"viewer", "%f#%t"}, {"viewer", "/opt/corv/CorvaneHelp.chm#1007"}},
        {{"viewer", "-t", "%t"}, {"viewer", "-t", "1007", "/opt/corv/CorvaneHelp.chm"}},
        {{"viewer", "%t%t"}, {"viewer", "10071007", "/opt/corv/CorvaneHelp.chm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.command));
        EXPECT_EQ(HelpCommand(c.command, file, 1007), c.argv);
    }
}

TEST(ToolCommands, ReadFromSettingsAsArgvWithDefaultsKept)
{
    test::TempDir dir;
    const auto ini = dir.Path() / "sysparam.ini";
    // Leading, trailing and repeated blanks must yield no empty words: two arguments are expected.
    ASSERT_TRUE(WriteProfileString(ini, "tools", "calculator", "  qalculate-gtk   --new-window ").ok());
    ASSERT_TRUE(WriteProfileString(ini, "tools", "commandline", "xterm -e 'a;b' $(x)").ok());
    ASSERT_TRUE(WriteProfileString(ini, "tools", "contacturl", "https://corvane.example/").ok());
    const ToolCommands tools = LoadToolCommands(ini);
    EXPECT_EQ(tools.calculator, (std::vector<std::string>{"qalculate-gtk", "--new-window"}));
    // No shell sees the words: quotes and substitutions stay as written.
    EXPECT_EQ(tools.commandLine, (std::vector<std::string>{"xterm", "-e", "'a;b'", "$(x)"}));
    // The notebook key is not written above, so the value of a default-constructed ToolCommands
    // must remain.
    EXPECT_EQ(tools.notebook, ToolCommands{}.notebook);
    EXPECT_EQ(tools.contactUrl, "https://corvane.example/");

    struct Row {
        const char* address;
        bool web;
    };
    const Row rows[] = {{"https://a.example/", true}, {"HTTP://a.example", true}, {"http://", false},
                        {"file:///etc/passwd", false}, {"-help", false}, {"javascript:x", false}, {"", false}};
    for (const Row& row : rows)
        EXPECT_EQ(IsWebAddress(row.address), row.web) << row.address;
}

TEST(ToolCommands, StartedProgramRunsOnItsOwn)
{
    test::TempDir dir;
    const auto marker = dir.Path() / "started";
    ASSERT_TRUE(StartDetached({"touch", marker.string()}).ok());
    // setsid -f returns before the program ends: wait for its mark.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The steady clock keeps the 20-second limit independent of changes to the system time.
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The loop also ends at the deadline, so the marker itself decides whether the program ran.
    EXPECT_TRUE(std::filesystem::exists(marker));
    // An empty argument list names no program and must come back as an error.
    EXPECT_FALSE(StartDetached({}).ok());
}

}  // namespace
}  // namespace corv
