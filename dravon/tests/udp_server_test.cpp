/*
 * Each test runs a server with UDP on and sends real datagrams from clients on the loopback
 * address. A datagram passes through the core's connection table, the texts posted to the window,
 * the logs and, when the third Start argument is true, the echo; the tests check what arrives at
 * these places. Reads of the core go through OnWindow. The server works while the test runs, so a
 * test waits for a row, a byte count or a chunk count before it compares values.
 */
#include "dravon/tests/server_fixture.h"

#include "dravon/hex_text.h"

#include "platform/process.h"

namespace corv::dravon::test {
namespace {

using UdpServer = ServerFixture;

TEST_F(UdpServer, PeersAreToldApartByAddressAndPort)
{
    Start(false, true);
    const int port = OnWindow([&] { return core->UdpPort(); });
    Client a = Client::Udp(port);
    Client b = Client::Udp(port);
    a.Send("one");
    ASSERT_TRUE(WaitRows(1));
    // The wait for the first row fixes the order of arrival: the peer already listed has ID 1, so
    // this one must get ID 2.
    b.Send("two!");
    ASSERT_TRUE(WaitRows(2));
    a.Send("three");
    // The first peer's total becomes 3 + 5 = 8 bytes only if its second datagram joins its
    // existing row; a new row would leave this one at 3.
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesReceived == 8; }));

    SOCKET_HANDLE_INFO first = EntryAt(0);
    SOCKET_HANDLE_INFO second = EntryAt(1);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(first.type, kSocketUdp);
    EXPECT_EQ(first.addressText, second.addressText);
    EXPECT_EQ(first.portText, std::to_string(a.LocalPort()));
    EXPECT_EQ(second.portText, std::to_string(b.LocalPort()));
    EXPECT_EQ(second.bytesReceived, 4);
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "ID: 2 127.0.0.1:" + second.portText + " Read UDP Complete."));
    const std::string log = UserLog();
    EXPECT_NE(log.find("127.0.0.1\t\t" + second.portText + "\t\tUDP\t\t2\tLogin\r\n"), std::string::npos) << log;
}

TEST_F(UdpServer, EmptyAndZeroByteDatagramsAreChunksLikeAnyOther)
{
    Start(false, true);
    // Logging is on before the first datagram, so the log read at the end can hold both chunks.
    // The 0 is the CHAR show format.
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("");
    ASSERT_TRUE(WaitRows(1));
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "A".
    a.Send(std::string("A\0B", 3));
    // The chunk count is what to wait for here: the empty datagram adds a chunk but no bytes.
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].recentCount == 2; }));

    SOCKET_HANDLE_INFO e = EntryAt(0);
    EXPECT_EQ(e.bytesReceived, 3);
    EXPECT_EQ(e.recent[0].Chars(), "[2024-1-1 00:00:00]-[0]:");
    EXPECT_EQ(e.recent[1].Hex(), "[2024-1-1 00:00:00]-[3]:41 00 42 ");
    // The first peer is the one shown: its chunks reach both panes.
    EXPECT_EQ(Texts(WM_SHOW_LOG).back(), "[2024-1-1 00:00:00]-[3]:A B");
    EXPECT_EQ(Texts(WM_SHOW_HEX).back(), "[2024-1-1 00:00:00]-[3]:41 00 42 ");
    // The length 55 is 26 for the empty chunk's line and 29 for the other, CR LF included. It
    // carries the comparison past the zero byte, which the log keeps although the character pane
    // shows a space.
    EXPECT_EQ(corv::test::ReadFile(e.recvLogPath),
              std::string("[2024-1-1 00:00:00]-[0]:\r\n[2024-1-1 00:00:00]-[3]:A\0B\r\n", 55));
}

TEST_F(UdpServer, LargeDatagramIsTakenWholeAndEchoedInPieces)
{
    Start(false, true, true);
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    std::string data(60000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    a.Send(data);
    std::string echo;
    std::vector<std::size_t> sizes;
    // The number of datagrams is not assumed here: reading goes on until all bytes are back, and a
    // missing datagram fails the test with the count reached so far.
    while (echo.size() < data.size()) {
        std::optional<std::string> d = a.ReadDatagram();
        ASSERT_TRUE(d) << "after " << echo.size() << " bytes";
        sizes.push_back(d->size());
        echo += *d;
    }
    EXPECT_EQ(echo, data);
    // 58 full pieces of 1024 make 59392 bytes and the last carries the other 608, so 59 in all.
    // The assertion also guards front() and back() below against an empty list.
    ASSERT_EQ(sizes.size(), 59u);
    EXPECT_EQ(sizes.front(), 1024u);
    EXPECT_EQ(sizes.back(), 60000u - 58u * 1024u);
    EXPECT_EQ(EntryAt(0).bytesReceived, 60000);

    // The server keeps serving.
    a.Send("after");
    EXPECT_EQ(a.ReadDatagram(), "after");
}

// The echo of a datagram goes out in the datagrams that its hex text, sent by hand, would make.
TEST_F(UdpServer, EchoIsCutAsTheHexTextOfTheDataWouldBe)
{
    Start(false, true, true);
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    // Keeps the datagrams apart instead of joining them, since the places of the cuts are what is
    // compared. It stops early when no datagram comes.
    const auto readBack = [&](std::size_t total) {
        std::vector<std::string> datagrams;
        std::size_t got = 0;
        while (got < total) {
            std::optional<std::string> d = a.ReadDatagram();
            if (!d)
                break;
            got += d->size();
            datagrams.push_back(*d);
        }
        return datagrams;
    };
    // The sizes lie on and beside multiples of 1024, where a cut could differ by one byte: 1025,
    // for instance, needs a second datagram for its last byte.
    for (std::size_t size : {1u, 1023u, 1024u, 1025u, 2048u, 2049u, 5000u}) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 13 + size) % 256);
        a.Send(data);
        // The echo is read in full before the same bytes are sent by hand, because both arrive at
        // the same socket and would mix.
        const std::vector<std::string> echoed = readBack(size);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        ASSERT_TRUE(OnWindow([&] { return core->SendToId(BytesToHexString(bytes, size), kFormatHex, 1); }));
        EXPECT_EQ(echoed, readBack(size)) << size << " bytes";
    }
    // Were the empty datagram echoed, that echo would be read first, in place of "after".
    a.Send("");
    a.Send("after");
    EXPECT_EQ(a.ReadDatagram(), "after") << "an empty datagram has no echo";
}

TEST_F(UdpServer, SocatPeerGetsItsEcho)
{
    Start(false, true, true);
    const int port = OnWindow([&] { return core->UdpPort(); });
    corv::test::WriteFile(dir / "in.bin", "ping from socat");
    ProcessSpec command;
    // The "!!" joins a file to read from and a file to write to into one two-way address. With -T
    // 1 socat ends after a second without traffic, well within the ten seconds allowed below.
    command.argv = {"socat", "-T", "1", "OPEN:" + (dir / "in.bin").string() + "!!CREATE:" + (dir / "out.bin").string(),
                 "UDP:127.0.0.1:" + std::to_string(port)};
    command.timeout = 10s;
    Result<ProcessExit> run = RunProcess(command);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(corv::test::ReadFile(dir / "out.bin"), "ping from socat");
    EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace corv::dravon::test
