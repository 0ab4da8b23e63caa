#include "dravon/tests/server_fixture.h"

#include "dravon/hex_text.h"

#include "platform/process.h"

#include <algorithm>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace corv::dravon::test {
namespace {

std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i % 256);  // zero bytes included
    return data;
}

using TcpServer = ServerFixture;

// Waits up to ten seconds for any of `events` on a socket of the server's.
bool WaitForSocket(int fd, short events)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 10000) == 1 && (p.revents & events) != 0;
}

// Sums the counts of the send log's headers ("[time]-[n]:" then n bytes and CR LF) and returns the
// bytes they announce, in order.
std::string SendLogData(const std::string& log)
{
    std::string data;
    std::size_t pos = 0;
    while (pos < log.size()) {
        const std::size_t open = log.find("]-[", pos);
        const std::size_t close = log.find("]:", open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        const std::size_t n = std::stoul(log.substr(open + 3, close - open - 3));
        data += log.substr(close + 2, n);
        pos = close + 2 + n + 2;
    }
    return data;
}

TEST_F(TcpServer, ASendCutShortBySlowReaderCountsWhatLeft)
{
    Start(true, false);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));
    // A reader that takes nothing, behind small buffers on both sides.
    int small = 4096;
    ASSERT_EQ(::setsockopt(client.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    OnWindow([&] { (void)::setsockopt(core->Table()[0].socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small); });

    const std::string text(40000, 'x');
    std::size_t asked = 0;
    const auto notComplete = [&] {
        for (const std::string& t : Texts(WM_SHOW_MESSAGE))
            if (t.find("Write TCP Incomplete") != std::string::npos || t.find("WRITE TCP Fail!") != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 200 && !notComplete(); ++i) {
        ASSERT_TRUE(OnWindow([&] { return core->SendToId(text, kFormatChar, 1); }));
        asked += text.size();
    }
    ASSERT_TRUE(notComplete());
    const SOCKET_HANDLE_INFO e = EntryAt(0);
    EXPECT_LT(static_cast<std::size_t>(e.bytesSent), asked);
    // What the counter and the send log hold is exactly what reaches the peer.
    const std::string logged = SendLogData(corv::test::ReadFile(e.sendLogPath));
    EXPECT_EQ(logged.size(), static_cast<std::size_t>(e.bytesSent));
    std::optional<std::string> got = client.Read(static_cast<std::size_t>(e.bytesSent));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, logged);
}

// Whether `texts` holds `wanted` in this order (other texts between them).
bool HoldsInOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted)
{
    auto at = texts.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, texts.end(), w);
        if (at == texts.end())
            return false;
        ++at;
    }
    return true;
}

