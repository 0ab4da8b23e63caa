#include "orvanta/core/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <csignal>
#include <deque>
#include <functional>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace corv {
namespace {

using namespace std::chrono_literals;

// The device end of a pty pair. The port number is pointed at the slave through CORV_PORT_COM<n>.
class PtyDevice {
public:
    explicit PtyDevice(int portNr) : m_portNr(portNr)
    {
        int slaveFd = -1;
        char name[128] = {};
        if (openpty(&m_master, &slaveFd, name, nullptr, nullptr) == 0) {
            m_slave = name;
            ::close(slaveFd);
            // Raw on our side too, so nothing the port writes is turned into something else.
            termios tio{};
            tcgetattr(m_master, &tio);
            cfmakeraw(&tio);
            tcsetattr(m_master, TCSANOW, &tio);
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
        setenv(Var().c_str(), m_slave.c_str(), 1);
    }
    ~PtyDevice()
    {
        unsetenv(Var().c_str());
        if (m_master >= 0)
            ::close(m_master);
    }
    int Master() const { return m_master; }
    // The device goes away: the port side sees a hang-up.
    void Close()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    const std::string& Slave() const { return m_slave; }

    // Writes every byte, waiting for room (up to 10 s in all).
    bool WriteAll(const std::string& bytes)
    {
        std::size_t done = 0;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
        return done == bytes.size();
    }
    // Reads until `count` bytes came or the time-out passed.
    std::string ReadCount(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, 50);
        }
        return got;
    }

private:
    std::string Var() const { return "CORV_PORT_COM" + std::to_string(m_portNr); }
    int m_portNr;
    int m_master = -1;
    std::string m_slave;
};

// An owner with a thread of its own, as a window has: it takes each block out of the port's buffer
// and frees the buffer, unless the test holds it.
class Owner : public MessageTarget {
public:
    explicit Owner(CSerialPort& port) : m_port(port), m_thread([this] { Run(); }) {}
    ~Owner() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push(std::move(message));
        }
        m_changed.notify_all();
    }
    LRESULT Send(Message message) override
    {
        // Handled on the sender's thread here; the port only needs it done when Send returns.
        Handle(message);
        return 0;
    }
    // While held, a block is counted but not taken, so the port's buffer stays busy (a slow owner).
    // With `drop`, held blocks are never taken at all (an owner that forgets to free the buffer).
    void Hold(bool hold, bool drop = false)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = hold;
            m_drop = drop;
        }
        m_changed.notify_all();
    }
    bool WaitForBytes(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
    }
    bool WaitForBlocks(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_blocks >= count; });
    }
    std::string Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // The bytes of every block handed over, taken or held.
    std::size_t BlockBytes()
    {
        std::lock_guard lock(m_mutex);
        return m_blockBytes;
    }
    std::size_t LargestBlock()
    {
        std::lock_guard lock(m_mutex);
        return m_largest;
    }
    std::vector<unsigned> Ids()
    {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            Message m = std::move(m_queue.front());
            m_queue.pop();
            lock.unlock();
            Handle(m);
            lock.lock();
        }
    }
    void Handle(const Message& m)
    {
        std::unique_lock lock(m_mutex);
        m_ids.push_back(m.id);
        if (m.id == WM_PORT_RXDATA || m.id == WM_PORT_RXDATA_SYNC) {
            ++m_blocks;
            m_blockBytes += m.wParam;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_hold || m_drop || m_quit; });
            if (!m_hold) {
                m_received.append(reinterpret_cast<const char*>(m_port.m_rxBuffer), m.wParam);
                m_largest = std::max<std::size_t>(m_largest, m.wParam);
                m_port.m_hRxBufferFree.Set();
            }
        }
        m_changed.notify_all();
    }

    CSerialPort& m_port;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::queue<Message> m_queue;
    std::string m_received;
    std::vector<unsigned> m_ids;
    std::size_t m_blocks = 0;
    std::size_t m_blockBytes = 0;
    std::size_t m_largest = 0;
    bool m_hold = false;
    bool m_drop = false;
    bool m_quit = false;
    std::thread m_thread;
};

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A port opened on a pty under COM<n>, with its owner and a running monitor.
struct OpenPortFixture {
    explicit OpenPortFixture(int portNr, int flowType = 0, bool sync = false)
        : device(portNr), owner(port)
    {
        port.SetErrorSink([this](const std::string& text) { errors.push_back(text); });
        port.SetSyncMode(sync ? 1 : 0);
        opened = port.OpenPort(&owner, portNr, 115200, 'N', 8, 1, 509, 2048, flowType);
        if (opened)
            started = port.StartMonitor();
    }
    ~OpenPortFixture()
    {
        port.StopMonitor();
        port.KillMonitor();
    }
    PtyDevice device;
    CSerialPort port;
    Owner owner;
    std::vector<std::string> errors;
    bool opened = false;
    bool started = false;
};

