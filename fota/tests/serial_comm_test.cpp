/*
 * Runs CSerialComm against pseudo terminals in place of real hardware. A PtyPort publishes its
 * slave under a COM number through the environment, so it has to exist before the port is opened;
 * the test then plays the device by writing to and reading from the master. The tests cover
 * exclusive opening, the error texts, reading in chunks, stopping early at a complete answer, and
 * the discarding of unread input on a write. Each PtyPort has a number of its own, so the tests do
 * not meet on one port.
 */
#include "fota/serial_comm.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace corv::fota {
namespace {

using namespace std::chrono_literals;

// A pty pair whose slave is COM<number> for the port layer; the test plays the device on the master.
struct PtyPort {
    // Stays -1 if no pty could be made; the destructor then has nothing to close.
    int master = -1;
    int number;
    explicit PtyPort(int comNumber) : number(comNumber)
    {
        int slave = -1;
        char name[128] = {};
        // Only the slave's name is needed, so its descriptor is closed at once and the port under
        // test opens the node itself.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);
            ::setenv(("CORV_PORT_COM" + std::to_string(number)).c_str(), name, 1);
        }
    }
    ~PtyPort()
    {
        ::unsetenv(("CORV_PORT_COM" + std::to_string(number)).c_str());
        if (master >= 0)
            ::close(master);
    }
    void Send(const std::string& bytes) const
    {
        // A failed ASSERT here returns from Send only; the calling test goes on.
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::this_thread::sleep_for(5ms);  // let the bytes reach the slave's queue
    }
    // Returns what the port has written. The master blocks, so call this only after a write: with
    // the port open and nothing pending, the read would wait.
    std::string Take() const
    {
        std::string got;
        char buf[512];
        for (;;) {
            std::this_thread::sleep_for(5ms);
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, static_cast<std::size_t>(n));
            // A chunk that does not fill the buffer is taken as the end, which avoids another read
            // that would block on an empty line.
            if (static_cast<std::size_t>(n) < sizeof buf)
                return got;
        }
    }
};

TEST(SerialComm, OpenIsExclusiveAndKeepsItsFirstTimeout)
{
    PtyPort pty(201);
    ASSERT_GE(pty.master, 0);
    CSerialComm first, second;
    first.SetComNumber(201);
    first.SetBaudRate(921600);
    second.SetComNumber(201);
    ASSERT_TRUE(first.Open(20)) << first.LastErrorDetail();
    // Opening an open port again succeeds but changes nothing: the time-out stays 20, not 350.
    EXPECT_TRUE(first.Open(350));
    EXPECT_EQ(first.ReadTimeoutMs(), 20);
    EXPECT_FALSE(second.Open(350));
    EXPECT_EQ(second.LastError(), "Open Comm Fail!");
    EXPECT_FALSE(second.IsOpen());

    first.Close();
    EXPECT_FALSE(first.IsOpen());
    first.Close();  // closing twice does nothing
    // Once the first holder has closed, the second gets the port, with the time-out of its own
    // successful call.
    ASSERT_TRUE(second.Open(350)) << second.LastErrorDetail();
    EXPECT_EQ(second.ReadTimeoutMs(), 350);
}

TEST(SerialComm, OpenFailures)
{
    CSerialComm port;
    ::setenv("CORV_PORT_COM202", "/dev/does-not-exist", 1);
    port.SetComNumber(202);
    EXPECT_FALSE(port.Open(20));
    EXPECT_EQ(port.LastError(), "Open Comm Fail!");
    ::unsetenv("CORV_PORT_COM202");

    PtyPort pty(203);
    port.SetComNumber(203);
    // Here the device exists but a rate of 0 cannot be set, which gives a different error from a
    // missing device and must leave the port closed.
    port.SetBaudRate(0);
    EXPECT_FALSE(port.Open(20));
    EXPECT_EQ(port.LastError(), "Could not setup COMM port");
    EXPECT_FALSE(port.IsOpen());
}