// The status line names each socket event as it is handled, before what the event leads to: a datagram
// ("UDP FD Read"), data on a connection ("TCP FD Read"), room to send (after the accept, and again after a send
// the peer held up: "TCP FD Write"), the peer's close ("TCP FD Close").
TEST_F(TcpServer, EachSocketEventIsNamedInTheStatusLineBeforeItsOutcome)
{
    Start(true, true);
    Client udp = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    udp.Send("datagram");
    ASSERT_TRUE(WaitRows(1));
    const std::string udpPeer = "ID: 1 127.0.0.1:" + std::to_string(udp.LocalPort());
    ASSERT_TRUE(WaitUntil([&] { return HasText(WM_SHOW_MESSAGE, udpPeer + " Read UDP Complete."); }));
    EXPECT_TRUE(HoldsInOrder(Texts(WM_SHOW_MESSAGE), {"UDP FD Read", udpPeer + " Read UDP Complete."}))
        << ::testing::PrintToString(Texts(WM_SHOW_MESSAGE));

    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(2));
    const std::string tcpPeer = "ID: 2 127.0.0.1:" + std::to_string(client.LocalPort());
    const std::string disconnected = "Disconnect " + tcpPeer + " Success";
    client.Send("data");
    ASSERT_TRUE(WaitUntil([&] { return HasText(WM_SHOW_MESSAGE, tcpPeer + " Read TCP Complete."); }));
    EXPECT_TRUE(HoldsInOrder(Texts(WM_SHOW_MESSAGE), {"Accept Complete", "TCP FD Read", tcpPeer + " Read TCP Complete."}))
        << ::testing::PrintToString(Texts(WM_SHOW_MESSAGE));

    // The accepted socket can be written at once, which is told; a peer that reads nothing behind small buffers
    // then holds the sends up, and once room comes back (at the latest when it reads) that is told again.
    const auto writable = [&] {
        const auto texts = Texts(WM_SHOW_MESSAGE);
        return std::count(texts.begin(), texts.end(), std::string("TCP FD Write"));
    };
    ASSERT_TRUE(WaitUntil([&] { return writable() >= 1; }));
    const auto toldBefore = writable();
    int small = 4096;
    ASSERT_EQ(::setsockopt(client.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    OnWindow([&] { (void)::setsockopt(core->Table()[1].socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small); });
    const auto heldUp = [&] {
        for (const std::string& t : Texts(WM_SHOW_MESSAGE))
            if (t.find("Write TCP Incomplete") != std::string::npos || t.find("WRITE TCP Fail!") != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 200 && !heldUp(); ++i)
        ASSERT_TRUE(OnWindow([&] { return core->SendToId(std::string(40000, 'x'), kFormatChar, 2); }));
    ASSERT_TRUE(heldUp());
    ASSERT_TRUE(client.Read(static_cast<std::size_t>(EntryAt(1).bytesSent)));
    EXPECT_TRUE(WaitUntil([&] { return writable() > toldBefore; }));

    client.Close();
    ASSERT_TRUE(WaitRows(1));
    EXPECT_TRUE(HoldsInOrder(Texts(WM_SHOW_MESSAGE), {"TCP FD Close", disconnected}))
        << ::testing::PrintToString(Texts(WM_SHOW_MESSAGE));
}

TEST_F(TcpServer, EchoesFiveThousandBytesInPiecesAndLogsThem)
{
    Start(true, false, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    const std::string data = Pattern(5000);
    client.Send(data);
    std::optional<std::string> echo = client.Read(5000);
    ASSERT_TRUE(echo);
    EXPECT_EQ(*echo, data);
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == 5000; }));

    SOCKET_HANDLE_INFO e = EntryAt(0);
    EXPECT_EQ(e.id, 1);
    EXPECT_EQ(e.type, kSocketTcp);
    EXPECT_EQ(e.addressText, "127.0.0.1");
    EXPECT_EQ(e.portText, std::to_string(client.LocalPort()));
    EXPECT_EQ(e.bytesReceived, 5000);
    ASSERT_EQ(e.recentCount, 1);
    EXPECT_EQ(e.recent[0].Hex().substr(0, 42), "[2024-1-1 00:00:00]-[5000]:00 01 02 03 04 ");

    // The send log holds one header per piece: four of 1,024 bytes and one of 904.
    std::string sendLog = corv::test::ReadFile(e.sendLogPath);
    std::size_t pos = 0;
    std::size_t sent = 0;
    for (std::size_t piece : {1024u, 1024u, 1024u, 1024u, 904u}) {
        std::string header = "[2024-1-1 00:00:00]-[" + std::to_string(piece) + "]:";
        ASSERT_EQ(sendLog.compare(pos, header.size(), header), 0) << "piece at " << pos;
        pos += header.size();
        EXPECT_EQ(sendLog.compare(pos, piece, data, sent, piece), 0);
        pos += piece;
        EXPECT_EQ(sendLog.compare(pos, 2, "\r\n"), 0);
        pos += 2;
        sent += piece;
    }
    EXPECT_EQ(pos, sendLog.size());
    EXPECT_EQ(corv::test::ReadFile(e.recvLogPath), "[2024-1-1 00:00:00]-[5000]:" + data + "\r\n");

    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "Accept Complete"));
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "ID: 1 127.0.0.1:" + e.portText + " Read TCP Complete."));
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "ID: 1 127.0.0.1:" + e.portText + " Write TCP Complete."));
}

