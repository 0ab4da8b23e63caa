// The program with the shipped APN catalogue in its param folder: a SIM's IMSI fills the APN, user-name and
// password fields of the TCP/UDP and PPP pages, the same network's SIM leaves what the user typed, and the
// Setting menu's "AP&N list" command opens the APN list, which Esc closes.
#include "orvanta/app/main_commands.h"
#include "orvanta/app/main_frame.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/feature_page.h"
#include "orvanta/app/tests/app_test_support.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/databases/ui/apn_list_dlg.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

using corv::CallOnUi;
using corv::PageKind;

corv::test::TestedOrvantaApp* g_app = nullptr;

corv::CMainFrame* Frame()
{
    return CallOnUi([] { return dynamic_cast<corv::CMainFrame*>(g_app->GetTopWindow()); }).value_or(nullptr);
}

struct Fields {
    std::string apn, user, password;
    bool operator==(const Fields&) const = default;
};

Fields PageFields(corv::CMainFrame* frame, PageKind kind)
{
    return CallOnUi([&] {
               corv::CFeaturePage* page = frame->PageHost()->Page(kind);
               auto text = [&](int id) {
                   auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
                   return edit ? edit->GetValue().ToStdString() : std::string("?");
               };
               // The user-name edit is 1027 on both pages; the password edits are 1338 and 1324.
               return Fields{page->ApnEdit()->GetValue().ToStdString(), text(1027),
                             text(kind == PageKind::TcpUdp ? 1338 : 1324)};
           })
        .value_or(Fields{"?", "?", "?"});
}

TEST(ApnBySim, FillsBothDataPagesAndKeepsWhatTheUserTyped)
{
    corv::CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // This thread stands for the Home page's SIM query worker.
    const corv::SimNetwork network = frame->PageHost()->LoadApnForSim("310260123456789");
    EXPECT_EQ(network, (corv::SimNetwork{"310", "260"}));
    EXPECT_EQ(PageFields(frame, PageKind::TcpUdp), (Fields{"fast.t-mobile.com", "", ""}));
    EXPECT_EQ(PageFields(frame, PageKind::Ppp), (Fields{"fast.t-mobile.com", "", ""}));

    CallOnUi([&] { frame->PageHost()->Page(PageKind::TcpUdp)->ApnEdit()->ChangeValue("my.apn"); });
    frame->PageHost()->LoadApnForSim("310260999999999");
    EXPECT_EQ(PageFields(frame, PageKind::TcpUdp).apn, "my.apn");

    frame->PageHost()->LoadApnForSim("234101234567890");
    EXPECT_EQ(PageFields(frame, PageKind::TcpUdp), (Fields{"mobile.o2.co.uk", "o2web", "password"}));
    EXPECT_EQ(PageFields(frame, PageKind::Ppp), (Fields{"mobile.o2.co.uk", "o2web", "password"}));
    // The password edits show their text masked.
    EXPECT_TRUE(CallOnUi([&] {
                    wxWindow* password = frame->PageHost()->Page(PageKind::Ppp)->FindWindow(1324);
                    return password && password->HasFlag(wxTE_PASSWORD);
                }).value_or(false));

    // An IMSI too short asks no page.
    EXPECT_EQ(frame->PageHost()->LoadApnForSim("23410123"), corv::SimNetwork{});
    EXPECT_EQ(PageFields(frame, PageKind::TcpUdp).apn, "mobile.o2.co.uk");
}

TEST(ApnList, OpensFromItsCommandAndClosesWithEsc)
{
    corv::CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Shared with the command's handler, which may return after this test has ended (when it failed).
    const auto returned = std::make_shared<std::atomic<bool>>(false);
    // The command as the Setting menu's item sends it.
    CallOnUi([&] {
        frame->CallAfter([frame, returned] {
            wxCommandEvent command(wxEVT_MENU, corv::ID_APN_LIST);
            frame->GetEventHandler()->ProcessEvent(command);
            *returned = true;
        });
    });
    ASSERT_TRUE(corv::test::WaitUntil([] {
        auto* dialog = corv::test::FindTopLevel<corv::CApnListDlg>();
        return dialog && dialog->IsModal() && dialog->IsShownOnScreen();
    }));
    EXPECT_GT(CallOnUi([] { return corv::test::FindTopLevel<corv::CApnListDlg>()->List()->GetItemCount(); })
                  .value_or(0),
              1000);
    EXPECT_EQ(CallOnUi([] { return corv::test::FindTopLevel<corv::CApnListDlg>()->GetParent(); }).value_or(frame),
              nullptr);
    // No window manager here hands the dialog the keyboard: raise it, then press Esc.
    CallOnUi([] { corv::test::FindTopLevel<corv::CApnListDlg>()->Raise(); });
    ASSERT_TRUE(corv::test::WaitUntil([] { return corv::test::FindTopLevel<corv::CApnListDlg>()->IsActive(); }));
    wxUIActionSimulator& sim = corv::test::Simulator();
    CallOnUi([&] { return sim.Char(WXK_ESCAPE); });
    ASSERT_TRUE(corv::test::WaitUntil([&] { return returned->load(); }));
}

TEST(ApnList, ClosesTheProgram)
{
    corv::CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    CallOnUi([frame] { frame->CallAfter([frame] { frame->Destroy(); }); });
    ASSERT_TRUE(corv::test::WaitUntil([] { return corv::g_pMainFrame == nullptr; }));
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto folders = corv::test::UseOwnProgramFolders("Orvanta");
    if (!folders)
        return 1;
    const auto& param = folders->paramDir;
    std::error_code ec;
    std::filesystem::copy_file(CORV_SHIPPED_APN_DB, param / "APN.db", ec);
    if (ec) {
        std::fprintf(stderr, "copy %s: %s\n", CORV_SHIPPED_APN_DB, ec.message().c_str());
        return 1;
    }
    (void)corv::WriteProfileString(param / "commport.ini", "commport", "port", "3");
    corv::Registry registry("Orvanta");
    (void)registry.WriteInt("sysparam", "moduletype", 0);

    wxInitAllImageHandlers();
    g_app = new corv::test::TestedOrvantaApp;
    wxApp::SetInstance(g_app);
    return wxEntry(argc, argv);
}
