// Start Server as the settings file leaves it: an address that is empty starts on the address this machine
// gives (here made the loopback one, so the test never listens on a real interface), and a protocol that
// cannot open is named with the system's reason, also when the other one runs alone.
#include "dravon/tests/server_fixture.h"

#include "common/ini_file.h"
#include "platform/tests/temp_dir.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corv::dravon::test {
namespace {

using ::testing::HasSubstr;
using ServerStart = ServerFixture;

// The text of the first message box that begins with `head`, or "".
std::string BoxStartingWith(const std::vector<std::string>& boxes, const std::string& head)
{
    for (const std::string& text : boxes)
        if (text.rfind(head, 0) == 0)
            return text;
    return {};
}

TEST_F(ServerStart, EmptyAddressInTheSettingsFileStartsAsAfterOptionOk)
{
    // What a user's Config.ini holds after editing the address away: the keys are there, empty.
    corv::test::WriteFile(dir / "Config.ini",
                          "[SET]\nIP1=\nIP2=\nIP3=\nIP4=\nTCP_Enable=1\nUDP_Enable=1\nTCP_Port=0\nUDP_Port=0\n");
    OptionSettings settings = LoadSettings(CIniFile((dir / "Config.ini").string()));
    ASSERT_EQ(settings.ip, (std::array<int, 4>{0, 0, 0, 0}));
    OnWindow([&] {
        core->SetHostAddresses([] { return std::vector<std::string>{"127.0.0.1", "127.0.0.2"}; });
        core->ApplySettings(settings);
        core->OnStartServer();
    });
    EXPECT_EQ(settings.ip, (std::array<int, 4>{127, 0, 0, 1})) << "the dialog shows the address found";
    ASSERT_TRUE(OnWindow([&] { return core->Running(); })) << ::testing::PrintToString(Texts(WM_SHOW_MESSAGE_BOX));
    EXPECT_TRUE(Texts(WM_SHOW_MESSAGE_BOX).empty());
    EXPECT_EQ(Texts(WM_SHOW_STATUS).back(), "TCP   UDP");
    EXPECT_EQ(OnWindow([&] { return core->TcpConfig().address; }), "127.0.0.1");

    // Both protocols answer on that address.
    Client tcp = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));
    Client udp = Client::Udp(OnWindow([&] { return core->UdpPort(); }));
    udp.Send("hello");
    ASSERT_TRUE(WaitRows(2));
    EXPECT_EQ(EntryAt(1).addressText, "127.0.0.1");
}

// With no address in the settings the machine's first IPv4 address is taken. When the machine gives none, or
// one that is not four numbers, the user is told, and the servers keep the address and ports they had.
TEST_F(ServerStart, AnAddressTheMachineCannotGiveIsToldAndTheServersKeepTheirs)
{
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        const char* text;
    };
    const Case cases[] = {
        {"no address", {}, "Get Host IP Address Fail!"},
        {"three parts", {"10.1.2"}, "Host IP Address Error!"},
        {"not dotted", {"fe80::1", "127.0.0.1"}, "Host IP Address Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpEnable = true;
        s.tcpPort = 0;
        OnWindow([&] { core->ApplySettings(s); });
        s.ip = {0, 0, 0, 0};
        s.udpEnable = true;
        s.tcpPort = 4000;
        OnWindow([&] {
            core->SetHostAddresses([&] { return c.addresses; });
            core->ApplySettings(s);
        });
        EXPECT_EQ(Texts(WM_SHOW_MESSAGE_BOX), std::vector<std::string>{c.text});
        EXPECT_EQ(s.ip, (std::array<int, 4>{0, 0, 0, 0})) << "the dialog keeps the empty address";
        const SOCKET_CONFIG_INFO tcp = OnWindow([&] { return core->TcpConfig(); });
        EXPECT_EQ(tcp.address, "127.0.0.1");
        EXPECT_EQ(tcp.port, 0) << "the configuration was left as it was";
    }
    OnWindow([&] { core->SetHostAddresses({}); });
}

// The machine's addresses as the system gives them: none at all where no interface is up (a network namespace
// of its own, which needs root), so the case above is what such a machine meets.
TEST(HostAddresses, AMachineWithNoInterfaceUpGivesNone)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(2);
        const std::string count = std::to_string(LocalIpv4Addresses().size());
        [[maybe_unused]] auto n = ::write(fds[1], count.data(), count.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char got[16] = {};
    [[maybe_unused]] auto n = ::read(fds[0], got, sizeof got - 1);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no network namespace here (needs root)";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_STREQ(got, "0");
    EXPECT_FALSE(LocalIpv4Addresses().empty()) << "this machine has its loopback address at least";
}

