// The download commands against the simulated module on a pty.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/hdlc.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "platform/fcs16.h"
#include "tools/modem-sim/dmss_device.h"
#include "tools/modem-sim/dmss_module.h"
#include "tools/modem-sim/modem_sim.h"

namespace corv::kestrow::dmss_protocol_test {
namespace {

using namespace std::chrono_literals;
using modemsim::DmssDevice;
using modemsim::DmssDeviceOptions;
using modemsim::DmssFault;
using modemsim::ModemSim;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Empties a file when a status text with the given beginning is shown, as a copy overwriting the image would.
class ShrinkingSink : public RecordingEngineSink {
public:
    ShrinkingSink(fs::path file, std::string when) : m_file(std::move(file)), m_when(std::move(when)) {}
    void StatusText(int channel, const std::string& text) override
    {
        if (!m_done && text.rfind(m_when, 0) == 0) {
            fs::resize_file(m_file, 0);
            m_done = true;
        }
        RecordingEngineSink::StatusText(channel, text);
    }

private:
    fs::path m_file;
    std::string m_when;
    bool m_done = false;
};

constexpr int kCom = 231;

class DmssProtocol : public ::testing::Test {
public:  // the rows of a table arrange the fixture
    void SetUp() override
    {
        auto opened = ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), sim->SlavePath().c_str(), 1);
        SetNoticeHandler([this](const std::string& text) {
            std::lock_guard lock(noticeMutex);
            notices.push_back(text);
        });
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.comPort = kCom;
        engine.baudRate = 115200;
        engine.bbChip = QC_BB_6695;
        engine.Load_Com_Params();
    }
    void TearDown() override
    {
        engine.comSync.Close();
        engine.comThr.Close();
        SetNoticeHandler({});
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }
    void Start(DmssDeviceOptions options = {}, int commType = 0)
    {
        device = DmssDevice::Install(*sim, std::move(options));
        engine.commType = commType;
        ASSERT_TRUE(engine.COM_PORT_OPEN()) << engine.Com_Error_Text();
    }
    std::vector<std::string> Notices()
    {
        std::lock_guard lock(noticeMutex);
        return notices;
    }

    std::unique_ptr<ModemSim> sim;
    std::shared_ptr<DmssDevice> device;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    std::mutex noticeMutex;
    std::vector<std::string> notices;
};

Bytes Pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
    return b;
}

// The simulated module's check is its own code; it agrees with the published check value and with the engine's
// table on any bytes, so neither side can carry a mistake the other shares.
TEST(DmssDeviceCheck, OwnCodeAgreesWithTheStandardAndTheEngine)
{
    const std::string check = "123456789";
    EXPECT_EQ(modemsim::DmssDeviceFcs(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x906E);
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 300; ++n) {
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
        ASSERT_EQ(modemsim::DmssDeviceFcs(bytes.data(), bytes.size()), corv::Fcs16(bytes.data(), bytes.size())) << n;
    }
}

