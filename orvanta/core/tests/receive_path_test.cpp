/*
 * Drives the receive path with blocks of bytes and checks all it hands out: display text, the text
 * and hex buffers, PPP data, complete lines, and the events of the SMS and TCP/UDP pages. Most
 * tests use a Recorder, which connects the outputs to logs and feeds blocks directly, so that each
 * test decides where the stream is cut. Module family and page are set before data is fed, since
 * they decide which notices are looked for. The last two tests let a modem simulator send the data
 * over a pty, where a reader thread calls the outputs and the tests must wait for them.
 */
#include "orvanta/core/receive_path.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

#include <string>
#include <vector>

namespace corv {
namespace {

using Strings = std::vector<std::string>;

// Everything the receive path hands out, in one log, so a row can say in what order things happened.
struct Recorder {
    explicit Recorder(int family = 0, RxPage page = RxPage::Other, bool echoMode = false, bool pppOnline = false)
        : echo(echoMode), ppp(pppOnline)
    {
        // The callbacks capture this object's address, so a Recorder has to stay where it was
        // built.
        ReceivePathSinks s;
        // The kind stands in front of the text: "1:" for received data and "2:" for a note made by
        // the receive path itself.
        s.display = [this](int kind, std::string_view text) {
            displays.push_back(std::to_string(kind) + ":" + std::string(text));
        };
        // The flags are read at each call, as the receive path asks for them again while it runs.
        s.pppOnline = [this] { return ppp; };
        s.pppFeed = [this](std::string_view bytes) { events.push_back("ppp:" + std::string(bytes)); };
        s.buffers = &buffers;
        s.wakeup = &wakeup;
        s.pushNewMessageIndex = [this](int index) { events.push_back("sms:" + std::to_string(index)); };
        s.tcpAppendReceived = [this](const std::string& text) { events.push_back("tcp:" + text); };
        s.tcpEchoMode = [this] { return echo; };
        s.tcpSetConnClosed = [this] { events.push_back("closed"); };
        s.tcpSetPdpDeactivated = [this] { events.push_back("pdpdeact"); };
        path = std::make_unique<ReceivePath>(std::move(s));
        path->RegisterLineReceiver(&first);
        // An empty receiver between the two real ones must be passed over and must not keep lines
        // from the second.
        path->RegisterLineReceiver(nullptr);
        path->RegisterLineReceiver(&second);
        path->SetModuleFamily(family);
        path->SetCurrentPage(page);
        // Lines go into the same log as the page events, which makes their order relative to each
        // other visible. The nonzero reply must not stop the line from reaching the second
        // receiver.
        first.SetReply([this](const Message& m) {
            events.push_back("line:" + m.data);
            return 1;
        });
    }
    // Each string becomes one call, as if the port had delivered exactly that block.
    void Feed(const Strings& blocks)
    {
        for (const std::string& b : blocks)
            path->OnPortRxData(b);
    }
    // Read from the second receiver, so these checks also show that lines get past the first one.
    Strings Lines() const
    {
        Strings out;
        for (const Message& m : second.MessagesWithId(WM_RX_LINE))
            out.push_back(m.data);
        return out;
    }

    bool echo;
    bool ppp;
    testing::AppRxBuffers buffers;
    RxWakeup wakeup;
    RecordingTarget first;
    RecordingTarget second;
    // Declared after the buffers, the wakeup and both receivers, so it is destroyed before the
    // objects it points to.
    std::unique_ptr<ReceivePath> path;
    Strings displays;
    Strings events;
};

TEST(ReceivePathLines, EverySplitOfOkRingGivesBothLines)
{
    // Ten characters give 66 pairs of cuts, including empty blocks. One of them is "OK\r", "" and
    // "\nRING\r\n", where a line end is split with an empty block in between.
    const std::string stream = "OK\r\nRING\r\n";
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        for (std::size_t b = a; b <= stream.size(); ++b) {
            SCOPED_TRACE("blocks cut at " + std::to_string(a) + " and " + std::to_string(b));
            // A new Recorder for each split, so that no half-finished line carries over.
            Recorder r;
            r.Feed({stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)});
            EXPECT_EQ(r.Lines(), (Strings{"OK", "RING"}));
            EXPECT_EQ(r.buffers.Text(), stream);
            EXPECT_EQ(r.buffers.Hex(), "4F4B0D0A52494E470D0A");
        }
    }
}

