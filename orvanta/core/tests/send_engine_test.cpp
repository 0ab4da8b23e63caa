/*
 * Drives SendEngine's send methods and checks the bytes that reach the port, the timing of the
 * pieces, the echo shown and the errors returned. A Fixture joins an engine to a fake clock and a
 * recording port; a test calls the engine and then compares what the port and the callbacks
 * collected. The concurrency tests build their own engine, since they need a port that blocks or a
 * simulated modem. Pauses between pieces pass on the fake clock, so they can be checked to the
 * millisecond.
 */
#include "orvanta/core/send_engine.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

using Strings = std::vector<std::string>;

// Records what reaches the port and when, on the engine's clock.
class RecordingPort : public AtPort {
public:
    explicit RecordingPort(FakeClock& clock) : m_clock(clock), m_start(clock.Now()) {}
    Status QueueWrite(std::string_view bytes) override
    {
        std::lock_guard lock(m_mutex);
        auto at = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now() - m_start).count();
        // Size and time in one string, the time counted from the port's construction: the two
        // writes of a 1025-byte text become "1024@0" and "1@100".
        pieces.push_back(std::to_string(bytes.size()) + "@" + std::to_string(at));
        data += bytes;
        return {};
    }
    std::mutex m_mutex;
    Strings pieces;
    std::string data;

private:
    FakeClock& m_clock;
    std::chrono::steady_clock::time_point m_start;
};

struct Fixture {
    explicit Fixture(bool showSendData = true)
    {
        SendEngineDeps deps;
        deps.clock = &clock;
        deps.display = [this](int kind, std::string_view text) {
            std::lock_guard lock(mutex);
            displays.push_back(std::to_string(kind) + ":" + std::string(text));
        };
        // Captured by value: the engine may call this after the constructor's parameter is gone.
        deps.showSendData = [showSendData] { return showSendData; };
        deps.debugLog = [this](std::string_view line) { logs.emplace_back(line); };
        engine = std::make_unique<SendEngine>(std::move(deps));
        port = std::make_shared<RecordingPort>(clock);
        engine->AttachPort(port);
    }
    // Members are destroyed in reverse order, so the engine goes before the clock it points to and
    // before the mutex and lists its callbacks use. Keep the engine declared after them.
    FakeClock clock;
    std::mutex mutex;
    Strings displays;
    Strings logs;
    std::unique_ptr<SendEngine> engine;
    std::shared_ptr<RecordingPort> port;
};

TEST(SendEnginePieces, LongTextsGoOutInPausedPieces)
{
    struct Case {
        std::size_t length;
        Strings pieces;  // size@ms on the engine's clock
        long long totalMs;
    };
    // Up to 1024 bytes go out in one write without a pause. A longer text pauses 100 ms after each
    // full piece, even when nothing follows: 2048 bytes end at 200 ms though the last write was at
    // 100, while the 952-byte rest of 3000 adds no pause.
    const Case cases[] = {
        {1, {"1@0"}, 0},
        {1024, {"1024@0"}, 0},
        {1025, {"1024@0", "1@100"}, 100},
        {2048, {"1024@0", "1024@100"}, 200},
        {3000, {"1024@0", "1024@100", "952@200"}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Fixture f;
        auto start = f.clock.Now();
        std::string text(c.length, 'x');
        ASSERT_TRUE(f.engine->SendBytes(text));
        EXPECT_EQ(f.port->pieces, c.pieces);
        EXPECT_EQ(f.port->data, text);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(f.clock.Now() - start).count(), c.totalMs);
    }
}

