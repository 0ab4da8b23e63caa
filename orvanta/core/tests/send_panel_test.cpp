// The send panel's logic: the exact bytes of every send mode and special character, the command field's
// conversions, the pieces of a file send against a recording port, and whole file sends through a pty to a
// reader that pauses the sender with XOFF or goes away.
#pragma GCC diagnostic ignored "-Wrestrict"
#include "orvanta/core/file_sender.h"
#include "orvanta/core/send_panel_logic.h"
#include "orvanta/core/serial_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace corv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Input and expected result of one SendOncePayload call. An empty optional in `shown` means that
// nothing is displayed, which differs from displaying an empty string.
struct SendRow {
    const char* name;
    int mode;
    std::string field;
    bool withEnter;
    bool showSendData;
    int special;
    std::string bytes;
    std::optional<std::string> shown;
};

TEST(SendPanelPayload, ExactBytesOfEveryModeAndShownText)
{
    // Hex input is shown whatever showSendData says, and a zero byte is shown as a space while the
    // sent bytes keep it: "00 41 " sends 0x00 0x41 and shows " A". A special character ignores the
    // field, the enter flag and showSendData; index 25 gives 0x1a and -1 gives a zero byte. File
    // mode succeeds with no bytes. The `s` suffix keeps zero bytes in the expected strings.
    const SendRow rows[] = {
        {"text with enter, shown", kSendModeText, "AT", true, true, 0, "AT\r\n", "AT\r\n"},
        {"text not shown", kSendModeText, "AT+CSQ", false, false, 0, "AT+CSQ", std::nullopt},
        {"text keeps UTF-8 bytes", kSendModeText, "\xc3\xa4", false, false, 0, "\xc3\xa4", std::nullopt},
        {"hex with enter always shown", kSendModeHex, "41 54 ", true, false, 0, "AT\r\n", "AT\r\n"},
        {"hex keeps 00", kSendModeHex, "00 41 ", false, false, 0, "\0A"s, " A"},
        {"hex upper case", kSendModeHex, "4A 4b", false, false, 0, "JK", "JK"},
        {"empty hex with enter", kSendModeHex, "", true, false, 0, "\r\n", "\r\n"},
        {"special ctrl+z", kSendModeSpecial, "ignored", true, true, 25, "\x1a", std::nullopt},
        {"special without selection", kSendModeSpecial, "", false, false, -1, "\0"s, std::nullopt},
        {"file mode sends nothing", kSendModeFile, "AT", true, true, 0, "", std::nullopt},
    };
    for (const SendRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto data = SendOncePayload(row.mode, row.field, row.withEnter, row.showSendData, row.special);
        ASSERT_TRUE(data) << data.error().text;
        EXPECT_EQ(data->bytes, row.bytes);
        EXPECT_EQ(data->shown, row.shown);
    }
}

TEST(SendPanelPayload, HexWithANonHexCharacterIsRefusedNotSentAsGarbage)
{
    // A space may separate the digits, but a tab may not. A bad digit after a valid byte still
    // refuses the whole field, so 0x41 is not sent alone.
    for (const char* field : {"41 zz", "4g", "41\t54"}) {
        SCOPED_TRACE(field);
        auto data = SendOncePayload(kSendModeHex, field, true, true, 0);
        ASSERT_FALSE(data);
        EXPECT_NE(data.error().text.find("invalid hex digit"), std::string::npos);
    }
    EXPECT_FALSE(PeriodicPayload(kSendModeHex, "4x", false));
}

TEST(SendPanelPayload, SpecialCharacterTable)
{
    struct Row {
        int index;
        const char* label;
        std::uint8_t byte;
    };
    // The two letter rows follow byte = index + 1, so 25 gives 0x1a; named characters start at 26.
    // Index 37 has an empty label and gives the same zero byte as NULL, so only the label tells
    // the two apart.
    const Row rows[] = {{0, "CTRL+A", 0x01},  {25, "CTRL+Z", 0x1a}, {26, "NULL", 0x00},
                        {27, "SOH", 0x01},    {34, "BACKSPACE", 0x08}, {35, "NAK", 0x15},
                        {36, "ESC", 0x1b},    {37, "", 0x00}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(SpecialCharLabel(row.index), row.label);
        EXPECT_EQ(SpecialCharByte(row.index), row.byte);
    }
    EXPECT_EQ(SpecialCharLabel(kSpecialCharInitial), "CTRL+Z");
}