// Chunks of at most 250 bytes; a chunk that would take the total past the wanted count is dropped whole.
TEST(SerialComm, ReadChunks)
{
    struct Case {
        const char* name;
        std::size_t arriving;
        int wanted;
        int count;
        int result;
    };
    // Worked through for 520 bytes with 400 wanted: the first 250 fit, the next 250 would make 500
    // and are dropped, so 250 remain and the result is READ_SOME. With 260 of 600, a full chunk of
    // 250 is followed by one of 10, which is short and ends the read.
    const Case cases[] = {
        {"one byte wanted, one comes", 1, 1, 1, CSerialComm::READ_ALL},
        {"one byte wanted, two come together: both lost", 2, 1, 0, CSerialComm::READ_NOTHING},
        {"nothing wanted: bytes dropped", 3, 0, 0, CSerialComm::READ_ALL},
        {"nothing comes", 0, 200, 0, CSerialComm::READ_NOTHING},
        {"a short chunk ends the read", 249, 600, 249, CSerialComm::READ_SOME},
        {"a full chunk is followed by another", 260, 600, 260, CSerialComm::READ_SOME},
        {"exactly the wanted count", 250, 250, 250, CSerialComm::READ_ALL},
        {"first chunk already too much", 300, 200, 0, CSerialComm::READ_NOTHING},
        {"second chunk too much", 520, 400, 250, CSerialComm::READ_SOME},
    };
    PtyPort pty(204);
    CSerialComm port;
    port.SetComNumber(204);
    ASSERT_TRUE(port.Open(40)) << port.LastErrorDetail();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sent;
        for (std::size_t i = 0; i < c.arriving; ++i)
            sent += static_cast<char>('a' + i % 26);
        pty.Send(sent);
        // One byte more than wanted, because Read puts a zero after the last byte it stores. The
        // 0xEE filling makes sure that a zero found there was written by Read.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.wanted) + 1, 0xEE);
        int count = -1;
        EXPECT_EQ(port.Read(buffer.data(), count, c.wanted), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), sent.substr(0, static_cast<std::size_t>(count)));
        EXPECT_EQ(buffer[static_cast<std::size_t>(count)], 0);
        // All cases share one open port, so leftovers such as the tail of the 520 bytes must go
        // before the next case. The Take after it removes the "!" from the master.
        ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("!"), 1));  // clears what is left
        pty.Take();
    }
}

// A read told what a complete answer is returns it at once instead of sitting out its time-out: bytes that
// come a little later are left for the next read.
TEST(SerialComm, ReadStopsAtACompleteAnswer)
{
    PtyPort pty(205);
    CSerialComm port;
    port.SetComNumber(205);
    // The time-out is far longer than the 300 ms delay below, so a read that sat it out would also
    // collect "cd" and fail the comparison.
    ASSERT_TRUE(port.Open(5000)) << port.LastErrorDetail();
    pty.Send("ab;");
    std::thread later([&] {
        std::this_thread::sleep_for(300ms);
        pty.Send("cd");
    });
    auto upToSemicolon = [](std::span<const std::uint8_t> got) {
        return std::find(got.begin(), got.end(), ';') != got.end();
    };
    std::uint8_t buffer[201] = {};
    int count = 0;
    port.Read(buffer, count, 200, upToSemicolon);
    // Joined before the checks, so the thread has finished with the pty before it is destroyed.
    later.join();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count)), "ab;");
}

TEST(SerialComm, WriteDiscardsWhatWasNotRead)
{
    PtyPort pty(206);
    CSerialComm port;
    port.SetComNumber(206);
    ASSERT_TRUE(port.Open(30)) << port.LastErrorDetail();
    // Left unread on purpose: the write below must drop it, so that an old answer is not taken for
    // the reply to a new request.
    pty.Send("stale reply");
    const std::uint8_t request[] = {0xAA, 0x00, 0x05, 0x00, 0x00, 0xEB, 0xF0};
    ASSERT_TRUE(port.Write(request, sizeof request));
    // The request arrives unchanged, zero bytes included, with nothing added or translated on the
    // way.
    EXPECT_EQ(pty.Take(), std::string(reinterpret_cast<const char*>(request), sizeof request));
    std::uint8_t buffer[201];
    int count = -1;
    EXPECT_EQ(port.Read(buffer, count, 200), CSerialComm::READ_NOTHING);
    EXPECT_EQ(count, 0);
}

TEST(SerialComm, ClosedPortDoesNothing)
{
    CSerialComm port;
    std::uint8_t buffer[8] = {};
    // Starts at -1 to show that Read sets the count to 0 even when the port was never opened.
    int count = -1;
    EXPECT_FALSE(port.Write(buffer, 1));
    EXPECT_EQ(port.Read(buffer, count, 4), CSerialComm::READ_NOTHING);
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace corv::fota
