// The MDM streaming flow against the simulated module in its three start states: waiting in Sahara with its
// Hello unanswered, running its firmware on the DIAG port, and running the streaming programmer already. The
// boot loader asks for the programmer in pieces, last piece first and the first one twice.
#include <gtest/gtest.h>

#include <algorithm>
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
    auto module = DmssModule::Open((folder.path / "usb-0:1.6:1.0").string(), options);
    ASSERT_TRUE(module) << module.error().text;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    testing::AimAtPort(engine, sink, 1, kCom, (*module)->LinkPath(), 115200);
    const std::string firmware = (folder.path / "pkg" / ("NPRG" + c.chip + ".mbn")).string();
    ASSERT_TRUE(engine.Detect_BB_Chip(firmware) && engine.Scan_FW_Package_By_Chip(firmware)) << engine.statusText;
    ASSERT_EQ(engine.bbChip, c.chip == "9x06" ? QC_BB_9X06 : QC_BB_9X07);
    engine.downloadFlag = true;
    engine.formatFlag = engine.efsItem.present;
    engine.Load_Com_Params();
    ASSERT_TRUE(engine.Check_FW_Files() && engine.Load_FW_Files()) << engine.statusText;

    const int result = engine.Download_FW();
    EXPECT_EQ(engine.statusText, c.text);
    EXPECT_EQ(sink.Texts().back(), c.text);
    const auto texts = sink.Texts();
    for (const std::string& step : c.steps)
        EXPECT_NE(std::find(texts.begin(), texts.end(), step), texts.end()) << step;
    // The 9X07 flow writes its steps into the channel's log as well; the 9X06 flow does not.
    const auto logs = sink.Texts(WM_FW_WRITE_LOG);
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
    ::testing::Values(MdmCase{"WaitingInSahara", DmssDeviceOptions::Start::SaharaWaiting, 13, 0,
                              "PASS, FW download success."},
                      MdmCase{"RunningOnDiag", DmssDeviceOptions::Start::Firmware, 7, 0, "PASS, FW upgrade success."},
                      // Each answer comes later than a 2-second attempt: the piece must still go out once.
                      MdmCase{"LateAnswers", DmssDeviceOptions::Start::SaharaWaiting, 7, 0, "PASS, FW upgrade success.",
                              std::chrono::milliseconds(2500)},
                      MdmCase{"StreamingAlready", DmssDeviceOptions::Start::Programmer, 13, 0,
                              "ERROR, Status(2) no defined!"},
                      MdmCase{"EndOfImageWithError", DmssDeviceOptions::Start::SaharaWaiting, 13, 5,
                              "FAIL, SA end of image status 0x5!"},
                      // A 9X06 package: its own flow, the images in the slots of the fixed index table.
                      MdmCase{"Package9x06", DmssDeviceOptions::Start::Firmware, 7, 0, "PASS, FW upgrade success.",
                              std::chrono::milliseconds(0), "9x06", "", {"Ping dload port Normal 2", "DM Switching . ."}},
                      // The boot loader's transfer is over already: the ping finds its end of the image, no
                      // programmer goes out, and the download is an emergency one.
                      MdmCase{"TransferOverAlready", DmssDeviceOptions::Start::SaharaEnded, 13, 0,
                              "PASS, FW download success.", std::chrono::milliseconds(0), "9x07", "",
                              {"Ping dload port error", "SA download start emerg", "DL Norm Switching ......"}, false},
                      // A reply to the no-operation frame that names no known state.
                      MdmCase{"UnknownPingReply", DmssDeviceOptions::Start::Firmware, 13, 0,
                              "ERROR, Status(0) no defined!", std::chrono::milliseconds(0), "9x07",
                              std::string("\x13\x44\x00\x7E", 4), {"Ping dload port ND"}}),
    [](const ::testing::TestParamInfo<MdmCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corv::kestrow::qualcomm_mdm_flow_test
