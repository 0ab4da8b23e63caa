// A module whose cable is pulled in the middle of a download, for each family the single-port page downloads
// over its own protocol (Qualcomm DMSS, RDA, MediaTek): the run ends at once, red, with the failing step's text
// and the reason the port gave, instead of waiting out the replies' time-outs. And the simulator program's
// Qualcomm module as a tester meets it: "Backup QCN" and "Restore QCN" through its diagnostic port, then its
// cable pulled from the program's standard input. And a MediaTek module pulled while it restarts into META mode,
// whose port the run names.
//
// MainConfig.ini names a DMSS package; the operator loads the RDA and MediaTek firmware through Load FW Files.
// The page's COM number points at one link, which each test points at its module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include <unistd.h>

#include "kestrow/engines/qualcomm/qmsl_own.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "tools/modem-sim/dmss_module.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/mtk_device.h"
#include "tools/modem-sim/rda_device.h"
#include "tools/modem-sim/tests/sim_program.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace single_page;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int kCom = 239;
enum QualcommOperation { kDownload = 0, kBackup = 1, kRestore = 2 };
enum MtkOperation { kUpgradeOnly = 1, kUpgradeAndClearNv = 2 };
const wxColour kRed(0xFF, 0, 0);

fs::path g_dir;
testing::Package g_package;

fs::path PortLink() { return g_dir / "port"; }

// A .lod file as the chip maker's tools write it: "#" header lines, per phase an "@" address line and one word a
// line in 8 hex digits, a "#" trailer; the words are random.
std::string LodText(const std::vector<std::pair<std::uint32_t, std::size_t>>& phases, unsigned seed,
                    const std::string& header, const std::string& eol)
{
    std::mt19937 random(seed);
    std::string text = "#Built by the chip maker's linker" + eol + header + eol;
    char line[16];
    for (const auto& [address, words] : phases) {
        std::snprintf(line, sizeof line, "@%08x", address);
        text += line + eol;
        for (std::size_t i = 0; i < words; ++i) {
            std::snprintf(line, sizeof line, "%08x", static_cast<std::uint32_t>(random()));
            text += line + eol;
        }
    }
    return text + "#checksum=1" + eol;
}

void PointPortAt(const fs::path& device)
{
    fs::remove(PortLink());
    fs::create_symlink(device, PortLink());
}

// The operator's way to a firmware file: Load FW Files, the path typed into the file dialog (a '/' opens its
// location entry) and Return. The dialog is centred on the program's window, and keys go where the pointer is.
std::vector<std::string> ListedFiles()
{
    return OnUi([] {
        std::vector<std::string> rows;
        auto* list = Control<wxListCtrl>(IDC_LIST_FILES);
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i, 1).utf8_string());
        return rows;
    });
}

void LoadThroughDialog(const fs::path& file)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }, 20s));
    const auto before = ListedFiles();
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(file.string()));
    ASSERT_TRUE(Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; })) << "the file dialog stayed open";
    ASSERT_TRUE(WaitUntil([&] { return ListedFiles() != before; })) << "the page lists the same files";
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
}

// The status once the run ended, and the run ended red.
std::string RunEndsRed()
{
    const std::string status = RunFromStart();
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed) << status;
    std::cout << "The run ended: " << status << std::endl;
    return status;
}

TEST(KestrowCable, DmssDownloadEndsWithTheHangUpWhenTheCableIsPulled)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 20s)) << OnUi([] { return Status(); });
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    // In the middle of the largest image.
    options.pullAfterStreamBytes = 3000 + 2048 + 5000 + 100000;
    auto module = modemsim::DmssModule::Open(PortLink().string(), options);
    ASSERT_TRUE(module) << module.error().text;
    ChooseOperation(kDownload);

    const std::string status = RunEndsRed();
    EXPECT_TRUE((*module)->WaitPulled(10s));
    EXPECT_THAT(status, StartsWith("FAIL, "));
    EXPECT_THAT(status, EndsWith(" hung up [Send_Mbn_Pkt_Data_V3]"));
    EXPECT_THAT(status, Not(HasSubstr("timeout")));
    const auto images = (*module)->Device().Images();
    ASSERT_EQ(images.size(), 4u);
    EXPECT_LT(images[3].bytes.size(), g_package.images["amss.mbn"].size());
}