TEST_F(DmssProtocol, WholeSessionOnTheSynchronousPort)
{
    Start();
    ASSERT_TRUE(engine.Ping_DLoad_Port(QC_BB_6695)) << engine.statusText;
    EXPECT_EQ(engine.dloadPort, 1);
    ASSERT_TRUE(engine.Switch_To_DL_Mode()) << engine.statusText;
    ASSERT_TRUE(engine.Send_Dmss_Cmd_No_OP()) << engine.statusText;
    std::uint32_t dmssBlock = 0;
    ASSERT_TRUE(engine.READ_DMSS_HW_INFO(&dmssBlock)) << engine.statusText;
    EXPECT_EQ(dmssBlock, 1024u);
    ASSERT_TRUE(engine.Send_Dmss_Cmd_Go(0x0080, 0x0000)) << engine.statusText;

    std::uint32_t block = 0;
    ASSERT_TRUE(engine.Send_Stream_Cmd_Hello(2, &block)) << engine.statusText;
    EXPECT_EQ(block, 1024u);
    EXPECT_EQ(sink.Texts().back(), "QCOM fast download protocol targ SIM_NAND");
    ASSERT_TRUE(engine.Send_Stream_Cmd_Security_Mode(1)) << engine.statusText;
    const Bytes table = Pattern(96, 0x7D);  // escapes in the table too
    ASSERT_TRUE(engine.Send_Stream_Cmd_Partition_Table(table, 0)) << engine.statusText;
    EXPECT_EQ(device->PartitionTable(), table);
    ASSERT_TRUE(engine.Send_Stream_Cmd_Open_Multi_Image(5)) << engine.statusText;

    const Bytes image = Pattern(2500, 0x7E);
    for (std::uint32_t at = 0; at < image.size(); at += block) {
        std::uint32_t n = std::min<std::uint32_t>(block, static_cast<std::uint32_t>(image.size()) - at);
        ASSERT_TRUE(engine.Send_Mbn_Pkt_Data_V3(at, image.data() + at, n)) << engine.statusText;
    }
    EXPECT_EQ(device->Image(), image);
    ASSERT_TRUE(engine.Send_Stream_Cmd_Close(4)) << engine.statusText;
    EXPECT_TRUE(engine.Send_Write_DLoad_Flag(1));
    ASSERT_TRUE(engine.Send_Stream_Cmd_Reset()) << engine.statusText;
    EXPECT_EQ(sink.Texts().back(), "Stream Reset Module . . . . . . . . . .");

    const Bytes expected{0x0C, 0x3A, 0x06, 0x07, 0x05, 0x01, 0x17, 0x19, 0x1B, 0x07, 0x07, 0x07, 0x15, 0x60, 0x0B};
    EXPECT_EQ(device->Commands(), expected);
    EXPECT_EQ(device->BadFrames(), 0);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DmssProtocol, ReplyCommandsOnTheThreadedPort)
{
    Start({}, 1);
    ASSERT_TRUE(engine.Ping_DLoad_Port(QC_BB_6270)) << engine.statusText;
    ASSERT_TRUE(engine.Switch_To_DL_Mode()) << engine.statusText;
    ASSERT_TRUE(engine.Send_Dmss_Cmd_No_OP()) << engine.statusText;
    std::uint32_t block = 0;
    ASSERT_TRUE(engine.READ_DMSS_HW_INFO(&block)) << engine.statusText;
    device->InjectFault(0x01, DmssFault::SplitReply);
    ASSERT_TRUE(engine.Send_Stream_Cmd_Hello(3, &block)) << engine.statusText;
    ASSERT_TRUE(engine.Send_Stream_Cmd_Security_Mode(1)) << engine.statusText;
    ASSERT_TRUE(engine.Send_Stream_Cmd_Open_Multi_Image(17)) << engine.statusText;
    ASSERT_TRUE(engine.Send_Stream_Cmd_Close(4)) << engine.statusText;
}

// Replies that arrive damaged, late, in pieces or not at all, one row each.
TEST_F(DmssProtocol, HelloThroughFaults)
{
    struct Case {
        const char* name;
        DmssFault fault;
        int times;
    };
    const Case cases[] = {
        {"reply split across reads", DmssFault::SplitReply, 1},
        {"reply dropped: sent again", DmssFault::DropReply, 1},
        {"NAK: sent again", DmssFault::Nak, 1},
        {"wrong check: sent again", DmssFault::BadCheck, 1},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->InjectFault(0x01, c.fault, c.times);
        std::uint32_t block = 0;
        EXPECT_TRUE(engine.Send_Stream_Cmd_Hello(2, &block)) << engine.statusText;
        EXPECT_EQ(block, 1024u);
    }
}

TEST_F(DmssProtocol, WrongCheckFailsTheReadAtOnce)
{
    Start();
    device->InjectFault(0x17, DmssFault::BadCheck);
    const Bytes request = Hdlc_Encode(Bytes{0x17, 0x01});
    ASSERT_TRUE(engine.WRITE_MULTI_BYTE(request.data(), static_cast<std::uint32_t>(request.size())));
    // The check's own text, not the reply window's time-out text: the read ended on the frame.
    EXPECT_FALSE(engine.READ_PKT_RSP(&engine.rxPkt, 0x18, 3, 1));
    EXPECT_EQ(engine.statusText, "FAIL, The checksum of rsp-data is wrong!");
}

TEST_F(DmssProtocol, TimeOutAndStopTexts)
{
    Start();
    device->InjectFault(0x17, DmssFault::DropReply, 100);
    EXPECT_FALSE(engine.Send_Stream_Cmd_Security_Mode(1));
    EXPECT_EQ(engine.statusText, "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Security_Mode]");

    // The page's Stop comes while the hello waits for its reply: once the module has taken the hello.
    device->InjectFault(0x01, DmssFault::DropReply, 100);
    const std::size_t before = device->Commands().size();
    std::thread page([&] {
        while (device->Commands().size() == before)
            std::this_thread::yield();
        engine.stopRequest = 1;
    });
    std::uint32_t block = 0;
    EXPECT_FALSE(engine.Send_Stream_Cmd_Hello(2, &block));
    page.join();
    EXPECT_EQ(engine.statusText, "Operation has been stopped!");
}