// A block long enough for the text and hex forms to be made in vector steps, holding every byte value:
// both forms against a byte-by-byte rendering of the same block.
TEST(ReceivePathLines, LongBlockOfEveryByteValueGivesExactTextAndHex)
{
    std::string block;
    for (int round = 0; round < 3; ++round) {
        // Multiplying by the odd number 7 modulo 256 reaches each value exactly once, so every
        // round holds all 256 bytes in a mixed order. With the last byte the block has 769 bytes,
        // whose 1538 hex digits stay under the hex buffer's limit.
        for (int b = 0; b < 256; ++b)
            block.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    }
    block.push_back('\0');  // a last byte after the vector steps
    std::string text;
    std::string hex;
    for (unsigned char b : block) {
        // The text form shows a zero byte as a blank, while the hex form below keeps it as "00".
        text.push_back(b == 0 ? ' ' : static_cast<char>(b));
        // Two digits and the terminating zero. The byte is unsigned, so it cannot print as more
        // than two digits.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        hex += pair;
    }
    Recorder r;
    r.Feed({block});
    EXPECT_EQ(r.buffers.Text(), text);
    EXPECT_EQ(r.buffers.Hex(), hex);
    EXPECT_EQ(r.displays, (Strings{"1:" + block})) << "the display gets the raw bytes";
}

struct LineCase {
    const char* name;
    Strings blocks;
    Strings lines;
    std::string text;  // shared text buffer afterwards
};

