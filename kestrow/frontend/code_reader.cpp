/*
 * Fetches a code from a network reader over TCP and takes the text apart. ScanCode connects,
 * collects bytes and hands back the raw text; ParseScannedCode cuts that into fields, and
 * AngleWithinTolerance judges an angle text against the expected angle. One deadline covers the
 * connection attempts and the reads, so slow steps share a single time-out. The reader object
 * holds nothing but that time-out, and each scan opens and closes its own sockets.
 */
#include "kestrow/frontend/code_reader.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kestrow/engines/common/sys_utils.h"

namespace corv::kestrow {
namespace {

class TcpCodeReader : public ICodeReader {
public:
    explicit TcpCodeReader(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    bool ScanCode(const std::string& address, int port, std::string* code, std::string* error) override
    {
        code->clear();
        if (address.empty() || port <= 0 || port > 65535) {
            *error = "no reader address";
            return false;
        }
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (rc != 0) {
            *error = ::gai_strerror(rc);
            return false;
        }
        // Name resolution is already over here, so its time does not count; the addresses tried
        // and the reads all draw on this one deadline.
        const auto deadline = std::chrono::steady_clock::now() + m_timeout;
        int fd = -1;
        std::string failure = "cannot connect";
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            // On a non-blocking socket EINPROGRESS means the connection is still being made, so
            // only other errors move on to the next address.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
                failure = std::strerror(errno);
                ::close(fd);
                fd = -1;
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            int soError = 0;
            socklen_t len = sizeof soError;
            // A socket also turns writable when its connection fails, so SO_ERROR has to tell
            // success from failure.
            if (::poll(&p, 1, Left(deadline)) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 ||
                soError != 0) {
                failure = soError ? std::strerror(soError) : "connection timed out";
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0) {
            *error = failure;
            return false;
        }
        bool ended = false;
        while (!ended) {
            pollfd p{fd, POLLIN, 0};
            // A time-out ends the loop but keeps what came: a line without its end still counts as
            // a read code.
            if (::poll(&p, 1, Left(deadline)) != 1)
                break;
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            code->append(buffer, static_cast<std::size_t>(n));
            // The size is checked after appending, so at most 4096 + 512 = 4608 bytes are held.
            ended = code->find_first_of("\r\n") != std::string::npos || code->size() > 4096;
        }
        ::close(fd);
        if (code->empty()) {
            *error = "no code read";
            return false;
        }
        return true;
    }

private:
    static int Left(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // A negative time-out would make poll wait without end.
        return left > 0 ? static_cast<int>(left) : 0;
    }
    std::chrono::milliseconds m_timeout;
};

}  // namespace

std::unique_ptr<ICodeReader> MakeTcpCodeReader(std::chrono::milliseconds timeout)
{
    return std::make_unique<TcpCodeReader>(timeout);
}

ScannedCode ParseScannedCode(const std::string& code)
{
    ScannedCode out;
    std::string fields[2];
    const int n = Split_String(code, " ", fields, 2);
    if (n >= 1)
        out.qr = fields[0];
    if (n >= 2)
        out.angle = fields[1];
    std::string parts[1];
    if (Split_String(out.qr, ";", parts, 1) >= 1)
        out.imei = parts[0];
    return out;
}

bool AngleWithinTolerance(const std::string& angleText, int expected)
{
    char* end = nullptr;
    const long read = std::strtol(angleText.c_str(), &end, 10);
    const long a = end == angleText.c_str() ? 0 : read;
    // The remainder keeps the dividend's sign: a reading of 10 against 350 gives -340, becomes 20
    // and passes.
    long difference = (a - expected) % 360;
    if (difference < 0)
        difference += 360;
    return difference <= 20 || difference >= 340;
}

}  // namespace corv::kestrow
