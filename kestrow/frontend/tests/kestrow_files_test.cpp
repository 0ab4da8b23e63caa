// Files the chosen firmware leads the single-port page to read or hand on: a MediaTek scatter file's image, the
// download agent, the NV type file, the RDA RAM loader, a part of an Intel firmware, a Qualcomm package's image
// and programmer. In turn a FIFO that nothing writes, a folder and a link to /dev/zero stand in each one's place;
// the operator loads the firmware through the file dialog, and the page answers at once with the file's path and
// what stands there, in red, Start disabled, the window usable: with the file back, the next load succeeds. Then
// a run whose debug log lies on a full device (a link to /dev/full): the box names the log and the reason once,
// and the run still ends with its result; before the first run the full log tells nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrow/engines/tests/file_stands.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/rda_device.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace single_page;
using ::testing::HasSubstr;

constexpr int kCom = 243;
const wxColour kRed(0xFF, 0, 0);

fs::path g_dir;
std::unique_ptr<modemsim::ModemSim> g_sim;
std::shared_ptr<modemsim::RdaDevice> g_device;

fs::path Scatter() { return g_dir / "fw" / "ABC_scatter.txt"; }
fs::path Lod() { return g_dir / "fw" / "8955.lod"; }
fs::path LogFile() { return g_dir / "Debug_Log_File.log"; }
fs::path QualcommPackage() { return g_dir / "qc" / "amss.mbn"; }

std::string LodText(std::size_t words, unsigned seed, const std::string& header)
{
    std::mt19937 random(seed);
    std::string text = "#Built by the chip maker's linker\n" + header + "\n@08000000\n";
    char line[16];
    for (std::size_t i = 0; i < words; ++i) {
        std::snprintf(line, sizeof line, "%08x", static_cast<std::uint32_t>(random()));
        text += std::string(line) + "\n";
    }
    return text + "#checksum=1\n";
}

// The program starts with its log on a full device and a note for it (the maker's NV library is missing): the
// note is lost without a word, since no run has written yet; the box comes with a run (below).
TEST(KestrowStart, AFullLogTellsNothingBeforeARun)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && !Status().empty(); }, 30s));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(test::ShownModal(), nullptr) << test::ModalMessage();
}

// What stands in a file's place for a case, and the words the page names it with.
using Stand = testing::FileStand;
const Stand kStands[] = {testing::kFifoStand, testing::kFolderStand, testing::kDevZeroStand};

// A file of the firmware, the firmware that leads to it and how the page tells its refusal.
struct Target {
    const char* name;
    std::function<fs::path()> file;
    std::function<fs::path()> firmware;
    std::function<std::string(const std::string& reason, const Stand& stand)> status;
};

const Target kTargets[] = {
    {"ScatterImage", [] { return g_dir / "fw" / "LOGO.bin"; }, Scatter,
     [](const std::string& reason, const Stand&) { return "FAIL, DL_AutoLoadROMFiles, Rtn = 1007, " + reason; }},
    {"DownloadAgent", [] { return g_dir / "MTK_AllInOne_DA.bin"; }, Scatter,
     [](const std::string& reason, const Stand&) { return "ERROR, " + reason; }},
    {"NvTypeFile", [] { return g_dir / "TYPE_1.txt"; }, Scatter,
     [](const std::string& reason, const Stand&) { return "FAIL, Open Nv Type 1 File! " + reason; }},
    {"RamLoader", [] { return g_dir / "ramrun" / "flsh_spi32m_ramrun.lod"; }, Lod,
     [](const std::string& reason, const Stand&) { return "ERROR, " + reason; }},
    // A folder among an Intel firmware's parts is passed over as no part: the part is missing.
    {"IntelFirmwarePart", [] { return g_dir / "intel" / "modem_fw.fls"; }, [] { return g_dir / "intel" / "psi.fls"; },
     [](const std::string& reason, const Stand& stand) {
         return std::string(stand.kind) == "a folder" ? "ERROR, LOAD_FW_FILE, There is no FW.file!" : "ERROR, " + reason;
     }},
};

bool LoadEnabled() { return OnUi([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }); }

// Load FW Files, the path typed into the file dialog and Return; then waits until the page has loaded the
// file (a good load: Start enabled) or refused it (`refused`: the status says so). The page loads the chosen
// file while the dialog's answer is handled, so the status seen once the dialog is gone is the load's own; each
// case's refusal differs from every other case's, and a good load lies between two cases.
void Load(const fs::path& firmware, const std::string& refused = {})
{
    ASSERT_TRUE(WaitUntil(LoadEnabled, 30s));
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(firmware.string()));
    ASSERT_TRUE(Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; })) << "the file dialog stayed open";
    if (refused.empty()) {
        ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 60s)) << OnUi([] { return Status(); });
    } else {
        ASSERT_TRUE(WaitUntil([&] { return Status() == refused; }, 60s)) << OnUi([] { return Status(); });
    }
}

class KestrowFiles : public ::testing::TestWithParam<std::tuple<Target, Stand>> {};

TEST_P(KestrowFiles, AFileThatIsNoRegularFileIsRefusedWithItsPathAndKind)
{
    const auto& [target, stand] = GetParam();
    const fs::path file = target.file();
    // Kept aside outside the firmware's folder, where no scan of the firmware finds it.
    fs::create_directories(g_dir / "kept");
    const fs::path kept = g_dir / "kept" / file.filename();
    fs::rename(file, kept);
    stand.make(file);

    const std::string reason = file.string() + " is " + stand.kind + ", not a regular file; it was not read";
    Load(target.firmware(), target.status(reason, stand));
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed);
    EXPECT_FALSE(OnUi([] { return StartEnabled(); }));
    EXPECT_EQ(test::ShownModal(), nullptr) << test::ModalMessage();
    EXPECT_TRUE(LoadEnabled());

    // The file back in its place: the same firmware loads.
    fs::remove_all(file);
    fs::rename(kept, file);
    Load(target.firmware());
    EXPECT_NE(OnUi([] { return StatusColour(); }), kRed) << OnUi([] { return Status(); });
}

