/*
 * Sends text through a running server core to real sockets and checks both ends: what arrives at
 * the peer, and what the core counts, logs and tells the window. A UDP client first sends a
 * datagram, because the core gets its row for a peer from what it receives; WaitRows holds the
 * test until that row exists. Calls into the core run on the window's thread through OnWindow, and
 * the messages of a manual send are looked up without a further wait.
 */
#include "dravon/tests/server_fixture.h"

#include "dravon/hex_text.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corv::dravon::test {
namespace {

using Sending = ServerFixture;

TEST_F(Sending, CharacterTextGoesOutInPiecesOfAKilobyte)
{
    Start(false, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("hi");
    ASSERT_TRUE(WaitRows(1));
    const std::string text(2500, 'q');
    OnWindow([&] { core->OnManualSend(kTargetSelectOne, kFormatChar, text); });
    for (std::size_t size : {1024u, 1024u, 452u})
        EXPECT_EQ(a.ReadDatagram().value_or("").size(), size);
    SOCKET_HANDLE_INFO e = EntryAt(0);
    EXPECT_EQ(e.bytesSent, 2500);
    std::string log = corv::test::ReadFile(e.sendLogPath);
    // Each piece has a log record with its own length. These 26 characters are the time stamp and
    // length of the first; the date has no leading zeros, the time has them.
    EXPECT_EQ(log.substr(0, 26), "[2024-1-1 00:00:00]-[1024]");
    EXPECT_NE(log.find("\r\n[2024-1-1 00:00:00]-[452]:"), std::string::npos);
}

TEST_F(Sending, HexTextOfBlanksSendsOneEmptyPiece)
{
    Start(false, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("hi");
    ASSERT_TRUE(WaitRows(1));
    // Blanks pass the hex check and make one piece of zero bytes, which UDP carries as an empty
    // datagram. ReadDatagram returns an empty string for it, and nullopt if nothing came.
    EXPECT_TRUE(OnWindow([&] { return core->SendToId("   ", kFormatHex, 1); }));
    EXPECT_EQ(a.ReadDatagram(), "");
    SOCKET_HANDLE_INFO e = EntryAt(0);
    EXPECT_EQ(e.bytesSent, 0);
    EXPECT_EQ(corv::test::ReadFile(e.sendLogPath), "[2024-1-1 00:00:00]-[0]:\r\n");
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "ID: 1 127.0.0.1:" + e.portText + " Write UDP Complete."));
}

// Sets the address `address` (a /24) on the loopback device under the label "lo:9", or takes it off again;
// the device itself is brought up first. For a network namespace of the test's own.
bool SetLoopbackAlias(const char* address, bool on)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq req {};
    std::strcpy(req.ifr_name, "lo");
    // SIOCSIFFLAGS replaces the whole flag set, so the present flags are read first and IFF_UP is
    // added to them.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    // Flags and addresses share a union in ifreq; clearing it keeps old flag bits out of the
    // address.
    req = {};
    std::strcpy(req.ifr_name, "lo:9");
    if (on) {
        auto* in = reinterpret_cast<sockaddr_in*>(&req.ifr_addr);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &in->sin_addr);
        ok = ok && ::ioctl(fd, SIOCSIFADDR, &req) == 0;
        ::inet_pton(AF_INET, "255.255.255.0", &in->sin_addr);
        ok = ok && ::ioctl(fd, SIOCSIFNETMASK, &req) == 0;
    } else {
        ok = ok && ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
        // On Linux, taking IFF_UP from a labelled alias removes its address; lo itself stays up.
        req.ifr_flags = static_cast<short>(req.ifr_flags & ~IFF_UP);
        ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    }
    ::close(fd);
    return ok;
}

// A UDP peer whose network goes away: the answer cannot go out, and the status line says so. The window's
// thread, which makes the server's sockets, works in a network namespace of its own.
TEST_F(Sending, AnAnswerToAPeerNoLongerReachableIsToldAsFailed)
{
    // unshare moves the calling thread alone, and a socket belongs to the namespace in which it
    // was made. So this comes before Start, and the peer's socket is made on the window's thread
    // too; bind and sendto can then run on the test's thread.
    if (!OnWindow([] { return ::unshare(CLONE_NEWNET) == 0; }))
        GTEST_SKIP() << "no network namespace here (needs root)";
    ASSERT_TRUE(OnWindow([] { return SetLoopbackAlias("10.9.0.2", true); }));
    Start(false, true);
    const int port = OnWindow([&] { return core->UdpPort(); });
    const int peer = OnWindow([] { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); });
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, "10.9.0.2", &local.sin_addr);
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    const sockaddr_in server = Loopback(port);
    ASSERT_EQ(::sendto(peer, "hi", 2, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server), 2);
    ASSERT_TRUE(WaitRows(1));
    const SOCKET_HANDLE_INFO e = EntryAt(0);
    EXPECT_EQ(e.addressText, "10.9.0.2");
    ASSERT_TRUE(OnWindow([&] { return core->SendToId("x", kFormatChar, 1); }));
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "ID: 1 10.9.0.2:" + e.portText + " Write UDP Complete."));
    ASSERT_TRUE(OnWindow([] { return SetLoopbackAlias("10.9.0.2", false); }));
    OnWindow([&] { core->SendToId("y", kFormatChar, 1); });
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "ID: 1 10.9.0.2:" + e.portText + " Write UDP Fail!"));
    EXPECT_EQ(EntryAt(0).bytesSent, 1) << "the piece that could not go out is not counted";
    ::close(peer);
}