TEST_F(DmssProtocol, BlockWriteTakesOnlyItsOwnAck)
{
    Start();
    const Bytes data = Pattern(1024, 1);
    device->InjectFault(0x07, DmssFault::StaleAck);
    ASSERT_TRUE(engine.Send_Mbn_Pkt_Data_V3(0x400, data.data(), 1024)) << engine.statusText;
    Bytes image = device->Image();
    ASSERT_EQ(image.size(), 0x800u);
    EXPECT_EQ(Bytes(image.begin() + 0x400, image.end()), data);
}

TEST_F(DmssProtocol, PartitionTableStatuses)
{
    struct Case {
        const char* name;
        std::uint8_t status;
        std::uint8_t overrideStatus;
        bool ok;
        std::string text;
        std::vector<int> overrides;
        std::size_t notices;
        std::int32_t chip = QC_BB_6695;
        bool format = false;  // the run writes the file system and the package has its EFS image
    };
    const Case cases[] = {
        {"accepted", 0, 0, true, "", {0}, 0},
        {"differs: override accepted", 1, 0, true, "", {0, 1}, 1},
        {"differs even with override", 1, 1, false,
         "FAIL, Partition status(0x01) is wrong! [Send_Stream_Cmd_Partition_Table]", {0, 1}, 1},
        {"refused", 2, 0, false, "FAIL, Partition status(0x02) is wrong! [Send_Stream_Cmd_Partition_Table]", {0}, 0},
        // An MDM package that rewrites the file system overrides without asking the operator.
        {"differs: MDM 9X07 formatting", 1, 0, true, "", {0, 1}, 0, QC_BB_9X07, true},
        {"differs: MDM 9X45 formatting", 1, 0, true, "", {0, 1}, 0, QC_BB_9X45, true},
        {"differs: MDM 9X06 formatting", 1, 0, true, "", {0, 1}, 0, QC_BB_9X06, true},
        {"differs: MDM 9X07 not formatting", 1, 0, true, "", {0, 1}, 1, QC_BB_9X07, false},
        {"differs: 6695 formatting", 1, 0, true, "", {0, 1}, 1, QC_BB_6695, true},
    };
    const Bytes table = Pattern(40, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DmssDeviceOptions options;
        options.partitionStatus = c.status;
        options.partitionOverrideStatus = c.overrideStatus;
        std::size_t before = Notices().size();
        device = DmssDevice::Install(*sim, options);
        engine.commType = 0;
        engine.bbChip = c.chip;
        engine.formatFlag = c.format;
        engine.efsItem.present = c.format;
        ASSERT_TRUE(engine.COM_PORT_OPEN());
        EXPECT_EQ(engine.Send_Stream_Cmd_Partition_Table(table, 0), c.ok);
        EXPECT_EQ(engine.statusText, c.text);
        EXPECT_EQ(device->PartitionOverrides(), c.overrides);
        EXPECT_EQ(Notices().size() - before, c.notices);
    }
    EXPECT_EQ(Notices().front(), "Partition table differs, override is accepted");
}