// A second descriptor on the device, only to see how much input its driver holds for the port to read.
class DriverInput {
public:
    explicit DriverInput(const std::string& slave) : m_fd(::open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {}
    ~DriverInput()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // Bytes waiting in the line discipline's buffer (at most about 4 KB), or -1.
    int Waiting() const
    {
        pollfd p{m_fd, POLLIN, 0};
        (void)::poll(&p, 1, 0);  // also moves what the kernel's worker still holds into the input queue
        int count = -1;
        return ::ioctl(m_fd, FIONREAD, &count) == 0 ? count : -1;
    }
    // Until at least `count` bytes wait (false when that never happens within the time-out).
    bool WaitFor(int count, std::chrono::milliseconds timeout = 5s) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Waiting() < count) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    int m_fd;
};

// Runs `f` on its own thread and tells whether it ended within the time-out (the thread is left to
// finish when it does not, so a hang fails the test instead of blocking the run).
template <class F>
bool FinishesWithin(F f, std::chrono::milliseconds timeout)
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([f, done]() mutable {
        f();
        done->set_value();
    }).detach();
    return future.wait_for(timeout) == std::future_status::ready;
}

TEST(CSerialPort, MegabyteBothWaysArrivesExactAndInOrder)
{
    OpenPortFixture f(91);
    ASSERT_TRUE(f.opened && f.started);
    const std::size_t size = 1 << 20;
    const std::string toPort = RandomBytes(size, 1);
    const std::string fromPort = RandomBytes(size, 2);

    std::string deviceGot;
    std::thread device([&] {
        // The device writes and reads at once, as a module streaming while it is sent to.
        std::mt19937 random(3);
        std::size_t sent = 0;
        char buffer[8192];
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while ((sent < size || deviceGot.size() < size) && std::chrono::steady_clock::now() < deadline) {
            pollfd p{f.device.Master(), static_cast<short>(POLLIN | (sent < size ? POLLOUT : 0)), 0};
            ::poll(&p, 1, 100);
            if (sent < size && (p.revents & POLLOUT)) {
                std::size_t block = std::min<std::size_t>(1 + random() % 3000, size - sent);
                ssize_t n = ::write(f.device.Master(), toPort.data() + sent, block);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
            }
            ssize_t n = ::read(f.device.Master(), buffer, sizeof buffer);
            if (n > 0)
                deviceGot.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::mt19937 random(4);
    for (std::size_t queued = 0; queued < size;) {
        std::size_t block = std::min<std::size_t>(1 + random() % 5000, size - queued);
        ASSERT_TRUE(f.port.QueueWrite(fromPort.data() + queued, static_cast<int>(block)).ok());
        queued += block;
    }
    EXPECT_TRUE(f.owner.WaitForBytes(size, 20s));
    device.join();
    EXPECT_TRUE(f.owner.Received() == toPort) << "received " << f.owner.Received().size() << " bytes";
    EXPECT_TRUE(deviceGot == fromPort) << "device got " << deviceGot.size() << " bytes";
    EXPECT_TRUE(f.errors.empty());
}

TEST(CSerialPort, BurstWhileOwnerIsSlowArrivesWholeInBoundedBlocks)
{
    OpenPortFixture f(92);
    ASSERT_TRUE(f.opened && f.started);
    const std::string burst = RandomBytes(200000, 5);
    DriverInput input(f.device.Slave());
    ASSERT_TRUE(input.Ok());
    f.owner.Hold(true);
    std::thread device([&] { EXPECT_TRUE(f.device.WriteAll(burst)); });
    ASSERT_TRUE(f.owner.WaitForBlocks(1, 5s));
    // The port's own buffer fills behind the held block; then the monitor stops reading and the driver's
    // buffer fills up too.
    EXPECT_TRUE(input.WaitFor(4000)) << "the driver holds " << input.Waiting() << " bytes";
    f.owner.Hold(false);
    EXPECT_TRUE(f.owner.WaitForBytes(burst.size(), 10s));
    device.join();
    EXPECT_TRUE(f.owner.Received() == burst) << "received " << f.owner.Received().size() << " bytes";
    EXPECT_LE(f.owner.LargestBlock(), static_cast<std::size_t>(kRxBufferSize));
}

// The port's buffer fills up in the same turn that the owner frees the last block, with more bytes already
// waiting in the driver and none coming after them: those bytes must still be read. To make the monitor
// meet both at once, it is held at the port's lock (woken for a write with nothing to write) while the owner
// frees its block and the last bytes arrive. Whether it was held before it read them is up to the scheduler,
// so the turn is tried several times; every byte must arrive each time.
TEST(CSerialPort, BytesLeftInTheDriverWhenTheBufferFillsAreReadWithoutMoreComing)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        OpenPortFixture f(97);
        ASSERT_TRUE(f.opened && f.started);
        DriverInput input(f.device.Slave());
        ASSERT_TRUE(input.Ok());
        // Until the driver's queue settles at one of the given counts (or a while passed: the turn then
        // goes on as it is, which can only make it easier for the monitor).
        const auto settle = [&](std::initializer_list<int> counts) {
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            for (int same = 0; same < 3 && std::chrono::steady_clock::now() < deadline;) {
                const int now = input.Waiting();
                same = std::find(counts.begin(), counts.end(), now) != counts.end() ? same + 1 : 0;
                std::this_thread::yield();
            }
        };

        f.owner.Hold(true);
        const std::string first = "a";
        ASSERT_TRUE(f.device.WriteAll(first));
        ASSERT_TRUE(f.owner.WaitForBlocks(1, 5s));
        // While the owner holds that block, all but 100 bytes of the buffer fill.
        const std::string filling = RandomBytes(static_cast<std::size_t>(kRxBufferSize) - 100, 11);
        ASSERT_TRUE(f.device.WriteAll(filling));
        settle({0});

        const std::string tail = RandomBytes(300, 12);
        {
            CriticalSectionLock lock(f.port.m_csPort);
            f.port.m_hWriteEvent.Set();
            ASSERT_TRUE(f.device.WriteAll(tail));
            settle({static_cast<int>(tail.size()), static_cast<int>(tail.size()) - 100});
            f.owner.Hold(false);
            ASSERT_TRUE(f.owner.WaitForBytes(first.size(), 5s));
        }
        const std::string sent = first + filling + tail;
        EXPECT_TRUE(f.owner.WaitForBytes(sent.size(), 5s))
            << sent.size() - f.owner.Received().size() << " bytes left in the driver";
        EXPECT_TRUE(f.owner.Received() == sent);
        if (HasFailure())
            return;
    }
}

// A write while reply bytes wait unread in the driver must not throw them away.
TEST(CSerialPort, WriteDuringReplyLosesNoReceivedByte)
{
    OpenPortFixture f(93);
    ASSERT_TRUE(f.opened && f.started);
    f.owner.Hold(true);
    ASSERT_TRUE(f.device.WriteAll("\r\n+CSQ: 17,99\r\n"));
    ASSERT_TRUE(f.owner.WaitForBlocks(1, 5s));
    // The rest of the reply arrives while the owner still holds the first block: once the driver was looked
    // at, it is in the line discipline's queue or already read by the monitor, not still on its way...
    DriverInput input(f.device.Slave());
    ASSERT_TRUE(input.Ok());
    ASSERT_TRUE(f.device.WriteAll("\r\nOK\r\n"));
    (void)input.Waiting();
    // ...and a command goes out meanwhile.
    ASSERT_TRUE(f.port.QueueWrite("AT+CREG?\r", 9).ok());
    EXPECT_EQ(f.device.ReadCount(9, 5s), "AT+CREG?\r");
    f.owner.Hold(false);
    const std::string reply = "\r\n+CSQ: 17,99\r\n\r\nOK\r\n";
    EXPECT_TRUE(f.owner.WaitForBytes(reply.size(), 5s));
    EXPECT_EQ(f.owner.Received(), reply);
}

TEST(CSerialPort, WritesGoOutWholeAndInOrder)
{
    OpenPortFixture f(94);
    ASSERT_TRUE(f.opened && f.started);
    // Longer than the buffer size given to OpenPort (2048), and several calls before the monitor runs.
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        std::string piece = RandomBytes(100 + i * 300, 10 + i);
        ASSERT_TRUE(f.port.QueueWrite(piece.data(), static_cast<int>(piece.size())).ok());
        expected += piece;
    }
    EXPECT_TRUE(f.device.ReadCount(expected.size(), 10s) == expected);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (f.port.m_bWriteDone == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(f.port.m_bWriteDone, 1);
}

// Writers on two threads while the far end reads slowly: a call's bytes go out whole, never split by
// another call's, whether the driver took them on the caller's thread or the monitor wrote the rest.
TEST(CSerialPort, ConcurrentWritersNeverInterleaveWithinACall)
{
    OpenPortFixture f(95);
    ASSERT_TRUE(f.opened && f.started);
    constexpr int kCalls = 300;
    const auto piece = [](int writer, int call) {
        const std::size_t body = 1 + static_cast<std::size_t>(call * 37 + writer * 1500) % 3000;
        return "<" + std::to_string(writer) + ":" + std::to_string(call) + ":" + std::to_string(body) + ">" +
               std::string(body, static_cast<char>('a' + writer));
    };
    std::size_t total = 0;
    for (int w = 0; w < 2; ++w)
        for (int c = 0; c < kCalls; ++c)
            total += piece(w, c).size();
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            for (int c = 0; c < kCalls; ++c) {
                const std::string bytes = piece(w, c);
                EXPECT_TRUE(f.port.QueueWrite(bytes.data(), static_cast<int>(bytes.size())).ok());
            }
        });
    }
    // Small reads keep the driver's queue near full, so calls meet it full, partly free and empty.
    std::string got;
    char buffer[700];
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (got.size() < total && std::chrono::steady_clock::now() < deadline) {
        pollfd p{f.device.Master(), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            ssize_t n = ::read(f.device.Master(), buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    for (auto& t : writers)
        t.join();
    ASSERT_EQ(got.size(), total);
    int next[2] = {0, 0};
    for (std::size_t at = 0; at < got.size();) {
        const int writer = got[at + 1] - '0';
        ASSERT_TRUE(writer == 0 || writer == 1) << "no call starts at byte " << at;
        const std::string expected = piece(writer, next[writer]);
        ASSERT_EQ(got.compare(at, expected.size(), expected), 0) << "call " << next[writer] << " of writer " << writer;
        at += expected.size();
        ++next[writer];
    }
    EXPECT_EQ(next[0], kCalls);
    EXPECT_EQ(next[1], kCalls);
    EXPECT_TRUE(f.port.WaitWriteDone(5s));
    EXPECT_TRUE(f.errors.empty());
}

// The monitor waits for the owner to free its buffer; a stop must end that wait, posted or sent.
TEST(CSerialPort, StopMonitorEndsWhileABlockWaitsForTheOwner)
{
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "sent" : "posted");
        OpenPortFixture f(95, 0, sync);
        ASSERT_TRUE(f.opened && f.started);
        f.owner.Hold(true, true);
        ASSERT_TRUE(f.device.WriteAll("first"));
        ASSERT_TRUE(f.owner.WaitForBlocks(1, 5s));
        ASSERT_TRUE(f.device.WriteAll("second"));  // waits in the monitor behind the held block
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(FinishesWithin([&] { f.port.StopMonitor(); }, 3s));
        EXPECT_EQ(f.port.m_bThreadAlive, 0);
        f.owner.Hold(false);
    }
}

