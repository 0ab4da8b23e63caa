// A file sent to the module's port in pieces: each piece is handed to the port, then the sender waits until
// the port has written it before the next one goes, and reports the bytes sent so far. Flow control is the
// port's (the kernel holds a write back while the peer said XOFF or dropped CTS), so the sender only waits.
// A stop between pieces leaves the rest unsent; a port that fails ends the send with its error. The file is
// read piece by piece as it goes out, so its size costs no memory.
#pragma once

#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corv {

class CSerialPort;

class FileSendPort {
public:
    enum class Wait { Written, Pending, Failed };
    virtual ~FileSendPort() = default;
    virtual Status Write(std::string_view bytes) = 0;
    // Waits up to `slice` for everything written so far to be taken by the driver.
    virtual Wait WaitWritten(std::chrono::milliseconds slice) = 0;
};

// The module's port as a file-send target.
class SerialFileSendPort : public FileSendPort {
public:
    explicit SerialFileSendPort(CSerialPort& port) : m_port(port) {}
    Status Write(std::string_view bytes) override;
    Wait WaitWritten(std::chrono::milliseconds slice) override;

private:
    CSerialPort& m_port;
};

// Where the pieces come from.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    // Reads up to `size` bytes; 0 at the end.
    virtual Result<std::size_t> Read(char* into, std::size_t size) = 0;
};

// A file opened for sending. Only a regular file is taken: the open never waits (a FIFO or a device opened
// for reading would wait there for a writer or a line), and what is not a regular file is refused.
class SendFile : public PieceSource {
public:
    static Result<SendFile> Open(const std::string& path);
    SendFile(SendFile&& other) noexcept;
    SendFile& operator=(SendFile&& other) noexcept;
    ~SendFile() override;
    // The size when it was opened.
    std::uint64_t Size() const { return m_size; }
    Result<std::size_t> Read(char* into, std::size_t size) override;

private:
    SendFile(int fd, std::string path, std::uint64_t size) : m_fd(fd), m_path(std::move(path)), m_size(size) {}
    int m_fd = -1;
    std::string m_path;
    std::uint64_t m_size = 0;
};

enum class FileSendEnd { Done, Stopped, PortFailed, ReadFailed };

struct FileSendOutcome {
    FileSendEnd end = FileSendEnd::Done;
    std::uint64_t sent = 0;  // bytes the port took
    Error error;             // PortFailed, ReadFailed: why
};

struct FileSendHooks {
    std::function<bool()> stopped;                                        // polled between pieces and waits
    std::function<void(std::uint64_t sent, int percent)> progress;        // after each piece
    std::chrono::milliseconds waitSlice{20};
};

// Sends what the source gives, `total` bytes as far as the progress goes (a file that grew or shrank since it
// was opened is sent to its end, the percentage kept at 100 at most).
FileSendOutcome SendInPieces(PieceSource& source, std::uint64_t total, std::size_t pieceSize, FileSendPort& port,
                             const FileSendHooks& hooks);
// The same for bytes in memory.
FileSendOutcome SendInPieces(std::string_view data, std::size_t pieceSize, FileSendPort& port,
                             const FileSendHooks& hooks);

}  // namespace corv