// The program's DMSS device keeps NV items 1, 2 (three indexes) and 5 behind its diagnostic port.
std::vector<QCN_RECORD> ProgramsNvItems()
{
    auto record = [](std::uint16_t item, std::uint8_t index, std::vector<std::uint8_t> bytes) {
        QCN_RECORD r{item, index, {}};
        std::copy(bytes.begin(), bytes.end(), r.data.begin());
        return r;
    };
    return {record(1, 0, {1, 2, 3, 4}),     record(2, 0, {0x10, 0x11}), record(2, 1, {0x20, 0x21}),
            record(2, 2, {0x30, 0x31}),     record(5, 0, {'C', 'O', 'R', 'V', 'A', 'N', 'E', 0})};
}

TEST(KestrowCable, QcnBackupAndRestoreMeetTheSimulatorProgramsDmssDevice)
{
    const fs::path links = g_dir / "sim-links";
    auto sim = modemsim::testing::SimProgram::Start(CORV_MODEM_SIM_PROGRAM,
                                                    {"--at", "none", "--device", "dmss", "--links", links.string()});
    ASSERT_TRUE(sim) << "the simulator did not start";
    ASSERT_EQ(sim->Port("dmss"), (links / "dmss").string());
    PointPortAt(links / "dmss");

    ChooseOperation(kBackup);
    EXPECT_EQ(RunFromStart(), "Save nv data as QCN-BACKUP successfully. " + (g_dir / "bk").string() + ".qcn");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    std::vector<QCN_RECORD> saved;
    ASSERT_EQ(Read_Qcn_File((g_dir / "bk.qcn").string(), &saved), kQcnOk);
    EXPECT_EQ(saved, ProgramsNvItems());

    ChooseOperation(kRestore);
    EXPECT_EQ(RunFromStart(), "Restore nv data to module successfully");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_TRUE(sim->WaitLine(R"(^dmss: nv: write item 1 index 0: \\x01\\x02\\x03\\x04$)", 10s));
    EXPECT_TRUE(sim->WaitLine(R"(^dmss: nv: write item 2 index 2: 01$)", 10s));
    EXPECT_TRUE(sim->WaitLine(R"(^dmss: nv: write item 5 index 0: CORVANE\\x00$)", 10s));
    EXPECT_TRUE(sim->WaitLine("^dmss: nv: online$", 10s)) << "the restore left the module in FTM mode";

    // The tester pulls the module's cable: the device and its link go.
    sim->Send("hangup dmss");
    EXPECT_TRUE(sim->WaitLine("^dmss: cable pulled$", 10s));
    EXPECT_FALSE(fs::exists(fs::symlink_status(links / "dmss")));
    for (const std::string& line : sim->Lines())
        EXPECT_THAT(line, Not(StartsWith("error:")));
}

TEST(KestrowCable, RdaDownloadEndsWithTheHangUpWhenTheCableIsPulled)
{
    auto opened = modemsim::ModemSim::Open();
    ASSERT_TRUE(opened) << opened.error().text;
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    auto device = modemsim::RdaDevice::Install(*sim, modemsim::RdaDeviceOptions{});
    // The loader (10K words of frames) first, then the firmware's 80K: the line goes in the firmware.
    sim->HangUpAfterReceived(50000);
    PointPortAt(sim->SlavePath());
    ChooseOperation(kDownload);  // Load FW Files loads firmware again, not a file to restore
    ASSERT_NO_FATAL_FAILURE(LoadThroughDialog(g_dir / "fw" / "8955.lod"));

    const std::string status = RunEndsRed();
    EXPECT_TRUE(sim->HungUp());
    EXPECT_THAT(status, StartsWith("FAIL, "));
    // The port as the page lists it, number and path.
    EXPECT_THAT(status, EndsWith(" [COM" + std::to_string(kCom) + " (" + PortLink().string() + ") hung up]"));
    EXPECT_THAT(status, Not(HasSubstr("timeout")));
    EXPECT_FALSE(device->Ended());
}

TEST(KestrowCable, MediatekDownloadEndsWithTheHangUpWhenTheCableIsPulled)
{
    auto opened = modemsim::ModemSim::Open();
    ASSERT_TRUE(opened) << opened.error().text;
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    auto device = modemsim::MtkDevice::Install(*sim, modemsim::MtkDeviceOptions{});
    // The download agent (9000 bytes) first, then the first image's 30000: the line goes in that image.
    sim->HangUpAfterReceived(20000);
    PointPortAt(sim->SlavePath());
    ASSERT_NO_FATAL_FAILURE(LoadThroughDialog(g_dir / "fw" / "ABC_scatter.txt"));
    ChooseOperation(kUpgradeOnly);

    EXPECT_EQ(RunEndsRed(), "FAIL, COM:" + std::to_string(kCom) + ", FlashToolError:1012, the module's port hung up");
    EXPECT_TRUE(sim->HungUp());
    EXPECT_TRUE(device->Images().empty());
    EXPECT_FALSE(device->Finished());
}