INSTANTIATE_TEST_SUITE_P(Files, KestrowFiles, ::testing::Combine(::testing::ValuesIn(kTargets), ::testing::ValuesIn(kStands)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// Members of a Qualcomm package, found by their names in the package's folder. A folder of a member's name is
// no file of the package and is passed over, so only the FIFO and the link stand in their places here.
const Target kQualcommTargets[] = {
    {"QualcommImage", [] { return g_dir / "qc" / "dbl.mbn"; }, QualcommPackage,
     [](const std::string& reason, const Stand&) { return "ERROR, " + reason; }},
    {"QualcommProgrammer", [] { return g_dir / "qc" / "ENPRG6695.hex"; }, QualcommPackage,
     [](const std::string& reason, const Stand&) { return "ERROR, " + reason; }},
};

INSTANTIATE_TEST_SUITE_P(QualcommMembers, KestrowFiles,
                         ::testing::Combine(::testing::ValuesIn(kQualcommTargets),
                                            ::testing::Values(testing::kFifoStand, testing::kDevZeroStand)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The log on a full device: every line is lost. The box tells it once, with the log's path and the reason,
// without holding up the run, which ends with its result; the log is not tried as if nothing had happened.
TEST(KestrowLog, ALogThatCannotBeWrittenIsToldOnceAndTheRunGoesOn)
{
    Load(Lod());
    fs::remove(LogFile());
    fs::create_symlink("/dev/full", LogFile());
    const unsigned before = OnUi([] { return Page()->RunsEnded(); });
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    ASSERT_NE(test::WaitForModal(120s), nullptr) << OnUi([] { return Status(); });
    EXPECT_EQ(test::ModalMessage(), "ERROR, The log file " + LogFile().string() +
                                        " cannot be written (No space left on device); its lines are lost, the run "
                                        "goes on.");
    // The run goes on behind the box.
    EXPECT_TRUE(WaitUntil([before] { return Page()->RunsEnded() > before; }, 200s)) << OnUi([] { return Status(); });
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }), "PASS, FW upgrade success.");
    EXPECT_TRUE(g_device->Ended());
    // Told once: no second box for the lines after it.
    EXPECT_TRUE(test::HoldsThroughout([] { return test::ShownModal() == nullptr; }, 1s)) << test::ModalMessage();
    fs::remove(LogFile());
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-files-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::unsetenv("KESTROW_MTK_BINDING");  // the program's own MediaTek binding, beside it

    auto opened = corv::modemsim::ModemSim::Open();
    if (!opened)
        return 1;
    k::g_sim = std::move(*opened);
    k::g_device = corv::modemsim::RdaDevice::Install(*k::g_sim, {});
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kCom)).c_str(), k::g_sim->SlavePath().c_str(), 1);

    // The RDA firmware and the loader it runs from RAM, in the tool folder.
    std::filesystem::create_directories(k::g_dir / "ramrun");
    k::test_files::WriteFile(k::Lod(), k::LodText(3000, 1, "#$MODE=FLSH_SPI32M"));
    k::test_files::WriteFile(k::g_dir / "ramrun" / "flsh_spi32m_ramrun.lod", k::LodText(500, 11, "#ramrun"));
    // A MediaTek scatter file with its two images, the download agent and the NV type file.
    k::test_files::WriteRandomFile(k::g_dir / "fw" / "ABCR01A01W32_ROM.bin", 3000, 1);
    k::test_files::WriteRandomFile(k::g_dir / "fw" / "LOGO.bin", 700, 2);
    k::test_files::WriteRandomFile(k::g_dir / "MTK_AllInOne_DA.bin", 900, 3);
    k::test_files::WriteFile(k::Scatter(), "# scatter file of the ABC firmware\nsetting_version: 2\n"
                                           "- file: ABCR01A01W32_ROM.bin\n- file: LOGO.bin\n");
    k::test_files::WriteFile(k::g_dir / "TYPE_1.txt", "CALIBRAT\n");
    // A Qualcomm package: its two programmers, the partition table and the boot-chain images.
    if (corv::kestrow::testing::MakePackage(k::g_dir / "qc", 0, 20000, false).emergencyRam.empty())
        return 1;
    // The five parts of an Intel firmware.
    unsigned seed = 10;
    for (const char* part : {"psi.fls", "slb.fls", "modem_fw.fls", "mod_1.fls", "msy.fls"})
        k::test_files::WriteRandomFile(k::g_dir / "intel" / part, 500, ++seed);
    k::test_files::WriteFile(k::g_dir / "Params_Main.ini", "[FLSH_SPI32M]\nramrun=flsh_spi32m_ramrun\n[ABC]\nNV_TYPE=1\n");
    k::test_files::WriteFile(k::g_dir / "MainConfig.ini", "[Main]\nCom_Main=" + std::to_string(k::kCom) + "\nBR_Main=4\n");
    std::filesystem::create_symlink("/dev/full", k::LogFile());
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new corv::kestrow::testing::NvNoteApp);
    k::g_device.reset();
    k::g_sim.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