// Commands whose reply does not come, or not as it should, end with their own text; one row per command and
// fault. The module answers as the row sets it up; nothing here waits longer than the command's own limits.
TEST_F(DmssProtocol, CommandsWithoutTheRightReplyEndWithTheirText)
{
    struct Row {
        const char* name;
        std::function<void(DmssProtocol&)> arrange;  // the module as the command meets it
        std::function<bool(CDownload_Qualcomm&)> command;
        std::string text;
        std::uint8_t code = 0;  // a command code the module must have received this many times
        int received = 0;
        std::string notice = {};  // what the operator is told in a box, if anything
        int commType = 0;         // 1: the overlapped port, whose readers have texts of their own
        // The command is sent again while its time lasts: on a crowded machine the first try may use it up, so
        // the count is at least one and at most `received`.
        bool resentWhileTimeLasts = false;
    };
    auto module = [](DmssDeviceOptions options) {
        return [options](DmssProtocol& t) {
            t.device = DmssDevice::Install(*t.sim, options);
            ASSERT_TRUE(t.engine.COM_PORT_OPEN()) << t.engine.Com_Error_Text();
        };
    };
    auto faulty = [](std::uint8_t code, DmssFault fault, int times) {
        return [=](DmssProtocol& t) {
            t.device = DmssDevice::Install(*t.sim, {});
            t.device->InjectFault(code, fault, times);
            ASSERT_TRUE(t.engine.COM_PORT_OPEN()) << t.engine.Com_Error_Text();
        };
    };
    auto atPort = [](std::string final) {
        return [final](DmssProtocol& t) {
            t.sim->SetByteHandler({});
            modemsim::ScenarioRow row;
            row.command = R"(AT\+JDL=\d+)";
            row.final = final;
            t.sim->AddScenario({row});
            ASSERT_TRUE(t.engine.COM_PORT_OPEN()) << t.engine.Com_Error_Text();
        };
    };
    // A module that meets the reset with NAKs, a second one 200 ms after the first: both reads get bytes,
    // none of them the acknowledgement.
    auto naksTheReset = [](DmssProtocol& t) {
        t.sim->SetByteHandler([answered = false](ModemSim& sim, std::string_view bytes) mutable {
            if (answered || bytes.find('\x7E') == std::string_view::npos)
                return;
            answered = true;
            const std::string nak = DmssDevice::Frame(std::string("\x0E\x09\x00\x00\x00", 5));
            sim.InjectRaw(nak);
        });
        ASSERT_TRUE(t.engine.COM_PORT_OPEN()) << t.engine.Com_Error_Text();
    };
    DmssDeviceOptions silent;
    silent.statusReply.clear();
    DmssDeviceOptions strange;
    strange.statusReply = std::string("\x13\x44\x55\x66\x7E", 5);
    const Row rows[] = {
        {"downloader silent", module(silent), [](CDownload_Qualcomm& e) { return e.Ping_Downloader(); },
         "FAIL, Ping_Downloader, No rsp data!"},
        {"downloader names no boot loader", module(strange), [](CDownload_Qualcomm& e) { return e.Ping_Downloader(); },
         "FAIL, Ping_Downloader, No right rsp data!"},
        {"UART switch unanswered", module(silent), [](CDownload_Qualcomm& e) { return e.Switch_To_DL_Mode_Uart(); },
         "FAIL, Switch to dl mode uart no data!"},
        {"UART switch refused", atPort("ERROR"), [](CDownload_Qualcomm& e) { return e.Switch_To_DL_Mode_Uart(); },
         "FAIL, Switch to dl mode uart no right data!"},
        {"parameter reply damaged", faulty(0x07, DmssFault::BadCheck, 2),
         [](CDownload_Qualcomm& e) {
             std::uint32_t block = 0;
             return e.READ_DMSS_HW_INFO(&block);
         },
         "FAIL, Read dmss hw info, no right data! [READ_DMSS_HW_INFO]", 0x07, 2},
        {"GO unanswered", faulty(0x05, DmssFault::DropReply, 2),
         [](CDownload_Qualcomm& e) { return e.Send_Dmss_Cmd_Go(0x2A00, 0x0000); }, "FAIL, Read_Byte_Sync_V2 timeout",
         0x05, 2},
        {"query unanswered", module(silent),
         [](CDownload_Qualcomm& e) {
             std::vector<std::uint8_t> reply;
             return e.Query(kFrameDiagStatus.data(), static_cast<std::uint32_t>(kFrameDiagStatus.size()), 1, &reply);
         },
         "FAIL, Query byte timeout"},
        {"partition table unanswered", faulty(0x19, DmssFault::DropReply, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Partition_Table(Pattern(40, 9), 0); },
         "FAIL, Send partition table timeout [Send_Stream_Cmd_Partition_Table]", 0x19, 2, {}, 0, true},
        {"download switch unanswered", faulty(0x3A, DmssFault::DropReply, 10),
         [](CDownload_Qualcomm& e) { return e.Switch_To_DL_Mode(); }, "FAIL, Rsp reply nothing! [Switch_To_DL_Mode]",
         0x3A, 1},
        {"no-operation unanswered", faulty(0x06, DmssFault::DropReply, 10),
         [](CDownload_Qualcomm& e) { return e.Send_Dmss_Cmd_No_OP(); }, "FAIL, Rsp reply nothing! [Send_Dmss_Cmd_No_OP]",
         0x06, 1},
        {"image open by type unanswered", faulty(0x1B, DmssFault::DropReply, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Open_Multi_Image(5); },
         "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Open_Multi_Image]"},
        {"image open by 9X15 name unanswered", faulty(0x1B, DmssFault::DropReply, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Open_Multi_Image_Cus_V1("SBL1"); },
         "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Open_Multi_Image_Cus_V1]"},
        // The partition name's open also tells the operator in a box which image the module would not open.
        {"image open by partition name answered with a NAK", faulty(0x1B, DmssFault::Nak, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Open_Multi_Image_Cus_V2("0:EFS2"); },
         "FAIL, Rsp does not reply right data![Send_Stream_Cmd_Open_Multi_Image_Cus_V2]-0:EFS2", 0, 0,
         "0:EFS2:Send_Stream_Cmd_Open_Multi_Image_Cus_V2"},
        // What the stage before left is no text for the failed reset.
        // Silence keeps the read's own text, also when the buffer still holds what the command before left.
        {"reset unanswered after the reply to the command before", faulty(0x0B, DmssFault::DropReply, 10),
         [](CDownload_Qualcomm& e) {
             e.statusText = "PASS, FW download success.";
             const std::string leftover = DmssDevice::Frame(std::string("\x02", 1));
             const bool held = PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(leftover.size()), &e.comSync.pktBuff,
                                                 reinterpret_cast<const std::uint8_t*>(leftover.data()));
             EXPECT_TRUE(held) << "the buffer took the leftover reply";
             return e.Send_Stream_Cmd_Reset();
         },
         "FAIL, Read_Byte_Sync_V2 timeout"},
        {"reset answered without its acknowledgement", naksTheReset,
         [](CDownload_Qualcomm& e) {
             e.statusText = "PASS, FW download success.";
             return e.Send_Stream_Cmd_Reset();
         },
         "FAIL, Stream Reset Module, no reset acknowledgement!"},
        {"close unanswered", faulty(0x15, DmssFault::DropReply, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Close(2); },
         "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Close]"},
        {"download switch unanswered, overlapped port", faulty(0x3A, DmssFault::DropReply, 10),
         [](CDownload_Qualcomm& e) { return e.Switch_To_DL_Mode(); },
         "FAIL, READ_PKT_RSP_OVERLAPPED_V2, Rsp reply nothing! [Switch_To_DL_Mode]", 0x3A, 1, {}, 1},
        {"no-operation answered with a NAK, overlapped port", faulty(0x06, DmssFault::Nak, 10),
         [](CDownload_Qualcomm& e) { return e.Send_Dmss_Cmd_No_OP(); },
         "FAIL, READ_PKT_RSP_OVERLAPPED_V2, Rsp does not reply right data! [Send_Dmss_Cmd_No_OP]", 0x06, 1, {}, 1},
        {"close unanswered, overlapped port", faulty(0x15, DmssFault::DropReply, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Close(1); },
         "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Close]", 0, 0, {}, 1},
        {"close answered with a NAK, overlapped port", faulty(0x15, DmssFault::Nak, 100),
         [](CDownload_Qualcomm& e) { return e.Send_Stream_Cmd_Close(1); },
         "FAIL, Rsp does not reply right data! [Send_Stream_Cmd_Close]", 0, 0, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.comSync.Close();
        engine.comThr.Close();
        engine.commType = row.commType;
        engine.statusText.clear();
        row.arrange(*this);
        const std::size_t noticesBefore = Notices().size();
        EXPECT_FALSE(row.command(engine));
        EXPECT_EQ(engine.statusText, row.text);
        const auto told = Notices();
        EXPECT_EQ(std::vector<std::string>(told.begin() + static_cast<std::ptrdiff_t>(noticesBefore), told.end()),
                  row.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.notice});
        if (row.received > 0) {
            const auto commands = device->Commands();
            const auto sent = std::count(commands.begin(), commands.end(), row.code);
            if (row.resentWhileTimeLasts) {
                EXPECT_GE(sent, 1);
                EXPECT_LE(sent, row.received);
            } else {
                EXPECT_EQ(sent, row.received);
            }
        }
    }
}

