// A serial port on a tty: open, line settings, reads and writes with deadlines, modem lines.
//
// Contract:
// - Open is all or nothing: the device is opened non-blocking and without becoming the controlling
//   terminal, claimed exclusively (TIOCEXCL and an flock, because root ignores TIOCEXCL), switched to raw
//   mode and given the settings. Any failure closes it again and says which step failed.
// - ReadSome/WriteSome never block; Read/Write block until done or until their deadline passed and then
//   return the bytes moved so far (short only on time-out).
// - One reader thread and one writer thread may use a port at the same time; settings and line calls
//   belong to whoever owns the port.
// - Pseudo-terminals have no modem lines: GetModemLines/SetRts/SetDtr then fail with NotSupported.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/result.h"

struct termios;

namespace corv {

enum class Parity { None, Odd, Even, Mark, Space };
enum class FlowControl {
    None,
    Hardware,  // RTS/CTS (CRTSCTS)
    Software,  // XON/XOFF in both directions, XON 0x11, XOFF 0x13
};

struct SerialSettings {
    int baud = 115200;  // any rate: the standard ones by Bxxx, others through BOTHER
    int dataBits = 8;   // 5..8
    Parity parity = Parity::None;
    int stopBits = 1;   // 1 or 2
    FlowControl flow = FlowControl::None;

    bool operator==(const SerialSettings&) const = default;
};

// Parity from the letter of a mode text ("N", "O", "E", "M", "S", either case).
Result<Parity> ParityFromLetter(char letter);

struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool dcd = false;
    bool operator==(const ModemLines&) const = default;
};

enum class FlushQueue { Input, Output, Both };

class SerialPort {
public:
    static Result<std::unique_ptr<SerialPort>> Open(const std::string& path, const SerialSettings& settings);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const std::string& Path() const { return m_path; }
    int Fd() const { return m_fd; }

    Status Apply(const SerialSettings& settings);
    // The settings the driver holds now (the baud rate as the kernel reports it).
    Result<SerialSettings> Current() const;

    // Bytes read or written at once; 0 when nothing could move without blocking.
    Result<std::size_t> ReadSome(std::span<std::uint8_t> buffer);
    Result<std::size_t> WriteSome(std::span<const std::uint8_t> data);
    // Fill the whole buffer / write every byte, or stop at the deadline.
    Result<std::size_t> Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
    Result<std::size_t> Write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout);
    // Bytes received and not read yet.
    Result<std::size_t> InputWaiting() const;
    // True once the line has hung up: the other end went away (a USB module unplugged, a pseudo-terminal
    // whose master closed). Looks without waiting. A hung-up line stays so; only a new open helps.
    bool HungUp() const;
    // The hang-up as the user is told it: "<path> hung up".
    Error HangUpError() const;

    Result<ModemLines> GetModemLines() const;
    Status SetRts(bool on);
    Status SetDtr(bool on);

    // Waits until the output has left the driver.
    Status Drain();
    Status Flush(FlushQueue queue);

private:
    SerialPort(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    Status SetLine(int bit, bool on, const char* what);

    std::string m_path;
    int m_fd = -1;
    bool m_exclusive = false;  // we set TIOCEXCL and clear it again on close
};

namespace detail {
// termios2 access lives in its own file: <asm/termbits.h> and <termios.h> both define struct termios.
// Sets input and output speed to `baud` through BOTHER, keeping every other bit.
Status SetCustomBaud(int fd, int baud, const std::string& path);
// The output speed as the kernel holds it.
Result<int> ReadBaud(int fd, const std::string& path);
// Raw mode with the settings' frame and flow bits; the speed is left to the caller. Pseudo-terminals
// force 8 data bits without parity, so this is where those bits can be checked.
void FillTermios(::termios& tio, const SerialSettings& settings);
}  // namespace detail

}  // namespace corv
