#include "dravon/tests/server_fixture.h"

#include "dravon/hex_text.h"

#include <sys/resource.h>

#include "platform/write_signals.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace corv::dravon::test {
namespace {

using IdleExpiry = ServerFixture;

TEST_F(IdleExpiry, SilentPeerSurvivesUntilItsTimeOutHasPassed)
{
    Start(true, true, false, 60);
    const int udpPort = OnWindow([&] { return core->UdpPort(); });
    Client tcp = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));
    Client a = Client::Udp(udpPort);
    a.Send("a");
    ASSERT_TRUE(WaitRows(2));

    clock.Advance(55s);
    ASSERT_TRUE(core->ScanIdlePeers());
    EXPECT_EQ(Rows(), 2) << "55 s of silence is within the time-out";
    clock.Advance(10s);
    ASSERT_TRUE(core->ScanIdlePeers());
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(EntryAt(0).type, kSocketTcp) << "TCP connections never expire";
    EXPECT_NE(UserLog().find("\tUDP\t\t2\tLogout\t\t1\t\t0\r\n"), std::string::npos) << UserLog();
}

TEST_F(IdleExpiry, SendingToAPeerKeepsItAndNeighboursGoOneScanApart)
{
    Start(false, true, false, 60);
    const int port = OnWindow([&] { return core->UdpPort(); });
    Client a = Client::Udp(port);
    Client b = Client::Udp(port);
    Client c = Client::Udp(port);
    for (Client* client : {&a, &b, &c}) {
        client->Send("x");
        ASSERT_TRUE(WaitRows(static_cast<int>(client == &a ? 1 : client == &b ? 2 : 3)));
    }
    // The server's own scan runs after every ten seconds of the clock; each is waited for, so no scan of the
    // test's races with one of the thread's.
    auto scans = core->ExpiryScans();
    clock.Advance(50s);
    ASSERT_TRUE(WaitUntil([&] { return core->ExpiryScans() > scans; })) << "nobody idle for 60 s yet";
    ASSERT_EQ(Rows(), 3);
    OnWindow([&] { core->SendToId("keep", kFormatChar, 3); });  // c only receives
    scans = core->ExpiryScans();
    clock.Advance(15s);
    ASSERT_TRUE(WaitUntil([&] { return core->ExpiryScans() > scans; }));
    ASSERT_EQ(Rows(), 2) << "b moved up into a's row while a was dropped, so this scan passed it";
    EXPECT_EQ(EntryAt(0).id, 2);
    ASSERT_TRUE(core->ScanIdlePeers());
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(EntryAt(0).id, 3);
}

TEST_F(IdleExpiry, ThreadScansEveryTenSecondsAndStopsWithTheServer)
{
    Start(false, true, false, 5);
    ASSERT_TRUE(recorder.WaitFor(WM_SHOW_MESSAGE, kWait));
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    a.Send("x");
    ASSERT_TRUE(WaitRows(1));
    const auto scans = core->ExpiryScans();
    clock.Advance(10s);
    ASSERT_TRUE(WaitUntil([&] { return core->ExpiryScans() > scans; }));
    ASSERT_TRUE(WaitRows(0));

    OnWindow([&] { core->OnStartServer(); });  // End Server joins the thread
    EXPECT_FALSE(OnWindow([&] { return core->ExpiryRunning(); }));
    EXPECT_TRUE(HasText(WM_SHOW_MESSAGE, "Auto Detect UDP Start"));
    EXPECT_TRUE(recorder.WaitUntil(
        [](const std::vector<Message>& all) {
            for (const Message& m : all)
                if (m.id == WM_SHOW_MESSAGE && m.data == "Auto Detect UDP End")
                    return true;
            return false;
        },
        kWait));
}

using ServerLogFiles = ServerFixture;

