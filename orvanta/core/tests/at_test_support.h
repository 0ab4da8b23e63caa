// Fixtures shared by the AT traffic tests and the round-trip benchmark: the shared receive buffers and
// an AT port on the slave side of the module simulator's pty, whose reader thread feeds the receive
// path one block at a time as the UI thread would.
#pragma once

#include "orvanta/core/at_port.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/receive_buffers_sink.h"
#include "orvanta/core/receive_path.h"
#include "orvanta/core/rx_buffers_sink.h"
#include "orvanta/core/rx_wakeup.h"
#include "orvanta/core/send_and_wait.h"
#include "orvanta/core/send_engine.h"
#include "tools/modem-sim/modem_sim.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace corv::testing {

// The application's shared receive buffers behind the interface the receive path and the waits use.
class AppRxBuffers : public SharedRxBuffers {
public:
    void AppendRxText(std::string_view text) override { m_sink.AppendRxText(text); }
    void AppendRxTextOf(std::string_view bytes) override { m_sink.AppendRxTextOf(bytes); }
    void AppendRxHex(std::string_view hex) override { m_sink.AppendRxHex(hex); }
    void AppendRxHexOf(std::string_view bytes) override { m_sink.AppendRxHexOf(bytes); }
    std::string TakeRxText() override
    {
        std::string text = m_sink.TakeRxText();
        {
            std::lock_guard lock(m_takesMutex);
            ++m_takes;
        }
        m_took.notify_all();
        return text;
    }
    std::string TakeRxBytes() override { return m_sink.TakeRxBytes(); }
    void ClearRxText() override { m_sink.ClearRxText(); }
    std::string Text() { return m_buffers.PeekRxText(); }
    std::string Hex() { return m_buffers.PeekRxHex(); }
    // How often a wait has looked at the received text, and a wait for the look after those.
    std::size_t Takes()
    {
        std::lock_guard lock(m_takesMutex);
        return m_takes;
    }
    bool WaitForTakes(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_takesMutex);
        return m_took.wait_for(lock, timeout, [&] { return m_takes >= count; });
    }

private:
    ReceiveBuffers m_buffers;
    ReceiveBuffersSink m_sink{m_buffers};
    std::mutex m_takesMutex;
    std::condition_variable m_took;
    std::size_t m_takes = 0;
};

// The slave side of a pty as an AT port: writes go straight out, a reader thread hands each block read
// to `onBlock`.
class PtyAtPort : public AtPort {
public:
    PtyAtPort(const std::string& path, std::function<void(std::string_view)> onBlock)
        : m_onBlock(std::move(onBlock))
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_reader = std::thread([this] { Read(); });
    }
    ~PtyAtPort() override
    {
        if (m_reader.joinable()) {
            char b = 1;
            [[maybe_unused]] auto n = ::write(m_stop[1], &b, 1);
            m_reader.join();
        }
        for (int fd : {m_fd, m_stop[0], m_stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool ok() const { return m_fd >= 0 && m_reader.joinable(); }

    Status QueueWrite(std::string_view bytes) override
    {
        std::lock_guard lock(m_writeMutex);
        while (!bytes.empty()) {
            ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    pollfd p{m_fd, POLLOUT, 0};
                    ::poll(&p, 1, 100);
                    continue;
                }
                return Error::FromErrno("write pty", errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

private:
    void Read()
    {
        char buf[4096];
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            if (fds[0].revents & POLLIN) {
                ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n > 0)
                    m_onBlock(std::string_view(buf, static_cast<std::size_t>(n)));
            }
        }
    }

    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::function<void(std::string_view)> m_onBlock;
    std::mutex m_writeMutex;
    std::thread m_reader;
};

// What the data view is given: the commands that went out and the blocks that came in, to wait on. Its
// Deps go to the send engine and AddTo to the receive path of a SimRig.
class Traffic {
public:
    SendEngineDeps Deps()
    {
        SendEngineDeps deps;
        deps.display = [this](int kind, std::string_view text) { Shown(kind, text); };
        deps.showSendData = [] { return true; };
        return deps;
    }
    void AddTo(ReceivePathSinks& sinks)
    {
        sinks.display = [this](int kind, std::string_view text) { Shown(kind, text); };
    }
    // Everything sent, or received, so far.
    std::string Sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::string Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // True once the text went out (sent) or came in.
    bool WaitFor(bool sent, std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds{30})
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return (sent ? m_sent : m_received).find(text) != std::string::npos;
        });
    }

private:
    void Shown(int kind, std::string_view text)
    {
        if (kind != DISPLAY_SENT && kind != DISPLAY_RECEIVED)
            return;  // notes
        {
            std::lock_guard lock(m_mutex);
            (kind == DISPLAY_SENT ? m_sent : m_received) += text;
        }
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_sent;
    std::string m_received;
};

// The module simulator wired to a receive path, a send engine and an AT channel, as the page host wires
// the real port.
struct SimRig {
    explicit SimRig(SendEngineDeps deps = {}, const std::function<void(ReceivePathSinks&)>& moreSinks = {},
                    std::chrono::milliseconds lateReplyGrace = AtChannel::kLateReplyGrace)
        : engine(std::move(deps)), receive(MakeSinks(moreSinks)), channel(engine, buffers, wakeup, lateReplyGrace)
    {
        auto opened = modemsim::ModemSim::Open();
        if (!opened)
            return;
        sim = std::move(*opened);
        port = std::make_shared<PtyAtPort>(sim->SlavePath(), [this](std::string_view block) {
            std::lock_guard lock(uiThread);
            receive.OnPortRxData(block);
        });
        engine.AttachPort(port);
    }
    ~SimRig()
    {
        engine.DetachPort();
        port.reset();
    }
    bool ok() const { return sim && port && port->ok(); }

    ReceivePathSinks MakeSinks(const std::function<void(ReceivePathSinks&)>& moreSinks)
    {
        ReceivePathSinks s;
        s.buffers = &buffers;
        s.wakeup = &wakeup;
        if (moreSinks)
            moreSinks(s);
        return s;
    }

    AppRxBuffers buffers;
    RxWakeup wakeup;
    std::mutex uiThread;  // received blocks are handled one at a time
    SendEngine engine;
    ReceivePath receive;
    AtChannel channel;
    std::unique_ptr<modemsim::ModemSim> sim;
    std::shared_ptr<PtyAtPort> port;
};

}  // namespace corv::testing
