// Starts the program's application object under the display of the test run with a stored module family and
// port: the start guide comes up and is left with Esc, no port dialog follows, and the main window opens with
// its five status panes and three columns. A screenshot of it goes to $CORV_TEST_OUTPUT.
#include "orvanta/app/about_dlg.h"
#include "orvanta/app/main_commands.h"
#include "orvanta/controls/shade_pattern.h"
#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/start_dlg.h"
#include "orvanta/app/tests/app_test_support.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/controls/ui/flat_splitter.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <tuple>

using namespace std::chrono_literals;

namespace {

using SmokeApp = corv::test::TestedOrvantaApp;

SmokeApp* g_app = nullptr;

TEST(OrvantaApp, StartsWithTheStoredFamilyAndPortAndOpensTheMainWindow)
{
    EXPECT_EQ(g_app->m_startDialogsClosed, 1);
    EXPECT_EQ(g_app->m_startDialogPreset, 1);
    EXPECT_EQ(g_nModuleFamily, 1);
    auto frame = corv::CallOnUi([] { return dynamic_cast<corv::CMainFrame*>(g_app->GetTopWindow()); });
    ASSERT_TRUE(frame && *frame);
    corv::CMainFrame* f = *frame;
    // Laid out and on the screen once its column splitter has been drawn.
    ASSERT_TRUE(corv::test::WaitUntil([f] { return corv::test::UiProbe().Paints(f->Splitter()) > 0; }));

    EXPECT_EQ(corv::CallOnUi([f] { return f->GetTitle().ToStdString(); }).value_or(""), corv::GetVersionTitle());
    EXPECT_EQ(corv::CallOnUi([f] { return f->GetSize(); }).value_or(wxSize()), wxSize(1150, 780));
    EXPECT_EQ(corv::CallOnUi([] { return g_app->m_commPort.port; }).value_or(0), 3);
    EXPECT_EQ(corv::CallOnUi([] { return g_app->m_commPort.bautrate; }).value_or(0), 9600);
    EXPECT_EQ(corv::CallOnUi([] { return g_app->m_dbKeys.m_strAtcDbKey; }).value_or(""), "Dunmere_RQX");
    EXPECT_EQ(corv::CallOnUi([] { return g_app->m_strAtcDbPath.filename().string(); }).value_or(""), "ATC_Vega.db");

    const auto panes = corv::CallOnUi([f] {
        std::vector<std::string> texts;
        wxStatusBar* bar = f->GetStatusBar();
        for (int i = 0; i < bar->GetFieldsCount(); ++i)
            texts.push_back(bar->GetStatusText(i).ToStdString());
        return texts;
    });
    ASSERT_TRUE(panes);
    ASSERT_EQ(panes->size(), 5u);
    EXPECT_EQ((*panes)[0], "Orvanta_UMTS/HSPA");
    EXPECT_EQ((*panes)[3], " DSR[0] CTS[0] RI[0] DCD[0]");

    const auto columns = corv::CallOnUi([f] {
        return std::vector<int>{f->Splitter()->ColumnWidth(0), f->Splitter()->ColumnWidth(1),
                                f->Splitter()->ColumnWidth(2), f->Splitter()->GetClientSize().x};
    });
    ASSERT_TRUE(columns);
    EXPECT_EQ((*columns)[0], 107);
    EXPECT_EQ((*columns)[1], 440);
    EXPECT_EQ((*columns)[2], (*columns)[3] - 107 - 440 - 8);
    EXPECT_EQ(corv::CallOnUi([f] { return f->PageHost()->CurrentPage(); }).value_or(-1), 0);

    const auto png = corv::test::TestOutputDir() / "orvanta_main_frame.png";
    ASSERT_TRUE(corv::CallOnUi([f, png] { return corv::test::SaveWindowImage(f, png); }).value_or(false));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
}

// The About box as the About command opens it: its product text, the maker's notice and web page, the product
// picture, the hidden icon and the hidden, disabled OK in its shade, on the box's blue; Esc ends it.
TEST(OrvantaApp, AboutCommandShowsTheProductAndTheMakerUntilEsc)
{
    // The About command, sent to the main window as a menu or toolbar sends it, goes up to the application.
    wxWindow* frame = corv::test::OnUi([] { return g_app->GetTopWindow(); });
    ASSERT_NE(frame, nullptr);
    corv::test::OnUi([frame] { frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, wxID_ABOUT)); });
    auto* about = corv::test::WaitForModalOf<corv::CAboutDlg>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(corv::test::OnUi([about] { return about->GetTitle().ToStdString(); }), "Information");
    const auto texts = corv::test::OnUi([about] {
        std::vector<std::string> shown;
        for (wxStaticText* text : about->Texts())
            shown.push_back(text->GetLabel().utf8_string() + (text->IsShown() ? "" : " (hidden)"));
        return shown;
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"CorvaneWirelessKit_V1.0",
                                               "Copyright (C) Corvane Wireless. All rights reserved.",
                                               corv::ToolCommands{}.contactUrl}));
    EXPECT_EQ(corv::test::OnUi([about] { return about->GetBackgroundColour(); }), wxColour(180, 200, 220));
    EXPECT_TRUE(corv::test::OnUi([about] {
        return about->Product()->IsShownOnScreen() && about->Product()->GetBitmap().GetSize() == wxSize(96, 96);
    }));
    EXPECT_TRUE(corv::test::OnUi([about] {
        return !about->Icon()->IsShown() && about->Icon()->GetBitmap().GetSize() == wxSize(32, 32);
    }));
    // The OK button: hidden and disabled, its face the shade of type 4 in the box's beige.
    const auto ok = corv::test::OnUi([about] {
        corv::controls::CShadeButton* button = about->OkButton();
        corv::controls::ShadeParams params;
        params.colour = {236, 233, 216};
        corv::controls::Rand15 rng(1);
        const wxSize size = button->GetSize();
        const auto expected = corv::controls::MakeShadePatterns(params, size.x, size.y, button->Model().System(), rng);
        return std::make_tuple(button->GetId(), button->IsShown(), button->IsEnabled(),
                               button->Patterns().normal.ToRgb() == expected.normal.ToRgb() &&
                                   !button->Patterns().normal.Empty());
    });
    EXPECT_EQ(ok, std::make_tuple(static_cast<int>(wxID_OK), false, false, true));
    EXPECT_TRUE(corv::test::CloseModalByKey(WXK_ESCAPE));
}