TEST(SendPanelPayload, CommandFieldConvertsBothWaysAndPeriodicKeepsZeroBytes)
{
    auto hex = CommandFieldToHex("AT\r\n");
    ASSERT_TRUE(hex);
    // The line break appears twice: as its bytes 0d 0a and as a real break after them. The way
    // back skips the real one, so the result has one CR LF and not two.
    EXPECT_EQ(*hex, "41 54 0d 0a \r\n");
    auto text = CommandFieldToText(*hex);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "AT\r\n");
    EXPECT_EQ(*CommandFieldToHex(""), "");
    EXPECT_EQ(*CommandFieldToText(""), "");
    EXPECT_FALSE(CommandFieldToText("41 q"));

    // Zero bytes at both ends survive, and CR LF is added after the last: 00 41 00 gives five
    // bytes.
    EXPECT_EQ(*PeriodicPayload(kSendModeHex, "00 41 00", true), "\0A\0\r\n"s);
    EXPECT_EQ(*PeriodicPayload(kSendModeText, "AT", false), "AT");
}

// Records every piece; the written state of each follows a script.
class RecordingPort : public FileSendPort {
public:
    std::vector<std::string> pieces;
    int failWriteAt = -1;   // the piece whose write is refused
    int failWaitAt = -1;    // the piece after which the port fails
    int pendingWaits = 0;   // waits that answer Pending before each Written
    int waits = 0;

    Status Write(std::string_view bytes) override
    {
        if (static_cast<int>(pieces.size()) == failWriteAt)
            return Error::Make(ErrorKind::System, "COM3 failed");
        pieces.emplace_back(bytes);
        return {};
    }
    // Ignores the time-out and answers at once. It judges the last accepted piece, so it has to be
    // called after a successful write: with no pieces, size - 1 is -1 and equals the default
    // failWaitAt.
    Wait WaitWritten(std::chrono::milliseconds) override
    {
        if (static_cast<int>(pieces.size()) - 1 == failWaitAt)
            return Wait::Failed;
        // With pendingWaits = 2 the counts 0 and 1 answer Pending and the third call answers
        // Written.
        if (waits++ < pendingWaits)
            return Wait::Pending;
        waits = 0;
        return Wait::Written;
    }
};

std::vector<std::size_t> Sizes(const std::vector<std::string>& pieces)
{
    std::vector<std::size_t> sizes;
    for (const auto& p : pieces)
        sizes.push_back(p.size());
    return sizes;
}