TEST_F(TcpServer, SocatClientGetsItsEchoBeforeTheServerSeesItsClose)
{
    Start(true, false, true);
    const int port = OnWindow([&] { return core->TcpPort(); });
    corv::test::WriteFile(dir / "in.bin", Pattern(3000));
    ProcessSpec command;
    command.argv = {"socat", "-t", "3", "-T", "5", "OPEN:" + (dir / "in.bin").string() + "!!CREATE:" + (dir / "out.bin").string(),
                 "TCP:127.0.0.1:" + std::to_string(port)};
    command.timeout = 10s;
    Result<ProcessExit> run = RunProcess(command);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->Succeeded());
    EXPECT_EQ(corv::test::ReadFile(dir / "out.bin"), Pattern(3000));
    ASSERT_TRUE(WaitRows(0)) << "the client's close removes its row";
    EXPECT_NE(UserLog().find("\tLogout\t\t3000\t\t3000\r\n"), std::string::npos) << UserLog();
}

// A peer's urgent byte cuts the read that reaches it short: the data behind it is still taken and answered
// without waiting for the peer to send more. All of it is in the server's socket before the connection is
// accepted, so no further arrival can bring the rest to notice.
TEST_F(TcpServer, DataBehindAnUrgentByteIsReadWithoutFurtherArrivals)
{
    Start(true, false, true);
    const int port = OnWindow([&] { return core->TcpPort(); });
    std::optional<Client> peer;
    bool acknowledged = false;
    OnWindow([&] {
        peer.emplace(Client::Tcp(port));
        const int fd = peer->Fd();
        ::send(fd, "abc", 3, MSG_NOSIGNAL);
        ::send(fd, "!", 1, MSG_NOSIGNAL | MSG_OOB);
        ::send(fd, "def", 3, MSG_NOSIGNAL);
        // Everything acknowledged is in the server's socket; the window's thread has not accepted it yet.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!acknowledged && std::chrono::steady_clock::now() < deadline) {
            tcp_info info{};
            socklen_t length = sizeof info;
            acknowledged = ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_unacked == 0;
            if (!acknowledged)
                std::this_thread::yield();
        }
    });
    ASSERT_TRUE(acknowledged);
    // The urgent byte is out of band and not read: the echo is the data around it.
    EXPECT_EQ(peer->Read(6), "abcdef");
    EXPECT_TRUE(WaitUntil([&] { return core->Table()[0].bytesReceived == 6; }));
}

TEST_F(TcpServer, HundredAndFirstConnectionIsClosedAtOnce)
{
    Start(true, false);
    const int port = OnWindow([&] { return core->TcpPort(); });
    std::vector<Client> clients;
    for (int i = 0; i < kMaxConnections; ++i) {
        clients.push_back(Client::Tcp(port));
        if (i % 10 == 9) {
            ASSERT_TRUE(WaitRows(i + 1));
        }
    }
    Client extra = Client::Tcp(port);
    EXPECT_TRUE(extra.WaitClosed()) << "the peer learns at once that it was not taken";
    EXPECT_EQ(Rows(), kMaxConnections);
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "Accept Fail: 100 Connections In Use!"));

    // A place that comes free is taken by the next peer, with the next ID.
    clients.front().Close();
    ASSERT_TRUE(WaitRows(kMaxConnections - 1));
    Client late = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(kMaxConnections));
    EXPECT_EQ(EntryAt(kMaxConnections - 1).id, kMaxConnections + 1);
}