TEST(OrvantaApp, ClosesItsWindow)
{
    auto frame = corv::CallOnUi([] { return g_app->GetTopWindow(); });
    ASSERT_TRUE(frame && *frame);
    wxWindow* f = *frame;
    corv::CallOnUi([f] { f->CallAfter([f] { f->Destroy(); }); });
    EXPECT_TRUE(corv::test::WaitUntil([] { return corv::g_pMainFrame == nullptr; }));
    EXPECT_EQ(corv::CallOnUi([] { return corv::g_pMainView; }).value_or(nullptr), nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The param folder beside this binary is the test's own; the settings under test are written into it.
    auto folders = corv::test::UseOwnProgramFolders("Orvanta");
    if (!folders)
        return 1;
    const auto& param = folders->paramDir;
    (void)corv::WriteProfileString(param / "sysparam.ini", "sysparam", "nwidth", "1150");
    (void)corv::WriteProfileString(param / "sysparam.ini", "sysparam", "nheight", "780");
    (void)corv::WriteProfileString(param / "commport.ini", "commport", "bautrate", "9600");
    (void)corv::WriteProfileString(param / "commport.ini", "commport", "port", "3");
    corv::Registry registry("Orvanta");
    (void)registry.WriteInt("sysparam", "moduletype", 1);

    wxInitAllImageHandlers();
    g_app = new SmokeApp;
    wxApp::SetInstance(g_app);
    return wxEntry(argc, argv);
}
