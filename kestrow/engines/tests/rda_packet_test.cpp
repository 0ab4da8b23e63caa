// The boot monitor's frames: building, escaping, finding answers, and the exchanges with the simulated
// chip on a pty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/engines/tests/lod_fixture.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/rda_device.h"

namespace corv::kestrow::rda_packet_test {
namespace {

using namespace std::chrono_literals;
using modemsim::ModemSim;
using modemsim::RdaDevice;
using modemsim::RdaDeviceOptions;
using Bytes = std::vector<std::uint8_t>;

// The fixture ties this number to the pty through the environment variable CORV_PORT_COM233, so
// the engine opens the simulated chip as if it were COM233.
constexpr int kCom = 233;

// Data_Length counts the bytes as they go on the line, escapes included: the second row of the
// register test is 12 bytes long although its size field stays 7.
Bytes TxBytes(const CDownload_RDA& engine)
{
    return Bytes(engine.txPkt.ucp_Buff, engine.txPkt.ucp_Buff + engine.txPkt.Data_Length);
}

// Replaces whatever the receive buffer held with exactly these bytes. The old buffer is freed
// before the new one is allocated, and 4096 bytes of room are left behind the data. The string
// carries its own length, so zero bytes inside a frame are kept.
void PutRx(CDownload_RDA& engine, const std::string& bytes)
{
    PKT_BUFF_FREE(&engine.rxPkt);
    PKT_BUFF_CALLOC(&engine.rxPkt, static_cast<std::uint32_t>(bytes.size() + 4096));
    PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(bytes.size()), &engine.rxPkt,
                      reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

// A frame is 0xAD, a two-byte size with the high byte first, 0xFF, the command, the address with
// its low byte first, the value and a check byte. The size 7 covers 0xFF, the command, four
// address bytes and the value, counted before escaping. The check is the XOR of those seven bytes:
// FF^84^03^80 = F8 in the first row, and 69 with 11 in place of 80.
TEST(RdaFrames, RegisterWritesOnTheWire)
{
    const struct {
        std::uint8_t value;
        // A value of 0x11 would be taken for XON, so it travels as 0x5C followed by its
        // complement, 0xEE.
        Bytes wire;
    } rows[] = {
        {0x80, {0xAD, 0x00, 0x07, 0xFF, 0x84, 0x03, 0x00, 0x00, 0x00, 0x80, 0xF8}},
        // The check byte is computed over the value, not over its escape.
        {0x11, {0xAD, 0x00, 0x07, 0xFF, 0x84, 0x03, 0x00, 0x00, 0x00, 0x5C, 0xEE, 0x69}},
    };
    for (const auto& row : rows) {
        CDownload_RDA engine;
        ASSERT_TRUE(engine.PKT_CMD_LOAD_BYTE(row.value, 3, kRdaCmdWriteReg)) << engine.statusText;
        EXPECT_EQ(TxBytes(engine), row.wire);
    }
}

TEST(RdaFrames, EscapeHeavyWordFramesRoundTrip)
{
    // Every byte escaped, address and size included: the frame must still be built and read back.
    const std::uint32_t address = 0x5C13115C;
    for (std::uint32_t count : {1u, 1000u, kRdaMaxFrameDwords}) {
        SCOPED_TRACE(count);
        std::vector<std::uint32_t> words(count, 0x5C13115C);
        CDownload_RDA engine;
        ASSERT_TRUE(engine.PKT_CMD_LOAD_DWORD(words.data(), count, address, kRdaCmdWriteBlock)) << engine.statusText;
        Bytes wire = TxBytes(engine);
        // Byte 0 is the 0xAD start flag. Under software flow control a bare 0x11 or 0x13 is taken
        // as XON or XOFF and never reaches the reader as data, so neither may occur in a frame.
        for (std::size_t i = 1; i < wire.size(); ++i)
            EXPECT_TRUE(wire[i] != 0x11 && wire[i] != 0x13) << "XON/XOFF on the line at " << i;
        PutRx(engine, std::string(wire.begin(), wire.end()));
        std::uint8_t type = 0;
        // The data handed back starts with the four address bytes, so one word yields 8 bytes and
        // count words yield 4 + 4 * count; the buffer has 4 to spare.
        std::vector<std::uint8_t> data(4 * count + 8);
        std::uint32_t length = 0;
        ASSERT_TRUE(engine.Get_Data_From_Read_PKT(&type, data.data(), static_cast<std::uint32_t>(data.size()), &length));
        EXPECT_EQ(type, kRdaCmdWriteBlock);
        ASSERT_EQ(length, 4 + 4 * count);
        // Address and words hold the same value, 0x5C13115C, which is 5C 11 13 5C with the low
        // byte first, so one pattern of four checks both.
        for (std::uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(data[i], (i % 4 == 0 || i % 4 == 3) ? 0x5C : (i % 4 == 1 ? 0x11 : 0x13)) << i;
        EXPECT_EQ(engine.rxPkt.Data_Length, 0u);
    }
    CDownload_RDA engine;
    std::uint32_t one = 0;
    // Only one word stands behind this call, so the count must be refused before the words are
    // read.
    EXPECT_FALSE(engine.PKT_CMD_LOAD_DWORD(&one, kRdaMaxFrameDwords + 1, 0, kRdaCmdWriteBlock));
}

// A frame that is found leaves rxPkt together with everything ahead of it, while bytes behind it
// stay for the next call. When none is found nothing is removed, so bytes that arrive later can
// still complete a partial frame.
TEST(RdaFrames, FindingAnswersInReceivedBytes)
{
    const std::string answer = RdaDevice::Frame(3, std::string("\x11\x22\x5C\x44", 4));
    const std::string event = RdaDevice::EventFrame(0xF1);
    // In the noise row the stray AD 00 followed by the answer's own AD reads as a size of 0x00AD =
    // 173, more than has arrived, yet the real frame must still be found. In the escaped size row
    // 15 data bytes, 0xFF and the type make 17 = 0x11, so the size field itself needs an escape.
    const struct {
        const char* name;
        std::string bytes;
        bool found;
        std::uint8_t type;
        std::size_t left;  // bytes left in rxPkt afterwards
    } rows[] = {
        {"answer alone", answer, true, 3, 0},
        {"noise before it goes with it", std::string("\x01\x02\xAD\x00", 4) + answer, true, 3, 0},
        {"wrong check skipped", RdaDevice::Frame(3, "abcd", true) + answer, true, 3, 0},
        {"bad escape skipped", std::string("\xAD\x00\x5C\x01\xFF", 5) + answer, true, 3, 0},
        {"second frame stays", answer + event, true, 3, event.size()},
        {"start flag inside the data", RdaDevice::Frame(3, std::string("\xAD\xAD\xAD\xAD", 4)), true, 3, 0},
        {"escaped size", RdaDevice::Frame(3, std::string(15, 'x')), true, 3, 0},
        {"incomplete frame stays", answer.substr(0, answer.size() - 1), false, 0, answer.size() - 1},
        {"no start flag", "noise", false, 0, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDownload_RDA engine;
        PutRx(engine, row.bytes);
        // No row expects 0xEE, so a type that was not written shows up in the comparison.
        std::uint8_t type = 0xEE;
        std::uint8_t data[32] = {};
        std::uint32_t length = 0;
        EXPECT_EQ(engine.Get_Data_From_Read_PKT(&type, data, sizeof data, &length), row.found);
        if (row.found)
            EXPECT_EQ(type, row.type);
        else
            EXPECT_EQ(engine.statusText, "FAIL, Get data from read pkt, no flag!");
        EXPECT_EQ(engine.rxPkt.Data_Length, row.left);
    }
}

// Runs an engine against the simulated chip. SetUp only creates the pty and names it as the COM
// port; a test must call Start before it uses the engine, because Start installs the chip, opens
// the port and allocates the receive buffer.
class RdaPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), sim->SlavePath().c_str(), 1);
    }
    void TearDown() override { ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str()); }
    // May be called again within a test once the port is closed and rxPkt is freed, as the loop
    // over answer shapes does.
    void Start(RdaDeviceOptions options = {})
    {
        device = RdaDevice::Install(*sim, std::move(options));
        engine.comSimple.comPort = kCom;
        engine.comSimple.baudRate = 921600;
        // Mode 2 is software flow control, which is why frames have to escape the two characters
        // set below.
        engine.comSimple.flowMode = 2;
        engine.comSimple.xonChar = 0x11;
        engine.comSimple.xoffChar = 0x13;
        ASSERT_TRUE(Open_Com_Simple(&engine.comSimple)) << engine.comSimple.errorText;
        PKT_BUFF_CALLOC(&engine.rxPkt, 4096);
    }