TEST(SendEngineEcho, WhatIsSentAndWhatIsShown)
{
    // Selects the send method the switch below calls. EchoOn and EchoOff pass an explicit flag,
    // and their text rows set showSendData the other way round to show that the flag decides.
    enum Op { Command, Quiet, EchoOn, EchoOff, Script };
    struct Case {
        const char* name;
        Op op;
        SendMode mode;
        bool crlf;
        bool showSendData;
        std::string text;
        std::string sent;
        Strings displays;
    };
    // Hex text is decoded before CR LF is added, so "41 54" becomes "AT\r\n". The length 3 for
    // "A\0B" is needed because a std::string made from a plain literal ends at the first zero
    // byte.
    const std::vector<Case> cases = {
        {"command shows what it sends, CR LF included", Command, SendMode::Text, true, true, "AT", "AT\r\n",
         {"0:AT\r\n"}},
        {"command without showsenddata", Command, SendMode::Text, true, false, "AT", "AT\r\n", {}},
        {"command in hex never echoes", Command, SendMode::Hex, true, true, "41 54", "AT\r\n", {}},
        {"hex keeps zero bytes", Command, SendMode::Hex, false, true, "41 00 42", std::string("A\0B", 3), {}},
        {"quiet never echoes", Quiet, SendMode::Text, false, true, "AT", "AT", {}},
        {"echo flag set", EchoOn, SendMode::Text, true, false, "ATI", "ATI\r\n", {"0:ATI\r\n"}},
        {"echo flag clear", EchoOff, SendMode::Text, true, true, "ATI", "ATI\r\n", {}},
        {"echo flag in hex", EchoOn, SendMode::Hex, false, true, "41", "A", {}},
        {"script text", Script, SendMode::Text, true, true, "AT", "AT\r\n", {"0:AT\r\n"}},
        {"script hex shows the text form without Ctrl+Z", Script, SendMode::Hex, false, true, "68 69 1a",
         "hi\x1a", {"0:hi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.showSendData);
        Status s;
        switch (c.op) {
        case Command: s = f.engine->SendCommand(c.text, c.mode, c.crlf); break;
        case Quiet: s = f.engine->SendCommandQuiet(c.text, c.mode, c.crlf); break;
        case EchoOn: s = f.engine->SendCommandEcho(c.text, c.mode, c.crlf, true); break;
        case EchoOff: s = f.engine->SendCommandEcho(c.text, c.mode, c.crlf, false); break;
        case Script: s = f.engine->SendScriptCommand(c.text, c.mode, c.crlf); break;
        }
        EXPECT_TRUE(s.ok());
        EXPECT_EQ(f.port->data, c.sent);
        EXPECT_EQ(f.displays, c.displays);
    }
}

TEST(SendEngineErrors, NothingIsSentWhenItCannotBe)
{
    Fixture f;
    // G is no hex digit. The command is refused as a whole, so not even the CR LF asked for goes
    // out, as the empty data below shows.
    auto invalidHex = f.engine->SendCommand("4G", SendMode::Hex, true);
    ASSERT_FALSE(invalidHex.ok());
    EXPECT_EQ(invalidHex.error().kind, ErrorKind::Malformed);
    auto badMode = f.engine->SendCommand("AT", static_cast<SendMode>(2), true);
    ASSERT_FALSE(badMode.ok());
    EXPECT_EQ(badMode.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(f.port->data, "");
    EXPECT_TRUE(f.displays.empty());

    std::weak_ptr<RecordingPort> weak = f.port;
    // The fixture's own reference has to go first. After that only the engine can keep the port
    // alive, and the weak pointer shows whether it let go.
    f.port.reset();
    EXPECT_NE(f.engine->DetachPort(), nullptr);
    EXPECT_TRUE(weak.expired()) << "the engine keeps no reference after detaching";
    for (auto s : {f.engine->SendCommand("AT", SendMode::Text, true), f.engine->SendBytes("x"),
                   f.engine->SendByte('\x1a'), f.engine->SendScriptCommand("AT", SendMode::Text, true)}) {
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, ErrorKind::NotFound);
    }
    EXPECT_TRUE(f.displays.empty()) << "no port: not even the echo";
}

TEST(SendEngineErrors, ToolkitCommandsGoToTheDebugLog)
{
    Fixture f;
    ASSERT_TRUE(f.engine->SendCommand("AT+JSTKGI=1", SendMode::Text, true));
    ASSERT_TRUE(f.engine->SendCommand("AT+JSTKRSP=\"x\"", SendMode::Text, true));
    ASSERT_TRUE(f.engine->SendCommandQuiet("AT+JSTKGI=2", SendMode::Text, true));
    // The quiet command is missing from the log although it is a toolkit command too, and a logged
    // line ends in \n, not in the CR LF that is sent.
    EXPECT_EQ(f.logs, (Strings{"[SerialPort][send]: AT+JSTKGI=1\n", "[SerialPort][send]: AT+JSTKRSP=\"x\"\n"}));
}

TEST(SendEngineConcurrency, DetachWaitsForTheSendInProgress)
{
    // A port whose first write blocks until released: the detach must not return while the sender is
    // still inside the port.
    struct GatedPort : AtPort {
        // Manual reset keeps both events set: once released, the second and third write pass
        // without waiting.
        Event entered{Event::Mode::ManualReset};
        Event release{Event::Mode::ManualReset};
        std::atomic<int> writes{0};
        Status QueueWrite(std::string_view) override
        {
            entered.Set();
            release.Wait(5s);
            ++writes;
            return {};
        }
    };
    FakeClock clock;
    SendEngineDeps deps;
    deps.clock = &clock;
    SendEngine engine(std::move(deps));
    auto port = std::make_shared<GatedPort>();
    engine.AttachPort(port);
    std::thread sender([&] { EXPECT_TRUE(engine.SendBytes(std::string(3000, 'a'))); });
    ASSERT_TRUE(port->entered.Wait(5s));
    std::atomic<bool> detached{false};
    std::thread closer([&] {
        auto gone = engine.DetachPort();
        detached = true;
        // 3000 bytes make three writes (1024, 1024, 952). Three, not one, means the detach waited
        // for the whole send and not just for the write it found in progress.
        EXPECT_EQ(port->writes.load(), 3);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(detached.load());
    port->release.Set();
    sender.join();
    closer.join();
    EXPECT_TRUE(detached.load());
}

TEST(SendEngineConcurrency, TwoSendersNeverInterleaveOnThePty)
{
    FakeClock clock;
    SendEngineDeps deps;
    deps.clock = &clock;
    testing::SimRig rig(std::move(deps));
    ASSERT_TRUE(rig.ok());
    rig.sim->SetByteHandler([](modemsim::ModemSim&, std::string_view) {});  // raw: collect only
    std::thread a([&] { EXPECT_TRUE(rig.engine.SendBytes(std::string(3000, 'A'))); });
    std::thread b([&] { EXPECT_TRUE(rig.engine.SendBytes(std::string(3000, 'B'))); });
    a.join();
    b.join();
    ASSERT_TRUE(rig.sim->WaitForReceived(6000, 5s));
    std::string got = rig.sim->Received();
    ASSERT_EQ(got.size(), 6000u);
    // Either sender may win, so the first byte decides the expected order; after that a single A
    // among the Bs, or the reverse, fails.
    std::string expected = got[0] == 'A' ? std::string(3000, 'A') + std::string(3000, 'B')
                                         : std::string(3000, 'B') + std::string(3000, 'A');
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace corv
