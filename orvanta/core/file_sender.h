// A file sent to the module's port in pieces: each piece is handed to the port, then the sender waits until
// the port has written it before the next one goes, and reports the bytes sent so far. Flow control is the
// port's (the kernel holds a write back while the peer said XOFF or dropped CTS), so the sender only waits.
// A stop between pieces leaves the rest unsent; a port that fails ends the send with its error.
#pragma once

#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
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

enum class FileSendEnd { Done, Stopped, PortFailed };

struct FileSendOutcome {
    FileSendEnd end = FileSendEnd::Done;
    std::uint64_t sent = 0;  // bytes the port took
    Error error;             // PortFailed: why
};

struct FileSendHooks {
    std::function<bool()> stopped;                                        // polled between pieces and waits
    std::function<void(std::uint64_t sent, int percent)> progress;        // after each piece
    std::chrono::milliseconds waitSlice{20};
};

// The whole file, read in large blocks into `data`; false when it cannot be opened or a read fails.
bool ReadFileBytes(const std::string& path, std::string& data);

FileSendOutcome SendInPieces(std::string_view data, std::size_t pieceSize, FileSendPort& port,
                             const FileSendHooks& hooks);

}  // namespace corv
