/*
 * Opens a serial port for one program at a time, translates its settings to and from termios, and
 * moves bytes with deadlines. Open checks the settings, locks and claims the tty, applies the
 * settings and empties the queues before handing out the port. The descriptor is non-blocking:
 * ReadSome and WriteSome make one transfer and return at once, while Read and Write repeat them
 * and sleep in poll between tries. Failures come back as Error values, mostly naming the port's
 * path.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace corv {

namespace {

struct StandardRate {
    int baud;
    speed_t code;
};

// Rates that termios has a constant for. Only an exact match counts: 115200 is found here, while
// 250000 is not and goes to detail::SetCustomBaud.
constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The pointer leads into the constant table and stays valid; null means a rate that needs the
// custom way.
const StandardRate* FindStandardRate(int baud)
{
    for (const auto& rate : kStandardRates)
        if (rate.baud == baud)
            return &rate;
    return nullptr;
}

// Open lets such an answer to its exclusive claim pass, so a pty can still be used; the modem-line
// methods turn it into NotSupported.
bool IsNoLinesError(int err)
{
    // ptys and some virtual drivers answer the modem-line ioctls with ENOTTY (older kernels EINVAL).
    return err == ENOTTY || err == EINVAL;
}

// FillTermios has no way to report a bad value, so settings must pass here first. Open calls this
// before touching the device, and Apply calls it again for itself.
Status Validate(const SerialSettings& s)
{
    if (s.baud <= 0)
        return Error::Make(ErrorKind::InvalidArgument, "baud rate " + std::to_string(s.baud) + " is not valid");
    if (s.dataBits < 5 || s.dataBits > 8)
        return Error::Make(ErrorKind::InvalidArgument,
                           std::to_string(s.dataBits) + " data bits are not possible (5 to 8)");
    if (s.stopBits != 1 && s.stopBits != 2)
        return Error::Make(ErrorKind::InvalidArgument,
                           std::to_string(s.stopBits) + " stop bits are not possible (1 or 2)");
    return {};
}

// With 2.4 ms left this gives 3. With less than a whole millisecond left it gives 0, which Read
// and Write take as time up.
int Remaining(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    // Round up so a wait never ends a fraction of a millisecond early and spins.
    return static_cast<int>(left.count()) + 1;
}

}  // namespace

namespace detail {

// Changes the settings read from the port in place, so fields not named here keep their values.
// The speed is not set here; Apply does that.
void FillTermios(::termios& tio, const SerialSettings& s)
{
    cfmakeraw(&tio);
    // CLOCAL makes the tty ignore the carrier line, so a device that does not raise it can still
    // be used; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // Old bits must go before new ones are or-ed in. cfmakeraw has just set CS8, and CS8 with CS7
    // added would still mean 8 data bits.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    // CMSPAR makes the parity bit constant instead of computed: with PARODD it is always 1 (mark),
    // without it always 0 (space).
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    // Has the input side check the parity bit; PARENB alone only adds it to the frame. cfmakeraw
    // has cleared PARMRK, so no marker bytes are put into the data.
    if (s.parity != Parity::None)
        tio.c_iflag |= INPCK;
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // cfmakeraw clears IXON but not the other two, which an earlier user of the port may have left
    // on.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flow == FlowControl::Hardware)
        tio.c_cflag |= CRTSCTS;
    // With IXON set the tty acts on the bytes 0x11 (start) and 0x13 (stop) and does not deliver
    // them, so binary data holding them cannot be received whole in this mode.
    if (s.flow == FlowControl::Software) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 0x11;
        tio.c_cc[VSTOP] = 0x13;
    }
    // With both at 0 a read returns at once with whatever is there, even nothing; waiting is left
    // to poll in Read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

}  // namespace detail

Result<Parity> ParityFromLetter(char letter)
{
    switch (letter) {
    case 'N': case 'n': return Parity::None;
    case 'O': case 'o': return Parity::Odd;
    case 'E': case 'e': return Parity::Even;
    case 'M': case 'm': return Parity::Mark;
    case 'S': case 's': return Parity::Space;
    default:
        return Error::Make(ErrorKind::InvalidArgument, std::string("parity '") + letter + "' is not known");
    }
}

Result<std::unique_ptr<SerialPort>> SerialPort::Open(const std::string& path, const SerialSettings& settings)
{
    if (auto valid = Validate(settings); !valid)
        return valid.error();
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the program's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied before any text is built, since that work may change it.
        int err = errno;
        Error e = Error::FromErrno("open " + path, err);
        if (err == EBUSY)
            e.kind = ErrorKind::Busy;
        return e;
    }
    // From here the object owns the descriptor, so every early return below closes it and with it
    // gives up the lock.
    std::unique_ptr<SerialPort> port(new SerialPort(path, fd));
    // The flock keeps out every program that asks for it, root included; TIOCEXCL keeps out other
    // users' plain opens. The lock comes first: a failed open must not touch the claim of the holder.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EWOULDBLOCK)
            return Error::Make(ErrorKind::Busy, "open " + path + ": the port is in use by another program", err);
        return Error::FromErrno("lock " + path, err);
    }
    // The flag is set only once the claim is made, so that the destructor knows to give it back.
    if (ioctl(fd, TIOCEXCL) == 0)
        port->m_exclusive = true;
    else if (!IsNoLinesError(errno))
        return Error::FromErrno("claim " + path, errno);
    if (auto applied = port->Apply(settings); !applied)
        return applied.error();
    // Drops bytes that arrived before the new settings took hold, so the first read does not start
    // with them.
    if (auto flushed = port->Flush(FlushQueue::Both); !flushed)
        return flushed.error();
    return port;
}

SerialPort::~SerialPort()
{
    if (m_fd >= 0) {
        // The exclusive flag belongs to the tty, not to our descriptor: hand the port back.
        if (m_exclusive)
            ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
}

// Starts from the port's present settings and puts the new ones in force at once with TCSANOW,
// without waiting for pending output; a caller that cares about it calls Drain first.
Status SerialPort::Apply(const SerialSettings& s)
{
    if (auto valid = Validate(s); !valid)
        return valid;
    struct termios tio {};
    if (tcgetattr(m_fd, &tio) != 0)
        return Error::FromErrno("read settings of " + m_path, errno);
    detail::FillTermios(tio, s);
    const StandardRate* standard = FindStandardRate(s.baud);
    if (standard) {
        cfsetispeed(&tio, standard->code);
        cfsetospeed(&tio, standard->code);
    }
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return Error::FromErrno("apply settings to " + m_path, errno);
    // This must come after tcsetattr, which for a custom rate still writes the speed read from the
    // port and would undo a rate set earlier.
    if (!standard)
        return detail::SetCustomBaud(m_fd, s.baud, m_path);
    return {};
}

// The reverse of FillTermios, read from the tty itself and not from what Apply was last given. The
// rate comes from detail::ReadBaud, since a custom one is not in the table.
Result<SerialSettings> SerialPort::Current() const
{
    struct termios tio {};
    if (tcgetattr(m_fd, &tio) != 0)
        return Error::FromErrno("read settings of " + m_path, errno);
    SerialSettings s;
    auto baud = detail::ReadBaud(m_fd, m_path);
    if (!baud)
        return baud.error();
    s.baud = *baud;
    switch (tio.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        s.parity = Parity::None;
    else if (tio.c_cflag & CMSPAR)
        s.parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        s.parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // Software flow is reported only when both directions are on; IXON or IXOFF alone reads as
    // None.
    if (tio.c_cflag & CRTSCTS)
        s.flow = FlowControl::Hardware;
    else if ((tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF))
        s.flow = FlowControl::Software;
    else
        s.flow = FlowControl::None;
    return s;
}

// A result of 0 means nothing to read now, whether read gave 0 or EAGAIN. A hang-up can also look
// like this, so HungUp is the way to tell them apart.
Result<std::size_t> SerialPort::ReadSome(std::span<std::uint8_t> buffer)
{
    for (;;) {
        ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return std::size_t{0};
        return Error::FromErrno("read " + m_path, errno);
    }
}

// May take only part of the data; 0 means the output queue is full for now.
Result<std::size_t> SerialPort::WriteSome(std::span<const std::uint8_t> data)
{
    for (;;) {
        ssize_t n = ::write(m_fd, data.data(), data.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return std::size_t{0};
        return Error::FromErrno("write " + m_path, errno);
    }
}

// Fills the buffer or stops at the deadline. Running out of time is not an error: the count is
// then short, perhaps 0. The port is tried before the clock is looked at, so a timeout of 0 still
// takes what is already waiting.
Result<std::size_t> SerialPort::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t done = 0;
    while (done < buffer.size()) {
        auto got = ReadSome(buffer.subspan(done));
        if (!got)
            return got.error();
        done += *got;
        if (done == buffer.size())
            break;
        int wait = Remaining(deadline);
        if (wait == 0)
            break;
        // poll's result is used only to spot failure. After data, a timeout or a signal the loop
        // tries the port again and works out the time left anew, so signals do not lengthen the
        // wait.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR)
            return Error::FromErrno("wait for " + m_path, errno);
    }
    return done;
}

// Works like Read, with the same short count at the deadline. The count says what the tty has
// accepted, not what has left the wire; Drain waits for that.
Result<std::size_t> SerialPort::Write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t done = 0;
    while (done < data.size()) {
        auto put = WriteSome(data.subspan(done));
        if (!put)
            return put.error();
        done += *put;
        if (done == data.size())
            break;
        int wait = Remaining(deadline);
        if (wait == 0)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR)
            return Error::FromErrno("wait for " + m_path, errno);
    }
    return done;
}

Result<std::size_t> SerialPort::InputWaiting() const
{
    int n = 0;
    if (ioctl(m_fd, TIOCINQ, &n) != 0)
        return Error::FromErrno("query input of " + m_path, errno);
    return static_cast<std::size_t>(n);
}

bool SerialPort::HungUp() const
{
    // The driver reports a hang-up on every poll from then on; reads give end of file or EIO.
    pollfd p{m_fd, 0, 0};
    // No events are asked for because poll reports POLLHUP regardless, and the timeout of 0 makes
    // this a look without waiting. A failing poll counts as not hung up.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

Error SerialPort::HangUpError() const
{
    return Error::Make(ErrorKind::System, m_path + " hung up", EIO);
}

Result<ModemLines> SerialPort::GetModemLines() const
{
    int bits = 0;
    if (ioctl(m_fd, TIOCMGET, &bits) != 0) {
        int err = errno;
        if (IsNoLinesError(err))
            return Error::Make(ErrorKind::NotSupported, m_path + " has no modem lines", err);
        return Error::FromErrno("read modem lines of " + m_path, err);
    }
    // The values go in by position, so their order here must match that of ModemLines.
    return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                      (bits & TIOCM_CD) != 0};
}

Status SerialPort::SetLine(int bit, bool on, const char* what)
{
    // TIOCMBIS and TIOCMBIC change only the given bit, so setting RTS leaves DTR alone. The name
    // in `what` serves the error text only.
    if (ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
        int err = errno;
        if (IsNoLinesError(err))
            return Error::Make(ErrorKind::NotSupported, m_path + " has no modem lines", err);
        return Error::FromErrno(std::string("set ") + what + " on " + m_path, err);
    }
    return {};
}

Status SerialPort::SetRts(bool on) { return SetLine(TIOCM_RTS, on, "RTS"); }
Status SerialPort::SetDtr(bool on) { return SetLine(TIOCM_DTR, on, "DTR"); }

// Blocks until the output has been sent, starting over after a signal. It has no deadline, so
// output held back by flow control keeps it waiting.
Status SerialPort::Drain()
{
    while (tcdrain(m_fd) != 0) {
        if (errno != EINTR)
            return Error::FromErrno("drain " + m_path, errno);
    }
    return {};
}

// Throws the queued bytes away, in contrast to Drain, which lets them go out.
Status SerialPort::Flush(FlushQueue queue)
{
    int which = queue == FlushQueue::Input ? TCIFLUSH : queue == FlushQueue::Output ? TCOFLUSH : TCIOFLUSH;
    if (tcflush(m_fd, which) != 0)
        return Error::FromErrno("flush " + m_path, errno);
    return {};
}

}  // namespace corv
