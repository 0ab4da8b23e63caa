// Kestrow with its real Qualcomm engine, started as the operator starts it: MainConfig.ini names a file of a
// DMSS firmware package and the port on which a simulated module sits. The operator clicks Start; the module is
// switched into its download mode, takes the programmer and the images (re-enumerating at each restart), and
// the page ends blue with the engine's "PASS, " text and a full bar. The module then holds the package.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <type_traits>

#include <unistd.h>

#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "platform/wx/ui_thread.h"
#include "kestrow/frontend/tests/kestrow_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using namespace testing;  // the page's lookups and the program's fakes

constexpr int kCom = 243;
fs::path g_dir;
testing::Package g_package;
std::unique_ptr<modemsim::DmssModule> g_module;

TEST(KestrowQualcomm, StartFlashesTheDmssPackageToTheModule)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && StartEnabled(); }, 20s)) << OnUi([] { return Status(); });
    // The page lists the package as the engine found it: both programmers, the partition table, four images.
    EXPECT_EQ(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->GetItemCount(); }), 7);
    EXPECT_EQ(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->GetItemText(0).utf8_string(); }), "ENPRG6695");

    const unsigned before = OnUi([] { return Page()->RunsEnded(); });
    Click([] { return Control<wxButton>(IDC_BTN_START); });
    ASSERT_TRUE(WaitUntil([before] { return Page()->RunsEnded() > before; }, 120s));
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }), "PASS, FW download success.");
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0, 0, 0xD9));
    EXPECT_EQ(OnUi([] { return Control<wxGauge>(IDC_PROGRESS)->GetValue(); }), 1000);

    modemsim::DmssDevice& device = g_module->Device();
    EXPECT_EQ(device.DmssMemory(), g_package.emergencyRam);
    EXPECT_EQ(device.PartitionTable(), g_package.partition);
    const auto images = device.Images();
    ASSERT_EQ(images.size(), 4u);
    EXPECT_TRUE(images[3].bytes == g_package.images["amss.mbn"]);
}

}  // namespace
}  // namespace corv::kestrow

wxIMPLEMENT_APP_NO_MAIN(corv::kestrow::testing::NoLibrariesApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    using corv::kestrow::g_dir;
    using corv::kestrow::g_module;
    using corv::kestrow::g_package;
    using corv::kestrow::kCom;
    namespace fixture = corv::kestrow::testing;
    namespace modemsim = corv::modemsim;
    std::string dir = (fs::temp_directory_path() / "kestrow-qc-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    g_package = fixture::MakePackage(g_dir / "fw", 0, 20000, false);
    if (g_package.emergencyRam.empty())
        return 1;
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    auto module = modemsim::DmssModule::Open((g_dir / "usb-0:1.2:1.0").string(), options);
    if (!module)
        return 1;
    g_module = std::move(*module);
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), g_module->LinkPath().c_str(), 1);
    {
        std::ofstream ini(g_dir / "MainConfig.ini");
        ini << "[Main]\nScat_Cfg_File_Path=" << g_package.File("amss.mbn").string() << "\nCom_Main=" << kCom << "\n";
    }
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = wxEntry(argc, argv);
    g_module.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
