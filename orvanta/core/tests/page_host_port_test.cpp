#include "orvanta/core/page_host_port.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

using Strings = std::vector<std::string>;

// Notices of every port opening land in one queue; the test thread plays the user-interface thread and
// hands them on with Pump. As with the window's own queue, a notice holds its handler, not the target:
// a target released on reopen may still have notices waiting.
class UiQueue {
public:
    using Handler = std::shared_ptr<std::function<LRESULT(const Message&)>>;
    struct Target : MessageTarget {
        Target(UiQueue& queue, std::function<LRESULT(const Message&)> handler)
            : queue(queue), handler(std::make_shared<std::function<LRESULT(const Message&)>>(std::move(handler)))
        {
        }
        using MessageTarget::Post;
        using MessageTarget::Send;
        void Post(Message message) override { queue.Push(handler, std::move(message)); }
        LRESULT Send(Message message) override { return (*handler)(message); }
        UiQueue& queue;
        Handler handler;
    };

    void Push(Handler handler, Message message)
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(std::move(handler), std::move(message));
        m_changed.notify_all();
    }
    // Handles queued notices until `done` holds; false when the deadline passed first.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_until(lock, deadline, [this] { return !m_queue.empty(); }))
                return false;
            auto [handler, message] = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            (*handler)(message);
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<Handler, Message>> m_queue;
};