TEST_F(ServerLogFiles, NamesAndLinesOfTheUserAndConnectionLogs)
{
    Start(true, false, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));
    const std::string port = std::to_string(client.LocalPort());
    client.Send("12345");
    ASSERT_EQ(client.Read(5), "12345");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == 5; }));

    // Switching the logs off and on again appends to the same files.
    OnWindow([&] { core->OnSaveAllLog(false, 0); });
    client.Send("ab");
    ASSERT_EQ(client.Read(2), "ab");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == 7; }));
    OnWindow([&] { core->OnSaveAllLog(true, 1); });
    clock.Advance(61s);
    client.Send("c");
    ASSERT_EQ(client.Read(1), "c");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == 8; }));

    const std::filesystem::path logs = dir / "Server_Log";
    const std::string stem = "TCP_127.0.0.1_" + port + "_[2024-1-1_0-0-0]";
    EXPECT_EQ(EntryAt(0).recvLogPath, (logs / (stem + "_Recv.log")).string());
    EXPECT_EQ(corv::test::ReadFile(logs / (stem + "_Recv.log")),
              "[2024-1-1 00:00:00]-[5]:12345\r\n[2024-1-1 00:01:01]-[1]:c\r\n");
    EXPECT_EQ(corv::test::ReadFile(logs / (stem + "_Send.log")),
              "[2024-1-1 00:00:00]-[5]:12345\r\n[2024-1-1 00:01:01]-[1]:c\r\n");

    OnWindow([&] { core->OnReset(); });
    client.Send("z");
    ASSERT_EQ(client.Read(1), "z");
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == 1; }));
    OnWindow([&] { core->OnCloseSelected(); });

    EXPECT_EQ(UserLog(),
              "Time\t\t\tIP\t\t\tPort\t\tProtocal\tID\tOperation\tRecv(Bytes)\tSend(Bytes)\r\n"
              "2024-1-1 00:00:00\t127.0.0.1\t\t" + port + "\t\tTCP\t\t1\tLogin\r\n"
              "2024-1-1 00:01:01\t127.0.0.1\t\t" + port + "\t\tTCP\t\t1\tReset\t\t8\t\t8\r\n"
              "2024-1-1 00:01:01\t127.0.0.1\t\t" + port + "\t\tTCP\t\t1\tLogout\t\t1\t\t1\r\n");
}

// The texts of the logs that could not be written, as both panes were given them (each pane gets each text).
std::multiset<std::string> LogFailuresShown(const std::vector<std::string>& texts)
{
    std::multiset<std::string> failures;
    for (const std::string& text : texts)
        if (text.find(" LOG File Error! ") != std::string::npos)
            failures.insert(text);
    return failures;
}

TEST_F(ServerLogFiles, UnwritableLogFolderIsToldOnceWithoutABoxAndTheDataStillFlows)
{
    Start(false, true, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    std::filesystem::remove_all(dir / "Server_Log");
    corv::test::WriteFile(dir / "Server_Log", "a file where the folder was");
    Client a = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    for (const std::string data : {"data", "more"}) {
        a.Send(data);
        EXPECT_EQ(a.ReadDatagram(), data);
    }
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == 8; }));
    const SOCKET_HANDLE_INFO e = EntryAt(0);
    // One line for the folder: the user log met it first, the peer's logs the same cause.
    const std::multiset<std::string> expected = {
        "Open User LOG File Error! " + OnWindow([&] { return core->Logs().UserLogPath().string(); }) +
            ": cannot open: its folder is not a folder",
    };
    EXPECT_EQ(LogFailuresShown(Texts(WM_SHOW_LOG)), expected);
    EXPECT_EQ(LogFailuresShown(Texts(WM_SHOW_HEX)), expected);
    EXPECT_TRUE(Texts(WM_SHOW_MESSAGE_BOX).empty()) << Texts(WM_SHOW_MESSAGE_BOX).front();
    EXPECT_EQ(e.bytesReceived, 8);
}

// A log folder that could not be made: every log in it fails alike, and the one line says why the folder is
// not there rather than what each file's open found. Logs in two folders that fail are two lines.
TEST(ServerLogFailures, OneLineForEachFolderWithTheReasonTheFolderIsMissing)
{
    corv::test::TempDir dir;
    corv::test::WriteFile(dir / "blocker", "a file where a folder should be");
    ServerLogs logs;
    logs.SetFolder(dir / "blocker", 0);
    logs.SetSaveAllLog(true);
    SOCKET_HANDLE_INFO tcp;
    tcp.type = kSocketTcp;
    tcp.addressText = "127.0.0.1";
    tcp.portText = "5000";
    SOCKET_HANDLE_INFO udp = tcp;
    udp.type = kSocketUdp;
    ASSERT_TRUE(logs.OpenConnectionLogs(tcp, 0));
    ASSERT_TRUE(logs.OpenConnectionLogs(udp, 0));
    EXPECT_FALSE(logs.WriteUserLog(tcp, kLogLogin, 0));
    EXPECT_FALSE(logs.WriteConnectionLog(tcp, 0, kRecvLog, "a", true));
    EXPECT_FALSE(logs.WriteConnectionLog(udp, 1, kSendLog, "b", true));
    EXPECT_FALSE(logs.WriteUserLog(udp, kLogLogout, 0));
    EXPECT_EQ(logs.TakeFailures(), std::vector<std::string>{"Open User LOG File Error! " +
                                                            logs.UserLogPath().string() +
                                                            ": cannot open: its folder cannot be made: Not a directory"});

    // The same cause later is not told again; another folder is.
    EXPECT_FALSE(logs.WriteConnectionLog(tcp, 0, kRecvLog, "c", true));
    tcp.recvLogPath = (dir / "blocker" / "elsewhere" / "x_Recv.log").string();
    EXPECT_FALSE(logs.WriteConnectionLog(tcp, 0, kRecvLog, "d", true));
    EXPECT_EQ(logs.TakeFailures(), std::vector<std::string>{"Open Recv LOG File Error! " + tcp.recvLogPath +
                                                            ": cannot open: Not a directory"});
    // A send log that is the first to fail in its folder is told under its own name.
    udp.sendLogPath = (dir / "blocker" / "third" / "x_Send.log").string();
    EXPECT_FALSE(logs.WriteConnectionLog(udp, 1, kSendLog, "e", true));
    EXPECT_EQ(logs.TakeFailures(), std::vector<std::string>{"Open Send LOG File Error! " + udp.sendLogPath +
                                                            ": cannot open: Not a directory"});
    EXPECT_EQ(logs.ToldFailures().size(), 3u);
}

