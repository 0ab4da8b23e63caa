// 200 MB from one peer: the server's receive path keeps a bounded share of what it received (the recent
// chunks of the connection), whatever the amount. The window of this fixture shows the texts it gets and
// keeps none of them, as a real window with a bounded text pane would.
#include "dravon/tests/server_fixture.h"

#include "platform/tests/live_heap.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace corv::dravon::test {
namespace {

class FloodServer : public ServerFixture {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        m_window = std::make_unique<WindowThread>([this](const Message& m) -> LRESULT {
            LRESULT result = 0;
            if (core && core->HandleMessage(m, result))
                return result;
            return 0;
        });
        core = std::make_unique<ServerCore>(*m_window, dir.Path(), clock);
        core->SetWorkerPollInterval(5ms);
        OnWindow([&] { core->OnInitialUpdate(); });
    }

    // Sends `total` bytes in blocks as fast as the server takes them.
    static void SendAll(int fd, std::size_t total)
    {
        std::string block(64 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7 % 256);
        std::size_t sent = 0;
        while (sent < total) {
            pollfd p{fd, POLLOUT, 0};
            ASSERT_GE(::poll(&p, 1, 10000), 1) << "the server stopped reading";
            std::size_t n = std::min(block.size(), total - sent);
            ssize_t done = ::send(fd, block.data(), n, MSG_NOSIGNAL);
            if (done < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            ASSERT_GT(done, 0) << std::strerror(errno);
            sent += static_cast<std::size_t>(done);
        }
    }

    std::int64_t Received() { return OnWindow([&] { return core->Table()[0].bytesReceived; }); }
};

TEST_F(FloodServer, TwoHundredMegabytesFromOnePeerKeepMemoryFlat)
{
    constexpr std::size_t kWarmUp = 8u << 20;
    constexpr std::size_t kFlood = 200u << 20;
    // What the connection may keep: 20 recent chunks of at most one read (48,000 bytes) as characters and as
    // hex, with room for the allocator's rounding; nothing that grows with the stream.
    constexpr std::size_t kBound = 16u << 20;

    Start(true, false);
    Client client = Client::Tcp(OnWindow([&] { return core->TcpPort(); }));
    ASSERT_TRUE(WaitRows(1));

    SendAll(client.Fd(), kWarmUp);
    ASSERT_TRUE(WaitUntil([&] { return Received() == std::int64_t(kWarmUp); }, 60s));
    const std::size_t before = corv::test::LiveHeapBytes();

    SendAll(client.Fd(), kFlood);
    ASSERT_TRUE(WaitUntil([&] { return Received() == std::int64_t(kWarmUp + kFlood); }, 300s));
    const std::size_t after = corv::test::LiveHeapBytes();

    EXPECT_LT(after, before + kBound) << "heap before " << before << ", after " << after;
    EXPECT_LE(EntryAt(0).recentCount, kRecentChunks);
}

}  // namespace
}  // namespace corv::dravon::test