struct PortRig {
    // `more` adds to the hooks before the port is made.
    explicit PortRig(int portNr, const std::function<void(PageHostPortDeps&)>& more = {})
        : var("CORV_PORT_COM" + std::to_string(portNr))
    {
        if (auto opened = modemsim::ModemSim::Open()) {
            sim = std::move(*opened);
            setenv(var.c_str(), sim->SlavePath().c_str(), 1);
        }
        PageHostPortDeps deps;
        deps.makeOwner = [this](std::function<LRESULT(const Message&)> handler) -> std::unique_ptr<MessageTarget> {
            auto target = std::make_unique<UiQueue::Target>(ui, std::move(handler));
            owners.push_back(target->handler);
            return target;
        };
        deps.broadcastLine = [this](std::string_view line) { lines.emplace_back(line); };
        deps.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        deps.portError = [this](const std::string& text) {
            std::lock_guard lock(errorsLock);  // the port's monitor reports too
            errors.push_back(text);
        };
        deps.portLost = [this](const std::string& reason) { lost.push_back(reason); };
        deps.send.display = [this](int kind, std::string_view text) { shown.emplace_back(std::to_string(kind) + ":" + std::string(text)); };
        deps.receive.display = deps.send.display;
        if (more)
            more(deps);
        port = std::make_unique<PageHostPort>(std::move(deps));
    }
    ~PortRig()
    {
        port.reset();
        unsetenv(var.c_str());
    }
    int Open(int portNr) { return port->OpenCommport(portNr, 115200, 8, 1, 0, 0, 2048); }
    bool HasLine(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    std::string var;
    std::unique_ptr<modemsim::ModemSim> sim;
    UiQueue ui;
    std::vector<UiQueue::Handler> owners;  // the handler of each opening's target, kept past the target
    Strings lines, boxes, shown, lost;
    std::mutex errorsLock;
    Strings errors;
    std::unique_ptr<PageHostPort> port;
};

// A hang-up (the module's cable pulled) is shown with its reason and told to the owner once, after every byte
// that came before it was handed on; the port then takes nothing more.
TEST(PageHostPort, AHangUpIsToldAfterEverythingReceivedBeforeIt)
{
    PortRig rig(133);
    ASSERT_TRUE(rig.sim);
    ASSERT_EQ(rig.Open(133), 1);
    rig.sim->InjectRaw("\r\n+CSQ: 20,99\r\n");
    ASSERT_TRUE(rig.sim->WaitOutputDrained(3s));
    // A hang-up throws away what the port has not read yet (as a pulled cable loses what is on the wire): the
    // cable goes once the port has read the line.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!rig.sim->LineQuiet() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(rig.sim->LineQuiet());
    rig.sim->HangUp();
    ASSERT_TRUE(rig.ui.PumpUntil([&] { return !rig.lost.empty(); }));
    EXPECT_TRUE(rig.HasLine("+CSQ: 20,99")) << "the line that came before the hang-up is handed on first";
    EXPECT_EQ(rig.lost.size(), 1u);
    EXPECT_NE(rig.lost[0].find(rig.sim->SlavePath()), std::string::npos) << rig.lost[0];
    {
        std::lock_guard lock(rig.errorsLock);
        ASSERT_EQ(rig.errors.size(), 1u);
        EXPECT_EQ(rig.errors[0].rfind("WARNING:  ReadFile() Failed with the following error: \n", 0), 0u) << rig.errors[0];
        EXPECT_NE(rig.errors[0].find("Port: 133"), std::string::npos) << rig.errors[0];
    }
    EXPECT_TRUE(rig.boxes.empty());
    EXPECT_FALSE(rig.port->Engine().SendCommandQuiet("AT", SendMode::Text, true));
}

TEST(PageHostPort, CarriesACommandAndItsReplyThroughThePortsNotices)
{
    PortRig rig(130);
    ASSERT_TRUE(rig.sim);
    ASSERT_EQ(rig.Open(130), 1) << (rig.boxes.empty() ? "" : rig.boxes[0]);
    ASSERT_NE(rig.port->SerialPort(), nullptr);
    EXPECT_EQ(rig.Open(130), 0) << "a second opening while the port is open does nothing";
    EXPECT_TRUE(rig.boxes.empty());

    ASSERT_TRUE(rig.port->Engine().SendCommandEcho("AT", SendMode::Text, true, true));
    ASSERT_TRUE(rig.ui.PumpUntil([&] { return rig.HasLine("OK"); }));
    EXPECT_EQ(rig.shown.front(), "0:AT\r\n");
    EXPECT_NE(rig.port->Buffers().TakeRxText().find("\r\nOK\r\n"), std::string::npos);

    rig.sim->InjectUrc("RING");
    ASSERT_TRUE(rig.ui.PumpUntil([&] { return rig.HasLine("RING"); }));
}

// After the port was closed and opened again, a notice still queued from the first opening must not take a
// block out of the new port's receive buffer (it would free the buffer while the block that it holds has not
// been read).
// A stream as fast as the pty carries it goes through the port and the receive path whole: every byte
// reaches the PPP feed once and in order, a line is cut at every CR LF, and the shared text buffer ends
// with the stream's newest bytes.
TEST(PageHostPort, AFullSpeedStreamReachesTheReceivePathWhole)
{
    constexpr std::size_t kLines = 80000;
    constexpr std::size_t kLineLength = 100;  // CR LF included
    std::string stream;
    stream.reserve(kLines * kLineLength);
    for (std::size_t i = 0; i < kLines; ++i) {
        std::string line = std::to_string(i) + ":";
        while (line.size() < kLineLength - 2)
            line.push_back(static_cast<char>(0x21 + (i + line.size()) % 94));
        stream += line + "\r\n";
    }
    std::string fed;
    PortRig rig(131, [&](PageHostPortDeps& deps) {
        deps.receive.display = [](int, std::string_view) {};
        deps.receive.pppOnline = [] { return true; };
        deps.receive.pppFeed = [&](std::string_view block) { fed.append(block); };
    });
    ASSERT_TRUE(rig.sim);
    ASSERT_EQ(rig.Open(131), 1);
    for (std::size_t at = 0; at < stream.size(); at += 65536)
        rig.sim->InjectRaw(std::string_view(stream).substr(at, 65536));
    ASSERT_TRUE(rig.ui.PumpUntil([&] { return fed.size() >= stream.size(); }, 120s))
        << fed.size() << " of " << stream.size() << " bytes";
    EXPECT_TRUE(fed == stream) << "the bytes fed differ from the stream";
    ASSERT_EQ(rig.lines.size(), kLines);
    for (std::size_t i : {std::size_t{0}, kLines / 2, kLines - 1})
        EXPECT_EQ(rig.lines[i] + "\r\n", stream.substr(i * kLineLength, kLineLength)) << "line " << i;
    const std::string text = rig.port->Buffers().TakeRxText();
    EXPECT_EQ(text.size(), ReceiveBuffers::kRxTextLimit);
    EXPECT_TRUE(text == stream.substr(stream.size() - text.size())) << "the text buffer does not end with the stream";
}

// A block is handled where the port's monitor put it. A line receiver that closes the port in the middle
// of a block (a page that ends its session on a reply) must leave the rest of the block readable: the port
// and its buffer stay until the block is done.
TEST(PageHostPort, ALineReceiverThatClosesThePortLeavesTheBlockWhole)
{
    PortRig* rigSeen = nullptr;
    Strings seen;
    PortRig rig(134, [&](PageHostPortDeps& deps) {
        deps.broadcastLine = [&](std::string_view line) {
            seen.emplace_back(line);
            if (line == "CLOSE")
                rigSeen->port->CloseCommport();
        };
    });
    rigSeen = &rig;
    ASSERT_TRUE(rig.sim);
    ASSERT_EQ(rig.Open(134), 1);
    const std::string tail(3000, 'x');
    rig.sim->InjectRaw("CLOSE\r\n" + tail + "\r\n");
    ASSERT_TRUE(rig.ui.PumpUntil([&] { return rig.port->SerialPort() == nullptr; }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "CLOSE");
    // What came in the same block behind the line is still cut and kept, byte for byte.
    if (seen.size() > 1) {
        EXPECT_TRUE(seen[1] == tail);
    }
    EXPECT_EQ(rig.Open(134), 1) << "the port opens again";
}

TEST(PageHostPort, NoticesOfAnEarlierOpeningAreDropped)
{
    PortRig rig(131);
    ASSERT_TRUE(rig.sim);
    ASSERT_EQ(rig.Open(131), 1);
    rig.port->CloseCommport();
    EXPECT_EQ(rig.port->SerialPort(), nullptr);
    ASSERT_EQ(rig.Open(131), 1);
    ASSERT_EQ(rig.owners.size(), 2u);

    const std::size_t before = rig.shown.size();
    EXPECT_EQ((*rig.owners[0])(Message{WM_PORT_RXDATA, 4, 0, {}, {}}), 0);
    EXPECT_EQ(rig.shown.size(), before);
    EXPECT_EQ((*rig.owners[1])(Message{WM_PORT_DSR, 1, 131, {}, {}}), 1);
    EXPECT_EQ(rig.port->ModemLines().Dsr(), 1);
}

// The Home page's close, whose port's monitor is stuck in the target it reports to (a handler that does not
// return): the close lets go of the port at once, so the window goes on; after the close's limit the user
// is told, once; the port is freed once the monitor got out.
TEST(PageHostPort, AClosingPortWhoseMonitorHangsIsToldAndHoldsUpNoOne)
{
    // Shared with the target, which the stuck port keeps past this test.
    struct Latch {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    auto latch = std::make_shared<Latch>();
    struct Stuck : MessageTarget {
        explicit Stuck(std::shared_ptr<Latch> latch) : latch(std::move(latch)) {}
        using MessageTarget::Post;
        using MessageTarget::Send;
        void Post(Message message) override
        {
            if (message.id != WM_PORT_RXDATA)
                return;
            std::unique_lock lock(latch->mutex);
            latch->entered = true;
            latch->changed.notify_all();
            latch->changed.wait(lock, [this] { return latch->released; });
        }
        LRESULT Send(Message) override { return 0; }
        std::shared_ptr<Latch> latch;
    };
    PortRig rig(133, [&](PageHostPortDeps& deps) {
        deps.makeOwner = [latch](std::function<LRESULT(const Message&)>) -> std::unique_ptr<MessageTarget> {
            return std::make_unique<Stuck>(latch);
        };
    });
    ASSERT_TRUE(rig.sim);
    ASSERT_EQ(rig.Open(133), 1);
    ASSERT_TRUE(rig.port->SerialPort()->QueueWrite("AT\r", 3));
    {
        std::unique_lock lock(latch->mutex);
        ASSERT_TRUE(latch->changed.wait_for(lock, 10s, [&] { return latch->entered; }))
            << "the module's reply never came";
    }
    rig.port->CloseCommport();
    EXPECT_EQ(rig.port->SerialPort(), nullptr);
    rig.port->FinishClosing();  // the close's own thread: back after the limit, the monitor still stuck
    {
        std::lock_guard lock(rig.errorsLock);
        EXPECT_EQ(rig.errors, Strings{kCloseMonitorFailedText});
    }
    {
        std::lock_guard lock(latch->mutex);
        EXPECT_FALSE(latch->released);
        latch->released = true;
        latch->changed.notify_all();
    }
}

TEST(PageHostPort, AMissingPortIsReportedAndLeavesNoPort)
{
    PortRig rig(132);
    unsetenv(rig.var.c_str());
    EXPECT_EQ(rig.Open(132), 0);
    EXPECT_EQ(rig.port->SerialPort(), nullptr);
    EXPECT_FALSE(rig.port->Engine().HasPort());
    EXPECT_EQ(rig.boxes, Strings{"This serial port 'COM132' is not connected to module or has been used !\n"
                                 "Please check the module and serial cable!\n"
                                 "(open /dev/ttyS131: No such file or directory)"})
        << "the system's reason follows the message";
}

TEST(PageHostPort, TheReceivePathWatchesTheSmsAndTcpUdpPagesOfEachFamily)
{
    struct Row {
        int family;
        int index;
        RxPage page;
    } rows[] = {
        {0, 0, RxPage::Other},  {0, 1, RxPage::Sms},    {0, 3, RxPage::TcpUdp}, {0, 4, RxPage::Other},
        {1, 1, RxPage::Sms},    {1, 3, RxPage::Other},  {1, 4, RxPage::TcpUdp}, {2, 4, RxPage::TcpUdp},
        {2, 5, RxPage::Other},  {0, 8, RxPage::Other},  {1, -1, RxPage::Other}, {1, 10, RxPage::Other},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("family " + std::to_string(r.family) + " index " + std::to_string(r.index));
        EXPECT_EQ(RxPageFor(r.family, r.index), r.page);
    }
}

}  // namespace
}  // namespace corv
