/*
 * Sends data to a port one piece at a time. SendInPieces reads a piece from a PieceSource, hands
 * it to a FileSendPort, and polls until it is written before reading the next. SendFile supplies a
 * file's bytes and owns its descriptor, MemorySource supplies bytes from memory, and
 * SerialFileSendPort maps the port calls to a CSerialPort.
 */
#include "orvanta/core/file_sender.h"

#include "orvanta/core/serial_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace corv {

Status SerialFileSendPort::Write(std::string_view bytes)
{
    return m_port.QueueWrite(bytes.data(), static_cast<int>(bytes.size()));
}

FileSendPort::Wait SerialFileSendPort::WaitWritten(std::chrono::milliseconds slice)
{
    // A finished wait is not proof of success: the port may have failed meanwhile, so the failure
    // flag decides between Failed and Written.
    if (m_port.WaitWriteDone(slice))
        return m_port.PortFailed() ? Wait::Failed : Wait::Written;
    // A monitor that ended writes nothing more: waiting on would never end.
    return m_port.m_bThreadAlive == 0 || m_port.PortFailed() ? Wait::Failed : Wait::Pending;
}

Result<SendFile> SendFile::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Error::FromErrno("open " + path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        return Error::FromErrno("open " + path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error::Make(ErrorKind::NotSupported, "open " + path + ": not a regular file");
    }
    // A regular file never makes a read wait; the flag only kept the open from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return SendFile(fd, path, static_cast<std::uint64_t>(info.st_size));
}

SendFile::SendFile(SendFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_size(other.m_size)
{
}

SendFile& SendFile::operator=(SendFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        // The source is left with -1, so its destructor does not close the descriptor that now
        // belongs here.
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_size = other.m_size;
    }
    return *this;
}

SendFile::~SendFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::size_t> SendFile::Read(char* into, std::size_t size)
{
    // read may return fewer bytes than asked, so the loop fills the piece until it is full or the
    // file ends. An interrupted call is repeated.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(m_fd, into + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::FromErrno("read " + m_path, errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

namespace {

// Holds only a view, so the bytes must outlive the send; each read cuts what it copied from the
// front, and an empty view reads as the end.
class MemorySource : public PieceSource {
public:
    explicit MemorySource(std::string_view data) : m_data(data) {}
    Result<std::size_t> Read(char* into, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_data.size());
        std::copy_n(m_data.data(), n, into);
        m_data.remove_prefix(n);
        return n;
    }

private:
    std::string_view m_data;
};

}  // namespace

FileSendOutcome SendInPieces(std::string_view data, std::size_t pieceSize, FileSendPort& port,
                             const FileSendHooks& hooks)
{
    MemorySource source(data);
    return SendInPieces(source, data.size(), pieceSize, port, hooks);
}

FileSendOutcome SendInPieces(PieceSource& source, std::uint64_t total, std::size_t pieceSize, FileSendPort& port,
                             const FileSendHooks& hooks)
{
    FileSendOutcome out;
    const auto stopped = [&] { return hooks.stopped && hooks.stopped(); };
    const auto failed = [&](FileSendEnd end, Error error) {
        out.end = end;
        out.error = std::move(error);
        return out;
    };
    // A piece size of 0 would make the first read return 0 bytes, which looks like the end of the
    // source.
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    std::string piece(pieceSize, '\0');
    for (;;) {
        if (stopped()) {
            out.end = FileSendEnd::Stopped;
            return out;
        }
        const Result<std::size_t> read = source.Read(piece.data(), pieceSize);
        if (!read)
            return failed(FileSendEnd::ReadFailed, read.error());
        if (*read == 0)
            return out;
        const std::string_view bytes(piece.data(), *read);
        if (Status written = port.Write(bytes); !written)
            return failed(FileSendEnd::PortFailed, written.error());
        for (;;) {
            const FileSendPort::Wait wait = port.WaitWritten(hooks.waitSlice);
            if (wait == FileSendPort::Wait::Written)
                break;
            if (wait == FileSendPort::Wait::Failed)
                return failed(FileSendEnd::PortFailed,
                              Error::Make(ErrorKind::System, "the port failed while the file was sent"));
            // Also asked while waiting, so a port held by flow control cannot block a stop. The
            // piece already handed over is then not counted in sent.
            if (stopped()) {
                out.end = FileSendEnd::Stopped;
                return out;
            }
        }
        out.sent += bytes.size();
        if (hooks.progress) {
            // With total 200 and 50 bytes sent this gives 25; with 300 sent, 150 is cut to 100. A
            // total of 0 avoids the division.
            const std::uint64_t percent = total == 0 ? 100 : std::min<std::uint64_t>(out.sent * 100 / total, 100);
            hooks.progress(out.sent, static_cast<int>(percent));
        }
    }
}

}  // namespace corv
