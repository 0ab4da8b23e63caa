#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "kestrow/engines/common/com_sync.h"
#include "kestrow/engines/common/com_thr.h"
#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/tests/pty_fixture.h"

namespace corv::kestrow::com_port_test {
namespace {

using namespace std::chrono_literals;
using testing::PtyPort;
using testing::WaitUntil;
using Bytes = std::vector<std::uint8_t>;

class NoticeRecorder {
public:
    NoticeRecorder()
    {
        SetNoticeHandler([this](const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_texts.push_back(text);
        });
    }
    ~NoticeRecorder() { SetNoticeHandler({}); }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

Bytes Pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

void Configure(CComThr& port, int com)
{
    port.comPort = com;
    port.baudRate = 115200;
    port.byteSize = 8;
    port.dtrControl = 1;
    port.rtsControl = 1;
}

TEST(CComThrBuffer, BoundaryReadAndDiscard)
{
    NoticeRecorder notices;
    CComThr port;
    COM_THR_BUFFER& b = port.recvBuffer;
    b.bufferId = 2;
    CComThr::Buffer_Init(b);
    const Bytes block = Pattern(3072);
    EXPECT_FALSE(port.BufferAdd(b, block.data(), 3072));
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(notices.Texts(), std::vector<std::string>{"FAIL, Buffer 2 thr add data failed!"});
    EXPECT_TRUE(port.BufferAdd(b, block.data(), 3071));
    EXPECT_FALSE(port.BufferAdd(b, block.data(), 1));

    std::uint8_t out[4000];
    struct Step {
        const char* name;
        int take;      // BufferRead of this many, or -n: BufferDiscard of n
        int returned;  // BufferRead's result
        int left;
        int front;     // index into block of the byte now first, or -1 when empty
    };
    const Step steps[] = {
        {"read some", 100, 100, 2971, 100},
        {"discard some", -71, 0, 2900, 171},
        {"read more than held", 4000, 2900, 0, -1},
        {"read on empty", 10, 0, 0, -1},
        {"discard on empty", -5, 0, 0, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        int before = b.count;
        if (s.take >= 0) {
            EXPECT_EQ(port.BufferRead(b, out, s.take), s.returned);
            if (s.returned > 0) {
                EXPECT_EQ(Bytes(out, out + s.returned),
                          Bytes(block.begin() + (3071 - before), block.begin() + (3071 - before) + s.returned));
            }
        } else {
            port.BufferDiscard(b, -s.take);
        }
        EXPECT_EQ(b.count, s.left);
        if (s.front >= 0) {
            EXPECT_EQ(b.data[0], block[static_cast<std::size_t>(s.front)]);
        }
    }
    // Discarding more than held empties the buffer.
    ASSERT_TRUE(port.BufferAdd(b, block.data(), 10));
    port.BufferDiscard(b, 50);
    EXPECT_EQ(b.count, 0);
}

TEST(CComThr, OpenCloseStates)
{
    PtyPort pty(211);
    ASSERT_FALSE(pty.path.empty());
    CComThr port;
    Configure(port, 219);  // nothing behind COM219
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.ErrorText().rfind("FAIL, Open thr com 219 failed, error:0x", 0), 0u) << port.ErrorText();
    EXPECT_FALSE(port.IsOpen());
    port.Close();  // closed: nothing happens

    port.stopBits = 1;  // one and a half stop bits: the settings cannot be applied
    port.comPort = 211;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.ErrorText(), "FAIL, Config com 211 state failed!");
    EXPECT_FALSE(port.IsOpen());

    port.stopBits = 0;
    ASSERT_TRUE(port.Open()) << port.ErrorText();  // after failed opens, from the closed state
    port.baudRate = 9600;
    EXPECT_TRUE(port.Open());  // already open: true, settings untouched
    EXPECT_EQ(port.hComm->Current()->baud, 115200);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close();
}

TEST(CComThr, ReceivesInOrderAndKeepsWhatDoesNotFitInTheDriver)
{
    NoticeRecorder notices;
    PtyPort pty(212);
    CComThr port;
    Configure(port, 212);
    std::atomic<int> blocks{0};
    port.onRecv = [&](CComThr&) { ++blocks; };
    ASSERT_TRUE(port.Open()) << port.ErrorText();

    // 1300 bytes at once come in blocks of at most 512 and in order.
    const Bytes burst = Pattern(1300);
    pty.Send(burst);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(port.recvBuffer.mutex);
            return port.recvBuffer.count == 1300;
        },
        2s));
    EXPECT_GE(blocks.load(), 3);
    Bytes got(1300);
    EXPECT_EQ(port.BufferRead(port.recvBuffer, got.data(), 1300), 1300);
    EXPECT_EQ(got, burst);
    port.Request_Read();

    // More than the buffer holds while nobody takes anything: it fills to 3071 and the rest waits in the
    // driver; once the consumer takes bytes and asks, the rest follows. Nothing is lost.
    const Bytes flood = Pattern(5000);
    pty.Send(flood);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(port.recvBuffer.mutex);
            return port.recvBuffer.count == 3071;
        },
        2s));
    EXPECT_TRUE(WaitUntil([&] { return port.readPending.load() == 0; }, 1s));
    Bytes all;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::uint8_t chunk[1000];
            int n = port.BufferRead(port.recvBuffer, chunk, 1000);
            all.insert(all.end(), chunk, chunk + n);
            if (n > 0)
                port.Request_Read();
            return all.size() >= flood.size();
        },
        3s));
    EXPECT_EQ(all, flood);
    EXPECT_TRUE(notices.Texts().empty());
    port.Close();
}