// A disk that takes nothing more (each log is the full device), with the default auto reply on, so that every
// chunk goes into a receive log and a send log at once: each log that does not take its data is named once,
// whatever the others write meanwhile, while the peer is served as before; TCP and UDP alike.
class FullDiskLogs : public ServerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FullDiskLogs, EachLogIsNamedOnceAndServingGoesOn)
{
    const bool udp = GetParam();
    Start(!udp, udp, true);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    const std::filesystem::path logs = dir / "Server_Log";
    const std::filesystem::path user = logs / "2024-1-1_0-0-0_User_Log.txt";
    ASSERT_TRUE(std::filesystem::exists(user));
    std::filesystem::remove(user);
    std::filesystem::create_symlink("/dev/full", user);
    Client client = udp ? Client::Udp(OnWindow([&] { return core->UdpPort(); }))
                        : Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    std::int64_t sent = 0;
    const auto echo = [&](const std::string& data) {
        client.Send(data);
        sent += static_cast<std::int64_t>(data.size());
        if (udp)
            EXPECT_EQ(client.ReadDatagram(), data);
        else
            EXPECT_EQ(client.Read(data.size()), data);
    };
    if (udp)
        echo("0");  // a UDP peer has its row once it sends
    ASSERT_TRUE(WaitRows(1));
    const SOCKET_HANDLE_INFO e = EntryAt(0);
    // The peer's logs, closed and put on the full device; the next chunk opens them there.
    OnWindow([&] { core->OnSaveAllLog(false, 0); });
    for (const std::string& path : {e.recvLogPath, e.sendLogPath}) {
        std::filesystem::remove(path);
        std::filesystem::create_symlink("/dev/full", path);
    }
    OnWindow([&] { core->OnSaveAllLog(true, 0); });

    for (const std::string data : {"12345", "678", "9"})
        echo(data);
    ASSERT_TRUE(WaitUntil([&] { return core->Table()[0].bytesSent == sent; }));
    const std::string full = ": cannot write: No space left on device";
    const std::multiset<std::string> expected = {
        "Write User LOG File Error! " + user.string() + full,
        "Write Recv LOG File Error! " + e.recvLogPath + full,
        "Write Send LOG File Error! " + e.sendLogPath + full,
    };
    // Each told once; the panes, emptied for each new one, show every one told so far at their top.
    const auto told = [&] {
        const std::vector<std::string> texts = OnWindow([&] { return core->Logs().ToldFailures(); });
        return std::multiset<std::string>(texts.begin(), texts.end());
    };
    const auto shown = [&](unsigned pane) {
        const std::multiset<std::string> texts = LogFailuresShown(Texts(pane));
        return std::set<std::string>(texts.begin(), texts.end());
    };
    const std::set<std::string> named(expected.begin(), expected.end());
    EXPECT_EQ(told(), expected);
    EXPECT_EQ(shown(WM_SHOW_LOG), named);
    EXPECT_EQ(shown(WM_SHOW_HEX), named);

    // Its Logout line meets the full disk again and tells nothing new.
    OnWindow([&] { core->CloseAllConnections(); });
    ASSERT_TRUE(WaitRows(0));
    EXPECT_EQ(told(), expected);
    EXPECT_EQ(shown(WM_SHOW_LOG), named);
    EXPECT_TRUE(Texts(WM_SHOW_MESSAGE_BOX).empty()) << Texts(WM_SHOW_MESSAGE_BOX).front();
}

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, FullDiskLogs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Udp" : "Tcp"; });

