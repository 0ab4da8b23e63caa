// A MediaTek firmware downloaded from the single-port page through the program's own binding, which the
// program opens by itself (no $KESTROW_MTK_BINDING), to a simulated MediaTek module on a pty. MainConfig.ini
// names a scatter file with two images; the tool folder holds the download agent and the NV name patterns.
// The first runs take the firmware's default operation with the Option list hidden; the later ones pick the
// operation in the Option list, and the operator clicks Start.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/mtk_device.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace single_page;
using modemsim::MtkDevice;

constexpr int kCom = 237;
enum Operation { kDownloadAndFormat = 0, kUpgradeOnly = 1, kUpgradeAndClearNv = 2 };

fs::path g_dir;
std::unique_ptr<modemsim::ModemSim> g_sim;
std::shared_ptr<MtkDevice> g_device;
// The first image names the module ("ABC") and its flash ("W32", a Winbond part).
const std::vector<std::string> kImages = {"ABCR01A01W32_ROM.bin", "LOGO.bin"};

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    const std::string bytes = test_files::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

void PlugModule(modemsim::MtkDeviceOptions options = {})
{
    g_device = MtkDevice::Install(*g_sim, std::move(options));
}

// What the module holds is what the firmware folder holds, image by image.
void ExpectImagesWritten()
{
    const auto images = g_device->Images();
    ASSERT_EQ(images.size(), kImages.size());
    for (std::size_t i = 0; i < kImages.size(); ++i) {
        EXPECT_EQ(images[i].name, kImages[i]);
        EXPECT_EQ(images[i].bytes, FileBytes(g_dir / "fw" / kImages[i])) << kImages[i];
    }
    EXPECT_EQ(g_device->DownloadAgent(), FileBytes(g_dir / "MTK_AllInOne_DA.bin"));
}

const std::vector<std::string> kSystemKept = {"Z:\\NVRAM_CALIBRAT_RF_000", "Z:\\NVRAM_IMEI_000",
                                              "Z:\\NVRAM_BARCODE_000"};
const std::vector<std::string> kSystemRebuilt = {"Z:\\NVRAM_SETTINGS_000", "Z:\\NVRAM_NETWORK_000"};

// The operation a firmware gets while the Option list stays hidden is its OP_TYPE, 2 by default: upgrade and
// clear the user data. A module as it comes (NV files in "Z:\", user data in "C:\UFS") keeps its calibration
// and identity, which the sample NV name patterns name, and loses its other NV files and all user data.
TEST(KestrowMtk, DefaultOperationClearsTheUserDataOfAModuleThatHoldsSome)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 20s)) << OnUi([] { return Status(); });
    ASSERT_FALSE(OnUi([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    PlugModule();
    ASSERT_FALSE(g_device->Files("C:\\UFS").empty());
    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    ExpectImagesWritten();
    EXPECT_EQ(g_device->Formats(), 0);
    EXPECT_EQ(g_device->Files("Z:\\"), kSystemKept);
    EXPECT_TRUE(g_device->Files("C:\\UFS").empty());
    std::vector<std::string> deleted = kSystemRebuilt;
    for (const char* name : {"phonebook.db", "sms.db", "alarm.cfg"})
        deleted.push_back(std::string("C:\\UFS\\") + name);
    EXPECT_EQ(g_device->Deleted(), deleted);
    EXPECT_FALSE(g_device->InMeta());
}

// Nothing to clear is no failure: a module without user data passes, with only its NV files cleared.
TEST(KestrowMtk, DefaultOperationPassesOnAModuleWithoutUserData)
{
    modemsim::MtkDeviceOptions options;
    options.userFiles.clear();
    PlugModule(options);
    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    EXPECT_EQ(g_device->Files("Z:\\"), kSystemKept);
    EXPECT_EQ(g_device->Deleted(), kSystemRebuilt);
}

// Revealing the Option list shows the operation in force, and a run then does the same.
TEST(KestrowMtk, RevealedOptionListShowsTheOperationInForce)
{
    Click([] { return static_cast<wxWindow*>(Control<wxListCtrl>(IDC_LIST_FILES)); },
          OnUi([] { return wxPoint(300, Control<wxListCtrl>(IDC_LIST_FILES)->GetClientSize().y - 10); }));
    Key('O', wxMOD_SHIFT | wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    EXPECT_EQ(OnUi([] { return Control<wxChoice>(IDC_COMBO_OPTION)->GetStringSelection().utf8_string(); }),
              "Upgrade FW and Clear User Data");
    PlugModule();
    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    EXPECT_TRUE(g_device->Files("C:\\UFS").empty());
}

TEST(KestrowMtk, DownloadAndFormatWritesEveryImageByteExact)
{
    PlugModule();
    ChooseOperation(kDownloadAndFormat);
    EXPECT_EQ(RunFromStart(), "PASS, FW download success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    ExpectImagesWritten();
    EXPECT_EQ(g_device->Formats(), 1);
    EXPECT_TRUE(g_device->Finished());
    EXPECT_EQ(g_device->BadFrames(), 0);
}

// META mode after the download: the system NV files that match a pattern of TYPE_1.txt stay, the others and
// every user NV file are deleted.
TEST(KestrowMtk, UpgradeAndClearNvKeepsTheMatchingSystemFilesOnly)
{
    modemsim::MtkDeviceOptions options;
    options.systemFiles = {"NVRAM_CALIBRAT_RF", "NVRAM_SETTINGS", "NVRAM_IMEI_A", "NVRAM_LOG"};
    options.userFiles = {"contacts", "sms"};
    PlugModule(options);
    ChooseOperation(kUpgradeAndClearNv);
    EXPECT_EQ(RunFromStart(), "PASS, FW upgrade success.");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kBlue);
    ExpectImagesWritten();
    EXPECT_EQ(g_device->Formats(), 0);
    EXPECT_FALSE(g_device->BootedFromBrom()) << "the download asked the module to come up in META mode";
    EXPECT_EQ(g_device->Files("Z:\\"), (std::vector<std::string>{"Z:\\NVRAM_CALIBRAT_RF", "Z:\\NVRAM_IMEI_A"}));
    EXPECT_TRUE(g_device->Files("C:\\UFS").empty());
    EXPECT_EQ(g_device->Deleted(), (std::vector<std::string>{"Z:\\NVRAM_SETTINGS", "Z:\\NVRAM_LOG",
                                                             "C:\\UFS\\contacts", "C:\\UFS\\sms"}));
    EXPECT_FALSE(g_device->InMeta()) << "the engine disconnects after clearing";
}

// Stop during the images: the binding gives up its wait for the module, the module is told to abort, and
// the page shows the stop in red.
TEST(KestrowMtk, StopDuringTheImagesEndsTheRun)
{
    PlugModule();
    g_device->HoldImageData(true);
    ChooseOperation(kUpgradeOnly);
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_TRUE(g_device->WaitImageDataHeld(60s));
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_STOP)); });
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return Status(); }), "Operation has been stopped!");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), wxColour(0xFF, 0, 0));
    EXPECT_FALSE(g_device->Finished());
}

