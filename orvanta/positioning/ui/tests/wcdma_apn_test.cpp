// The WCDMA settings' APN group, which the page keeps hidden, shown here and used as a user would: Set with an
// empty APN asks for one and sends nothing, an APN the command cannot carry is refused, and a good one is
// written to the module. The tests run beside the window's event loop, so the message boxes are answered by
// keys as a user answers them.
#include "orvanta/positioning/ui/engineering_mode_dlg.h"

#include "orvanta/core/tests/at_test_support.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>

using namespace std::chrono;

namespace corv {
namespace {

TEST(WcdmaApnGroup, SetAsksForAnApnAndWritesTheOneTyped)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    rig.sim->AddScenario({{R"(AT\+CGDCONT=1,"IP",".*")", {}, "OK", false, {}}});
    RunningFlag busy{0};
    CEngineeringModeDlg* dlg = nullptr;
    wxFrame* frame = test::OnUi([&] {
        auto* made = new wxFrame(nullptr, wxID_ANY, "engineering", wxPoint(0, 0), wxSize(640, 760));
        dlg = new CEngineeringModeDlg(made, EngineeringContext{&rig.channel, &busy});
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(dlg, 1, wxEXPAND);
        made->SetSizer(sizer);
        made->Show();
        return made;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));

    // The WCDMA settings' tab.
    const wxRect tab = test::OnUi([&] { return dlg->Tabs()->TabRect(1); });
    ASSERT_TRUE(test::ClickAt(test::OnUi(
        [&] { return dlg->Tabs()->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)); })));
    CWcdmaSettingsPage* page = dlg->WcdmaPage();
    ASSERT_TRUE(test::WaitUntil([&] { return page->IsShownOnScreen(); }));

    wxWindow* set = page->FindWindow(IDC_WCDMA_SET_APN);
    auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(IDC_WCDMA_APN_EDIT));
    ASSERT_TRUE(set && edit);
    EXPECT_FALSE(test::OnUi([&] { return set->IsShown() || edit->IsShown(); })) << "the group is hidden";
    // Shown here, the group takes its place at the page's end.
    test::OnUi([&] {
        page->GetSizer()->Show(set->GetContainingSizer(), true);
        page->Layout();
    });
    ASSERT_TRUE(test::WaitUntil([&] { return set->IsShownOnScreen() && edit->IsShownOnScreen(); }));
    ASSERT_TRUE(test::WaitForLayout(frame));

    ASSERT_TRUE(test::Click(set));
    EXPECT_EQ(test::AnswerMessageBoxByKey(WXK_RETURN), "Please input new a Apn !");
    EXPECT_TRUE(test::WaitUntil([&] { return busy.load() == 0 && set->IsEnabled(); }));

    ASSERT_TRUE(test::TypeInto(edit, "cm\"net"));
    ASSERT_TRUE(test::Click(set));
    EXPECT_EQ(test::AnswerMessageBoxByKey(WXK_RETURN), "The APN may not hold quotes or control characters!");
    EXPECT_TRUE(rig.sim->Commands().empty()) << "nothing was sent";

    ASSERT_TRUE(test::TypeInto(edit, "cmnet"));
    ASSERT_TRUE(test::Click(set));
    ASSERT_TRUE(rig.sim->WaitForCommands(1, 30s));
    EXPECT_EQ(rig.sim->Commands(), std::vector<std::string>{"AT+CGDCONT=1,\"IP\",\"cmnet\""});
    EXPECT_TRUE(test::WaitUntil([&] { return busy.load() == 0 && set->IsEnabled(); }));

    test::OnUi([&] { frame->Destroy(); });
    test::WaitUntil([frame] { return !wxTopLevelWindows.Find(frame); });
}

}  // namespace
}  // namespace corv