TEST(CComThr, WritesAndBoundsAStalledLine)
{
    PtyPort pty(213);
    CComThr port;
    Configure(port, 213);
    std::atomic<int> stop{-1};
    port.stopRequest = &stop;
    std::vector<std::uint32_t> sent;
    std::mutex sentMutex;
    port.onSend = [&](CComThr&, std::uint32_t count, const std::uint8_t*) {
        std::lock_guard lock(sentMutex);
        sent.push_back(count);
    };
    ASSERT_TRUE(port.Open()) << port.ErrorText();

    const Bytes packet = Pattern(300);
    EXPECT_TRUE(port.WriteDirect(packet.data(), 300));
    EXPECT_EQ(pty.Receive(300, 2s), packet);

    // Through the write thread: 2500 queued bytes go out in chunks of at most 1100.
    const Bytes queued = Pattern(2500);
    ASSERT_TRUE(port.BufferAdd(port.sendBuffer, queued.data(), 2500));
    port.hWriteRequestEvent.Set();
    EXPECT_EQ(pty.Receive(2500, 2s), queued);
    {
        std::lock_guard lock(sentMutex);
        EXPECT_EQ(sent, (std::vector<std::uint32_t>{0, 1100, 1100, 300}));
    }

    // A line that holds off the sender: the direct write gives up at its limit, and at once on a stop.
    pty.HoldOutput(true);
    EXPECT_FALSE(port.WriteDirect(packet.data(), 100));
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop = 1;
    });
    const Bytes big = Pattern(200000);
    EXPECT_FALSE(port.WriteDirect(big.data(), static_cast<std::uint32_t>(big.size())));
    stopper.join();

    // Close while the write thread's write is pending: it returns, both threads ended.
    ASSERT_TRUE(port.BufferAdd(port.sendBuffer, queued.data(), 1000));
    port.hWriteRequestEvent.Set();
    std::this_thread::sleep_for(50ms);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    pty.HoldOutput(false);
}

// The line's error counts turn into the comm-error bits, and each bit into its name through the hooks, in
// the order of the bits; onCommError gets all of them once.
TEST(CComThr, LineErrorsBecomeCommErrorBitsAndNames)
{
    struct Row {
        const char* name;
        LINE_ERROR_COUNTS now;
        std::uint32_t bits;
        std::vector<std::string> names;
    };
    const LINE_ERROR_COUNTS before{2, 3, 4, 5, 6};
    const Row rows[] = {
        {"nothing new", before, 0, {}},
        {"a framing error", {3, 3, 4, 5, 6}, 0x0008, {"CE_FRAME"}},
        {"input buffer overflowed", {2, 3, 4, 5, 9}, 0x0001, {"CE_RXOVER"}},
        {"every kind", {9, 9, 9, 9, 9}, 0x001F, {"CE_RXOVER", "CE_OVERRUN", "CE_RXPARITY", "CE_FRAME", "CE_BREAK"}},
        {"overrun and break", {2, 4, 4, 6, 6}, 0x0012, {"CE_OVERRUN", "CE_BREAK"}},
        {"counters started again", {0, 0, 0, 0, 0}, 0x001F, {"CE_RXOVER", "CE_OVERRUN", "CE_RXPARITY", "CE_FRAME", "CE_BREAK"}},
    };
    CComThr port;
    std::vector<std::string> names;
    std::vector<std::uint32_t> reported;
    port.onCommErrorName = [&](CComThr&, const std::string& name) { names.push_back(name); };
    port.onCommError = [&](CComThr&, std::uint32_t bits) { reported.push_back(bits); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        names.clear();
        reported.clear();
        const std::uint32_t bits = Comm_Error_Bits(before, row.now);
        EXPECT_EQ(bits, row.bits);
        port.ReportCommErrors(bits);
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(reported, std::vector<std::uint32_t>{row.bits});
    }
    // The bits the line does not give keep their names too.
    names.clear();
    port.ReportCommErrors(0x8000 | 0x1000 | 0x0800 | 0x0400 | 0x0200 | 0x0100);
    EXPECT_EQ(names, (std::vector<std::string>{"CE_TXFULL", "CE_PTO", "CE_IOE", "CE_DNS", "CE_OOP", "CE_MODE"}));
}