// An owner with a thread of its own that handles posted and sent messages there, as a window does: a
// sent message waits until the owner's thread has handled it. Tasks run on the same thread.
class ThreadOwner : public MessageTarget {
public:
    explicit ThreadOwner(CSerialPort& port) : m_port(port), m_thread([this] { Run(); }) {}
    ~ThreadOwner() override
    {
        Enqueue([this] { m_quit = true; });
        m_thread.join();
    }
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override
    {
        Enqueue([this, message] { Handle(message); }, message.id);
    }
    LRESULT Send(Message message) override
    {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        Enqueue([this, message, done] {
            Handle(message);
            done->set_value();
        }, message.id);
        future.wait();
        return 0;
    }
    void RunTask(std::function<void()> task) { Enqueue(std::move(task)); }
    // On the owner's thread: waits until a message with the id is queued behind the running task.
    bool WaitUntilQueued(unsigned id, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return std::find(m_queuedIds.begin(), m_queuedIds.end(), id) != m_queuedIds.end();
        });
    }

private:
    void Enqueue(std::function<void()> task, unsigned id = 0)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
            m_queuedIds.push_back(id);
        }
        m_changed.notify_all();
    }
    void Run()
    {
        while (!m_quit) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                m_queuedIds.pop_front();
            }
            task();
        }
    }
    void Handle(const Message& m)
    {
        if (m.id == WM_PORT_RXDATA || m.id == WM_PORT_RXDATA_SYNC)
            m_port.m_hRxBufferFree.Set();
    }

    CSerialPort& m_port;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    std::deque<unsigned> m_queuedIds;
    bool m_quit = false;  // owner's thread only
    std::thread m_thread;
};