TEST_F(ServerStart, FailedProtocolIsNamedWithItsReasonAndTheOtherSaysItRunsAlone)
{
    // The test's own UDP socket holds the port the server is told to use.
    Client holder = Client::Udp(0);
    const std::string held = std::to_string(holder.LocalPort());
    OnWindow([&] {
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpEnable = true;
        s.udpEnable = true;
        s.udpPort = holder.LocalPort();
        core->ApplySettings(s);
        core->OnStartServer();
    });
    EXPECT_EQ(Texts(WM_SHOW_MESSAGE_BOX),
              std::vector<std::string>{"Fail to initialize UDP!\nbind UDP 127.0.0.1:" + held +
                                       ": Address already in use (another program uses UDP port " + held +
                                       ")\nOnly TCP runs."});
    EXPECT_TRUE(OnWindow([&] { return core->Running(); }));
    EXPECT_EQ(Texts(WM_SHOW_STATUS).back(), "TCP");
    EXPECT_TRUE(OnWindow([&] { return core->ExpiryRunning(); })) << "the expiry thread starts all the same";

    // A TCP port out of range and a UDP port in use: nothing runs, both are named, no expiry thread.
    OnWindow([&] { core->OnStartServer(); });
    recorder.Clear();
    ServerCore fresh(*m_window, dir.Path(), clock);
    OnWindow([&] {
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpPort = 70000;
        s.tcpEnable = true;
        s.udpEnable = true;
        s.udpPort = holder.LocalPort();
        fresh.ApplySettings(s);
        fresh.OnStartServer();
    });
    EXPECT_FALSE(OnWindow([&] { return fresh.Running(); }));
    const auto boxes = Texts(WM_SHOW_MESSAGE_BOX);
    EXPECT_EQ(BoxStartingWith(boxes, "Fail to initialize TCP!"), "Fail to initialize TCP!\nport 70000 is outside 1 to 65535");
    EXPECT_THAT(BoxStartingWith(boxes, "Fail to initialize UDP!"), HasSubstr("Address already in use"));
    for (const std::string& box : boxes)
        EXPECT_THAT(box, ::testing::Not(HasSubstr("runs."))) << "nothing runs";
    EXPECT_EQ(Texts(WM_SHOW_STATUS).back(), "");
    EXPECT_FALSE(OnWindow([&] { return fresh.ExpiryRunning(); })) << "no server, no expiry thread";
    OnWindow([&] { fresh.OnDestroy(); });
}

// The reasons one server socket gives, one case per way an open fails.
TEST(ServerSocketOpen, FailuresSayWhy)
{
    // A TCP listener of the test's own.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof local;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    const int busy = ntohs(local.sin_port);

    struct Case {
        const char* name;
        int type;
        int port;
        const char* address;
        std::string reason;
    };
    const std::string inUse = std::to_string(busy);
    const Case cases[] = {
        {"never configured", 0, 0, "", "no address and port set"},
        {"port in use", kSocketTcp, busy, "127.0.0.1",
         "bind TCP 127.0.0.1:" + inUse + ": Address already in use (another program uses TCP port " + inUse + ")"},
        {"port above the range", kSocketUdp, 65536, "127.0.0.1", "port 65536 is outside 1 to 65535"},
        {"negative port", kSocketTcp, -1, "127.0.0.1", "port -1 is outside 1 to 65535"},
        {"no IPv4 address", kSocketTcp, 0, "127.0.0", "\"127.0.0\" is no IPv4 address"},
        {"address of no interface here", kSocketUdp, 0, "192.0.2.1",
         "bind UDP 192.0.2.1:0: Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CServerSocket server;
        SOCKET_CONFIG_INFO config;
        config.type = c.type;
        config.port = c.port;
        config.address = c.address;
        EXPECT_FALSE(server.Open(config));
        EXPECT_EQ(server.LastError(), c.reason);
    }
    ::close(listener);

    // No socket to be had: every descriptor the process may have is in use (in a child, which fills them).
    const pid_t filler = ::fork();
    if (filler == 0) {
        rlimit few{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            ::_exit(2);
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        CServerSocket server;
        SOCKET_CONFIG_INFO config;
        config.type = kSocketTcp;
        config.address = "127.0.0.1";
        const bool refused = !server.Open(config) && server.LastError() == "socket fail: Too many open files";
        ::_exit(refused ? 0 : 1);
    }
    int filled = -1;
    ASSERT_EQ(::waitpid(filler, &filled, 0), filler);
    EXPECT_TRUE(WIFEXITED(filled) && WEXITSTATUS(filled) == 0) << filled;

    // A port below 1024 for a user without the right to it (as root, in a child that gives up root).
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        CServerSocket server;
        SOCKET_CONFIG_INFO config;
        config.type = kSocketTcp;
        config.port = 1;
        config.address = "127.0.0.1";
        const bool refused = !server.Open(config) &&
                             server.LastError() == "bind TCP 127.0.0.1:1: Permission denied (port 1 needs more rights)";
        ::_exit(refused ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace corv::dravon::test