    std::unique_ptr<ModemSim> sim;
    std::shared_ptr<RdaDevice> device;
    CDownload_RDA engine;
};

TEST_F(RdaPort, AnswersAreTakenWhateverShapeTheyArriveIn)
{
    // An answer cut in two bursts further apart than one polling pass, and answers behind noise and a
    // frame with a wrong check, are still read.
    RdaDeviceOptions split;
    split.answerGap = 300ms;
    RdaDeviceOptions noisy;
    noisy.noiseBeforeAnswers = true;
    const struct {
        const char* name;
        RdaDeviceOptions options;
    } rows[] = {{"whole", {}}, {"two bursts", split}, {"behind noise", noisy}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.options);
        std::uint32_t word = 0;
        ASSERT_TRUE(engine.Read_DWORD(0x01A24000, &word, 2)) << engine.statusText;
        EXPECT_EQ(word, 0x88090003u);
        // A second exchange on the same port shows that the first one left nothing behind that
        // would be mistaken for this answer.
        std::uint8_t reg = 0;
        ASSERT_TRUE(engine.Read_REG(&reg)) << engine.statusText;
        EXPECT_EQ(reg, 0x40);
        // Undoes what Start set up, so the next row opens the port afresh and sees no bytes of
        // this one.
        engine.ClosePort();
        PKT_BUFF_FREE(&engine.rxPkt);
    }
}

