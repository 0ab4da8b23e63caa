// How a DMSS streaming download ends when a step fails: each failure ends the run with result 1, its own
// text as the last status, the engine idle, and nothing started on the module that should not be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::qualcomm_flow_failures_test {
namespace {

using namespace std::chrono_literals;
using modemsim::DmssFault;
using modemsim::DmssModule;
using modemsim::DmssModuleOptions;
using testing::Package;
using testing::TempFolder;

// The number exists only through the environment variable CORV_PORT_COM242, which AimAtPort points
// at the module's link and TearDown clears. The other flow tests use 241 and 244, so their
// variables stay apart.
constexpr int kCom = 242;

// One failure and what it must leave behind. The module hook runs before the simulator opens, the
// engine hook after the package has loaded and just before Download_FW. A hook that rewrites a
// firmware file therefore calls Load_FW_Files again itself.
struct FailureCase {
    const char* name;
    // Changes the module and the engine before the run.
    std::function<void(DmssModuleOptions&)> module;
    std::function<void(CDownload_Qualcomm&, const Package&)> engine;
    // Compared with the engine's statusText, which must also be the last text the sink received.
    std::string text;  // the run's last status text (its beginning, when `textBegins`)
    // Checked both ways: true needs at least one command 0x05 in the module's record, false needs
    // none.
    bool goSent = false;
    bool textBegins = false;
    // Zero means no fault is injected, so command 0x00 cannot be chosen here.
    std::uint8_t droppedReply = 0;  // a command whose first reply the module loses
};

// Googletest builds a new fixture for each parameter, so cases share neither folder nor module.
class QualcommFlowFailures : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override { SetNoticeHandler([](const std::string&) {}); }
    void TearDown() override
    {
        SetNoticeHandler({});
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }
    // Outlives the test body's locals: the engine and the module are destroyed before the folder
    // is removed.
    TempFolder folder{"fail"};
};

// Stand in for the side a case leaves alone. The test calls both hooks unconditionally, and an
// empty std::function would throw std::bad_function_call.
void NoChange(DmssModuleOptions&) {}
void NoEngineChange(CDownload_Qualcomm&, const Package&) {}

TEST_P(QualcommFlowFailures, EndsWithItsText)
{
    const FailureCase& c = GetParam();
    // Chip type 0 gives the programmer names with 6695 that the cases below refer to. A 3000-byte
    // amss.mbn and no EFS image keep the package small.
    Package package = testing::MakePackage(folder.path / "pkg", 0, 3000, false);
    // MakeProgrammerHex returns no bytes when the srec_cat command fails, so a missing tool stops
    // the test here and not with a misleading status text later.
    ASSERT_FALSE(package.emergencyRam.empty()) << "srec_cat";
    DmssModuleOptions options;
    // Set before the case's hook so that the hook can override it, as FlashBlockSize does with
    // 1000, which its text shows as 0x3E8.
    options.device.dmssBlockSize = 256;
    c.module(options);
    const std::string link = (folder.path / "usb-0:1.3:1.0").string();
    auto module = DmssModule::Open(link, options);
    ASSERT_TRUE(module) << module.error().text;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    testing::AimAtPort(engine, sink, 3, kCom, link, 115200);
    // Faults go to the device inside the opened module, so this can come only after Open, and it
    // must precede the run.
    if (c.droppedReply != 0)
        (*module)->Device().InjectFault(c.droppedReply, DmssFault::DropReply);
    // Loading has to succeed in each case, so that the failure comes from the run and not from an
    // already broken package.
    ASSERT_TRUE(testing::LoadForDownload(engine, package, folder.path.string())) << engine.statusText;
    c.engine(engine, package);

    EXPECT_EQ(engine.Download_FW(), 1);
    // With textBegins only as many characters as the expected text has are compared. A shorter
    // status is taken whole and then fails the comparison.
    const std::string shown = c.textBegins ? engine.statusText.substr(0, c.text.size()) : engine.statusText;
    EXPECT_EQ(shown, c.text) << engine.statusText;
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_EQ(sink.Texts().back(), engine.statusText);
    EXPECT_FALSE(engine.busy.load());
    EXPECT_EQ(engine.stopRequest.load(), -1);
    EXPECT_FALSE(engine.comSync.opened) << "the port is closed after a failed run";
    const auto commands = (*module)->Device().Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x05) > 0, c.goSent) << "GO";
}

const std::string kComText = std::to_string(kCom);

