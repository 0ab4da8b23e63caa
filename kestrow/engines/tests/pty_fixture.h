// A pseudo-terminal pair that stands in for COM<n>: the port classes open the slave by its COM number,
// the test plays the module on the master. The slave stays open here too, so the test can stop the
// line's output (tcflow) as a module that holds off the sender would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace corv::kestrow::testing {

struct PtyPort {
    int master = -1;
    int slave = -1;
    int comNumber = 0;
    std::string path;

    explicit PtyPort(int com) : comNumber(com)
    {
        char name[128] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0) {
            path = name;
            ::setenv(("CORV_PORT_COM" + std::to_string(com)).c_str(), name, 1);
        }
    }
    ~PtyPort()
    {
        ::unsetenv(("CORV_PORT_COM" + std::to_string(comNumber)).c_str());
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }

    void Send(const std::vector<std::uint8_t>& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }

    // Everything that arrives within the time, up to `want` bytes.
    std::vector<std::uint8_t> Receive(std::size_t want, std::chrono::milliseconds timeout) const
    {
        std::vector<std::uint8_t> got;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < want) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            std::uint8_t buffer[4096];
            ssize_t n = ::read(master, buffer, std::min(sizeof buffer, want - got.size()));
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Holds the line's output as flow control would; the port's writes then stall.
    void HoldOutput(bool hold) const { ::tcflow(slave, hold ? TCOOFF : TCOON); }
};

// Polls until the condition holds; false after the time-out.
template <class F>
bool WaitUntil(F condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(2000);
    }
    return true;
}

}  // namespace corv::kestrow::testing