// A comm type that names neither port is a fault of the program: each port operation says so in a box.
TEST_F(DmssProtocol, AnUnknownCommTypeIsRefusedByEveryPortOperation)
{
    Start();
    engine.comSync.Close();
    engine.commType = 7;
    std::vector<std::uint8_t> bytes;
    PKT_BUFF reply{};
    const std::pair<std::string, std::function<bool()>> rows[] = {
        {"FAIL, Comm type error! [COM_PORT_OPEN]", [&] { return engine.COM_PORT_OPEN(); }},
        {"FAIL, Comm type error! [WRITE_MULTI_BYTE]",
         [&] { return engine.WRITE_MULTI_BYTE(kFrameDmssNoOp.data(), static_cast<std::uint32_t>(kFrameDmssNoOp.size())); }},
        {"FAIL, Comm type error! [READ_BYTE]", [&] { return engine.READ_BYTE(&bytes); }},
        {"FAIL, Comm type error! [READ_PKT_RSP]", [&] { return engine.READ_PKT_RSP(&reply, 0x02, 3, 1); }},
        {"FAIL, Comm type error! [READ_PKT_RSP_V2]",
         [&] { return engine.READ_PKT_RSP_V2(1, kFrameDmssAck.data(), static_cast<std::uint32_t>(kFrameDmssAck.size()), 1); }},
        {"ERROR, Clear_Com_Rx_Buffer, Comm type error!", [&] {
             engine.Clear_Com_Rx_Buffer();
             return false;
         }},
    };
    for (const auto& [text, operation] : rows) {
        SCOPED_TRACE(text);
        const std::size_t before = Notices().size();
        EXPECT_FALSE(operation());
        const auto notices = Notices();
        ASSERT_EQ(notices.size(), before + 1);
        EXPECT_EQ(notices.back(), text);
    }
    EXPECT_EQ(engine.Com_Error_Text(), "FAIL, Comm type error!");
    PKT_BUFF_FREE(&reply);
}