// The name of each case becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Markers, QualcommFlowFailures,
    ::testing::Values(
        FailureCase{"FirstOpen", NoChange,
                    [](CDownload_Qualcomm&, const Package&) {
                        // A device node that is no serial port.
                        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), "/dev/null", 1);
                    },
                    "FAIL, Open com port " + kComText + " failed! read settings of /dev/null: " +
                        std::strerror(ENOTTY) + " [1st Open]"},
        FailureCase{"CtrlDlType", NoChange, [](CDownload_Qualcomm& e, const Package&) { e.ctrlDlType = 3; },
                    "Error, Ctrl dl type is wrong!"},
        FailureCase{"CtrlDloadPort", NoChange, [](CDownload_Qualcomm& e, const Package&) { e.ctrlDloadPort = 4; },
                    "Error, Ctrl dload port is wrong!"},
        FailureCase{"PingNoRightData",
                    [](DmssModuleOptions& o) { o.device.statusReply = std::string("\x7E\x55\x7E", 3); },
                    NoEngineChange, "FAIL, Ping dload port has no right data!"},
        FailureCase{"DiagOpen", [](DmssModuleOptions& o) { o.staysAwayAfter = 1; }, NoEngineChange,
                    "FAIL, Confirm dynamic com port:" + kComText + " [Diag Open]"},
        FailureCase{"UartOpen",
                    [](DmssModuleOptions& o) {
                        o.device.statusReply.clear();
                        o.device.uartAtPort = true;
                        // Makes the UART switch count as a restart, so that staysAwayAfter = 1
                        // takes effect at that switch.
                        o.reenumerateOnUartSwitch = true;
                        o.staysAwayAfter = 1;
                    },
                    NoEngineChange, "FAIL, Confirm dynamic com port:" + kComText + " [Uart Open]"},
        FailureCase{"SecondOpen", [](DmssModuleOptions& o) { o.staysAwayAfter = 2; }, NoEngineChange,
                    "FAIL, Confirm dynamic com port:" + kComText + " [2nd Open]", true},
        FailureCase{"FlashBlockSize", [](DmssModuleOptions& o) { o.device.dmssBlockSize = 1000; }, NoEngineChange,
                    "ERROR, Flash block size [ 0x3E8 ] is wrong!"},
        FailureCase{"NoRunAddress", NoChange,
                    [](CDownload_Qualcomm& e, const Package& p) {
                        // The same seed gives the same data at the same addresses; only the start
                        // address is left out.
                        testing::MakeProgrammerHex(p.File("ENPRG6695.hex"), 10, false);
                        e.Load_FW_Files();
                    },
                    "FAIL, Hex file does not have run address!"},
        FailureCase{"ProgrammerGone", NoChange,
                    [](CDownload_Qualcomm&, const Package& p) { std::filesystem::remove(p.File("ENPRG6695.hex")); },
                    "FAIL, Open ENPRG6695.hex file failed! ", false, true},
        // Well-formed, but the first chunk read holds address records only: nothing to write yet.
        FailureCase{"ProgrammerChunkWithoutData", NoChange,
                    [](CDownload_Qualcomm& e, const Package& p) {
                        std::ifstream in(p.File("ENPRG6695.hex"));
                        // The whole text is read before the file is truncated below.
                        std::string text((std::istreambuf_iterator<char>(in)), {});
                        std::string addresses;
                        // Each record is 16 characters with its newline, so 4800 characters come
                        // before the first original record. The checksum fits: 02 + 04 + 2A = 30,
                        // and 30 + D0 = 100. The records set the base 0x2A000000, where the
                        // programmer's first segment starts anyway.
                        for (int i = 0; i < 300; ++i)
                            addresses += ":020000042A00D0\n";
                        // The temporary stream closes at the end of this statement, so the file is
                        // complete when it is loaded again.
                        std::ofstream(p.File("ENPRG6695.hex"), std::ios::trunc) << addresses << text;
                        e.Load_FW_Files();
                    },
                    "FAIL, Hex buff is empty! [Send_Hex_Pkt_Data_V1]"},
        FailureCase{"HexChecksum", NoChange,
                    [](CDownload_Qualcomm& e, const Package& p) {
                        // One digit of a data record late in the file changed: the record's checksum no
                        // longer fits, and the programmer must never be started.
                        std::ifstream in(p.File("ENPRG6695.hex"));
                        std::string text((std::istreambuf_iterator<char>(in)), {});
                        // Counted from the colon, length, address and type fill offsets 1 to 8 and
                        // data starts at 9, so offset 12 is the low digit of the second data byte.
                        const std::size_t at = text.find(":20", text.size() / 2) + 12;
                        // The digit always changes and stays valid hex. The record's sum moves by
                        // 1 to 15, for example down by 10 when A becomes 0, which can never cancel
                        // out modulo 256.
                        text[at] = text[at] == '0' ? '1' : '0';
                        std::ofstream(p.File("ENPRG6695.hex"), std::ios::trunc) << text;
                        e.Load_FW_Files();
                    },
                    "FAIL, The checksum of hex record is wrong! ( :20", false, true},
        FailureCase{"StreamingBaseAddress", [](DmssModuleOptions& o) { o.device.flashBase = 0x1000; },
                    NoEngineChange, "FAIL, Base address 0x00001000 is wrong! [Send_Stream_Cmd_Hello]", true},
        FailureCase{"PartitionRefused", [](DmssModuleOptions& o) { o.device.partitionStatus = 3; }, NoEngineChange,
                    "FAIL, Partition status(0x03) is wrong! [Send_Stream_Cmd_Partition_Table]", true},
        // The boot loader loses one acknowledge of the programmer's writes: the programmer is never started.
        FailureCase{"ProgrammerWriteUnacknowledged", NoChange,
                    [](CDownload_Qualcomm&, const Package&) {},
                    "FAIL, Rsp does not reply right data! [Send_Hex_Pkt_Data_V1]", false, false, 0x0F},
        // An image the index knows but the older chips have no image type for.
        FailureCase{"ImageWithoutImageType", NoChange,
                    [](CDownload_Qualcomm& e, const Package& p) {
                        testing::WriteFile(p.File("sbl1.mbn"), testing::RandomBytes(100, 3));
                        // The scan has to follow the writing of sbl1.mbn for the engine to find
                        // it, and the load has to follow the scan.
                        e.Scan_FW_Package_By_Chip(p.File("amss.mbn").string());
                        e.Load_FW_Files();
                    },
                    "FAIL, Get SBL1.mbn open multi image type failed!", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corv::kestrow::qualcomm_flow_failures_test