// The module is pulled while it restarts into META mode after its download, to have its NV files cleared: the
// META connection finds no port, and the run ends red with the port named and what stands at its name.
TEST(KestrowCable, MediatekMetaConnectNamesThePortOfAModulePulledWhileItRestarts)
{
    auto opened = modemsim::ModemSim::Open();
    ASSERT_TRUE(opened) << opened.error().text;
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    modemsim::MtkDeviceOptions options;
    options.restartingIntoMeta = [] { fs::remove(PortLink()); };
    auto device = modemsim::MtkDevice::Install(*sim, options);
    PointPortAt(sim->SlavePath());
    ASSERT_NO_FATAL_FAILURE(LoadThroughDialog(g_dir / "fw" / "8955.lod"));
    ASSERT_NO_FATAL_FAILURE(LoadThroughDialog(g_dir / "fw" / "ABC_scatter.txt"));
    ChooseOperation(kUpgradeAndClearNv);

    EXPECT_EQ(RunEndsRed(), "FAIL, META_ConnectWithTarget_r, [1001], the module's port cannot be opened: COM" +
                                std::to_string(kCom) + " (" + PortLink().string() + "): " + std::strerror(ENOENT));
    EXPECT_TRUE(device->Finished());
    EXPECT_EQ(device->Images().size(), 2u);
    EXPECT_FALSE(device->InMeta());
    EXPECT_TRUE(device->Deleted().empty());
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    namespace fx = corv::kestrow::testing;
    std::string dir = (fs::temp_directory_path() / "kestrow-cable-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::unsetenv("KESTROW_MTK_BINDING");  // the program's own MediaTek binding, beside it

    // The Qualcomm package, and the NV items a ".qcn" backup saves.
    k::g_package = fx::MakePackage(k::g_dir / "fw", 0, 200000, false);
    if (k::g_package.emergencyRam.empty())
        return 1;
    std::ofstream(k::g_dir / "NvDefinition.xml")
        << "<NvDefinition>\n  <NvItem id=\"1\"/>\n  <NvItem id=\"2\"/>\n  <NvItem id=\"5\"/>\n</NvDefinition>\n";

    // The RDA firmware and the loader it runs from RAM, in the tool folder.
    fs::create_directories(k::g_dir / "ramrun");
    std::ofstream(k::g_dir / "fw" / "8955.lod", std::ios::binary)
        << k::LodText({{0x08000000, 20000}, {0x08040000, 9}}, 1, "#$MODE=FLSH_SPI32M", "\n");
    std::ofstream(k::g_dir / "ramrun" / "flsh_spi32m_ramrun.lod", std::ios::binary)
        << k::LodText({{0x81C10000, 2500}, {0x81C20000, 40}}, 11, "#ramrun", "\r\n");

    // The MediaTek firmware: a scatter file with two images, the download agent and the NV name patterns.
    k::test_files::WriteRandomFile(k::g_dir / "fw" / "ABCR01A01W32_ROM.bin", 30000, 1);
    k::test_files::WriteRandomFile(k::g_dir / "fw" / "LOGO.bin", 5000, 2);
    k::test_files::WriteRandomFile(k::g_dir / "MTK_AllInOne_DA.bin", 9000, 3);
    std::ofstream(k::g_dir / "fw" / "ABC_scatter.txt")
        << "# scatter file of the ABC firmware\nsetting_version: 2\n- file: ABCR01A01W32_ROM.bin\n- file: LOGO.bin\n";
    std::ofstream(k::g_dir / "TYPE_1.txt") << "CALIBRAT\n";

    std::ofstream(k::g_dir / "Params_Main.ini") << "[FLSH_SPI32M]\nramrun=flsh_spi32m_ramrun\n[ABC]\nNV_TYPE=1\n";
    std::ofstream(k::g_dir / "MainConfig.ini")
        << "[Main]\nScat_Cfg_File_Path=" << k::g_package.File("amss.mbn").string() << "\nCom_Main=" << k::kCom
        << "\nQCN_Temp_File_Path=" << (k::g_dir / "bk").string() << "\n";
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kCom)).c_str(), k::PortLink().c_str(), 1);
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::single_page::TestedKestrowApp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