// A programmer block that cannot be written to the port is written again after a pause while attempts last,
// then the write ends with the port's reason.
TEST_F(DmssProtocol, ProgrammerBlockThatCannotBeWrittenFailsAfterItsAttempts)
{
    Start();
    engine.bbChip = QC_BB_6695;
    engine.hexState.decoded = Pattern(100, 3);
    engine.hexState.endSeen = true;
    engine.comSync.Close();
    engine.statusText.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.Send_Hex_Pkt_Data_V1(1024));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms) << "three writes, 500 ms apart";
    EXPECT_FALSE(engine.Com_Error_Text().empty());
    EXPECT_EQ(engine.statusText, "FAIL, Read hex rsp timeout, " + engine.Com_Error_Text());
}

// The partition-table step and the image writer with files that cannot be sent, and the image writer's
// boundaries: an empty image sends nothing, an image of whole blocks ends with its last full block, a module
// that never acknowledges a block ends the image after the block's 15 s.
TEST_F(DmssProtocol, PartitionTableAndImageFilesOnTheirWayOut)
{
    testing::TempFolder folder{"files"};
    const fs::path missing = folder.path / "gone.mbn";
    const fs::path huge = folder.path / "huge.mbn";
    testing::WriteFile(huge, {});
    fs::resize_file(huge, (1u << 20) + 1);
    const fs::path table = folder.path / "partition.mbn";
    const Bytes tableBytes = Pattern(120, 4);
    testing::WriteFile(table, tableBytes);
    const fs::path empty = folder.path / "empty.mbn";
    testing::WriteFile(empty, {});
    const fs::path whole = folder.path / "whole.mbn";
    testing::WriteFile(whole, Pattern(2048, 6));
    const fs::path shrinking = folder.path / "shrinking.mbn";
    testing::WriteFile(shrinking, Pattern(20 * 16384, 8));
    struct Row {
        const char* name;
        std::function<bool()> step;
        bool ok;
        std::string text;   // the step's text (its beginning when `begins`)
        bool begins = false;
        int blocks = 0;     // block writes the module received (-1: written again, -2: some but not all)
        bool logged = false;  // the text is also a line of the channel's log
    };
    const Row rows[] = {
        {"table missing", [&] { return engine.Download_Partition_Table({"partition", missing.string(), 0, true}); },
         false, "FAIL, Open partition table file failed! ", true, 0, true},
        {"table too large to be one", [&] { return engine.Download_Partition_Table({"partition", huge.string(), 0, true}); },
         false, "FAIL, Read pt file failed!"},
        {"table sent", [&] { return engine.Download_Partition_Table({"partition", table.string(), 120, true}); }, true,
         "", false, 0, false},
        {"image missing", [&] { return engine.Send_Mbn_File_V3(1024, "AMSS", missing.string()); }, false,
         "FAIL, Open AMSS.mbn file failed! ", true},
        {"image unreadable", [&] { return engine.Send_Mbn_File_V3(1024, "AMSS", "/proc/self/mem"); }, false,
         "FAIL, Read mbn file failed!"},
        {"programmer unreadable",
         [&] { return engine.Download_Programmer({"NPRG", "/proc/self/mem", 0, true}, 1024); }, false,
         "FAIL, Read hex file failed!"},
        {"empty image", [&] { return engine.Send_Mbn_File_V3(1024, "AMSS", empty.string()); }, true, "", false, 0},
        {"image of whole blocks", [&] { return engine.Send_Mbn_File_V3(1024, "AMSS", whole.string()); }, true, "", false,
         2},
        {"image cut short after its first block",
         [&] {
             // Cut down to nothing as the first block goes out: what was read ahead still goes, then the file ends.
             ShrinkingSink cutter{shrinking, "Download AMSS ( 16384 / "};
             engine.ownerWnd = &cutter;
             const bool ok = engine.Send_Mbn_File_V3(16384, "AMSS", shrinking.string());
             engine.ownerWnd = &sink;
             return ok;
         },
         false, "FAIL, Read mbn file failed! AMSS.mbn ends after ", true, -2},
        {"block never acknowledged",
         [&] {
             device->InjectFault(0x07, DmssFault::DropReply, 100);
             return engine.Send_Mbn_File_V3(1024, "AMSS", whole.string());
         },
         false, "FAIL, Send_Mbn_Pkt_Data_V3 timeout [Send_Mbn_Pkt_Data_V3]", false, -1},
    };
    Start();
    engine.bytesTotal = 100000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = device->Commands();
        const auto blocksBefore = std::count(before.begin(), before.end(), 0x07);
        sink.Clear();
        engine.statusText.clear();
        EXPECT_EQ(row.step(), row.ok);
        EXPECT_EQ(row.begins ? engine.statusText.substr(0, std::min(row.text.size(), engine.statusText.size()))
                             : engine.statusText,
                  row.text);
        const auto commands = device->Commands();
        const int blocks = static_cast<int>(std::count(commands.begin(), commands.end(), 0x07) - blocksBefore);
        if (row.blocks >= 0) {
            EXPECT_EQ(blocks, row.blocks);
        } else if (row.blocks == -2) {
            EXPECT_GE(blocks, 1);
            EXPECT_LT(blocks, 20) << "blocks were made up for the part of the image that is gone";
        } else {
            EXPECT_GE(blocks, 2) << "the block is written again while no acknowledgement comes";
        }
        const auto logs = sink.Texts(WM_FW_WRITE_LOG);
        if (row.logged) {
            EXPECT_NE(std::find(logs.begin(), logs.end(), engine.statusText), logs.end());
        }
    }
    // The table that went out: its progress text, its finish in the status and the log.
    const auto tableRow = [&] {
        sink.Clear();
        return engine.Download_Partition_Table({"partition", table.string(), 120, true});
    };
    ASSERT_TRUE(tableRow());
    const auto texts = sink.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Download partition ( 120 / 120 ) ...... 100.0%"), texts.end());
    EXPECT_EQ(texts.back(), "Download partition table file finished");
    const auto logs = sink.Texts(WM_FW_WRITE_LOG);
    EXPECT_EQ(logs, (std::vector<std::string>{table.string(), "Download partition table file finished"}));
    EXPECT_EQ(device->PartitionTable(), tableBytes);
}

