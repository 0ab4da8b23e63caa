// Time from the start of SendAndWait("AT") to its result over the program's real path, against the module
// simulator on a pty: the send engine queues the command to CSerialPort's monitor, the monitor hands each
// received block to the owner's thread (standing in for the user-interface thread), the receive path
// renders it into the shared text buffer and wakes the waiting thread. In the same run, the same exchange as
// a bare write/read ping-pong on a pty pair, as the floor any serial path stands on; the ratio of the two
// medians is what the program's path adds.
#include "orvanta/core/page_host_port.h"
#include "tools/modem-sim/modem_sim.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One thread that handles posted notices in order, as a window's thread does.
class OwnerThread {
public:
    struct Target : corv::MessageTarget {
        Target(OwnerThread& owner, std::function<corv::LRESULT(const corv::Message&)> handler)
            : owner(owner), handler(std::move(handler))
        {
        }
        using corv::MessageTarget::Post;
        using corv::MessageTarget::Send;
        void Post(corv::Message message) override
        {
            owner.Push([this, message] { handler(message); });
        }
        corv::LRESULT Send(corv::Message message) override { return handler(message); }
        OwnerThread& owner;
        std::function<corv::LRESULT(const corv::Message&)> handler;
    };

    OwnerThread() : m_thread([this] { Run(); }) {}
    ~OwnerThread()
    {
        Push({});
        m_thread.join();
    }
    void Push(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_changed.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            if (!task)
                return;
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// "AT\r" out on the slave, "\r\nOK\r\n" back from a thread on the master: plain reads and writes.
std::vector<double> RawPtyPingPong(int rounds)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    for (int fd : {master, slave}) {
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    std::thread peer([master] {
        std::string got;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            got.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t cr; (cr = got.find('\r')) != std::string::npos;) {
                const bool quit = got.compare(0, cr, "QUIT") == 0;
                got.erase(0, cr + 1);
                if (quit)
                    return;
                if (::write(master, "\r\nOK\r\n", 6) != 6)
                    return;
            }
        }
    });
    std::vector<double> us;
    char buffer[256];
    for (int i = -50; i < rounds; ++i) {
        const auto start = Clock::now();
        if (::write(slave, "AT\r", 3) != 3)
            break;
        std::string reply;
        while (reply.find("OK\r\n") == std::string::npos) {
            const ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        if (i >= 0)
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    (void)!::write(slave, "QUIT\r", 5);
    peer.join();
    ::close(slave);
    ::close(master);
    return us;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    constexpr int kPort = 151;
    auto sim = corv::modemsim::ModemSim::Open();
    if (!sim) {
        std::fprintf(stderr, "at_roundtrip: cannot open the simulator's pty\n");
        return 1;
    }
    ::setenv(("CORV_PORT_COM" + std::to_string(kPort)).c_str(), (*sim)->SlavePath().c_str(), 1);

    std::vector<double> ours;
    {
        OwnerThread ui;
        corv::PageHostPortDeps deps;
        deps.makeOwner = [&ui](std::function<corv::LRESULT(const corv::Message&)> handler) {
            return std::unique_ptr<corv::MessageTarget>(new OwnerThread::Target(ui, std::move(handler)));
        };
        deps.send.display = [](int, std::string_view) {};
        deps.receive.display = [](int, std::string_view) {};
        deps.messageBox = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
        corv::PageHostPort port(std::move(deps));
        if (port.OpenCommport(kPort, 115200, 8, 1, 0, 0, 2048) != 1) {
            std::fprintf(stderr, "at_roundtrip: cannot open COM%d\n", kPort);
            return 1;
        }
        ours.reserve(static_cast<std::size_t>(rounds));
        for (int i = -50; i < rounds; ++i) {
            const auto start = Clock::now();
            const int result =
                port.Channel().SendAndWait(nullptr, "AT", nullptr, "OK", "ERROR", std::chrono::seconds(2));
            const auto end = Clock::now();
            if (result != corv::SAW_OK) {
                std::fprintf(stderr, "at_roundtrip: round %d ended with %d\n", i, result);
                return 1;
            }
            if (i >= 0)
                ours.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        port.CloseCommport();
    }

    const std::vector<double> raw = RawPtyPingPong(rounds);
    if (raw.empty()) {
        std::fprintf(stderr, "at_roundtrip: the raw pty ping-pong failed\n");
        return 1;
    }
    std::printf("BENCH at_roundtrip_median_us %.1f us\n", Median(ours));
    std::printf("BENCH at_roundtrip_p99_us %.1f us\n", Percentile(ours, 0.99));
    std::printf("BENCH at_roundtrip_rounds %zu count\n", ours.size());
    std::printf("BENCH at_roundtrip_raw_pty_median_us %.1f us\n", Median(raw));
    std::printf("BENCH at_roundtrip_vs_pty_ratio %.2f x\n", Median(ours) / Median(raw));
    return 0;
}