// The query is sent but the chip keeps silent, so the read must end by its own time limit and say
// that no data came.
TEST_F(RdaPort, UnansweredReadTimesOut)
{
    RdaDeviceOptions options;
    options.answerReads = false;
    Start(options);
    std::uint32_t word = 0;
    EXPECT_FALSE(engine.Read_DWORD(0x01A24004, &word, 2));
    EXPECT_EQ(engine.statusText, "FAIL, Read rsp pkt, timeout, no data!");
}

TEST_F(RdaPort, EventWaitDropsOtherEvents)
{
    Start();
    // Both events are sent before the wait begins, so it has to take F1 off the buffer to reach
    // F0.
    sim->InjectRaw(RdaDevice::EventFrame(0xF1) + RdaDevice::EventFrame(0xF0));
    ASSERT_TRUE(engine.Wait_DWORD(0xF0)) << engine.statusText;
    EXPECT_EQ(engine.rxPkt.Data_Length, 0u) << "the F1 event ahead of F0 is dropped";
}

TEST_F(RdaPort, StopEndsWaits)
{
    Start();
    // Set once for both calls below: the second can only report the stop if the first wait leaves
    // the request standing.
    engine.stopRequest = 1;
    EXPECT_FALSE(engine.Wait_DWORD(0xF0));
    EXPECT_EQ(engine.statusText, "Operation has been stopped!");
    std::uint32_t word = 0;
    EXPECT_FALSE(engine.Read_DWORD(0x01A24004, &word, 2));
    EXPECT_EQ(engine.statusText, "Operation has been stopped!");
}

// The cable is pulled: each kind of write fails with its own text, a query with the port's reason.
TEST_F(RdaPort, WritesAfterTheCableIsPulledFailWithTheirStep)
{
    Start();
    // The port is already open at this point, so the failures below come from the writes and not
    // from opening.
    sim->HangUp();
    const std::uint32_t block[3] = {1, 2, 3};
    std::uint32_t word = 0;
    const struct {
        const char* name;
        std::function<bool()> write;
        std::string text;  // then the port's code, or the hang-up named
    } rows[] = {
        {"register", [&] { return engine.Write_REG(0xFD, 5); }, "Write_REG, WRITE_PKT, Fail!"},
        {"word", [&] { return engine.Write_DWORD(0xFF, 0x81C000A0); }, "Write_DWORD, WRITE_PKT, Fail!"},
        {"block", [&] { return engine.Write_DWORD_BLOCK(0x82000000, block, 3); }, "Write_DWORD_BLOCK, WRITE_PKT, Fail!"},
        {"query", [&] { return engine.Read_DWORD(0x01A24000, &word, 2); },
         "FAIL, Query pkt, Write pkt, FATL, WriteFile Error = "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.write());
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the varying rest to the checks below.
        EXPECT_EQ(engine.statusText.rfind(row.text, 0), 0u) << engine.statusText;
        if (row.text.ends_with("= ")) {
            EXPECT_GT(engine.statusText.size(), row.text.size()) << "with the code";
        } else {
            EXPECT_TRUE(engine.statusText.ends_with(" hung up]")) << engine.statusText;
        }
    }
}

TEST_F(RdaPort, EscapeHeavyBlockReachesTheChipIntact)
{
    Start();
    const auto words = testing::EscapeHeavyWords(5000);
    const std::uint32_t base = 0x81C10000;
    ASSERT_TRUE(engine.Write_DWORD_BLOCK(base, words.data(), static_cast<std::uint32_t>(words.size())))
        << engine.statusText;
    // The chip takes frames in order: once the read is answered, the block has been stored.
    std::uint32_t last = 0;
    // The last word lies 4 * 4999 = 19996 = 0x4E1C bytes in, at 0x81C14E1C.
    ASSERT_TRUE(engine.Read_DWORD(base + 4 * 4999, &last, 2)) << engine.statusText;
    EXPECT_EQ(device->BadFrames(), 0);
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(device->Memory(base + static_cast<std::uint32_t>(4 * i)), words[i]) << i;
}

}  // namespace
}  // namespace corv::kestrow::rda_packet_test