TEST(ReceivePathLines, BlockSequencesGiveLines)
{
    // The two strings lie on both sides of the line buffer's limit: 5119 characters still fit, the
    // 5120th makes the buffer start over. Of the longer line only "XYZ" is left.
    const std::string longLine(5119, 'x');
    const std::string overLong = std::string(5120, 'y') + "XYZ";
    // Only CR directly followed by LF ends a line. A CR at the end of a block has to be remembered
    // until the next block decides: after "a\r", a block starting with "\r\n" makes the first CR
    // part of the line and ends it at the second, which gives "a\r".
    const std::vector<LineCase> cases = {
        {"one block", {"OK\r\n"}, {"OK"}, "OK\r\n"},
        {"CR LF split across blocks ends one line", {"O", "K\r", "\nRING\r\n"}, {"OK", "RING"}, "OK\r\nRING\r\n"},
        {"NUL becomes a blank", {std::string("A\0B\r\n", 5)}, {"A B"}, "A B\r\n"},
        {"CR or LF alone stays in the line", {"a\rb\nc\r\n"}, {"a\rb\nc"}, "a\rb\nc\r\n"},
        {"CR at block end then no LF", {"a\r", "b\r\n"}, {"a\rb"}, "a\rb\r\n"},
        {"CR at block end then CR LF", {"a\r", "\r\nb\r\n"}, {"a\r", "b"}, "a\r\r\nb\r\n"},
        {"CR before CR LF in one block", {"a\r\r\nb\rc\r", "\n"}, {"a\r", "b\rc"}, "a\r\r\nb\rc\r\n"},
        {"empty lines are delivered", {"\r\n\r\nOK\r\n"}, {"", "", "OK"}, "\r\n\r\nOK\r\n"},
        {"empty block changes nothing", {"", "OK", "", "\r\n"}, {"OK"}, "OK\r\n"},
        {"unfinished line waits", {"+CMTI: \"SM\",3"}, {}, "+CMTI: \"SM\",3"},
        {"5119 bytes fit the line buffer", {longLine + "\r\n"}, {longLine}, longLine + "\r\n"},
        // The line buffer holds 5120 bytes; a longer line starts over and only its tail is delivered.
        {"5120 bytes start the buffer over", {overLong.substr(0, 3000), overLong.substr(3000) + "\r\n"}, {"XYZ"},
         overLong + "\r\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.Feed(c.blocks);
        EXPECT_EQ(r.Lines(), c.lines);
        // The text buffer gets the whole stream, including line ends, unfinished lines and the
        // part the line buffer gave up.
        EXPECT_EQ(r.buffers.Text(), c.text);
    }
}

TEST(ReceivePathLines, ReceiversGetEachLineInOrderAndWaitersAreWoken)
{
    Recorder r;
    // Taken before the feed; a waiter compares this number to learn whether data came since it
    // last looked.
    auto generation = r.wakeup.Generation();
    r.Feed({"RING\r\nNO CARRIER\r\n"});
    EXPECT_EQ(r.events, (Strings{"line:RING", "line:NO CARRIER"}));
    EXPECT_EQ(r.Lines(), (Strings{"RING", "NO CARRIER"}));
    EXPECT_NE(r.wakeup.Generation(), generation);
}

TEST(ReceivePathDisplay, TextHexAndPppFeed)
{
    struct Case {
        const char* name;
        bool asHex;
        bool ppp;
        std::string block;
        Strings displays;
        Strings events;
    };
    // The hex view changes only what the display gets: each block becomes a row of its own ending
    // in CR LF, and lines are still cut from the original bytes. In the PPP row the feed gets the
    // zero byte as it came, ahead of the line, in which it is a blank.
    const std::vector<Case> cases = {
        {"text form", false, false, "OK\r\n", {"1:OK\r\n"}, {"line:OK"}},
        // The display gets the bytes as they came: its hex view shows 00, its text view a blank.
        {"NUL reaches the display", false, false, std::string("A\0B", 3), {std::string("1:A\0B", 5)}, {}},
        {"NUL in spaced hex", true, false, std::string("A\0B", 3), {"1:41 00 42\r\n"}, {}},
        {"spaced hex", true, false, "OK\r\n", {"1:4F 4B 0D 0A\r\n"}, {"line:OK"}},
        {"one byte in hex", true, false, "A", {"1:41\r\n"}, {}},
        {"PPP gets the raw bytes before lines are cut", false, true, std::string("~\0\r\n", 4),
         {std::string("1:~\0\r\n", 6)}, {std::string("ppp:~\0\r\n", 8), "line:~ "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r(0, RxPage::Other, false, c.ppp);
        r.path->SetRxAsHex(c.asHex);
        r.Feed({c.block});
        EXPECT_EQ(r.displays, c.displays);
        EXPECT_EQ(r.events, c.events);
    }
}

TEST(ReceivePathDisplay, SpaceHexPairs)
{
    // Blanks go between pairs only, none at the end, and text that is already spaced is returned
    // as it is.
    EXPECT_EQ(SpaceHexPairs("0D0A41"), "0D 0A 41");
    EXPECT_EQ(SpaceHexPairs("0D 0A"), "0D 0A");
    EXPECT_EQ(SpaceHexPairs("0D"), "0D");
    EXPECT_EQ(SpaceHexPairs(""), "");
}

// One row feeds blocks to a page of a given module family and states both the events and the text
// left over.
struct PageCase {
    const char* name;
    int family;
    RxPage page;
    bool echoMode;
    Strings blocks;
    Strings events;        // page hooks only (lines filtered out)
    std::string collected;  // what stays collected for the page
};

// Lines go to the receivers whichever page is shown, so they are taken out before page events are
// compared.
Strings PageEvents(const Strings& events)
{
    Strings out;
    for (const std::string& e : events) {
        if (!e.starts_with("line:"))
            out.push_back(e);
    }
    return out;
}

TEST(ReceivePathPages, UnsolicitedResultsReachTheShownPage)
{
    // The header of 42 characters ends in two closing brackets; the data "hello" and a line end
    // make up the other 7.
    const std::string echoAnswer =
        "CORVANE ECHO SERVER [2024-01-01 10:00:00]]" + std::string("hello") + "\r\n";
    // Rows below use this size as the announced IPD length and cut the header off at 42, so a
    // changed text must stop the test here.
    ASSERT_EQ(echoAnswer.size(), 42u + 7u);
    // The large rows go past the 1500-character limit on purpose. In the first, 1211 characters of
    // earlier text, 13 of line end and header and 700 of data make 1924, yet they are kept because
    // 760 announced characters are still to come. In the row cut at "IPD14", 1502 characters are
    // collected before the length is complete, and the header must survive that too. The echo row
    // announces 42 + 1458 + 2 = 1502, of which the page gets 1458.
    const std::vector<PageCase> cases = {
        // SMS page
        {"new message in SIM storage", 0, RxPage::Sms, false, {"\r\n+CMTI: \"SM\",3\r\n"}, {"sms:3"}, ""},
        {"notice split over blocks", 1, RxPage::Sms, false, {"\r\n+CMTI: \"S", "M\",12\r\n"}, {"sms:12"}, ""},
        {"other storage is ignored", 0, RxPage::Sms, false, {"\r\n+CMTI: \"ME\",3\r\n"}, {}, ""},
        {"two notices in one block both arrive", 0, RxPage::Sms, false,
         {"\r\n+CMTI: \"SM\",3\r\n\r\n+CMTI: \"SM\",4\r\n"}, {"sms:3", "sms:4"}, ""},
        {"read echo without its answer keeps collecting", 0, RxPage::Sms, false,
         {"AT+CMGR=3\r\r\n", "+CMTI: \"SM\",5\r\n"}, {"sms:5"}, ""},
        {"read echo alone stays collected", 0, RxPage::Sms, false, {"AT+CMGR=3\r\r\n"}, {}, "AT+CMGR=3\r\r\n"},
        {"notice with empty index is dropped", 0, RxPage::Sms, false, {"+CMTI: \"SM\",\r\n"}, {}, ""},
        {"same notice on another page reaches no page", 0, RxPage::Other, false, {"\r\n+CMTI: \"SM\",3\r\n"}, {},
         ""},
        // TCP/UDP page, family 0
        {"IPD header with protocol", 0, RxPage::TcpUdp, false, {"\r\nIPD5TCP:hello"}, {"tcp:hello"}, ""},
        {"IPD header without protocol", 0, RxPage::TcpUdp, false, {"IPD5:hello"}, {"tcp:hello"}, ""},
        {"IPD data completed by a later block", 0, RxPage::TcpUdp, false, {"IPD5TCP:hel", "lo"}, {"tcp:hello"}, ""},
        {"IPD length of two digits", 0, RxPage::TcpUdp, false, {"IPD10UDP:0123456789"}, {"tcp:0123456789"}, ""},
        {"several IPD blocks in one block", 0, RxPage::TcpUdp, false, {"IPD2TCP:abIPD3TCP:cdeIPD1TCP:f"},
         {"tcp:ab", "tcp:cde", "tcp:f"}, ""},
        {"IPD then CLOSED", 0, RxPage::TcpUdp, false, {"IPD2TCP:ab\r\nCLOSED\r\n"}, {"tcp:ab", "closed"}, "\n"},
        {"CLOSED needs a line end", 0, RxPage::TcpUdp, false, {"\r\nCLOSED"}, {}, "\r\nCLOSED"},
        {"IPD inside an echoed command holds up no data", 0, RxPage::TcpUdp, false,
         {"AT+CIPDATA=1\r\r\nOK\r\n", "\r\nIPD5TCP:hello"}, {"tcp:hello"}, ""},
        {"IPD inside an echoed command holds up no CLOSED", 0, RxPage::TcpUdp, false,
         {"AT+CIPDEMO\r\r\nOK\r\n", "\r\nCLOSED\r\n"}, {"closed"}, "\n"},
        {"a line that starts with IPD but is no header is passed over", 0, RxPage::TcpUdp, false,
         {"IPDX\r\nIPD2:ab"}, {"tcp:ab"}, ""},
        {"a header cut inside its length waits for the rest", 0, RxPage::TcpUdp, false,
         {"\r\nIPD1", "2TC", "P:abcdefghijkl"}, {"tcp:abcdefghijkl"}, ""},
        {"echo server header is stripped", 0, RxPage::TcpUdp, true,
         {"IPD" + std::to_string(echoAnswer.size()) + ":" + echoAnswer}, {"tcp:hello"}, ""},
        // The page's largest send comes back with its header behind earlier text: past the 1500-character
        // limit of the collected text, yet shown whole.
        {"largest send echoed behind earlier text", 0, RxPage::TcpUdp, false,
         {std::string(1200, 'x') + "\r\nSEND OK\r\n", "\r\nIPD1460TCP:" + std::string(700, 'a'),
          std::string(760, 'a')},
         {"tcp:" + std::string(1460, 'a')}, ""},
        {"largest echo-mode send with the echo server's header", 0, RxPage::TcpUdp, true,
         {"\r\nIPD1502:" + echoAnswer.substr(0, 42) + std::string(1000, 'b'), std::string(458, 'b') + "\r\n"},
         {"tcp:" + std::string(1458, 'b')}, ""},
        {"a header cut inside its length past the limit", 0, RxPage::TcpUdp, false,
         {std::string(1495, 'x') + "\r\nIPD14", "60TCP:" + std::string(1460, 'c')}, {"tcp:" + std::string(1460, 'c')},
         ""},
        // TCP/UDP page, families 1 and 2
        {"JIRD answer of 1460 bytes behind earlier text", 1, RxPage::TcpUdp, false,
         {std::string(1400, 'x') + "\r\n+JIRD: 1460\r\n" + std::string(500, 'd'), std::string(960, 'd') + "\r\n"},
         {"tcp:" + std::string(1460, 'd')}, "\r\n"},
        {"JIRD read answer", 1, RxPage::TcpUdp, false, {"\r\n+JIRD: 5\r\nhello\r\n\r\nOK\r\n"}, {"tcp:hello"},
         "\r\n\r\nOK\r\n"},
        {"JIRD split before its data", 2, RxPage::TcpUdp, false, {"\r\n+JIRD: 5\r\nhe", "llo\r\n\r\nOK\r\n"},
         {"tcp:hello"}, "\r\n\r\nOK\r\n"},
        {"JIRD header without line end waits", 1, RxPage::TcpUdp, false, {"+JIRD: 5"}, {}, "+JIRD: 5"},
        {"two JIRD answers in one block", 1, RxPage::TcpUdp, false,
         {"+JIRD: 2\r\nab\r\n\r\nOK\r\n+JIRD: 3\r\ncde\r\n\r\nOK\r\n"}, {"tcp:ab", "tcp:cde"}, "\r\n\r\nOK\r\n"},
        {"context deactivated", 1, RxPage::TcpUdp, false, {"\r\n+JIURC: \"PDPdeact\",0\r\n"}, {"pdpdeact"}, "\r\n"},
        {"read answer in front of the deactivation is kept", 1, RxPage::TcpUdp, false,
         {"+JIRD: 2\r\nab\r\n\r\nOK\r\n+JIURC: \"PDPdeact\",0\r\n"}, {"tcp:ab", "pdpdeact"}, "\r\n"},
        {"deactivation ends an unfinished read answer", 1, RxPage::TcpUdp, false,
         {"+JIRD: 90\r\nab\r\n+JIURC: \"PDPdeact\",0\r\n"}, {"pdpdeact"}, "\r\n"},
        {"closed in any case", 1, RxPage::TcpUdp, false, {"\r\nclosed\r\n"}, {"closed"}, "\n"},
        {"family 1 ignores IPD", 1, RxPage::TcpUdp, false, {"IPD5TCP:hello"}, {}, "IPD5TCP:hello"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Echo mode decides whether the echo server's header is stripped from TCP data before the
        // page gets it.
        Recorder r(c.family, c.page, c.echoMode);
        r.Feed(c.blocks);
        EXPECT_EQ(PageEvents(r.events), c.events);
        // The rest matters because the next block is appended to it. After CLOSED a "\n" remains,
        // as the notice is used up to its CR only. A header without its data stays complete, so
        // that a later block can finish it.
        EXPECT_EQ(r.path->CollectedText(), c.collected);
    }
}

TEST(ReceivePathPages, SmsNoteAndLimits)
{
    Recorder r(0, RxPage::Sms);
    r.Feed({"\r\n+CMTI: \"SM\",3\r\n"});
    // The first entry is the received block itself and the second the note; the assertion protects
    // the index below.
    ASSERT_EQ(r.displays.size(), 2u);
    EXPECT_EQ(r.displays[1],
              "2:/* New message arrived, saved in SIM storage and index number is 3 (if module can't receive "
              "messages, you may check the storage is full or not)*/");

    // Collected text past its limit is dropped, the block just appended included, unless it waits for a
    // data block a module may send (the rows of UnsolicitedResultsReachTheShownPage).
    for (const char* header : {"IPD9000TCP:", "\r\nOK\r\n"}) {
        // Neither start is worth waiting for: 9000 is more than a module sends in one block, and
        // the other holds no header at all.
        SCOPED_TRACE(header);
        Recorder tcp(0, RxPage::TcpUdp);
        tcp.Feed({header + std::string(1000, 'a')});
        // About 1000 characters are below the limit and stay. The next 600 take the total past
        // 1500, and then everything goes, not just the excess.
        EXPECT_FALSE(tcp.path->CollectedText().empty());
        tcp.Feed({std::string(600, 'a')});
        EXPECT_TRUE(tcp.path->CollectedText().empty());
        EXPECT_EQ(PageEvents(tcp.events), Strings{});
    }

    // A page switch drops what was collected.
    Recorder tcp(0, RxPage::TcpUdp);
    // Five characters are announced and two have come, so "llo" would complete "hello" if the
    // start were still there.
    tcp.Feed({"IPD5TCP:he"});
    // Setting the page that is already shown counts as a switch as well.
    tcp.path->SetCurrentPage(RxPage::TcpUdp);
    tcp.Feed({"llo"});
    EXPECT_EQ(PageEvents(tcp.events), Strings{});
}

TEST(ReceivePathPages, IpdHeaderForms)
{
    struct Case {
        const char* text;
        bool ok;
        std::size_t header;
        std::size_t length;
    };
    // The header length includes the colon: "IPD1460UDP:" is 3 + 4 + 3 + 1 = 11. The protocol may
    // be absent, but an unknown one, a missing length, a missing colon or a length of six digits
    // is refused.
    const Case cases[] = {
        {"IPD5TCP:", true, 8, 5},   {"IPD62:", true, 6, 62},   {"IPD1460UDP:", true, 11, 1460},
        {"IPD:", false, 0, 0},      {"IPDX:", false, 0, 0},     {"IPD5TCP", false, 0, 0},
        {"IPD5XYZ:", false, 0, 0},  {"IPD123456:", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IpdHeader h;
        EXPECT_EQ(ParseIpdHeader(c.text, 0, h), c.ok);
        // The header fields are compared only on success; after a refusal nothing is expected of
        // them.
        if (c.ok) {
            EXPECT_EQ(h.headerLength, c.header);
            EXPECT_EQ(h.payloadLength, c.length);
        }
    }
}

TEST(ReceivePathPages, EchoServerStripping)
{
    const std::string header = "CORVANE ECHO SERVER [2024-01-01 10:00:00]]";
    // Text in front of the header goes with it, and so does the line end after the data. Without a
    // complete header the text is returned unchanged, its line end included.
    EXPECT_EQ(StripEchoServerHeader("xx" + header + "data\r\n"), "data");
    EXPECT_EQ(StripEchoServerHeader(header + "data"), "data");
    EXPECT_EQ(StripEchoServerHeader("plain data\r\n"), "plain data\r\n");
    EXPECT_EQ(StripEchoServerHeader("CORVANE ECHO SERVER short"), "CORVANE ECHO SERVER short");
}

TEST(ReceivePathSimulator, LinesFromTheSimulatorOverAPty)
{
    // The receive path fed by a real pty reader: +CMTI, RING and a reply cut at every third byte.
    RecordingTarget lines;  // outlives the rig, whose reader may still be handing it a line
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    // Registered before anything is sent, since a line that arrives earlier would be missed.
    rig.receive.RegisterLineReceiver(&lines);
    // With echo on, the command itself would come back and appear among the expected lines.
    rig.sim->SetEcho(false);
    rig.sim->SetReplyBlocks({{3, 6, 9, 12, 15}, std::chrono::milliseconds(2), {}});
    rig.sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}}});
    rig.sim->InjectUrc("+CMTI: \"SM\",3");
    rig.sim->InjectUrc("RING");
    ASSERT_TRUE(rig.engine.SendCommand("AT+CSQ", SendMode::Text, true));
    // Four messages, each sent between line ends, give an empty line and a text line apiece, hence
    // eight. The wait is needed because the reader thread delivers them.
    ASSERT_TRUE(lines.WaitFor(WM_RX_LINE, std::chrono::seconds(2), 8));
    Strings got;
    for (const Message& m : lines.MessagesWithId(WM_RX_LINE))
        got.push_back(m.data);
    EXPECT_EQ(got, (Strings{"", "+CMTI: \"SM\",3", "", "RING", "", "+CSQ: 20,99", "", "OK"}));
}

TEST(ReceivePathSimulator, TcpDialectsFromTheSimulator)
{
    struct Case {
        const char* name;
        int family;
        // Runs the case's traffic on a rig that is ready. An assertion that fails inside it ends
        // only this function, and the checks after the call still run.
        std::function<void(testing::SimRig&)> drive;
        Strings events;
    };
    const std::vector<Case> cases = {
        {"family 0: two IPD blocks, one split, then CLOSED", 0,
         [](testing::SimRig& rig) {
             // The cut lies inside the data: three of five characters come now, and the next block
             // brings the other two directly followed by a second header.
             rig.sim->InjectRaw("\r\nIPD5TCP:hel");
             rig.sim->InjectRaw("loIPD3TCP:abc", std::chrono::milliseconds(5));
             rig.sim->InjectUrc("CLOSED");
         },
         {"tcp:hello", "tcp:abc", "closed"}},
        {"family 1: read answer, context gone", 1,
         [](testing::SimRig& rig) {
             rig.sim->SetEcho(false);
             rig.sim->AddScenario({{R"(AT\+JIRD=0,1500)", {}, "", false, [](modemsim::ModemSim& s, const std::string&) {
                                        // The notice follows the answer at once, so the data must
                                        // be handed to the page before the deactivation clears
                                        // what was collected.
                                        s.Reply({"+JIRD: 5\r\nhello"}, "OK");
                                        s.InjectUrc("+JIURC: \"PDPdeact\",0");
                                    }}});
             // Cuts the reply after nine characters, which puts the read answer and its data into
             // different blocks.
             rig.sim->SetReplyBlocks({{9}, std::chrono::milliseconds(5), {}});
             ASSERT_TRUE(rig.engine.SendCommand("AT+JIRD=0,1500", SendMode::Text, true));
         },
         {"tcp:hello", "pdpdeact"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig's reader thread calls the recording functions, so the log needs a lock. The
        // mutex, the condition and the log are declared before the rig and therefore outlive that
        // thread.
        std::mutex mutex;
        std::condition_variable changed;
        Strings events;
        auto record = [&](const std::string& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
            changed.notify_all();
        };
        // The rig lets the test replace outputs; only the three TCP ones are redirected to the
        // log.
        testing::SimRig rig({}, [&](ReceivePathSinks& sinks) {
            sinks.tcpAppendReceived = [&](const std::string& t) { record("tcp:" + t); };
            sinks.tcpSetConnClosed = [&] { record("closed"); };
            sinks.tcpSetPdpDeactivated = [&] { record("pdpdeact"); };
        });
        ASSERT_TRUE(rig.ok());
        {
            // Family and page are set under the rig's own lock and before the traffic starts, so
            // that the first block is already read in the right dialect.
            std::lock_guard lock(rig.uiThread);
            rig.receive.SetModuleFamily(c.family);
            rig.receive.SetCurrentPage(RxPage::TcpUdp);
        }
        c.drive(rig);
        // Declared after the rig, this lock is released before the rig is destroyed, so a reader
        // that still wants to record something is not blocked.
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping, so events that came earlier are not missed. On
        // a timeout the comparison still runs and shows what did arrive.
        changed.wait_for(lock, std::chrono::seconds(2), [&] { return events.size() >= c.events.size(); });
        EXPECT_EQ(events, c.events);
    }
}

}  // namespace
}  // namespace corv