// An image that reaches the module damaged fails its check there: the run ends red with the module's
// reason, and the module keeps no image it could not check.
TEST(KestrowMtk, ImageDamagedOnTheLineFailsTheRunWithTheModulesReason)
{
    modemsim::MtkDeviceOptions options;
    options.damageImageData = true;
    PlugModule(options);
    ChooseOperation(kUpgradeOnly);
    EXPECT_EQ(RunFromStart(), "FAIL, COM:" + std::to_string(kCom) +
                                  ", FlashToolError:2003, the module found a check mismatch in the data");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), wxColour(0xFF, 0, 0));
    EXPECT_TRUE(g_device->Images().empty());
    EXPECT_FALSE(g_device->Finished());
}

// A flash whose ID is neither built in nor listed stops the download before any image is sent: the operator
// is told in a message box, and the status keeps the ID. (The engine keeps that text for a later stop too,
// so this runs last.)
TEST(KestrowMtk, UnknownFlashIdStopsTheDownloadWithTheOperatorsNotice)
{
    modemsim::MtkDeviceOptions options;
    options.idWords[0] = 0x0011;
    options.idWords[1] = 0x0022;
    options.idWords[2] = 0x0033;
    PlugModule(options);
    ChooseOperation(kUpgradeOnly);
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_TRUE(test::WaitForModal(60s));
    EXPECT_NE(test::ModalMessage().find("[0x0011 0x0022 0x0033 0x0000]"), std::string::npos) << test::ModalMessage();
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s));
    EXPECT_EQ(OnUi([] { return Status(); }), "Flash ID illegal [0x0011 0x0022 0x0033 0x0000]");
    EXPECT_EQ(OnUi([] { return StatusColour(); }), wxColour(0xFF, 0, 0));
    EXPECT_TRUE(g_device->Images().empty());
    EXPECT_FALSE(g_device->Finished());
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-mtk-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // The program finds its own binding beside it.
    ::unsetenv("KESTROW_MTK_BINDING");
    auto sim = corv::modemsim::ModemSim::Open();
    if (!sim)
        return 1;
    k::g_sim = std::move(*sim);
    fs::create_directories(k::g_dir / "fw");
    k::test_files::WriteRandomFile(k::g_dir / "fw" / k::kImages[0], 30000, 1);
    k::test_files::WriteRandomFile(k::g_dir / "fw" / k::kImages[1], 5000, 2);
    k::test_files::WriteRandomFile(k::g_dir / "MTK_AllInOne_DA.bin", 9000, 3);
    std::ofstream(k::g_dir / "fw" / "ABC_scatter.txt")
        << "# scatter file of the ABC firmware\nsetting_version: 2\n- file: " << k::kImages[0] << "\n- file: "
        << k::kImages[1] << "\n";
    // The NV name patterns the program ships.
    fs::copy_file(fs::path(KESTROW_SAMPLES_DIR) / "TYPE_1.txt", k::g_dir / "TYPE_1.txt");
    std::ofstream(k::g_dir / "Params_Main.ini") << "[ABC]\nNV_TYPE=1\n";
    std::ofstream(k::g_dir / "MainConfig.ini")
        << "[Main]\nScat_Cfg_File_Path=" << (k::g_dir / "fw" / "ABC_scatter.txt").string() << "\nCom_Main=" << k::kCom
        << "\n";
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kCom)).c_str(), k::g_sim->SlavePath().c_str(), 1);
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::single_page::TestedKestrowApp);
    k::g_device.reset();
    k::g_sim.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
