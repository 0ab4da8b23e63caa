// Kestrow started as the operator starts it, with its own libraries and engines, on a PC where the maker's NV
// library is missing and the MediaTek binding that KESTROW_MTK_BINDING names cannot be loaded; MainConfig.ini
// names a MediaTek scatter file. Each reason reaches the operator where the program puts it: the MediaTek one
// in the load's status, the NV library's in the page's debug log, and the test-record library's notices in
// message boxes over the window, closed by their own key.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "kestrow/frontend/tests/kestrow_window.h"
#include "kestrow/frontend/tests/test_files.h"
#include "vantry/vantry.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using namespace testing;

fs::path g_dir;

fs::path MissingMtkBinding() { return g_dir / "missing" / "libkestrow-mtk.so"; }
fs::path MissingNvbridge() { return g_dir / "missing" / "libnvbridge.so"; }

TEST(KestrowMessages, UnloadableMediaTekBindingNamesItsReasonInTheLoadStatus)
{
    const std::string expected = "FAIL, DA_Create, MediaTek flash library not installed: " +
                                 MissingMtkBinding().string() + ": cannot open shared object file";
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && Status().rfind("FAIL, DA_Create", 0) == 0; }, 20s))
        << OnUi([] { return Status(); });
    EXPECT_EQ(OnUi([] { return Status(); }).rfind(expected, 0), 0u) << OnUi([] { return Status(); });
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0xFF, 0, 0));
    EXPECT_FALSE(OnUi([] { return StartEnabled(); }));
}

TEST(KestrowMessages, MissingNvLibraryIsNotedInTheDebugLog)
{
    std::ifstream log(g_dir / "Debug_Log_File.log", std::ios::binary);
    ASSERT_TRUE(log) << "no debug log";
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(" <--> nvbridge: not installed (" + MissingNvbridge().string()), std::string::npos)
        << text.str();
}

// The library's message boxes, raised on a thread of the caller as the factory page's workers call it; the
// call goes on once the operator has closed the box.
TEST(KestrowMessages, VantryNoticesAreMessageBoxesOverTheWindow)
{
    struct Case {
        const char* notice;
        std::function<void()> call;
        std::function<void()> check;
    };
    wchar_t* name = nullptr;
    int pinResult = -1;
    const Case cases[] = {
        {"ERROR, Get_Status_Name, It is NDF!", [&] { VANTRY_GET_STATUS_NAME(59, &name); },
         [&] { EXPECT_STREQ(name, L"NDF"); }},
        {"ERROR, Get_Status_Index, It is error!", [&] { EXPECT_EQ(VANTRY_GET_STATUS_IDX(L"run"), 0); }, [] {}},
        {"FAIL, IP类型错误!",
         [&] {
             char imei[] = "860000000000031";
             pinResult = VANTRY_UPDATE_PIN_TEST(0, imei, 1);
         },
         [&] { EXPECT_EQ(pinResult, 0); }},
    };
    test::ShownModal();  // the dialog helpers count from their first use
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        std::thread caller(c.call);
        ASSERT_TRUE(test::WaitForModal(30s));
        EXPECT_EQ(test::ModalMessage(), c.notice);
        EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));
        caller.join();
        c.check();
    }
    VantryFreeText(name);
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-messages-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    k::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::setenv("KESTROW_MTK_BINDING", k::MissingMtkBinding().c_str(), 1);
    ::setenv("KESTROW_NVBRIDGE_LIBRARY", k::MissingNvbridge().c_str(), 1);
    const fs::path scatter = k::g_dir / "fw" / "ABC_scatter.txt";
    k::test_files::WriteFile(scatter, "# scatter file of the ABC firmware\n- file: ABCR01A01W32_ROM.bin\n");
    k::test_files::WriteFile(k::g_dir / "MainConfig.ini", "[Main]\nScat_Cfg_File_Path=" + scatter.string() + "\n");
    k::test_files::WriteFile(k::g_dir / "MTK_AllInOne_DA.bin", "agent");
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::testing::TestedKestrowApp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