// In synchronous mode the owner's own thread may stop the monitor while a block waits to be handed to
// that very thread: the stop must not wait on itself.
TEST(CSerialPort, SyncStopFromTheOwnersThreadWhileABlockIsHandedOver)
{
    PtyDevice device(101);
    CSerialPort port;
    ThreadOwner owner(port);
    port.SetSyncMode(1);
    ASSERT_TRUE(port.OpenPort(&owner, 101, 115200, 'N', 8, 1, 509, 2048, 0));
    ASSERT_TRUE(port.StartMonitor());
    auto stopped = std::make_shared<std::promise<bool>>();
    auto result = stopped->get_future();
    owner.RunTask([&, stopped] {
        const bool queued = owner.WaitUntilQueued(WM_PORT_RXDATA_SYNC, 10s);
        port.StopMonitor();
        stopped->set_value(queued);
    });
    ASSERT_TRUE(device.WriteAll("+CSQ: 17,99\r\n"));
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "StopMonitor hung on the owner's thread";
    EXPECT_TRUE(result.get()) << "the block was handed over while the stop ran";
    EXPECT_EQ(port.m_bThreadAlive, 0);
    port.KillMonitor();
}

// An owner whose handler does not return while it is held: the monitor that reports to it is stuck there.
class StuckOwner : public MessageTarget {
public:
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override
    {
        if (message.id != WM_PORT_RXDATA)
            return;
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    LRESULT Send(Message message) override
    {
        Post(message);
        return 0;
    }
    bool WaitEntered(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_entered; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

// The close waits for the monitor at most kPortCloseLimit. A monitor that ends is joined and nothing is told.
// One stuck in its owner is told once, the caller goes on while it is still stuck, and the port and its owner
// are kept until the monitor got out, then freed without anyone waiting for it.
TEST(CSerialPort, CloseWaitsForTheMonitorAtMostItsLimit)
{
    {
        PtyDevice device(104);
        auto port = std::make_shared<CSerialPort>();
        ASSERT_TRUE(port->OpenPort(nullptr, 104, 115200, 'N', 8, 1, 509, 2048, 0));
        ASSERT_TRUE(port->StartMonitor());
        int told = 0;
        EXPECT_TRUE(ClosePortWithin(port, kPortCloseLimit, [&] { ++told; }));
        EXPECT_EQ(port->m_bThreadAlive, 0);
        EXPECT_EQ(told, 0);
    }

    PtyDevice device(105);
    auto port = std::make_shared<CSerialPort>();
    auto owner = std::make_shared<StuckOwner>();
    ASSERT_TRUE(port->OpenPort(owner.get(), 105, 115200, 'N', 8, 1, 509, 2048, 0));
    ASSERT_TRUE(port->StartMonitor());
    ASSERT_TRUE(device.WriteAll("+CSQ: 17,99\r\n"));
    ASSERT_TRUE(owner->WaitEntered(10s));
    std::atomic<int> told{0};
    const std::weak_ptr<CSerialPort> portLeft = port;
    const std::weak_ptr<StuckOwner> ownerLeft = owner;
    EXPECT_FALSE(ClosePortWithin(port, kPortCloseLimit, [&] { ++told; }, owner));
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(port->m_bThreadAlive, 1) << "the monitor is still stuck: the close did not wait for it";
    StuckOwner* stuck = owner.get();
    port.reset();
    owner.reset();
    EXPECT_FALSE(portLeft.expired()) << "freed while its monitor still runs";
    EXPECT_FALSE(ownerLeft.expired()) << "the owner freed while the monitor still reports to it";
    stuck->Release();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(portLeft.expired() && ownerLeft.expired()) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(portLeft.expired() && ownerLeft.expired()) << "never freed";
    EXPECT_EQ(told.load(), 1);
}

// After a hang-up the port takes no more bytes, says so, and what was queued counts as not written; the
// file senders waiting on m_bWriteDone are released.
TEST(CSerialPort, HangUpRefusesWritesAndReleasesTheWriters)
{
    OpenPortFixture f(102);
    ASSERT_TRUE(f.opened && f.started);
    // More than the pty takes while nobody reads the device side: part of it stays queued.
    const std::string big = RandomBytes(1 << 20, 7);
    ASSERT_TRUE(f.port.QueueWrite(big.data(), static_cast<int>(big.size())).ok());
    EXPECT_EQ(f.port.m_bWriteDone, 0);
    f.device.Close();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!f.port.PortFailed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(f.port.PortFailed());
    EXPECT_EQ(f.port.m_bWriteDone, 1);
    EXPECT_GT(f.port.UnwrittenBytes(), 0u);
    EXPECT_LT(f.port.UnwrittenBytes(), big.size() + 1);
    const std::uint64_t before = f.port.UnwrittenBytes();
    Status refused = f.port.QueueWrite("AT\r", 3);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().text.find("hung up"), std::string::npos) << refused.error().text;
    EXPECT_EQ(f.port.UnwrittenBytes(), before + 3);
    EXPECT_EQ(f.port.m_bWriteDone, 1);
    EXPECT_FALSE(f.errors.empty()) << "the failure was reported";
}

// Runs `f` on a thread of its own whose ioctl calls with the request `request` fail with EIO, as a driver that
// refuses a setting answers. Only that thread is filtered; the filter ends with it.
bool RunWithIoctlRefused(unsigned long request, const std::function<void()>& f)
{
    bool filtered = false;
    std::thread([&] {
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(request), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
        filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
        if (filtered)
            f();
    }).join();
    return filtered;
}

// The descriptor limit lowered to the lowest free descriptor for as long as it lives: no new one can be made.
class NoDescriptorLeft {
public:
    NoDescriptorLeft()
    {
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_ok = lowest >= 0 && ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        if (lowest >= 0)
            ::close(lowest);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoDescriptorLeft()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// A port call that fails is told in the warning box under the call's name, with the port's number: a line
// the driver refuses to raise while the port is opened, the monitor's wait that cannot be set up, and a write to
// a device that hung up (the owner holds the received bytes, so the monitor meets the hang-up in the write).
TEST(CSerialPort, AFailingPortCallIsToldUnderItsName)
{
    // What the port told, from whichever thread it told it.
    struct Errors {
        std::mutex lock;
        std::condition_variable told;
        std::vector<std::string> texts;
        void Add(const std::string& text)
        {
            {
                std::lock_guard guard(lock);
                texts.push_back(text);
            }
            told.notify_all();
        }
        bool WaitForOne()
        {
            std::unique_lock guard(lock);
            return told.wait_for(guard, 10s, [&] { return !texts.empty(); });
        }
        std::vector<std::string> Get()
        {
            std::lock_guard guard(lock);
            return texts;
        }
    };
    const struct {
        const char* what;
        int portNr;
        // Runs the port into the failure; false when the case could not be set up.
        std::function<bool(PtyDevice& device, CSerialPort& port, Owner& owner, Errors& errors)> run;
    } cases[] = {
        {"SetCommState()", 106,
         [](PtyDevice&, CSerialPort& port, Owner& owner, Errors& errors) {
             // The line settings are taken; raising DTR and RTS, their last part, is refused by the driver.
             bool opened = true;
             const bool filtered = RunWithIoctlRefused(TIOCMBIS, [&] {
                 opened = port.OpenPort(&owner, 106, 115200, 'N', 8, 1, 509, 2048, 0);
             });
             EXPECT_FALSE(opened);
             return filtered && errors.WaitForOne();
         }},
        {"WaitCommEvent()", 107,
         [](PtyDevice&, CSerialPort& port, Owner& owner, Errors& errors) {
             if (!port.OpenPort(&owner, 107, 115200, 'N', 8, 1, 509, 2048, 0))
                 return false;
             NoDescriptorLeft limit;
             if (!limit.Ok() || !port.StartMonitor())
                 return false;
             return errors.WaitForOne();
         }},
        {"WriteFile()", 108,
         [](PtyDevice& device, CSerialPort& port, Owner& owner, Errors& errors) {
             if (!port.OpenPort(&owner, 108, 115200, 'N', 8, 1, 509, 2048, 0) || !port.StartMonitor())
                 return false;
             DriverInput input(device.Slave());
             if (!input.Ok())
                 return false;
             // The owner keeps the first block and the port's buffer fills behind it, after which the monitor
             // reads no more: the driver keeps the last kLeft bytes. It holds exactly those once the buffer is
             // full (before, it holds more: what the monitor has still to read).
             constexpr std::size_t kLeft = 1000;
             owner.Hold(true);
             const std::string first(64, 'f');
             if (!device.WriteAll(first) || !owner.WaitForBlocks(1, 10s))
                 return false;
             const std::size_t staged = first.size() - owner.BlockBytes();
             if (!device.WriteAll(std::string(kRxBufferSize - staged + kLeft, 'r')))
                 return false;
             const auto deadline = std::chrono::steady_clock::now() + 10s;
             while (input.Waiting() != static_cast<int>(kLeft) && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::yield();
             if (input.Waiting() != static_cast<int>(kLeft))
                 return false;
             // More than the device takes while nobody reads it: the rest waits in the port's queue.
             const std::string big = RandomBytes(1 << 20, 11);
             if (!port.QueueWrite(big.data(), static_cast<int>(big.size())).ok())
                 return false;
             device.Close();
             const bool failed = errors.WaitForOne();
             owner.Hold(false);
             return failed;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyDevice device(c.portNr);
        Errors errors;
        CSerialPort port;
        port.SetErrorSink([&errors](const std::string& text) { errors.Add(text); });
        {
            Owner owner(port);
            ASSERT_TRUE(c.run(device, port, owner, errors)) << "the case could not be set up";
            port.StopMonitor();
            port.KillMonitor();
        }
        const std::vector<std::string> told = errors.Get();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("WARNING:  " + std::string(c.what) + " Failed with the following error: \n", 0), 0u)
            << told[0];
        EXPECT_NE(told[0].find("\nPort: " + std::to_string(c.portNr) + "\n"), std::string::npos) << told[0];
    }
}

// A program that holds the device open without any lock (a terminal, a cat) makes the port busy.
TEST(CSerialPort, PortHeldOpenByAnotherProgramWithoutALockFails)
{
    PtyDevice device(103);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string slave = device.Slave();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Only async-signal-safe calls here: open the device as a plain reader would, say so, wait.
        int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        char ok = fd >= 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');
    CSerialPort port;
    std::vector<std::string> errors;
    port.SetErrorSink([&](const std::string& text) { errors.push_back(text); });
    EXPECT_FALSE(port.OpenPort(nullptr, 103, 115200, 'N', 8, 1, 509, 2048, 0));
    EXPECT_TRUE(errors.empty()) << "a port in use fails without a message";
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    CSerialPort again;
    EXPECT_TRUE(again.OpenPort(nullptr, 103, 115200, 'N', 8, 1, 509, 2048, 0)) << "free again once the holder ended";
}

TEST(CSerialPort, StopWithoutMonitorReturns)
{
    CSerialPort port;
    EXPECT_TRUE(FinishesWithin([&] { EXPECT_EQ(port.StopMonitor(), 1); }, 3s));
    port.KillMonitor();
}

TEST(CSerialPort, SecondOpenOfTheSamePortFails)
{
    OpenPortFixture f(96);
    ASSERT_TRUE(f.opened);
    CSerialPort other;
    std::vector<std::string> errors;
    other.SetErrorSink([&](const std::string& text) { errors.push_back(text); });
    EXPECT_FALSE(other.OpenPort(nullptr, 96, 115200, 'N', 8, 1, 509, 2048, 0));
    EXPECT_TRUE(errors.empty()) << "a port in use fails without a message";
    EXPECT_FALSE(other.OpenPort(nullptr, 97, 115200, 'N', 8, 1, 509, 2048, 0)) << "COM97 is not there";
}

TEST(CSerialPort, FlowTypeSetsTheTermiosBits)
{
    struct Case {
        int flowType;
        bool crtscts;
        bool xonXoff;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {7, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("flow type " + std::to_string(c.flowType));
        OpenPortFixture f(98, c.flowType);
        ASSERT_TRUE(f.opened);
        termios tio{};
        ASSERT_EQ(tcgetattr(f.device.Master(), &tio), 0);  // the master reads the slave's settings
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.xonXoff);
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.xonXoff);
        if (c.xonXoff) {
            EXPECT_EQ(tio.c_cc[VSTART], 0x11);
            EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
        }
    }
}

TEST(CSerialPort, RefusedSettingIsReportedAndNothingStaysOpen)
{
    PtyDevice device(99);
    CSerialPort port;
    std::vector<std::string> errors;
    port.SetErrorSink([&](const std::string& text) { errors.push_back(text); });
    // Four data bits are offered by the settings dialog but no tty can do them.
    EXPECT_FALSE(port.OpenPort(nullptr, 99, 115200, 'N', 4, 1, 509, 2048, 0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("WARNING:  BuildCommDCB() Failed with the following error: \n", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("\nPort: 99\n"), std::string::npos);
    CSerialPort again;
    EXPECT_TRUE(again.OpenPort(nullptr, 99, 3686400, 'N', 8, 1, 509, 2048, 0)) << "the failed open let go";
    EXPECT_EQ(again.DevicePath(), device.Slave());
}

// The port's operations that no window calls: the reopen with the stored settings (quiet about a refused
// setting), the write on the caller's thread (behind every queued byte, within the write time-outs), and the
// accessors of the line settings, the time-outs, the event mask and the write size.
TEST(CSerialPort, ReopenWriteOnTheCallersThreadAndTheAccessors)
{
    {
        PtyDevice device(101);
        CSerialPort port;
        std::vector<std::string> errors;
        port.SetErrorSink([&](const std::string& text) { errors.push_back(text); });
        EXPECT_FALSE(port.OpenPort(nullptr, 101, 115200, 'N', 4, 1, 509, 2048, 0));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_FALSE(port.ReopenPort());
        EXPECT_EQ(errors.size(), 1u) << "the reopen told the user";
        EXPECT_NE(port.OpenError().text, "");
    }

    OpenPortFixture f(102);
    ASSERT_TRUE(f.opened && f.started);
    EXPECT_EQ(f.port.GetEventMask(), 509u);
    EXPECT_EQ(f.port.GetWriteBufferSize(), 2048);
    const CommTimeouts opened = f.port.GetTimeouts();
    EXPECT_EQ(std::vector<unsigned>({opened.readInterval, opened.readTotalMultiplier, opened.readTotalConstant,
                                     opened.writeTotalMultiplier, opened.writeTotalConstant}),
              std::vector<unsigned>({1000, 1000, 1000, 500, 500}));
    auto current = f.port.GetLineSettings();
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current->baud, 115200);
    EXPECT_EQ(current->stopBits, 1);

    // New line settings reach the driver and are the ones a reopen uses.
    SerialSettings changed;
    changed.baud = 57600;
    changed.stopBits = 2;
    changed.flow = FlowControl::Software;
    ASSERT_TRUE(f.port.SetLineSettings(changed).ok());
    termios tio{};
    ASSERT_EQ(tcgetattr(f.device.Master(), &tio), 0);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_NE(tio.c_iflag & IXON, 0u);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
    f.port.StopMonitor();
    f.port.KillMonitor();
    ASSERT_TRUE(f.port.ReopenPort());
    ASSERT_TRUE(f.port.StartMonitor());
    current = f.port.GetLineSettings();
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current->baud, 57600);
    EXPECT_EQ(current->stopBits, 2);
    EXPECT_EQ(current->flow, FlowControl::Software);
    EXPECT_TRUE(f.errors.empty());

    // Written on the caller's thread, behind what the monitor still has queued (the far end reads nothing yet).
    const std::string queued = RandomBytes(200000, 7);
    ASSERT_TRUE(f.port.QueueWrite(queued.data(), static_cast<int>(queued.size())).ok());
    auto now = std::async(std::launch::async, [&] { return f.port.WriteNow("END", 3); });
    std::string read = f.device.ReadCount(queued.size() + 3, 20s);
    ASSERT_EQ(now.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(now.get().ok());
    EXPECT_TRUE(read == queued + "END") << read.size();

    // Within the write time-outs: a far end that takes nothing lets it end with what went out.
    CommTimeouts shorter = opened;
    shorter.writeTotalMultiplier = 0;
    shorter.writeTotalConstant = 100;
    f.port.SetTimeouts(shorter);
    EXPECT_EQ(f.port.GetTimeouts(), shorter);
    const std::string large = RandomBytes(1 << 20, 9);
    Status stuck = f.port.WriteNow(large.data(), static_cast<int>(large.size()));
    ASSERT_FALSE(stuck.ok());
    EXPECT_EQ(stuck.error().kind, ErrorKind::TimedOut);
    EXPECT_NE(stuck.error().text.find(" of 1048576 bytes within 100 ms"), std::string::npos) << stuck.error().text;
}

// A pty has no modem lines: the monitor says nothing about them and does not keep asking.
TEST(CSerialPort, PtyWithoutModemLinesPostsNoLineNotices)
{
    OpenPortFixture f(100);
    ASSERT_TRUE(f.opened && f.started);
    ASSERT_TRUE(f.device.WriteAll("RING\r\n"));
    ASSERT_TRUE(f.owner.WaitForBytes(6, 5s));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(f.port.m_nModemLines, 0);
    for (unsigned id : f.owner.Ids())
        EXPECT_EQ(id, WM_PORT_RXDATA);
}

}  // namespace
}  // namespace corv
