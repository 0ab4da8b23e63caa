// The MDM streaming flow against the simulated module in its three start states: waiting in Sahara with its
// Hello unanswered, running its firmware on the DIAG port, and running the streaming programmer already. The
// boot loader asks for the programmer in pieces, last piece first and the first one twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::qualcomm_mdm_flow_test {
namespace {

using modemsim::DmssDeviceOptions;
using modemsim::DmssModule;
using modemsim::DmssModuleOptions;
using testing::Bytes;
using testing::TempFolder;
namespace fs = std::filesystem;

constexpr int kCom = 244;

struct MdmPackage {
    Bytes emergency, normal, partition, tz, modem, sbl, efs;
};

MdmPackage MakeMdmPackage(const fs::path& folder, const std::string& chip)
{
    MdmPackage p{testing::RandomBytes(20000, 1), testing::RandomBytes(12000, 2), testing::RandomBytes(200, 3),
                 testing::RandomBytes(3000, 4),  testing::RandomBytes(9000, 5),  testing::RandomBytes(2500, 6),
                 testing::RandomBytes(4096, 7)};
    fs::create_directories(folder);
    testing::WriteFile(folder / ("ENPRG" + chip + ".mbn"), p.emergency);
    testing::WriteFile(folder / ("NPRG" + chip + ".mbn"), p.normal);
    testing::WriteFile(folder / "partition.mbn", p.partition);
    testing::WriteFile(folder / "tz.mbn", p.tz);
    testing::WriteFile(folder / "modem.mbn", p.modem);
    testing::WriteFile(folder / "sbl1.mbn", p.sbl);
    testing::WriteFile(folder / "cefs.mbn", p.efs);
    std::ofstream xml(folder / "partition_nand.xml");
    xml << "<partitions>\n";
    for (const auto& [name, image] : std::vector<std::pair<std::string, std::string>>{
             {"0:SBL", "sbl1.mbn"}, {"0:MIBIB", "partition.mbn"}, {"0:TZ", "tz.mbn"}, {"0:EFS2", "cefs.mbn"},
             {"0:MODEM", "modem.mbn"}})
        xml << "<name length=\"8\" type=\"string\">" << name << "</name>\n<img_name type=\"string\">" << image
            << "</img_name>\n";
    xml << "</partitions>\n";
    return p;
}

struct MdmCase {
    const char* name;
    DmssDeviceOptions::Start start;
    std::uint32_t imageId;
    std::uint32_t endStatus;
    std::string text;
    std::chrono::milliseconds late{0};
    std::string chip = "9x07";                 // the package's chip: its programmers' names and its flow
    std::string nopReply = {};                 // what a running module answers the no-operation frame with
    std::vector<std::string> steps = {};       // status texts the run shows on its way
    bool programmerSent = true;                // the boot loader took a programmer over Sahara
    // Where the boot loader stops answering, and whether it meets the Hello response with its end of image.
    DmssDeviceOptions::Silence silence = DmssDeviceOptions::Silence::Never;
    bool endForHello = false;
    std::vector<std::string> logs = {};        // lines the run writes into the channel's log
    int staysAwayAfter = 0;                    // the module does not come back after this restart
    bool portIsNoTty = false;                  // the channel's port is a device that is no serial port
    bool programmerGone = false;               // the programmers are removed after the package was loaded
    const char* stopOn = nullptr;              // the operator stops once this status text shows
    std::uint32_t streamBlock = 1024;          // the programmer's preferred block size in its hello reply
    bool textBegins = false;                   // the last text is `text` and a reason after it
};

// Stops the run once a given status text shows.
class StoppingSink : public RecordingEngineSink {
public:
    CDownload_Qualcomm* engine = nullptr;
    const char* stopOn = nullptr;
    void StatusText(int channel, const std::string& text) override
    {
        RecordingEngineSink::StatusText(channel, text);
        if (stopOn != nullptr && text == stopOn)
            engine->stopRequest = 1;
    }
};

class QualcommMdmFlow : public ::testing::TestWithParam<MdmCase> {
protected:
    void SetUp() override { SetNoticeHandler([](const std::string&) {}); }
    void TearDown() override
    {
        SetNoticeHandler({});
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }
    TempFolder folder{"mdm"};
};

TEST_P(QualcommMdmFlow, FlashesOrFailsWithItsText)
{
    const MdmCase& c = GetParam();
    const MdmPackage package = MakeMdmPackage(folder.path / "pkg", c.chip);
    DmssModuleOptions options;
    options.device.sahara = true;
    options.device.start = c.start;
    options.device.saharaImageId = c.imageId;
    options.device.programmerSize =
        static_cast<std::uint32_t>((c.imageId == 7 ? package.normal : package.emergency).size());
    options.device.saharaChunk = 4096;
    options.device.saharaBackwards = true;
    options.device.endOfImageStatus = c.endStatus;
    options.device.saharaLateReply = c.late;
    options.device.nopReply = c.nopReply;
    options.device.saharaSilence = c.silence;
    options.device.saharaEndForHello = c.endForHello;
    options.device.streamBlockSize = c.streamBlock;
    // Writes longer than the engine's largest block are refused.
    options.device.refuseStreamWritesAbove = 1024;
    options.staysAwayAfter = c.staysAwayAfter;
    auto module = DmssModule::Open((folder.path / "usb-0:1.6:1.0").string(), options);
    ASSERT_TRUE(module) << module.error().text;
    StoppingSink sink;
    CDownload_Qualcomm engine;
    sink.engine = &engine;
    sink.stopOn = c.stopOn;
    testing::AimAtPort(engine, sink, 1, kCom, c.portIsNoTty ? "/dev/null" : (*module)->LinkPath(), 115200);
    const std::string firmware = (folder.path / "pkg" / ("NPRG" + c.chip + ".mbn")).string();
    ASSERT_TRUE(engine.Detect_BB_Chip(firmware) && engine.Scan_FW_Package_By_Chip(firmware)) << engine.statusText;
    ASSERT_EQ(engine.bbChip, c.chip == "9x06" ? QC_BB_9X06 : QC_BB_9X07);
    engine.downloadFlag = true;
    engine.formatFlag = engine.efsItem.present;
    engine.Load_Com_Params();
    ASSERT_TRUE(engine.Check_FW_Files() && engine.Load_FW_Files()) << engine.statusText;
    if (c.programmerGone) {
        fs::remove(folder.path / "pkg" / ("ENPRG" + c.chip + ".mbn"));
        fs::remove(folder.path / "pkg" / ("NPRG" + c.chip + ".mbn"));
    }

    const int result = engine.Download_FW();
    if (c.textBegins) {
        EXPECT_EQ(engine.statusText.rfind(c.text + " ", 0), 0u) << engine.statusText;
    } else {
        EXPECT_EQ(engine.statusText, c.text);
    }
    EXPECT_EQ(sink.Texts().back(), engine.statusText);
    const auto texts = sink.Texts();
    for (const std::string& step : c.steps)
        EXPECT_NE(std::find(texts.begin(), texts.end(), step), texts.end()) << step;
    // The 9X07 flow writes its steps into the channel's log as well; the 9X06 flow does not.
    const auto logs = sink.Texts(WM_FW_WRITE_LOG);
    for (const std::string& line : c.logs)
        EXPECT_NE(std::find(logs.begin(), logs.end(), line), logs.end()) << line;
    EXPECT_EQ(std::find(logs.begin(), logs.end(), "Open com port " + std::to_string(kCom) + "......") != logs.end(),
              c.chip == "9x07");
    if (c.text.rfind("PASS, ", 0) != 0) {
        EXPECT_EQ(result, 1);
        return;
    }
    ASSERT_EQ(result, 0);
    modemsim::DmssDevice& device = (*module)->Device();
    const Bytes& programmer = c.imageId == 7 ? package.normal : package.emergency;
    if (c.programmerSent) {
        EXPECT_EQ(device.SaharaImage(), programmer);
        EXPECT_EQ(device.SaharaRequests(), static_cast<int>((programmer.size() + 4095) / 4096) + 1)
            << "every piece, the first one twice";
        EXPECT_EQ(device.SaharaStrayBytes(), 0u) << "no piece was written twice";
    } else {
        EXPECT_TRUE(device.SaharaImage().empty());
    }
    EXPECT_EQ(device.PartitionTable(), package.partition);
    const auto images = device.Images();
    const std::pair<const char*, const Bytes*> expected[] = {
        {"0:TZ", &package.tz}, {"0:MODEM", &package.modem}, {"0:SBL", &package.sbl}, {"0:EFS2", &package.efs}};
    ASSERT_EQ(images.size(), 4u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].label, expected[i].first);
        EXPECT_TRUE(images[i].bytes == *expected[i].second) << images[i].label;
    }
    const auto positions = sink.Values(WM_FW_PROGRESS_POS);
    EXPECT_EQ(positions.back(), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    StartStates, QualcommMdmFlow,
    // The programmer prefers blocks larger than the engine sends: blocks of 1024 go out.
    ::testing::Values(MdmCase{.name = "WaitingInSahara", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0, .text = "PASS, FW download success.", .streamBlock = 4096},
                      MdmCase{"RunningOnDiag", DmssDeviceOptions::Start::Firmware, 7, 0, "PASS, FW upgrade success.",
                              std::chrono::milliseconds(0), "9x07", "", {"DL SA NORM"}},
                      // Each answer comes later than a 2-second attempt: the piece must still go out once.
                      MdmCase{"LateAnswers", DmssDeviceOptions::Start::SaharaWaiting, 7, 0, "PASS, FW upgrade success.",
                              std::chrono::milliseconds(2500)},
                      MdmCase{"StreamingAlready", DmssDeviceOptions::Start::Programmer, 13, 0,
                              "ERROR, Status(2) no defined!", std::chrono::milliseconds(0), "9x07", "",
                              {"Ping dload port Streaming"}},
                      MdmCase{"EndOfImageWithError", DmssDeviceOptions::Start::SaharaWaiting, 13, 5,
                              "FAIL, SA end of image status 0x5!"},
                      // A 9X06 package: its own flow, the images in the slots of the fixed index table.
                      MdmCase{"Package9x06", DmssDeviceOptions::Start::Firmware, 7, 0, "PASS, FW upgrade success.",
                              std::chrono::milliseconds(0), "9x06", "", {"Ping dload port Normal 2", "DM Switching . ."}},
                      // The boot loader's transfer is over already: the ping finds its end of the image, no
                      // programmer goes out, and the download is an emergency one.
                      MdmCase{"TransferOverAlready", DmssDeviceOptions::Start::SaharaEnded, 13, 0,
                              "PASS, FW download success.", std::chrono::milliseconds(0), "9x07", "",
                              {"Ping dload port error", "SA download start emerg", "DL Norm Switching ......"}, false,
                              DmssDeviceOptions::Silence::Never, false,
                              {"FAIL, Detect and DL SA download rsp id wrong!"}},
                      // A reply to the no-operation frame that names no known state.
                      MdmCase{"UnknownPingReply", DmssDeviceOptions::Start::Firmware, 13, 0,
                              "ERROR, Status(0) no defined!", std::chrono::milliseconds(0), "9x07",
                              std::string("\x13\x44\x00\x7E", 4), {"Ping dload port ND"}},
                      // A boot loader that goes silent somewhere in the programmer's transfer. After its Hello:
                      // the Hello response gets no read request.
                      MdmCase{.name = "SilentAfterHello", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0, .text = "FAIL, Query sa read data rsp timeout!",
                              .steps = {"Ping dload port SA", "SA download start auto"},
                              .silence = DmssDeviceOptions::Silence::AfterHello},
                      // After the first piece: the transfer's wait gives up, and the module answers the ping
                      // that follows with nothing either.
                      MdmCase{.name = "SilentAfterAPiece", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0, .text = "FAIL, Ping_DLoad_Port_MDM9x07 timeout",
                              .steps = {"DL SA EMERG"}, .silence = DmssDeviceOptions::Silence::AfterFirstPiece},
                      // The whole programmer arrives, its end is told, and Done is met with nothing.
                      MdmCase{.name = "NoDoneResponse", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0, .text = "FAIL, SA download re-start timeout!",
                              .steps = {"DL SA EMERG"}, .silence = DmssDeviceOptions::Silence::BeforeDone},
                      // Switched from its firmware into a boot loader that never says Hello.
                      MdmCase{.name = "NoHelloAfterTheSwitch", .start = DmssDeviceOptions::Start::Firmware,
                              .imageId = 13, .endStatus = 0, .text = "FAIL, Detect SA download timeout!",
                              .steps = {"Ping dload port Normal 2", "DL SA ......"},
                              .silence = DmssDeviceOptions::Silence::Always},
                      // The Hello response is met with the end of the image, in both of the loader's waits.
                      MdmCase{.name = "EndOfImageForTheHelloResponse", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0, .text = "FAIL, Detect SA download rsp id wrong!",
                              .steps = {"Ping dload port SA", "SA download start auto"}, .endForHello = true,
                              .logs = {"FAIL, Detect and DL SA download rsp id wrong!"}},
                      // The channel's port is a device that is no serial port.
                      MdmCase{.name = "FirstOpen", .start = DmssDeviceOptions::Start::SaharaWaiting, .imageId = 13,
                              .endStatus = 0,
                              .text = "FAIL, Open com port " + std::to_string(kCom) +
                                      " failed! read settings of /dev/null: " + std::strerror(ENOTTY) + " [1st Open]",
                              .portIsNoTty = true},
                      // The module takes its programmer and never comes back from the restart into it.
                      MdmCase{.name = "GoneAfterTheProgrammer", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0,
                              .text = "FAIL, Confirm dynamic com port:" + std::to_string(kCom) + " [DL Re-Start]",
                              .steps = {"DL Emerg Switching ......"}, .staysAwayAfter = 1},
                      // A running module that answers the ping as a plain DIAG port is switched to its boot
                      // loader, and never comes back.
                      MdmCase{.name = "GoneAfterTheSwitch", .start = DmssDeviceOptions::Start::Firmware, .imageId = 13,
                              .endStatus = 0,
                              .text = "FAIL, Confirm dynamic com port:" + std::to_string(kCom) + " [Diag Open]",
                              .nopReply = std::string("\x13\x02\x00\x00\x7E", 5),
                              .steps = {"Ping dload port Normal 1"}, .staysAwayAfter = 1},
                      // The programmers were removed after the package was loaded; the module is switched
                      // from its firmware and asks for one.
                      MdmCase{.name = "ProgrammerGone", .start = DmssDeviceOptions::Start::Firmware,
                              .imageId = 13, .endStatus = 0, .text = "FAIL, Open ENPRG9X07.mbn file failed!",
                              .programmerGone = true, .textBegins = true},
                      // The operator stops while the programmer goes out.
                      MdmCase{.name = "StopDuringTheProgrammer", .start = DmssDeviceOptions::Start::SaharaWaiting,
                              .imageId = 13, .endStatus = 0, .text = "Operation has been stopped!",
                              .stopOn = "DL SA EMERG"}),
    [](const ::testing::TestParamInfo<MdmCase>& info) { return std::string(info.param.name); });

// The search for a loader that waits in Sahara gives up after its own limit with its own text; the flow then
// pings the port, so a run shows the ping's outcome instead.
TEST(QualcommMdmSahara, ASilentLoaderEndsTheSearchForAWaitingOne)
{
    TempFolder folder{"mdm-sahara"};
    DmssModuleOptions options;
    options.device.sahara = true;
    options.device.start = DmssDeviceOptions::Start::SaharaWaiting;
    options.device.saharaSilence = DmssDeviceOptions::Silence::Always;
    auto module = DmssModule::Open((folder.path / "usb-0:1.6:1.0").string(), options);
    ASSERT_TRUE(module) << module.error().text;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    testing::AimAtPort(engine, sink, 1, kCom, (*module)->LinkPath(), 115200);
    engine.Load_Com_Params();
    ASSERT_TRUE(engine.COM_PORT_OPEN()) << engine.Com_Error_Text();
    EXPECT_FALSE(engine.Detect_And_DL_SA());
    EXPECT_EQ(engine.statusText, "FAIL, Detect and DL SA timeout!");
    EXPECT_EQ(engine.dlType, -1);
    engine.COM_PORT_CLOSE();
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_mdm_flow_test
