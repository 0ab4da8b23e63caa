// Kestrow's writes that fail, in a process of its own that starts with the file-size limit (ulimit -f) low and
// SIGXFSZ as a shell leaves it (its default action ends the process): the program itself keeps the signal from
// ending it. "Backup QCN" of a simulated module's NV items then meets the limit twice: its debug log, already at
// the limit, is told once in a box with the file and the reason while the run goes on, and the QCN file, larger
// than the limit, ends the run red with the library's text, the file and the reason; the program goes on. A
// folder or a FIFO at the backup's path is refused the same way and left as it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/button.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "kestrow/engines/qualcomm/qmsl_own.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "kestrow/frontend/tests/single_page_steps.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/wx/testing/window_test.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/nv_diag.h"
#include "tools/modem-sim/nv_module.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using namespace single_page;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kCom = 247;
constexpr int kComAfter = 248;
enum Operation { kBackup = 1 };
// The process's file-size limit: above every settings file the program writes, below the QCN backup (five
// records of 131 bytes).
constexpr rlim_t kLimit = 600;
const wxColour kRed(0xFF, 0, 0);
constexpr const char* kBackupText = "FAIL, QLIB_NV_WriteNVsToQCN, Rtn = 0, ResultCode = 4; ";

fs::path g_dir;

fs::path LogFile() { return g_dir / "Debug_Log_File.log"; }
fs::path BackupFile() { return g_dir / "bk.qcn"; }

std::map<int, modemsim::SimNvItem> ModuleItems(std::uint8_t seed)
{
    std::map<int, modemsim::SimNvItem> items;
    items[550] = {false, 4, {{seed, 2, 3, 4}}};
    items[2000] = {true, 2, {{0xAB, seed}, {0x7E, 0x7D}, {seed, 0}}};
    items[6828] = {false, 128, {testing::RandomBytes(128, seed)}};
    return items;
}

struct Module {
    std::unique_ptr<modemsim::DmssModule> dmss;
    std::unique_ptr<modemsim::NvDiagService> nv;
};
Module g_module;

void PlugModule(std::uint8_t seed)
{
    g_module = {};
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.linkPathAfterReset = (g_dir / "usb-0:1.3:1.0-firmware").string();
    auto module = modemsim::DmssModule::Open((g_dir / "usb-0:1.3:1.0").string(), options);
    ASSERT_TRUE(module);
    g_module.dmss = std::move(*module);
    g_module.nv = std::make_unique<modemsim::NvDiagService>(ModuleItems(seed));
    g_module.nv->Install(g_module.dmss->Device());
}

TEST(KestrowWriteLimit, ALogAndABackupPastTheFileSizeLimitAreToldAndTheProgramGoesOn)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 20s)) << OnUi([] { return Status(); });
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_EQ(limit.rlim_cur, kLimit);
    PlugModule(1);
    ChooseOperation(kBackup);
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    // The run's first log line meets the limit: told once, with the log and the reason.
    ASSERT_NE(test::WaitForModal(120s), nullptr) << OnUi([] { return Status(); });
    EXPECT_EQ(test::ModalMessage(), "ERROR, The log file " + LogFile().string() +
                                        " cannot be written (File too large); its lines are lost, the run goes on.");
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }, 200s)) << OnUi([] { return Status(); });
    const std::string status = OnUi([] { return Status(); });
    EXPECT_THAT(status, StartsWith(std::string(kBackupText) + BackupFile().string()));
    EXPECT_THAT(status, HasSubstr("File too large"));
    EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed) << status;
    EXPECT_FALSE(fs::exists(BackupFile()));
    EXPECT_EQ(fs::file_size(LogFile()), kLimit);
    EXPECT_FALSE(g_module.nv->InFtmMode());
}

// Anything but a regular file where the backup goes is refused and left as it is, the path and its kind named.
TEST(KestrowWriteLimit, AFolderOrAFifoAtTheBackupsPathIsRefusedAndKept)
{
    struct Case {
        const char* kind;
        std::function<void()> make;
        std::function<bool()> kept;
    };
    const Case cases[] = {
        {"folder", [] { fs::create_directory(BackupFile()); }, [] { return fs::is_directory(BackupFile()); }},
        {"FIFO", [] { ::mkfifo(BackupFile().c_str(), 0600); }, [] { return fs::is_fifo(BackupFile()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.make();
        PlugModule(2);
        ChooseOperation(kBackup);
        const std::string status = RunFromStart();
        EXPECT_THAT(status, StartsWith(std::string(kBackupText) + BackupFile().string()));
        EXPECT_THAT(status, HasSubstr(c.kind));
        EXPECT_EQ(OnUi([] { return StatusColour(); }), kRed) << status;
        EXPECT_TRUE(c.kept());
        EXPECT_FALSE(g_module.nv->InFtmMode());
        fs::remove_all(BackupFile());
    }
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    // As a shell starts the program: SIGXFSZ ends a process unless the program says otherwise.
    std::signal(SIGXFSZ, SIG_DFL);
    std::string dir = (fs::temp_directory_path() / "kestrow-write-limit-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    const auto package = k::testing::MakePackage(k::g_dir / "fw", 0, 20000, true);
    if (package.emergencyRam.empty())
        return 1;
    k::test_files::WriteFile(k::g_dir / "MainConfig.ini", "[Main]\nScat_Cfg_File_Path=" + package.File("amss.mbn").string() +
                                                             "\nCom_Main=" + std::to_string(k::kCom) +
                                                             "\nQCN_Temp_File_Path=" + (k::g_dir / "bk").string() + "\n");
    k::test_files::WriteFile(k::g_dir / "NvDefinition.xml",
                             "<NvDefinition>\n  <NvItem id=\"550\"/>\n  <NvItem id=\"2000\"/>\n  <NvItem id=\"6828\"/>\n"
                             "</NvDefinition>\n");
    // The debug log has reached the limit.
    k::test_files::WriteFile(k::LogFile(), std::string(k::kLimit - 1, 'x') + "\n");
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kCom)).c_str(), (k::g_dir / "usb-0:1.3:1.0").c_str(), 1);
    ::setenv(("CORV_PORT_COM" + std::to_string(k::kComAfter)).c_str(), (k::g_dir / "usb-0:1.3:1.0-firmware").c_str(), 1);
    if (::chdir(dir.c_str()) != 0)
        return 1;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 1;
    const rlimit before = limit;
    limit.rlim_cur = k::kLimit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::single_page::TestedKestrowApp);
    ::setrlimit(RLIMIT_FSIZE, &before);
    k::g_module = {};
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