// A break asked of the write thread is set on the line and taken off again, and the thread still writes what
// is queued after it. A chunk the line does not take (its far end gone while the line holds off the sender)
// ends the thread's write with its text and reports the line's errors (a pseudo-terminal counts none: no bits).
TEST(CComThr, WriteThreadSendsABreakThenWritesAndReportsAChunkNotTaken)
{
    PtyPort pty(218);
    CComThr port;
    Configure(port, 218);
    std::mutex mutex;
    std::vector<std::uint32_t> reported;
    std::vector<std::uint32_t> chunks;
    int names = 0;
    port.onCommError = [&](CComThr&, std::uint32_t bits) {
        std::lock_guard lock(mutex);
        reported.push_back(bits);
    };
    port.onCommErrorName = [&](CComThr&, const std::string&) {
        std::lock_guard lock(mutex);
        ++names;
    };
    port.onSend = [&](CComThr&, std::uint32_t count, const std::uint8_t*) {
        std::lock_guard lock(mutex);
        chunks.push_back(count);
    };
    ASSERT_TRUE(port.Open()) << port.ErrorText();

    port.hBreakRequestEvent.Set();
    ASSERT_TRUE(WaitUntil([&] { return !port.hBreakRequestEvent.IsSet(); }, 5s)) << "the break was never taken";
    const Bytes after = Pattern(700);
    ASSERT_TRUE(port.BufferAdd(port.sendBuffer, after.data(), 700));
    port.hWriteRequestEvent.Set();
    EXPECT_EQ(pty.Receive(700, 5s), after);

    pty.HoldOutput(true);
    const Bytes held = Pattern(500);
    ASSERT_TRUE(port.BufferAdd(port.sendBuffer, held.data(), 500));
    port.hWriteRequestEvent.Set();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return chunks.size() == 3;  // the thread's start, the 700 bytes, the 500 bytes
    }, 5s));
    ::close(pty.master);
    pty.master = -1;
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return !reported.empty();
    }, 10s)) << port.ErrorText();
    EXPECT_EQ(port.ErrorText(), "FAIL, WriteFile else error");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(chunks, (std::vector<std::uint32_t>{0, 700, 500}));
        EXPECT_EQ(reported, std::vector<std::uint32_t>{0});
        EXPECT_EQ(names, 0);
    }
    port.Close();
}

