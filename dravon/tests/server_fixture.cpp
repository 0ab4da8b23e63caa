/*
 * Drives a server core the way its window would and gives the tests sockets to talk to it. Each
 * message on the window thread is offered to the core first; what the core does not handle goes to
 * the recorder, where Texts and HasText find it. The test's thread reaches a running core through
 * OnWindow. Client waits with poll before each read, so a silent server ends in a time-out, not a
 * hang.
 */
#include "dravon/tests/server_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corv::dravon::test {

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

namespace {
// Takes a deadline, not a duration, so that the repeated waits of one Read share a single
// time-out. A closed connection also counts as readable; recv then tells the difference.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}
}  // namespace

Client Client::Tcp(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server = Loopback(port);
    // Connects while the socket still blocks; a non-blocking connect could return before the
    // connection stands.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server), 0) << std::strerror(errno);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return Client(fd, server);
}

Client Client::Udp(int serverPort)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Port 0 lets the kernel choose a free port; LocalPort tells which.
    sockaddr_in local = Loopback(0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    int size = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return Client(fd, Loopback(serverPort));
}

Client::~Client()
{
    Close();
}

void Client::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second Close harmless, such as the destructor's after Close or Reset.
    m_fd = -1;
}

void Client::Reset()
{
    // Lingering switched on with zero seconds makes close send a reset.
    linger l{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
}

int Client::LocalPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

void Client::Send(const std::string& data) const
{
    ssize_t n = ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&m_server),
                         sizeof m_server);
    // A failed ASSERT leaves Send only; the calling test runs on.
    ASSERT_EQ(n, static_cast<ssize_t>(data.size())) << std::strerror(errno);
}

std::optional<std::string> Client::Read(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string got;
    char buffer[65536];
    while (got.size() < count) {
        if (!WaitReadable(m_fd, deadline))
            return std::nullopt;
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        // Takes all that recv gave, so the result can be longer than `count`. If the server closes
        // too early, the part already read is dropped.
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::optional<std::string> Client::ReadDatagram(std::chrono::milliseconds timeout) const
{
    if (!WaitReadable(m_fd, std::chrono::steady_clock::now() + timeout))
        return std::nullopt;
    char buffer[65536];
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool Client::WaitClosed(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (WaitReadable(m_fd, deadline)) {
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // Data still arriving is thrown away. A reset counts as closed, like an orderly end.
        if (n == 0 || (n < 0 && errno != EAGAIN))
            return true;
    }
    return false;
}

void ServerFixture::SetUp()
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    m_window = std::make_unique<WindowThread>([this](const Message& m) -> LRESULT {
        LRESULT result = 0;
        if (core && core->HandleMessage(m, result))
            return result;
        return record ? recorder.Send(m) : 0;
    });
    core = std::make_unique<ServerCore>(*m_window, dir.Path(), clock);
    core->SetWorkerPollInterval(5ms);
    OnWindow([&] { core->OnInitialUpdate(); });
}

void ServerFixture::TearDown()
{
    // The order matters: the core shuts down on its own thread, then the thread stops, and only
    // then is the core freed, because the message handler uses it until the thread has ended.
    OnWindow([&] { core->OnDestroy(); });
    m_window->Stop();
    core.reset();
}

void ServerFixture::Start(bool tcp, bool udp, bool echo, int udpTimeOut)
{
    OnWindow([&] {
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpEnable = tcp;
        s.udpEnable = udp;
        s.udpTimeOut = udpTimeOut;
        core->ApplySettings(s);
        core->SetReplyControls(ReplyControls{echo ? 1 : 0, 0, 0, {}});
        // The same call ends a running server, so Start needs a stopped one; the settings must be
        // in place before it.
        core->OnStartServer();
    });
    ASSERT_TRUE(OnWindow([&] { return core->Running(); }));
}

bool ServerFixture::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Runs on the window's thread, so the condition may read the core directly. With a
        // time-out of zero it is not tried at all.
        if (OnWindow(condition))
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

std::vector<std::string> ServerFixture::Texts(unsigned id, LPARAM lParam) const
{
    std::vector<std::string> out;
    for (const Message& m : recorder.MessagesWithId(id))
        if (lParam < 0 || m.lParam == lParam)
            out.push_back(m.data);
    return out;
}

bool ServerFixture::HasText(unsigned id, const std::string& text) const
{
    for (const std::string& t : Texts(id))
        if (t == text)
            return true;
    return false;
}

std::string ServerFixture::UserLog() const
{
    // The name holds the fake clock's time, unpadded; SetUp fixes the zone to UTC so that it is
    // the same on each machine.
    return corv::test::ReadFile(dir / "Server_Log" / "2024-1-1_0-0-0_User_Log.txt");
}

}  // namespace corv::dravon::test