TEST_F(DmssProtocol, CountedRepliesAndSingleSendClose)
{
    Start();
    // Two identical replies where one is asked for: found, not a time-out. They go out in one write, so
    // they arrive together.
    sim->InjectRaw(std::string("\x7E\x02\x6A\xD3\x7E\x7E\x02\x6A\xD3\x7E", 10));
    ASSERT_TRUE(sim->WaitOutputDrained(1s));
    EXPECT_TRUE(engine.READ_PKT_RSP_V2(1, kFrameDmssAck.data(), kFrameDmssAck.size(), 1));

    // A close with a negative time-out writes one packet and does not read. A no-op written after it
    // marks the end of what the close wrote: once the module has taken the no-op, the close's packets
    // are all in.
    std::size_t before = device->Commands().size();
    EXPECT_FALSE(engine.Send_Stream_Cmd_Close(-1));
    ASSERT_TRUE(engine.WRITE_MULTI_BYTE(kFrameDmssNoOp.data(), static_cast<std::uint32_t>(kFrameDmssNoOp.size())));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (device->Commands().size() < before + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const Bytes commands = device->Commands();
    EXPECT_EQ(Bytes(commands.begin() + static_cast<std::ptrdiff_t>(std::min(before, commands.size())), commands.end()),
              (Bytes{0x15, 0x06}));
}

TEST_F(DmssProtocol, PortKindsByTheStatusReply)
{
    DmssDeviceOptions uart;
    uart.statusReply.clear();  // an AT port ignores the frame
    Start(uart);
    ASSERT_TRUE(engine.Ping_DLoad_Port(QC_BB_6695)) << engine.statusText;
    EXPECT_EQ(engine.dloadPort, 2);

    struct Case {
        const char* name;
        std::int32_t chip;
        std::string reply;
        int dloadPort;
        int dlType;
    };
    const Case cases[] = {
        {"boot loader OSBL", QC_BB_6695, "\x7E" "OSBL ready\x7E", 1, 2},
        {"primary boot loader", QC_BB_6270, "PBL_DloadVER2.0", 1, 1},
        {"9x15 secondary", QC_BB_9X15, "MSM 9x15", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DmssDeviceOptions options;
        options.statusReply = c.reply;
        device = DmssDevice::Install(*sim, options);
        engine.dlType = -1;
        engine.dloadPort = 0;
        ASSERT_TRUE(engine.Ping_DLoad_Port(c.chip)) << engine.statusText;
        EXPECT_EQ(engine.dloadPort, c.dloadPort);
        EXPECT_EQ(engine.dlType, c.dlType);
    }
    EXPECT_FALSE(engine.Ping_DLoad_Port(QC_BB_8909));
    EXPECT_NE(engine.statusText.find(" [Ping_DLoad_Port]"), std::string::npos);
}

TEST_F(DmssProtocol, UartSwitchThenStreaming)
{
    device = DmssDevice::InstallAfterUartSwitch(*sim);
    engine.commType = 0;
    ASSERT_TRUE(engine.COM_PORT_OPEN());
    ASSERT_TRUE(engine.Switch_To_DL_Mode_Uart()) << engine.statusText;
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"AT+JDL=115200"});
    std::uint32_t block = 0;
    EXPECT_TRUE(engine.Send_Stream_Cmd_Hello(2, &block)) << engine.statusText;
}

