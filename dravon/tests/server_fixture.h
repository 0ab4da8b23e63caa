// A running server core on a window thread of its own, with real sockets on 127.0.0.1 and a fake clock.
// The messages meant for the window are recorded.
#pragma once

#include "dravon/dravon_messages.h"
#include "dravon/server_core.h"
#include "dravon/window_thread.h"

#include "platform/clock.h"
#include "platform/message.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <vector>

namespace corv::dravon::test {

// The loopback address at the port.
sockaddr_in Loopback(int port);

using namespace std::chrono_literals;

inline constexpr auto kWait = 5s;

// A client socket of the test's own, non-blocking reads with a time-out.
class Client {
public:
    static Client Tcp(int port);
    static Client Udp(int serverPort);
    Client(Client&& other) noexcept : m_fd(other.m_fd), m_server(other.m_server) { other.m_fd = -1; }
    Client& operator=(Client&&) = delete;
    ~Client();

    void Send(const std::string& data) const;
    // Reads until `count` bytes arrived (TCP) or one datagram came (UDP); nullopt after the time-out.
    std::optional<std::string> Read(std::size_t count, std::chrono::milliseconds timeout = kWait) const;
    std::optional<std::string> ReadDatagram(std::chrono::milliseconds timeout = kWait) const;
    // True when the server closed the connection within the time-out.
    bool WaitClosed(std::chrono::milliseconds timeout = kWait) const;
    void Close();
    // Closes with a reset instead of an orderly close.
    void Reset();
    int LocalPort() const;
    int Fd() const { return m_fd; }

private:
    Client(int fd, sockaddr_in server) : m_fd(fd), m_server(server) {}
    int m_fd = -1;
    sockaddr_in m_server{};
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server on 127.0.0.1 with free ports; auto reply echoes what comes when `echo` is set.
    void Start(bool tcp, bool udp, bool echo = false, int udpTimeOut = 60);
    // Runs fn on the window's thread and returns its result.
    template <class F>
    auto OnWindow(F fn)
    {
        using R = decltype(fn());
        if constexpr (std::is_void_v<R>) {
            m_window->Call(fn);
        } else {
            std::optional<R> result;
            m_window->Call([&] { result.emplace(fn()); });
            return *result;
        }
    }
    // Polls the condition on the window's thread until it holds; false after the time-out.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait);
    bool WaitRows(int rows) { return WaitUntil([&] { return core->Table().Rows() == rows; }); }

    int Rows() { return OnWindow([&] { return core->Table().Rows(); }); }
    SOCKET_HANDLE_INFO EntryAt(int row) { return OnWindow([&] { return core->Table()[row]; }); }
    std::vector<std::string> Texts(unsigned id, LPARAM lParam = -1) const;
    bool HasText(unsigned id, const std::string& text) const;
    std::string UserLog() const;

    corv::test::TempDir dir;
    FakeClock clock;
    RecordingTarget recorder;
    // Cleared, the window shows what it gets and keeps none of it, as a window with bounded panes does.
    std::atomic<bool> record{true};
    std::unique_ptr<WindowThread> m_window;
    std::unique_ptr<ServerCore> core;
};

}  // namespace corv::dravon::test
