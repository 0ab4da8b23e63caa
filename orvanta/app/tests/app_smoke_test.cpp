// Starts the program's application object under the display of the test run, checks the main window it
// opens and saves a screenshot of it to $CORV_TEST_OUTPUT.
#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The real application object, with the tests run on a thread of their own while its event loop runs.
class SmokeApp : public COrvantaApp {
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        SetExitOnFrameDelete(false);
        return COrvantaApp::OnInit();
    }
    int OnRun() override
    {
        std::thread tests([this] {
            m_result = RUN_ALL_TESTS();
            CallAfter([this] { ExitMainLoop(); });
        });
        wxApp::OnRun();
        tests.join();
        return m_result;
    }

private:
    int m_result = 1;
};

SmokeApp* g_app = nullptr;

TEST(OrvantaApp, OpensTheMainFrameFromItsSettingsAndSavesAScreenshot)
{
    auto frame = corv::CallOnUi([] { return dynamic_cast<CMainFrame*>(g_app->GetTopWindow()); });
    ASSERT_TRUE(frame && *frame);
    CMainFrame* f = *frame;
    EXPECT_EQ(corv::CallOnUi([f] { return f->GetTitle().ToStdString(); }).value_or(""), "Orvanta");
    EXPECT_EQ(corv::CallOnUi([f] { return f->GetSize(); }).value_or(wxSize()), wxSize(640, 480));
    EXPECT_EQ(corv::CallOnUi([] { return g_app->m_commPort.bautrate; }).value_or(0), 9600);
    EXPECT_EQ(corv::CallOnUi([] { return g_app->m_dbKeys.m_strAtcDbKey; }).value_or(""), "Dunmere_RQX");

    // Let the window map and paint before taking the picture.
    for (int i = 0; i < 20; ++i) {
        corv::CallOnUi([] { wxTheApp->Yield(true); });
        std::this_thread::sleep_for(20ms);
    }
    const char* outDir = std::getenv("CORV_TEST_OUTPUT");
    std::filesystem::path dir = outDir && *outDir ? outDir : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(dir);
    auto png = dir / "orvanta_main_frame.png";
    auto saved = corv::CallOnUi([f, png] {
        wxRect rect = f->GetScreenRect();
        wxBitmap bitmap(rect.GetSize());
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        memory.SelectObject(wxNullBitmap);
        return bitmap.SaveFile(png.string(), wxBITMAP_TYPE_PNG);
    });
    ASSERT_TRUE(saved && *saved);
    EXPECT_GT(std::filesystem::file_size(png), 100u);

    corv::CallOnUi([f] { f->CallAfter([f] { f->Destroy(); }); });
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Per-user files go to a folder of this run, and the param folder gets the settings under test.
    std::string config = (std::filesystem::temp_directory_path() / "corv-smoke-XXXXXX").string();
    if (!::mkdtemp(config.data()))
        return 1;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The param folder is the program's (beside this binary): the files written here are removed again.
    auto param = corv::ProgramDataDir("Orvanta") / "param";
    const bool hadFiles = std::filesystem::exists(param / "sysparam.ini") || std::filesystem::exists(param / "commport.ini");
    if (hadFiles) {
        std::fprintf(stderr, "%s already holds settings; not overwriting them\n", param.c_str());
        return 1;
    }
    (void)corv::WriteProfileString(param / "sysparam.ini", "sysparam", "nwidth", "640");
    (void)corv::WriteProfileString(param / "sysparam.ini", "sysparam", "nheight", "480");
    (void)corv::WriteProfileString(param / "commport.ini", "commport", "bautrate", "9600");

    wxInitAllImageHandlers();
    g_app = new SmokeApp;
    wxApp::SetInstance(g_app);
    int rc = wxEntry(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
    std::filesystem::remove(param / "sysparam.ini", ec);
    std::filesystem::remove(param / "commport.ini", ec);
    return rc;
}