// Holds the engine at the first step of its wait for the restarted module until the test lets it go on.
class HoldingSink : public RecordingEngineSink {
public:
    void StatusText(int channel, const std::string& text) override
    {
        RecordingEngineSink::StatusText(channel, text);
        if (text.rfind("Detect .", 0) != 0)
            return;
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool WaitReached()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_reached; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

struct ReopenCase {
    const char* name;
    bool backBeforeTheWait;  // the module is back on its port before the engine begins to wait for it
    bool goneBeforeTheWait;  // and its cable is pulled at once, before the engine begins to wait
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class DmssReopen : public ::testing::TestWithParam<ReopenCase> {};

// The module restarts after its switch into the download mode and comes back on its port, then its cable is
// pulled: whether it came back (and even went again) before the engine began to wait for it or while the engine
// looked elsewhere (between two looks), the engine's next look tells the port as gone, not the detection's
// time-out.
TEST_P(DmssReopen, APullAfterTheModuleCameBackIsToldAsSuch)
{
    const ReopenCase& c = GetParam();
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("kestrow-reopen-" + std::to_string(::getpid()));
    std::filesystem::remove(link);
    modemsim::DmssModuleOptions options;
    if (c.goneBeforeTheWait) {
        options.pullAfterReturnOf = 1;
        options.pullAfterReturnBy = 0ms;
    }
    auto module = modemsim::DmssModule::Open(link.string(), options);
    ASSERT_TRUE(module) << module.error().text;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), link.c_str(), 1);
    SetNoticeHandler([](const std::string&) {});
    HoldingSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    engine.channel = 1;
    engine.comPort = kCom;
    engine.baudRate = 115200;
    engine.bbChip = QC_BB_6695;
    engine.commType = 0;
    engine.Load_Com_Params();
    ASSERT_TRUE(engine.COM_PORT_OPEN()) << engine.Com_Error_Text();
    ASSERT_TRUE(engine.Switch_To_DL_Mode()) << engine.statusText;
    if (c.backBeforeTheWait) {
        ASSERT_TRUE((*module)->WaitReenumerations(1, 60s));
    }
    if (c.goneBeforeTheWait) {
        ASSERT_TRUE((*module)->WaitPulled(60s));
        sink.Release();  // the engine may tell the port as gone before its first step
    }

    bool reopened = true;
    std::thread run([&] { reopened = engine.Reopen_Com_Port("Detect", 4500); });
    const bool reached = c.goneBeforeTheWait || sink.WaitReached();
    if (reached && !c.backBeforeTheWait) {
        EXPECT_TRUE((*module)->WaitReenumerations(1, 60s));
    }
    (*module)->HangUp();
    sink.Release();
    run.join();
    ASSERT_TRUE(reached) << "the engine never waited for the module";
    EXPECT_FALSE(reopened);
    EXPECT_EQ(engine.statusText, "FAIL, COM" + std::to_string(kCom) + " (" + link.string() +
                                     ") vanished after the module came back on it");
    engine.comSync.Close();
    module->reset();
    SetNoticeHandler({});
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
}

INSTANTIATE_TEST_SUITE_P(Restarts, DmssReopen,
                         ::testing::Values(ReopenCase{"BackBeforeTheWait", true, false},
                                           ReopenCase{"BackAndGoneBeforeTheWait", true, true},
                                           ReopenCase{"BackAndGoneBetweenTwoLooks", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corv::kestrow::dmss_protocol_test