TEST(FileSendPieces, PieceSizesAndProgressFollowTheFlowControl)
{
    struct Row {
        const char* name;
        std::size_t fileSize;
        int flowctrl;
        int portbuffer;
        std::vector<std::size_t> pieces;
        std::vector<int> percents;
    };
    // Software flow (2) uses 64-byte pieces although portbuffer is 2048. Percentages are cut, not
    // rounded: 2048 of 5000 is 40.96 and reads 40, and 2048 of 2049 reads 99, so 100 appears only
    // with the last byte. An empty file ends as Done without a write or a progress call.
    const Row rows[] = {
        {"software flow, 100 bytes", 100, 2, 2048, {64, 36}, {64, 100}},
        {"software flow, 128 bytes", 128, 2, 2048, {64, 64}, {50, 100}},
        {"shorter than a piece", 30, 0, 2048, {30}, {100}},
        {"hardware flow uses portbuffer", 5000, 1, 2048, {2048, 2048, 904}, {40, 81, 100}},
        {"portbuffer not set reads as 2048", 2049, 0, 0, {2048, 1}, {99, 100}},
        {"empty file", 0, 0, 2048, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string data(row.fileSize, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        RecordingPort port;
        // Makes the sender ask three times per piece; if it wrote again on Pending, the piece list
        // would show repeats.
        port.pendingWaits = 2;
        std::vector<int> percents;
        std::vector<std::uint64_t> sent;
        FileSendHooks hooks;
        hooks.progress = [&](std::uint64_t s, int p) {
            sent.push_back(s);
            percents.push_back(p);
        };
        const FileSendOutcome out = SendInPieces(data, FileSendPieceSize(row.flowctrl, row.portbuffer), port, hooks);
        EXPECT_EQ(out.end, FileSendEnd::Done);
        EXPECT_EQ(out.sent, row.fileSize);
        EXPECT_EQ(Sizes(port.pieces), row.pieces);
        EXPECT_EQ(percents, row.percents);
        std::string joined;
        for (const auto& p : port.pieces)
            joined += p;
        EXPECT_EQ(joined, data);
        if (!sent.empty()) {
            EXPECT_EQ(ProgressBytesText(sent.back()), std::to_string(row.fileSize) + " Bytes");
        }
    }
}

TEST(FileSendPieces, StopAndPortFailuresEndTheSend)
{
    // 300 bytes make four pieces of 64 and one of 44, so the stops and failures below come before
    // the end.
    const std::string data(300, 'x');
    {
        SCOPED_TRACE("stop after the first piece: the rest is not written");
        RecordingPort port;
        int progress = 0;
        FileSendHooks hooks;
        hooks.progress = [&](std::uint64_t, int) { ++progress; };
        hooks.stopped = [&] { return progress >= 1; };
        const FileSendOutcome out = SendInPieces(data, 64, port, hooks);
        EXPECT_EQ(out.end, FileSendEnd::Stopped);
        EXPECT_EQ(out.sent, 64u);
        EXPECT_EQ(port.pieces.size(), 1u);
    }
    {
        SCOPED_TRACE("stop while a piece waits");
        RecordingPort port;
        // Far more waits than the test lets happen, so it is the stop hook, true from its fourth
        // call, that ends the send.
        port.pendingWaits = 1000000;
        int polls = 0;
        FileSendHooks hooks;
        hooks.stopped = [&] { return ++polls > 3; };
        EXPECT_EQ(SendInPieces(data, 64, port, hooks).end, FileSendEnd::Stopped);
    }
    {
        SCOPED_TRACE("a refused write");
        RecordingPort port;
        // Index 2 is the third write: two pieces of 64 are through, hence 128 sent.
        port.failWriteAt = 2;
        const FileSendOutcome out = SendInPieces(data, 64, port, {});
        EXPECT_EQ(out.end, FileSendEnd::PortFailed);
        EXPECT_EQ(out.error.text, "COM3 failed");
        EXPECT_EQ(out.sent, 128u);
    }
    {
        SCOPED_TRACE("the port fails while a piece is written");
        RecordingPort port;
        // The first piece is accepted but never reported written. `sent` counts written bytes
        // only, so it stays 0.
        port.failWaitAt = 0;
        const FileSendOutcome out = SendInPieces(data, 64, port, {});
        EXPECT_EQ(out.end, FileSendEnd::PortFailed);
        EXPECT_EQ(out.sent, 0u);
    }
}

TEST(FileSendPieces, SizeLabels)
{
    EXPECT_EQ(FileSizeLabel(100), "(size: 100 Bytes)");
    EXPECT_EQ(ProgressBytesText(4194304), "4194304 Bytes");
}

// The device end of a pty pair, reached as COM<portNr> through CORV_PORT_COM<n>.
class PtyPeer {
public:
    // Port 71 is reached through CORV_PORT_COM71. The variable is set here and removed by the
    // destructor, so the peer has to be built before OpenPort is called.
    explicit PtyPeer(int portNr) : m_var("CORV_PORT_COM" + std::to_string(portNr))
    {
        int slaveFd = -1;
        char name[128] = {};
        if (openpty(&m_master, &slaveFd, name, nullptr, nullptr) != 0)
            return;
        ::close(slaveFd);
        // Raw mode keeps the terminal layer from echoing or translating bytes, such as turning LF
        // into CR LF.
        termios tio{};
        tcgetattr(m_master, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_master, TCSANOW, &tio);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        setenv(m_var.c_str(), name, 1);
    }
    ~PtyPeer()
    {
        unsetenv(m_var.c_str());
        Close();
    }
    bool ok() const { return m_master >= 0; }
    void Close()
    {
        if (m_master >= 0)
            ::close(m_master);
        // Keeps a second Close from closing the number again: the destructor calls it after a test
        // that closed the peer, and by then the number could belong to another descriptor.
        m_master = -1;
    }
    void WriteByte(char c) { ASSERT_EQ(::write(m_master, &c, 1), 1); }
    // Reads what is there, waiting up to `wait` for the first byte.
    std::string ReadSome(std::chrono::milliseconds wait)
    {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0)
            return {};
        char buffer[8192];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // A failed read gives an empty string, as a time-out does. Callers cannot tell the two
        // apart and go by the count of bytes received.
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    std::string m_var;
    int m_master = -1;
};

// A file of text lines ("10", "13", ...) and raw bytes 0x11 and 0x13 among them: none of it may stall or
// be lost on the way.
std::string FileContent(std::size_t size)
{
    std::string data;
    // Gives "1\r\n" to "20\r\n" over and over, with 0x13 0x11 after the lines at i = 0, 97, 194
    // and so on.
    for (int i = 0; data.size() < size; ++i) {
        data += std::to_string(i % 20 + 1) + "\r\n";
        if (i % 97 == 0)
            data += "\x13\x11";
    }
    data.resize(size);
    return data;
}

TEST(FileSendThroughPty, ArrivesWholeWhileTheReaderPausesWithXoff)
{
    constexpr int kPort = 71;
    PtyPeer peer(kPort);
    ASSERT_TRUE(peer.ok());
    CSerialPort port;
    ASSERT_TRUE(port.OpenPort(nullptr, kPort, 115200, 'N', 8, 1, 0, 2048, 2));
    ASSERT_TRUE(port.StartMonitor());
    const std::string data = FileContent(96 * 1024);

    FileSendOutcome outcome;
    std::atomic<bool> finished{false};
    // Sends on its own thread because this one has to empty the pty; with nobody reading, the pty
    // fills and the send cannot finish.
    std::thread sender([&] {
        SerialFileSendPort target(port);
        outcome = SendInPieces(data, FileSendPieceSize(2, 2048), target, {});
        finished = true;
    });

    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool paused = false;
    while (got.size() < data.size() && std::chrono::steady_clock::now() < deadline) {
        if (!paused && got.size() >= 8192) {
            // The reader's buffer is full: XOFF, a pause of the reader without reading, then XON.
            paused = true;
            peer.WriteByte('\x13');
            std::this_thread::sleep_for(200ms);
            peer.WriteByte('\x11');
        }
        got += peer.ReadSome(100ms);
    }
    // `outcome` is a plain object written by the sender, and the sender uses the port: join first,
    // then read the one and stop the other.
    sender.join();
    port.StopMonitor();
    port.KillMonitor();
    EXPECT_TRUE(paused);
    EXPECT_TRUE(finished);
    EXPECT_EQ(outcome.end, FileSendEnd::Done);
    EXPECT_EQ(outcome.sent, data.size());
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

// A binary file of 4 MB, read as the send panel reads it and sent at the speed the pty takes it: every
// byte arrives once, in order, unchanged.
TEST(FileSendThroughPty, ABinaryFileAtFullSpeedArrivesWhole)
{
    constexpr int kPort = 72;
    std::string data(4u << 20, '\0');
    // i * 131 alone repeats every 256 bytes. Adding i >> 12 shifts the pattern by one in each
    // 4096-byte block (byte 0 is 0, byte 4096 is 1), so two swapped neighbouring blocks show.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131u + (i >> 12)) & 0xFF);
    // An array and not a const pointer: mkstemp writes the real name over the Xs.
    char path[] = "/tmp/corv-file-send-test-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
    Result<SendFile> file = SendFile::Open(path);
    ::unlink(path);  // the open file stays readable
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_EQ(file->Size(), data.size());
    EXPECT_FALSE(SendFile::Open(std::string(path) + "-missing"));

    PtyPeer peer(kPort);
    ASSERT_TRUE(peer.ok());
    CSerialPort port;
    ASSERT_TRUE(port.OpenPort(nullptr, kPort, 921600, 'N', 8, 1, 0, 2048, 0));
    ASSERT_TRUE(port.StartMonitor());
    FileSendOutcome outcome;
    std::thread sender([&] {
        SerialFileSendPort target(port);
        // Flow type 0 takes the piece size from portbuffer, so the 4 MB go out as 2048 pieces of
        // 2048 bytes.
        outcome = SendInPieces(*file, file->Size(), FileSendPieceSize(0, 2048), target, {});
    });
    std::string got;
    got.reserve(data.size());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (got.size() < data.size() && std::chrono::steady_clock::now() < deadline)
        got += peer.ReadSome(100ms);
    sender.join();
    port.StopMonitor();
    port.KillMonitor();
    EXPECT_EQ(outcome.end, FileSendEnd::Done);
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes arrived changed";
}

TEST(FileSendThroughPty, EndsWithAnErrorWhenTheDeviceGoesAway)
{
    constexpr int kPort = 72;
    PtyPeer peer(kPort);
    ASSERT_TRUE(peer.ok());
    CSerialPort port;
    port.SetErrorSink([](const std::string&) {});
    ASSERT_TRUE(port.OpenPort(nullptr, kPort, 115200, 'N', 8, 1, 0, 2048, 0));
    ASSERT_TRUE(port.StartMonitor());
    const std::string data = FileContent(4 * 1024 * 1024);

    FileSendOutcome outcome;
    std::thread sender([&] {
        SerialFileSendPort target(port);
        // No stop hook is given, so nothing but the port's failure can end this send early.
        outcome = SendInPieces(data, 2048, target, {});
    });
    std::size_t got = 0;
    while (got < 16384)
        got += peer.ReadSome(1000ms).size();
    peer.Close();  // hang-up while the sender waits for room
    // This join returns only when the failed port ends the wait for room; a sender that kept
    // polling would hang the test here.
    sender.join();
    port.StopMonitor();
    port.KillMonitor();
    EXPECT_EQ(outcome.end, FileSendEnd::PortFailed);
    EXPECT_LT(outcome.sent, data.size());
    EXPECT_FALSE(outcome.error.text.empty());
}

}  // namespace
}  // namespace corv