TEST(CComSync, ReadsWritesAndBuffer)
{
    PtyPort pty(214);
    CComSync port;
    port.comPort = 214;
    port.baudRate = 115200;
    ASSERT_TRUE(port.Open(100)) << port.errorText;
    EXPECT_EQ(port.pktBuff.Total_Size, 6144u);
    const SerialSettings current = *port.hComm->Current();
    EXPECT_EQ(current.parity, Parity::None);
    EXPECT_EQ(current.stopBits, 1);

    // Nothing queued: true, buffer untouched.
    EXPECT_TRUE(port.Read_Byte_Sync());
    EXPECT_EQ(port.pktBuff.Data_Length, 0u);
    // Minimum 0 still makes one read and succeeds.
    EXPECT_TRUE(port.Read_Byte_Sync_V2(0, 1));

    pty.Send({1, 2, 3});
    ASSERT_TRUE(WaitUntil([&] { return *port.hComm->InputWaiting() == 3; }, 1s));
    EXPECT_TRUE(port.Read_Byte_Sync());
    EXPECT_EQ(Bytes(port.pktBuff.ucp_Buff, port.pktBuff.ucp_Buff + port.pktBuff.Data_Length), (Bytes{1, 2, 3}));

    // Bytes that come in pieces are collected up to the minimum.
    std::thread module([&] {
        pty.Send({4, 5});
        std::this_thread::sleep_for(150ms);
        pty.Send({6, 7, 8, 9});
    });
    EXPECT_TRUE(port.Read_Byte_Sync_V2(5, 2)) << port.errorText;
    module.join();
    EXPECT_EQ(port.pktBuff.Data_Length, 9u);
    EXPECT_FALSE(port.Read_Byte_Sync_V2(1, 1));
    EXPECT_EQ(port.errorText, "FAIL, Read_Byte_Sync_V2 timeout");

    // Open on an open port keeps what was received.
    EXPECT_TRUE(port.Open(100));
    EXPECT_EQ(port.pktBuff.Data_Length, 9u);

    EXPECT_TRUE(port.WriteLine("OUTP ON"));
    EXPECT_EQ(pty.Receive(9, 1s), (Bytes{'O', 'U', 'T', 'P', ' ', 'O', 'N', '\r', '\n'}));
    EXPECT_TRUE(pty.Receive(1, 100ms).empty());

    // A write that the held line cuts short is a failure, not a success.
    pty.HoldOutput(true);
    const Bytes packet = Pattern(100);
    EXPECT_FALSE(port.Write(packet.data(), 100));
    EXPECT_EQ(port.errorText.rfind("FATL, WriteFile Error = ", 0), 0u);
    EXPECT_FALSE(port.WriteLine(std::string(100, 'A')));
    EXPECT_EQ(port.errorText, "WriteFile Error = " + std::to_string(ETIMEDOUT));
    pty.HoldOutput(false);

    // More than the buffer keeps: the byte reads say so.
    auto take = [&](std::size_t n) {
        pty.Send(Pattern(n));
        EXPECT_TRUE(WaitUntil([&] { return *port.hComm->InputWaiting() == n; }, 10s));
        return port.Read_Byte_Sync();
    };
    PKT_BUFF_DEL_ALL(&port.pktBuff);
    EXPECT_TRUE(take(3000)) << port.errorText;
    EXPECT_FALSE(take(3200));
    EXPECT_EQ(port.errorText, "FAIL, Read_Byte_Sync, COM buff add byte error!");
    PKT_BUFF_DEL_ALL(&port.pktBuff);
    EXPECT_TRUE(take(3000)) << port.errorText;
    EXPECT_TRUE(take(3143)) << port.errorText;
    EXPECT_FALSE(port.Read_Byte_Sync_V2(1, 1));
    EXPECT_EQ(port.errorText, "FAIL, Read_Byte_Sync_V2, COM buff add byte error!");
    PKT_BUFF_DEL_ALL(&port.pktBuff);

    port.Close();
    EXPECT_EQ(port.pktBuff.ucp_Buff, nullptr);
    ASSERT_TRUE(port.Open(100));
    EXPECT_EQ(port.pktBuff.Data_Length, 0u);
    port.Close();

    CComSync noRate;
    noRate.comPort = 214;
    noRate.baudRate = 0;
    EXPECT_FALSE(noRate.Open(100));
    EXPECT_EQ(noRate.errorText, "FAIL, Could not set comm state!");

    CComSync missing;
    missing.comPort = 218;
    missing.baudRate = 115200;
    EXPECT_FALSE(missing.Open(100));
    // Nothing in the port map: COM218 is the machine's ttyS217, which it has not.
    EXPECT_EQ(missing.errorText,
              "FAIL, Open com port 218 failed! COM218 (/dev/ttyS217): " + std::string(std::strerror(ENOENT)));
}

// A port that cannot be opened because nothing serial stands at its path: each of the three openers names the
// port, its path and what stands there after its own failure text.
TEST(PortOpeners, NameThePortThatIsNotThereWithItsPathAndWhy)
{
    constexpr int kCom = 217;
    char pattern[] = "/tmp/kestrow-port-reasons-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string gone = (dir / "ttyACM-gone").string();
    std::filesystem::create_symlink(gone, dir / "by-id");
    std::filesystem::create_symlink(dir / "by-id", dir / "bench-port");
    std::ofstream(dir / "notes.txt") << "not a port\n";
    struct Case {
        const char* name;
        std::string path;
        std::string why;  // after "COM217 (<path>)"
    } const cases[] = {
        {"nothing at the path", (dir / "none").string(), ": " + std::string(std::strerror(ENOENT))},
        {"a link to a link to a device that has gone", (dir / "bench-port").string(),
         " is gone: it leads to " + gone + ", which is not there"},
        {"a plain file", (dir / "notes.txt").string(), " is not a serial device"},
    };
    const std::string variable = "CORV_PORT_COM" + std::to_string(kCom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv(variable.c_str(), c.path.c_str(), 1);
        const std::string reason = "COM217 (" + c.path + ")" + c.why;
        CComSync sync;
        sync.comPort = kCom;
        sync.baudRate = 115200;
        EXPECT_FALSE(sync.Open(100));
        EXPECT_EQ(sync.errorText, "FAIL, Open com port 217 failed! " + reason);
        CComThr thr;
        Configure(thr, kCom);
        EXPECT_FALSE(thr.Open());
        EXPECT_EQ(thr.ErrorText().substr(thr.ErrorText().find('!') + 1), " " + reason) << thr.ErrorText();
        SIMPLE_COM simple;
        simple.comPort = kCom;
        simple.baudRate = 115200;
        EXPECT_FALSE(Open_Com_Simple(&simple));
        EXPECT_EQ(simple.errorText, "FAIL, Open com port 217 failed! " + reason);
    }
    ::unsetenv(variable.c_str());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corv::kestrow::com_port_test