// Whether a receive log holds whole chunks only, "[<time>]-[<count>]:" then the bytes then CR LF each; `chunks`
// gets their number.
bool HoldsWholeChunks(const std::string& text, int& chunks)
{
    chunks = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t count = text.find("]-[", at);
        const std::size_t colon = count == std::string::npos ? count : text.find("]:", count);
        if (text[at] != '[' || colon == std::string::npos)
            return false;
        const std::size_t n = std::strtoull(text.c_str() + count + 3, nullptr, 10);
        const std::size_t data = colon + 2;
        if (data + n + 2 > text.size() || text.compare(data + n, 2, "\r\n") != 0)
            return false;
        ++chunks;
        at = data + n + 2;
    }
    return true;
}

// The process's file-size limit stands for a disk that fills while a receive log grows: the log takes its first
// megabyte, then a write fails. The signal of that write is left as the program leaves it (the program's own
// call at its start). The line names that log and says that its write failed, once, the peer's data is still
// counted and shown, and the log ends with its last whole chunk. Space that comes back and runs out again is a
// second outage: told again, once.
TEST_F(ServerLogFiles, AReceiveLogThatStopsTakingDataIsNamedCutToWholeChunksAndEachOutageIsTold)
{
    corv::KeepWriteSignalsFromEndingTheProgram();
    Start(true, false, false);
    OnWindow([&] { core->OnSaveAllLog(true, 0); });
    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));
    const std::string recvLog = EntryAt(0).recvLogPath;
    constexpr rlim_t kLimit = 1 << 20;
    constexpr std::int64_t kBlock = 30000;  // chunks that do not end at the limit
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_TRUE(old.rlim_max == RLIM_INFINITY || old.rlim_max >= 4 * kLimit);
    std::int64_t sent = 0;
    const auto sendBlocks = [&](int blocks) {
        bool allCounted = true;
        for (int i = 0; i < blocks && allCounted; ++i) {
            client.Send(std::string(static_cast<std::size_t>(kBlock), static_cast<char>('a' + i % 26)));
            sent += kBlock;
            allCounted = WaitUntil([&] { return core->Table()[0].bytesReceived == sent; });
        }
        return allCounted;
    };
    const auto limitTo = [&](rlim_t size) {
        rlimit small = old;
        small.rlim_cur = size;
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    };

    const std::string failure = "Write Recv LOG File Error! " + recvLog + ": cannot write: File too large";
    ASSERT_TRUE(limitTo(kLimit));
    const bool firstCounted = sendBlocks(48);  // 1.4 MB
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(firstCounted);
    EXPECT_EQ(LogFailuresShown(Texts(WM_SHOW_LOG)), std::multiset<std::string>{failure});
    EXPECT_EQ(LogFailuresShown(Texts(WM_SHOW_HEX)), std::multiset<std::string>{failure});
    EXPECT_TRUE(Texts(WM_SHOW_MESSAGE_BOX).empty()) << Texts(WM_SHOW_MESSAGE_BOX).front();
    const auto logged = std::filesystem::file_size(recvLog);
    EXPECT_LE(logged, kLimit);
    EXPECT_GT(logged, kLimit / 2) << "the log took data before the write failed";
    int chunks = 0;
    EXPECT_TRUE(HoldsWholeChunks(corv::test::ReadFile(recvLog), chunks)) << "the log ends inside a chunk";
    EXPECT_GT(chunks, 0);

    // Space comes back: the log takes the next chunks. Then the disk fills again.
    ASSERT_TRUE(sendBlocks(3));
    const auto grown = std::filesystem::file_size(recvLog);
    EXPECT_GT(grown, logged);
    ASSERT_TRUE(limitTo(grown + kBlock));
    const bool secondCounted = sendBlocks(4);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(secondCounted);
    // Told once more; the panes, emptied for it, show both outages at their top.
    EXPECT_EQ(OnWindow([&] { return core->Logs().ToldFailures(); }), (std::vector<std::string>{failure, failure}));
    EXPECT_EQ(LogFailuresShown(Texts(WM_SHOW_LOG)), (std::multiset<std::string>{failure, failure, failure}));
    EXPECT_TRUE(HoldsWholeChunks(corv::test::ReadFile(recvLog), chunks)) << "the log ends inside a chunk";
    EXPECT_GE(std::filesystem::file_size(recvLog), grown);
}

}  // namespace
}  // namespace corv::dravon::test
