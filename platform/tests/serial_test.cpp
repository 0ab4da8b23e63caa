/*
 * Exercises a serial port against pseudo-terminals, so no hardware is needed: the port under test
 * opens the slave side by path, and the test reads and writes the master side as the device would.
 * Frame bits that a pty does not store are checked on a termios structure filled directly. Further
 * tests cover refused settings, the exclusive claim on a port, deadlines and missing modem lines.
 * Each pseudo-terminal is declared before the ports on it, so a port is destroyed while the master
 * is still open.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

namespace corv {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal pair; the test opens the slave side as the port and plays the device on the master.
struct Pty {
    // Stays -1 when openpty fails, which tells the destructor that there is nothing to close.
    int master = -1;
    std::string slave;
    Pty()
    {
        int slaveFd = -1;
        char name[128] = {};
        if (openpty(&master, &slaveFd, name, nullptr, nullptr) == 0) {
            // Only the path is kept, and the descriptor is closed, because the port opens the
            // slave by name; an empty path marks a failed setup.
            slave = name;
            ::close(slaveFd);
        }
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
};

// Rate, stop bits and flow as the driver holds them. A pty stores these as given (it forces 8 data
// bits without parity, so the frame bits are checked on the built termios below).
TEST(SerialPort, SettingsReadBackAsApplied)
{
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    const SerialSettings cases[] = {
        {115200, 8, Parity::None, 1, FlowControl::None},
        {4800, 8, Parity::None, 1, FlowControl::Software},
        {921600, 8, Parity::None, 2, FlowControl::Hardware},
        {2900000, 8, Parity::None, 1, FlowControl::None},  // rates between the standard codes: BOTHER
        {3200000, 8, Parity::None, 2, FlowControl::None},
        {3686400, 8, Parity::None, 1, FlowControl::Hardware},
        {4000000, 8, Parity::None, 1, FlowControl::None},
        {14400, 8, Parity::None, 1, FlowControl::None},
    };
    // One port serves all the cases, so each Apply must also clear what the last one set: after
    // 921600 with two stop bits and hardware flow, the 2900000 case must read back one stop bit
    // and no flow control.
    auto port = SerialPort::Open(pty.slave, SerialSettings{});
    ASSERT_TRUE(port) << port.error().text;
    for (const auto& s : cases) {
        SCOPED_TRACE(std::to_string(s.baud) + " baud");
        ASSERT_TRUE((*port)->Apply(s));
        auto now = (*port)->Current();
        ASSERT_TRUE(now) << now.error().text;
        // Compares the whole structure, so a rate rounded to a nearby standard one, such as
        // 2900000 to 3000000, would fail.
        EXPECT_EQ(*now, s);
    }
}

TEST(SerialPort, FrameAndFlowBits)
{
    struct Case {
        SerialSettings settings;
        tcflag_t size;
        // Mark and space parity both need CMSPAR; PARODD then selects mark, and its absence
        // selects space.
        tcflag_t parityBits;  // of PARENB | PARODD | CMSPAR
        bool twoStops;
        bool crtscts;
        bool xonXoff;
    };
    const Case cases[] = {
        {{9600, 8, Parity::None, 1, FlowControl::None}, CS8, 0, false, false, false},
        {{9600, 7, Parity::Even, 1, FlowControl::None}, CS7, PARENB, false, false, false},
        {{9600, 6, Parity::Odd, 2, FlowControl::None}, CS6, PARENB | PARODD, true, false, false},
        {{9600, 5, Parity::Mark, 1, FlowControl::None}, CS5, PARENB | PARODD | CMSPAR, false, false, false},
        {{9600, 8, Parity::Space, 1, FlowControl::Hardware}, CS8, PARENB | CMSPAR, false, true, false},
        {{9600, 8, Parity::None, 1, FlowControl::Software}, CS8, 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.settings.dataBits) + " bits, parity " +
                     std::to_string(static_cast<int>(c.settings.parity)) + ", flow " +
                     std::to_string(static_cast<int>(c.settings.flow)));
        termios tio{};
        tio.c_iflag = ICRNL | IXON;  // a cooked terminal's leftovers must go
        tio.c_lflag = ICANON | ECHO;
        detail::FillTermios(tio, c.settings);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
        // Software flow needs both directions, so IXON without IXOFF does not count as on.
        EXPECT_EQ((tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff);
        EXPECT_EQ(tio.c_iflag & ICRNL, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        if (c.xonXoff) {
            EXPECT_EQ(tio.c_cc[VSTART], 0x11);
            EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
        }
    }
}

TEST(SerialPort, ImpossibleSettingsAreRefusedAndLeaveNothingOpen)
{
    Pty pty;
    // Each entry spoils one field of an otherwise valid setting: four data bits, three stop bits,
    // a rate of zero.
    const SerialSettings bad[] = {
        {115200, 4, Parity::None, 1, FlowControl::None},
        {115200, 8, Parity::None, 3, FlowControl::None},
        {0, 8, Parity::None, 1, FlowControl::None},
    };
    for (const auto& s : bad) {
        auto port = SerialPort::Open(pty.slave, s);
        ASSERT_FALSE(port);
        EXPECT_EQ(port.error().kind, ErrorKind::InvalidArgument);
    }
    // Nothing stayed claimed: a normal open works.
    EXPECT_TRUE(SerialPort::Open(pty.slave, SerialSettings{}));
    EXPECT_FALSE(ParityFromLetter('C'));
}

TEST(SerialPort, MissingDeviceNamesThePath)
{
    auto port = SerialPort::Open("/dev/ttyNOPE9", SerialSettings{});
    ASSERT_FALSE(port);
    EXPECT_NE(port.error().text.find("/dev/ttyNOPE9"), std::string::npos);
}

TEST(SerialPort, SecondOpenIsBusy)
{
    Pty pty;
    auto first = SerialPort::Open(pty.slave, SerialSettings{});
    ASSERT_TRUE(first);
    // The first port is still held here, so this open must fail even within the same process.
    auto second = SerialPort::Open(pty.slave, SerialSettings{});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ErrorKind::Busy);

    // Root passes TIOCEXCL (the flock above stopped it); an ordinary user is stopped by the kernel
    // itself, even a program that takes no lock.
    if (geteuid() == 0) {
        // Opens the node's permissions to everyone, so that the unprivileged child is stopped by
        // the claim with EBUSY and not by EACCES.
        ASSERT_EQ(chmod(pty.slave.c_str(), 0666), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            int fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // Leaves by _exit so that the forked copy runs none of the parent's exit handlers or
            // destructors; 0 means busy as expected, 1 any other outcome, and 2 above that the
            // identity could not be dropped.
            _exit(fd < 0 && errno == EBUSY ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a user's plain open of the claimed port must fail with EBUSY";
    }

    // Destroys the port while the result object lives on, so the claim has to end with the port
    // itself.
    first->reset();
    EXPECT_TRUE(SerialPort::Open(pty.slave, SerialSettings{})) << "closing gives the port back";
}

TEST(SerialPort, ReadsAndWritesKeepTheirDeadlines)
{
    Pty pty;
    auto port = SerialPort::Open(pty.slave, SerialSettings{});
    ASSERT_TRUE(port);
    std::uint8_t buffer[16];
    auto none = (*port)->Read(buffer, 20ms);
    ASSERT_TRUE(none);
    // A deadline that passes without data is a successful read of zero bytes, not an error.
    EXPECT_EQ(*none, 0u);

    ASSERT_EQ(::write(pty.master, "hello", 5), 5);
    // The buffer takes 16 bytes and only five are waiting, so the read runs to its 200 ms deadline
    // and then returns those five.
    auto some = (*port)->Read(buffer, 200ms);
    ASSERT_TRUE(some);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *some), "hello") << "short only after the deadline";

    const std::uint8_t out[] = {'A', 'T', '\r'};
    auto put = (*port)->Write(out, 1s);
    ASSERT_TRUE(put);
    EXPECT_EQ(*put, 3u);
    char echo[3] = {};
    ASSERT_EQ(::read(pty.master, echo, 3), 3);
    // The carriage return must arrive unchanged, which shows that no output translation is
    // applied.
    EXPECT_EQ(std::string(echo, 3), "AT\r");
}

TEST(SerialPort, PtyHasNoModemLines)
{
    Pty pty;
    auto port = SerialPort::Open(pty.slave, SerialSettings{});
    ASSERT_TRUE(port);
    // A pseudo-terminal has no modem control lines, so both the query and the RTS change must
    // report NotSupported and not invented states.
    auto lines = (*port)->GetModemLines();
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().kind, ErrorKind::NotSupported);
    auto rts = (*port)->SetRts(true);
    ASSERT_FALSE(rts);
    EXPECT_EQ(rts.error().kind, ErrorKind::NotSupported);
}

}  // namespace
}  // namespace corv