TEST_F(TcpServer, ReadErrorLeavesTheRowWithoutItsSocketNumber)
{
    Start(true, false);
    const int port = OnWindow([&] { return core->TcpPort(); });
    Client first = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(1));
    const int stale = EntryAt(0).socket;
    // While the window's thread is held, the read event for the peer's byte is queued; the byte is taken
    // from under it and the peer resets, so the read that follows fails.
    std::promise<void> held;
    std::promise<void> release;
    std::thread blocker([&] {
        OnWindow([&] {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    first.Send("x");
    ASSERT_TRUE(WaitForSocket(stale, POLLIN));
    // The read event is in the window's queue before the byte is taken.
    const auto queued = std::chrono::steady_clock::now() + 10s;
    while (m_window->Queued() == 0 && std::chrono::steady_clock::now() < queued)
        std::this_thread::yield();
    ASSERT_EQ(m_window->Queued(), 1u);
    char byte;
    ASSERT_EQ(::recv(stale, &byte, 1, MSG_DONTWAIT), 1);
    first.Reset();
    ASSERT_TRUE(WaitForSocket(stale, POLLERR | POLLHUP)) << "the peer's reset reached the server's socket";
    release.set_value();
    blocker.join();
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].socketClosed; }));
    EXPECT_EQ(Rows(), 1) << "the row stays until it is closed";

    // The next connection gets the lowest free number, the one the failed entry still remembers.
    Client second = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(2));
    EXPECT_EQ(EntryAt(1).socket, stale);
    second.Send("hello");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[1].bytesReceived == 5; }));
    EXPECT_EQ(EntryAt(0).bytesReceived, 0) << "the new peer's data is not counted for the old row";

    // Closing the old row leaves the new peer's socket open.
    const int oldId = EntryAt(0).id;
    m_window->Post(WM_CLOSE_CONNECTION, 0, oldId);
    ASSERT_TRUE(WaitRows(1));
    second.Send("again");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesReceived == 10; }));
}

TEST_F(TcpServer, CloseAndResetActOnTheShownConnection)
{
    Start(true, false);
    const int port = OnWindow([&] { return core->TcpPort(); });
    Client a = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(1));
    Client b = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(2));
    Client c = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(3));
    EXPECT_EQ(OnWindow([&] { return core->CurrentId(); }), 1) << "a later connection does not take the display";

    OnWindow([&] { core->OnItemChanged(2, false); });  // the user picks the third row
    c.Send("abc");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[2].bytesReceived == 3; }));
    a.Close();  // an earlier row goes
    ASSERT_TRUE(WaitRows(2));
    EXPECT_EQ(OnWindow([&] { return core->CurrentId(); }), 3);

    OnWindow([&] { core->OnReset(); });
    EXPECT_NE(UserLog().find("\t3\tReset\t\t3\t\t0\r\n"), std::string::npos) << UserLog();
    EXPECT_EQ(EntryAt(1).bytesReceived, 0);
    OnWindow([&] { core->OnCloseSelected(); });
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(EntryAt(0).id, 2) << "the connection in the shown one's old row stays";
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_EQ(OnWindow([&] { return core->CurrentId(); }), -1);
}

TEST_F(TcpServer, IdsGoOnAcrossRestartsAndEndServerClosesFromTheLastRow)
{
    Start(true, false);
    int port = OnWindow([&] { return core->TcpPort(); });
    Client a = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(1));
    Client b = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(2));
    OnWindow([&] { core->OnStartServer(); });  // End Server
    EXPECT_FALSE(OnWindow([&] { return core->Running(); }));
    EXPECT_TRUE(a.WaitClosed());
    std::string log = UserLog();
    EXPECT_LT(log.find("\t2\tLogout"), log.find("\t1\tLogout"));

    OnWindow([&] { core->OnStartServer(); });
    port = OnWindow([&] { return core->TcpPort(); });
    Client c = Client::Tcp(port);
    ASSERT_TRUE(WaitRows(1));
    EXPECT_EQ(EntryAt(0).id, 3);
}

}  // namespace
}  // namespace corv::dravon::test