TEST_F(Sending, RefusedTextsSendNothing)
{
    Start(false, true);
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("hi");
    ASSERT_TRUE(WaitRows(1));
    OnWindow([&] { core->OnManualSend(kTargetBroadcast, kFormatHex, "01 0"); });
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE_BOX, "Error: Invalid HEX Data!"));
    EXPECT_FALSE(OnWindow([&] { return core->SendToId("01\r\n", kFormatHex, 1); })) << "a line break is refused";
    EXPECT_FALSE(OnWindow([&] { return core->SendToId("", kFormatChar, 1); }));
    // The result tells whether text and id were accepted, not whether a peer got anything: id 0 is
    // refused, while the unknown id 99 gives true.
    EXPECT_FALSE(OnWindow([&] { return core->SendToId("x", kFormatChar, 0); }));
    EXPECT_TRUE(OnWindow([&] { return core->SendToId("x", kFormatChar, 99); })) << "handed on, found no one";
    EXPECT_EQ(EntryAt(0).bytesSent, 0);
    EXPECT_FALSE(a.ReadDatagram(50ms));
}

TEST_F(Sending, AutoReplyWithInputDataAndItsWarnings)
{
    struct Case {
        ReplyControls controls;
        const char* warning;
    };
    // With the second control at 0 an empty text draws no warning, since the reply then does not
    // come from the input. With the first three at 1 the text must be valid hex.
    const Case cases[] = {
        {{1, 1, 0, ""}, "Without Inputing Data!"},
        {{1, 1, 1, "0G"}, "Error: Invalid HEX Data!"},
        {{1, 1, 1, "4F 4B"}, ""},
        {{1, 0, 1, ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoReplyWarning(c.controls), c.warning) << c.controls.replyData;

    Start(false, true);
    // Start sets reply controls of its own, so these must come after it; 4F 4B are the bytes of
    // "OK".
    OnWindow([&] { core->SetReplyControls(ReplyControls{1, 1, 1, "4F 4B"}); });
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("anything");
    EXPECT_EQ(a.ReadDatagram(), "OK");
    OnWindow([&] { core->OnDisableAll(); });
    a.Send("again");
    // 8 bytes of "anything" and 5 of "again" make 13. Waiting for them shows that the second
    // datagram was taken in before the absence of an answer is checked.
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesReceived == 13; }));
    EXPECT_FALSE(a.ReadDatagram(50ms)) << "Disable All switched the reply off";
    EXPECT_EQ(recorder.MessagesWithId(WM_LIST_ROW_CHECKED).size(), 1u);
}

TEST_F(Sending, AutoSendRunsItsCountAndReportsEachRun)
{
    Start(false, true);
    const int port = OnWindow([&] { return core->UdpPort(); });
    Client a = Client::Udp(port);
    Client b = Client::Udp(port);
    a.Send("a");
    ASSERT_TRUE(WaitRows(1));
    b.Send("b");
    ASSERT_TRUE(WaitRows(2));
    OnWindow([&] { core->OnAutoSend(AutoSendRequest{kTargetBroadcast, kFormatHex, "41 42", 3, 5}); });
    // State 0 marks the end of the sending; waiting for just any state message could stop at the
    // one for its start.
    ASSERT_TRUE(recorder.WaitUntil(
        [](const std::vector<Message>& all) {
            for (const Message& m : all)
                if (m.id == WM_AUTO_SEND_STATE && m.wParam == 0)
                    return true;
            return false;
        },
        kWait));
    for (Client* c : {&a, &b})
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(c->ReadDatagram(), "AB");
    std::vector<WPARAM> runs;
    for (const Message& m : recorder.MessagesWithId(WM_AUTO_SEND_RUNS))
        runs.push_back(m.wParam);
    EXPECT_EQ(runs, (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_FALSE(OnWindow([&] { return core->AutoSendRunning(); }));
}

TEST_F(Sending, EndServerStopsAnEndlessAutoSendInItsPause)
{
    Start(false, true);
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("a");
    ASSERT_TRUE(WaitRows(1));
    // nullopt sets no limit of runs, and the pause is very long: End Server has to break into it,
    // not sit it out.
    OnWindow([&] { core->OnAutoSend(AutoSendRequest{kTargetSelectOne, kFormatChar, "tick", std::nullopt, 600000}); });
    EXPECT_EQ(a.ReadDatagram(), "tick");
    OnWindow([&] { core->OnStartServer(); });  // End Server: waits for the thread, which is in its pause
    EXPECT_FALSE(OnWindow([&] { return core->AutoSendRunning(); }));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(Sending, SelectOneWithoutAConnectionEndsAtTheFirstRun)
{
    Start(false, true);
    // Even without a limit of runs, a missing target ends the sending: the state changes twice,
    // for start and end, and no run is reported.
    OnWindow([&] { core->OnAutoSend(AutoSendRequest{kTargetSelectOne, kFormatChar, "x", std::nullopt, 0}); });
    ASSERT_TRUE(recorder.WaitFor(WM_AUTO_SEND_STATE, kWait, 2));
    EXPECT_TRUE(recorder.MessagesWithId(WM_AUTO_SEND_RUNS).empty());
}

}  // namespace
}  // namespace corv::dravon::test
