// The TCP/UDP page's reading of module answers and notices, its checks of values that go into commands,
// its notice flags and its settings file.
#include "orvanta/dataconn/tcpip/tcpudp_notices.h"
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"
#include "orvanta/dataconn/tcpip/tcpudp_settings.h"
#include "orvanta/dataconn/tcpip/tcpudp_tasks.h"
#include "platform/profile.h"
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace corv {
namespace {

// Builds a module reply in the form the list parsers take, one string per line, so that each table
// row below can stay a plain literal.
std::vector<std::string> L(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

// Covers the short answers to status queries: for each parser, a reply it must accept and the near
// misses it must turn down. The loops put the current line into the trace, so a failure names the
// row that caused it.
TEST(TcpUdpReplies, StatusLines)
{
    EXPECT_TRUE(CpinReady(L({"+CPIN: READY", "OK"})));
    EXPECT_FALSE(CpinReady(L({"+CPIN: SIM PIN", "OK"})));

    // The state is the second number, not the first: "0,1" and "0,5" count as registered, while
    // "2,0" does not although its first number is 2. A line with one number is still an answer and
    // gives NotRegistered. NoLine is kept for a reply that holds no +CGREG line at all.
    struct Row {
        const char* line;
        CgregState state;
    } cgreg[] = {{"+CGREG: 0,1", CgregState::Registered}, {"+CGREG: 0,5", CgregState::Registered},
                 {"+CGREG: 0,2", CgregState::NotRegistered}, {"+CGREG: 2,0,\"1A2B\",\"0001\"", CgregState::NotRegistered},
                 {"+CGREG: 0", CgregState::NotRegistered}, {"OK", CgregState::NoLine}};
    for (const Row& row : cgreg) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(CheckCgregRead(L({row.line, "OK"})), row.state);
    }

    auto status = ParseJiactRead(L({"+JIACT: 1,1,1,\"10.64.12.7\"", "OK"}));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, 1);
    EXPECT_EQ(status->address, "10.64.12.7");
    // Each row breaks one rule: the address without quotes, one number too few before it, an
    // address of three parts, and a letter where a number belongs. A single broken field must fail
    // the whole line, not yield a half-filled status.
    for (const char* bad : {"+JIACT: 1,1,1,10.64.12.7", "+JIACT: 1,1,\"10.64.12.7\"", "+JIACT: 1,1,1,\"10.64.12\"",
                            "+JIACT: 1,x,1,\"1.2.3.4\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseJiactRead(L({bad, "OK"})));
    }

    // Two questions are kept apart: whether the line holds a code, and whether that code means an
    // open connection. Both 0 and -11 count as open, while 566 is read correctly and still means
    // not opened. A missing or non-numeric second field gives no code.
    struct Open {
        const char* line;
        std::optional<int> code;
        bool opened;
    } opens[] = {{"+JIOPEN: 0,0", 0, true}, {"+JIOPEN: 0,-11", -11, true}, {"+JIOPEN: 0,566", 566, false},
                 {"+JIOPEN: 0", std::nullopt, false}, {"+JIOPEN: 0,abc", std::nullopt, false}};
    for (const Open& row : opens) {
        SCOPED_TRACE(row.line);
        // The result line stands after the OK here, so the parser has to look past the OK and not
        // stop there.
        auto code = ParseJiopenResult(L({"OK", row.line}));
        EXPECT_EQ(code, row.code);
        // The left side guards the right one: a row without a code never reaches the dereference
        // and counts as not opened.
        EXPECT_EQ(code && JiopenOpened(*code), row.opened);
    }

    // This answer has no prefix, so the address is recognised by its own form, and a bare OK gives
    // no value.
    EXPECT_EQ(ParseJilocipExec(L({"10.64.12.7", "OK"})), "10.64.12.7");
    EXPECT_FALSE(ParseJilocipExec(L({"OK"})));
    EXPECT_EQ(ParseJicsgpRead(L({"+JICSGP: 1", "OK"})), "1");
    // A reply without the line reads as an empty text.
    EXPECT_EQ(ParseJicsgpRead(L({"OK"})), "");

    EXPECT_EQ(ParseAckRead(L({"+JISEND: 10,10,0", "OK"}), "+JISEND:"), 0);
    // The third field is the one returned: "10,4,6" gives 6, and "10,10,0" gives 0. The caller
    // passes the prefix, so one parser serves both commands.
    EXPECT_EQ(ParseAckRead(L({"+JISEND: 10,4,6", "OK"}), "+JISEND:"), 6);
    EXPECT_FALSE(ParseAckRead(L({"+JISEND: 10,4", "OK"}), "+JISEND:")) << "fewer than three fields";
    // Blanks after the commas are accepted, and the line is enough without an OK behind it.
    EXPECT_EQ(ParseAckRead(L({"+JISACK: 5, 5, 0"}), "+JISACK:"), 0);
}

TEST(TcpUdpReplies, DataNoticesAndReads)
{
    // Buffer means the data must be fetched with a read, Push that it follows the notice directly;
    // the length field makes the difference. Ignored is a "recv" notice that cannot be used, and
    // it keeps a connection number it could read, as the row with -4 shows. None is any other
    // line, including one where the notice does not start the line.
    struct Row {
        const char* line;
        RecvNotice::Kind kind;
        const char* conn;
        long length;
    } rows[] = {
        {"+JIURC: \"recv\",0", RecvNotice::Buffer, "0", 0},
        {"+JIURC: \"recv\",0,12", RecvNotice::Push, "0", 12},
        {"+JIURC: \"recv\"", RecvNotice::Ignored, "", 0},
        {"+JIURC: \"recv\",x", RecvNotice::Ignored, "", 0},
        {"+JIURC: \"recv\",0,-4", RecvNotice::Ignored, "0", 0},
        {"data +JIURC: \"recv\",0", RecvNotice::None, "", 0},
        {"+JIURC: \"closed\",0", RecvNotice::None, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        RecvNotice n = ClassifyRecvNotice(row.line);
        EXPECT_EQ(n.kind, row.kind);
        EXPECT_EQ(n.connId, row.conn);
        EXPECT_EQ(n.length, row.length);
    }

    // Data is cut by the announced length, not by looking for the first OK. In the second row
    // "OK", CR LF and "OK" make 2 + 2 + 2 = 6 octets, so both belong to the data and only the OK
    // after them ends the reply. A length of 0 gives an empty text, which differs from no value.
    struct Read {
        const char* reply;
        std::optional<std::string> data;
    } reads[] = {
        {"\r\n+JIRD: 5\r\nhello\r\n\r\nOK\r\n", "hello"},
        {"AT+JIRD=0\r\r\n+JIRD: 6\r\nOK\r\nOK\r\n\r\nOK\r\n", "OK\r\nOK"},  // data holding "OK" stays whole
        {"\r\n+JIRD: 0\r\n\r\n\r\nOK\r\n", ""},
        {"\r\n+JIRD: 99\r\nshort\r\n\r\nOK\r\n", "short"},  // a length beyond the reply: up to the final OK
        {"\r\n+JIRD: 5\r\nhello", std::nullopt},             // no final OK yet
        {"\r\nOK\r\n", std::nullopt},
    };
    for (const Read& row : reads) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(CutJirdReply(row.reply), row.data);
    }
    // CutJirdReply gives an empty text for this same reply; one level up it becomes no value, so
    // that nothing is shown.
    EXPECT_FALSE(ReadReplyData("\r\n+JIRD: 0\r\n\r\n\r\nOK\r\n", false)) << "no data adds nothing";

    // Where a read's reply ends, as it arrives piece by piece.
    struct End {
        // Decides whether to go on waiting. An "OK" or "ERROR" inside the announced length says
        // nothing about the reply: "ERROR", CR LF and "x" are exactly the 8 octets promised, so
        // that row is still incomplete and not failed. With "+JIRD: 4" the octets "OK" and CR LF
        // are the data itself, so another OK must follow. An error counts as Failed where no data
        // was announced.
        const char* gathered;
        JirdReplyState state;
    } ends[] = {
        {"\r\n+JIRD: 5\r\nhello\r\n\r\nOK\r\n", JirdReplyState::Complete},
        {"AT+JIRD=0\r\r\n+JIRD: 6\r\nOK\r\nOK", JirdReplyState::Incomplete},  // "OK" lines in the data
        {"AT+JIRD=0\r\r\n+JIRD: 6\r\nOK\r\nOK\r\n\r\nOK\r\n", JirdReplyState::Complete},
        {"\r\n+JIRD: 4\r\nOK\r\n", JirdReplyState::Incomplete},  // the data is in, the final OK is not
        {"\r\n+JIRD: 8\r\nERROR\r\nx", JirdReplyState::Incomplete},
        {"\r\n+JIRD: 8\r\nERROR\r\nx\r\n\r\nOK\r\n", JirdReplyState::Complete},
        {"\r\n+JIRD: 5\r\nhello\r\n\r\nOK", JirdReplyState::Incomplete},  // the final OK not whole
        {"\r\n+JIRD: 5", JirdReplyState::Incomplete},
        {"\r\n+JIRD: x\r\nab\r\nOK\r\n", JirdReplyState::Complete},  // no length: the first OK ends it
        {"\r\nOK\r\n", JirdReplyState::Complete},
        {"AT+JIRD=0\r\r\nERROR\r\n", JirdReplyState::Failed},
        {"\r\n+CME ERROR: 3\r\n", JirdReplyState::Failed},
        {"", JirdReplyState::Incomplete},
    };
    for (const End& row : ends) {
        SCOPED_TRACE(row.gathered);
        EXPECT_EQ(JirdReplyEnd(row.gathered), row.state);
    }
}

// A closure is recognised only when it is the entire line, apart from a leading blank. Text that
// merely mentions it must not end a connection on the page.
TEST(TcpUdpReplies, ClosureNoticesAreWholeLines)
{
    for (const char* line : {"CLOSED", "+JIURC: \"closed\",0", " CLOSED"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(IsConnClosedNotice(line));
    }
    for (const char* line : {"the door is closed", "CLOSED!", "+JIURC: \"recv\",0"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(IsConnClosedNotice(line));
    }
    EXPECT_TRUE(IsPdpDeactNotice("+JIURC: \"PDPdeact\",0"));
    // One character in front of the notice is enough to make it ordinary text.
    EXPECT_FALSE(IsPdpDeactNotice("x+JIURC: \"PDPdeact\",0"));
}

TEST(TcpUdpReplies, EchoRequestAndImei)
{
    EXPECT_EQ(ImeiFromGsn(L({"861234567890123", "OK"})), "861234567890123");
    EXPECT_EQ(ImeiFromGsn(L({"OK"})), "");
    // Without an IMEI the request carries a fixed stand-by number of the same 15 digits, so its
    // form does not change. The closing CR LF is part of the request.
    EXPECT_EQ(EchoRequest(""), "$ECHO&IMEI=000000000000001\r\n");
    EXPECT_EQ(EchoRequest("861234567890123"), "$ECHO&IMEI=861234567890123\r\n");
}

// The Check functions return something only when they refuse a value, so EXPECT_FALSE means
// accepted here. The interval check works the other way round and returns true for a good value.
TEST(TcpUdpReplies, ValuesForCommands)
{
    // Blanks and semicolons may stand in a field. A double quote or a line break may not: in an AT
    // command the quote ends a quoted parameter and the line break ends the command.
    EXPECT_FALSE(CheckContextFields("cmnet", "user", "pa ss;word"));
    EXPECT_TRUE(CheckContextFields("cm\"net", "", ""));
    EXPECT_TRUE(CheckContextFields("cmnet", "us\r\ner", ""));
    EXPECT_TRUE(CheckContextFields("cmnet", "", "pw\"+CFUN=0"));

    struct Row {
        const char* value;
        bool ip;
        bool ok;
    } addresses[] = {{"127.0.0.1", true, true},    {"255.255.1.1", true, true}, {"256.0.0.1", true, false},
                     {"1.2.3", true, false},       {"1.2.3.4.5", true, false},  {"1.2.3.4\"", true, false},
                     {"echo.example.org", false, true}, {"host-1", false, true}, {"a\"b", false, false},
                     {"", false, false},            {"-bad", false, false},       {"a b", false, false}};
    for (const Row& row : addresses) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(!CheckServerAddress(row.value, row.ip), row.ok);
    }
    for (const char* good : {"1", "6003", "65535"})
        EXPECT_FALSE(CheckServerPort(good)) << good;
    // Both ends of the range are probed from outside, 0 and 65536, besides signs, blanks, a comma
    // and a number that is too long.
    for (const char* bad : {"0", "65536", "", "60 03", "6003,0", "-1", "123456"})
        EXPECT_TRUE(CheckServerPort(bad)) << bad;

    for (long ok : {1L, 15000L})
        EXPECT_TRUE(ValidQueryInterval(ok)) << ok;
    // The limits themselves are valid: 1 and 15000 pass, 0 and 15001 do not.
    for (long bad : {0L, -5L, 15001L})
        EXPECT_FALSE(ValidQueryInterval(bad)) << bad;
}

// A notice only sets a flag; the page's timer collects it later. The argument of TakeTimerFlag
// says whether the page is shown, and a hidden page must leave the flags as they are.
TEST(TcpUdpNotices, FlagsStayUntilThePageIsShown)
{
    TcpUdpNotices n;
    n.OnRxLine("+JIURC: \"closed\",0", false, false);
    EXPECT_EQ(n.TakeTimerFlag(false), TcpUdpNotices::TimerAction::None);
    EXPECT_EQ(n.m_bConnClosed.load(), 1) << "kept while another page is shown";
    n.OnRxLine("+JIURC: \"PDPdeact\",0", false, false);
    // Both flags are set now. One call hands out one of them, the deactivation first although it
    // came later, and clears just that one.
    EXPECT_EQ(n.TakeTimerFlag(true), TcpUdpNotices::TimerAction::Deactivated);
    EXPECT_EQ(n.TakeTimerFlag(true), TcpUdpNotices::TimerAction::Closed);
    EXPECT_EQ(n.TakeTimerFlag(true), TcpUdpNotices::TimerAction::None);
}

TEST(TcpUdpNotices, DataNotices)
{
    // Direct push: the data after the notice is taken by its announced length, line breaks and all, and
    // never read as a notice. Lines come without their CR LF, as the receive path cuts them.
    struct Push {
        const char* name;
        const char* notice;
        std::vector<std::string> lines;
        std::string shown;
        bool echo = false;
        int closed = 0;
    } pushes[] = {
        {"several lines, one reading like a closure", "+JIURC: \"recv\",0,15", {"hello", "CLOSED", ""},
         "hello\r\nCLOSED\r\n"},
        {"a deactivation notice inside the data", "+JIURC: \"recv\",0,23", {"+JIURC: \"PDPdeact\",0", "x", ""},
         "+JIURC: \"PDPdeact\",0\r\nx"},
        {"data ending in a lone CR", "+JIURC: \"recv\",0,3", {"ab\r", ""}, "ab\r"},
        {"a length of 0 takes the next line", "+JIURC: \"recv\",0,0", {"abc", ""}, "abc"},
        {"echo mode over two lines", "+JIURC: \"recv\",0,46",
         {"CORVANE ECHO SERVER [2026-01-01 00:00:00] a", "b", ""}, "a\r\nb", true},
        {"a length no module hands over takes the next line", "+JIURC: \"recv\",0,99999", {"abc", "CLOSED"}, "abc",
         false, 1},
    };
    for (const Push& row : pushes) {
        SCOPED_TRACE(row.name);
        TcpUdpNotices n;
        EXPECT_FALSE(n.OnRxLine(row.notice, false, row.echo).data);
        std::string shown;
        int pieces = 0;
        for (const std::string& line : row.lines) {
            auto a = n.OnRxLine(line, false, row.echo);
            // While announced data is awaited, no line may trigger a read, whatever it looks like.
            EXPECT_EQ(a.readCommand, "");
            if (a.data) {
                shown += *a.data;
                ++pieces;
            }
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(pieces, 1) << "the data is shown as one piece";
        // Only the last row expects a closure: its length is not believed, so one line is taken as
        // data and the "CLOSED" after it is a real notice.
        EXPECT_EQ(n.m_bConnClosed.load(), row.closed);
        EXPECT_EQ(n.m_bPdpDeactivated.load(), 0);
        // Notices after the data are notices again.
        EXPECT_EQ(n.OnRxLine("+JIURC: \"recv\",0", false, false).readCommand, "AT+JIRD=0");
    }

    TcpUdpNotices n;
    // Direct push: the notice is not shown, the next line is data, even one that reads like a notice.
    auto a = n.OnRxLine("+JIURC: \"recv\",0,6", false, false);
    EXPECT_FALSE(a.data);
    a = n.OnRxLine("CLOSED", false, false);
    EXPECT_EQ(a.data, "CLOSED");
    EXPECT_EQ(n.m_bConnClosed.load(), 0);
    // Echo mode: the server's header goes.
    n.OnRxLine("+JIURC: \"recv\",0,47", false, true);
    // The announced 47 octets are the 42 of the header and the 5 of "hello".
    a = n.OnRxLine("CORVANE ECHO SERVER [2026-01-01 00:00:00] hello", false, true);
    EXPECT_EQ(a.data, "hello");

    // Buffer mode: read at once, or after the running task.
    a = n.OnRxLine("+JIURC: \"recv\",0", false, false);
    EXPECT_EQ(a.readCommand, "AT+JIRD=0");
    EXPECT_FALSE(n.TakePendingRead());
    // With a task running no command is handed out at once. The read is remembered with its
    // connection number and given out once by TakePendingRead, so a second call finds nothing.
    a = n.OnRxLine("+JIURC: \"recv\",1", true, false);
    EXPECT_EQ(a.readCommand, "");
    EXPECT_EQ(n.TakePendingRead(), "AT+JIRD=1");
    EXPECT_FALSE(n.TakePendingRead());
}

TEST(TcpUdpSettings, RoundTripKeepsThePasswordOutOfTheFile)
{
    namespace fs = std::filesystem;
    // The process number in the name keeps test runs that overlap from sharing a directory.
    fs::path dir = fs::temp_directory_path() / ("orvanta-tcpip-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "param_tcpip.ini";
    SecretStore secrets(dir / "config" / "secrets.ini");

    // A file without keys.
    TcpUdpSettings empty = LoadTcpUdpSettings(file, secrets);
    EXPECT_EQ(empty.apn, "CMNET");
    EXPECT_EQ(empty.userName, "");
    EXPECT_EQ(empty.password, "");
    EXPECT_EQ(empty.mcc, "");
    EXPECT_FALSE(empty.addressStored);

    TcpUdpSettings s;
    s.address = {"127", "0", "0", "1"};
    s.serverName = "echo.example.org";
    s.serverPort = "7001";
    s.apn = "internet";
    s.userName = "alice";
    s.password = "S3cret-pw";
    s.mcc = "262";
    s.mnc = "01";
    ASSERT_TRUE(SaveTcpUdpSettings(file, secrets, s));
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The whole text of the file is searched, so the password would be found under any key. The
    // next check shows where it went instead.
    EXPECT_EQ(text.str().find("S3cret-pw"), std::string::npos) << text.str();
    EXPECT_EQ(secrets.Get("param_tcpip", "password"), "S3cret-pw");

    TcpUdpSettings back = LoadTcpUdpSettings(file, secrets);
    EXPECT_TRUE(back.addressStored);
    EXPECT_EQ(back.address, s.address);
    EXPECT_EQ(back.serverName, s.serverName);
    EXPECT_EQ(back.serverPort, "7001");
    EXPECT_EQ(back.apn, "internet");
    EXPECT_EQ(back.userName, "alice");
    EXPECT_EQ(back.password, "S3cret-pw");
    EXPECT_EQ(back.mcc, "262");
    EXPECT_EQ(back.mnc, "01");
    auto saved = ProfileFile::Load(file);
    ASSERT_TRUE(saved);
    // The raw file is read here, past the loader, to show that no local port is stored.
    EXPECT_EQ(saved->Get("PORTNUMBER", "local"), "");

    // A plain password of an older file is read unchanged, and moves out of the file on the next save.
    fs::remove(file);
    // The first store already holds a password. A new one in another directory holds none, so
    // "old-plain" can only come from the settings file.
    SecretStore fresh(dir / "other" / "secrets.ini");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the load.
    std::ofstream(file) << "[APN]\napnname=cmnet\npassword=old-plain\n";
    TcpUdpSettings legacy = LoadTcpUdpSettings(file, fresh);
    EXPECT_EQ(legacy.password, "old-plain");
    ASSERT_TRUE(SaveTcpUdpSettings(file, fresh, legacy));
    std::stringstream after;
    after << std::ifstream(file).rdbuf();
    EXPECT_EQ(after.str().find("old-plain"), std::string::npos);
    // The file no longer holds the password at this point, so a correct load proves that it now
    // comes from the store.
    EXPECT_EQ(LoadTcpUdpSettings(file, fresh).password, "old-plain");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corv
