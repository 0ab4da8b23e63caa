// The engineering-mode dialog on a virtual display, driven with simulated clicks against the module
// simulator: the debug screen loads, the tab switches to the WCDMA settings, they load, and a Set button
// writes its group.
#include "orvanta/positioning/ui/engineering_mode_dlg.h"

#include "orvanta/core/tests/at_test_support.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>

using namespace std::chrono;

namespace corv {
namespace {

using modemsim::ScenarioRow;

// Compares the whole command text, so a query such as AT+JCFG="rrc" does not count as the write
// AT+JCFG="rrc",0. The log reaches back to the last ClearRecords(), so clear it first when only a
// new command should satisfy the check.
bool Received(const modemsim::ModemSim& sim, const std::string& command)
{
    auto commands = sim.Commands();
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

TEST(EngineeringModeDialog, LoadsBothViewsAndSetsAGroup)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    rig.sim->SetEcho(true);
    // The HSDPACAT row below reads this afresh for each reply, so the test can change the reported
    // category between two loads without replacing the scenario.
    std::atomic<int> hsdpaCategory{10};  // what the module reports
    // The first field of each row is a regular expression, hence the escaped + and ?. One row can
    // answer several commands: 88[012] covers 880, 881 and 882, and the last row accepts a write
    // of any single-digit rrc value.
    rig.sim->AddScenario({
        {R"(AT\+GSN)", {"356938035643809"}, "OK", false, {}},
        {R"(AT\+CIMI)", {"460011234567890"}, "OK", false, {}},
        {R"(AT\+CNUM)", {"+CNUM: \"Own\",\"+8613800000001\",145"}, "OK", false, {}},
        {R"(AT\+JENG="SERVINGCELL")",
         {"+JENG: \"servingcell\",2,\"WCDMA\",460,01,1A2B,0C3D4E,10700,1,-65,-80,-6,0,0,0,7"}, "OK", false, {}},
        {R"(AT\+JENG="neighbourcell")", {"+JENG: \"neighbourcell\",1,\"WCDMA\",460,01,1A2B,0C3D4F,10700,2,-85,-10"},
         "OK", false, {}},
        {R"(AT\+JCFG="BAND")", {"+JCFG: \"band\",17"}, "OK", false, {}},
        {R"(AT\+jgband)", {"+JGBAND: 16"}, "OK", false, {}},
        {R"(AT\+JENG="imsi")", {"+JENG: \"imsi\",356938035643809,460011234567890,0x12AB,0x34CD"}, "OK", false, {}},
        {R"(AT\+JENG="SKTENG")", {"+JENG: \"skteng\",0,19,8,3,0,0,3,10700,9750,0.5"}, "OK", false, {}},
        {R"(AT\+JCFG="RRC")", {"+JCFG: \"rrc\",2"}, "OK", false, {}},
        {R"(AT\+JCFG="HSDPACAT")", {}, "", false,
         [&hsdpaCategory](modemsim::ModemSim& module, const std::string&) {
             module.Reply({"+JCFG: \"hsdpacat\"," + std::to_string(hsdpaCategory.load())}, "OK");
         }},
        {R"(AT\+JCFG="HSUPACAT")", {"+JCFG: \"hsupacat\",6"}, "OK", false, {}},
        {R"(AT\+CGDCONT\?)", {"+CGDCONT: 1,\"IP\",\"cmnet\",\"0.0.0.0\",0,0"}, "OK", false, {}},
        {R"(AT\+JNVR=88[012],0)", {"+JNVR: 01"}, "OK", false, {}},
        {R"(AT\+JCFG="SERVICEDOMAIN")", {"+JCFG: \"servicedomain\",2"}, "OK", false, {}},
        {R"(AT\+CGSMS\?)", {"+CGSMS: 2"}, "OK", false, {}},
        {R"(AT\+JCFG="rrc",\d)", {}, "OK", false, {}},
    });
    // The dialog holds pointers to this flag and to the rig's channel, both locals of the test, so
    // the window has to be gone before the test body returns.
    RunningFlag busy{0};

    auto* frame = new wxFrame(nullptr, wxID_ANY, "engineering", wxPoint(0, 0), wxSize(640, 720));
    auto* dlg = new CEngineeringModeDlg(frame, EngineeringContext{&rig.channel, &busy});
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(dlg, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    // Pins the placeholders shown before any load, so the values checked after the click must have
    // come from the module's replies.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return dlg->DebugPage()->BlockText().StartsWith("SUPPORT-BAND: -\nCURRENT-BAND: -\nPLMN: \nNOM: N/A\n"); }));

    auto* load = dynamic_cast<wxButton*>(dlg->FindWindow(IDC_ENG_LOAD));
    ASSERT_NE(load, nullptr);
    wxUIActionSimulator& sim = test::Simulator();

    // The debug screen: nine queries, then the block.
    test::MovePointerTo(test::ScreenCentre(load));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return dlg->DebugPage()->BlockText().Contains("IMEI: 356938035643809"); }))
        << dlg->DebugPage()->BlockText();
    // The text can appear while the task is still finishing. Waiting for the button and the busy
    // flag keeps the next click from landing during that task.
    ASSERT_TRUE(test::WaitUntil([&] { return load->IsEnabled() && busy.load() == 0; }));
    wxString block = dlg->DebugPage()->BlockText();
    EXPECT_TRUE(block.Contains("SUPPORT-BAND: GSM900 WCDMA2100 \n"));
    EXPECT_TRUE(block.Contains("MM Cause: MM_IDLE\n"));
    EXPECT_TRUE(block.Contains("MSISDN: +8613800000001\n"));

    // "Save All" has nothing to save: clicked, it sends nothing and starts no task.
    rig.sim->ClearRecords();
    test::MovePointerTo(test::ScreenCentre(dlg->FindWindow(IDC_ENG_SAVE_ALL)));
    sim.MouseClick();
    // No visible change is expected from this click, so there is no condition to poll. Without
    // this wait the two checks below could pass before the click was even handled.
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(busy.load(), 0);
    EXPECT_TRUE(rig.sim->Commands().empty());

    // The second tab: the button now loads the WCDMA settings.
    wxRect tab = dlg->Tabs()->TabRect(1);
    // The tab's rectangle is relative to the tab control, while the pointer moves in screen
    // coordinates, so the centre is converted first.
    test::MovePointerTo(dlg->Tabs()->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return dlg->WcdmaPage()->IsShown(); }));
    EXPECT_FALSE(dlg->DebugPage()->IsShown());
    EXPECT_EQ(load->GetLabel(), "Load Enginner Mode Parameters");

    rig.sim->ClearRecords();
    test::MovePointerTo(test::ScreenCentre(load));
    sim.MouseClick();
    // The button is also enabled before the click is handled, so that alone proves nothing. With
    // the records just cleared, AT+CGSMS? can only come from this load.
    ASSERT_TRUE(test::WaitUntil([&] { return load->IsEnabled() && Received(*rig.sim, "AT+CGSMS?"); }));
    ASSERT_TRUE(test::WaitUntil([&] { return dlg->WcdmaPage()->ReadControls().release == 2; }));
    WcdmaSettings read = dlg->WcdmaPage()->ReadControls();
    // The controls give back the position of a choice, not the module's number: reported category
    // 10 reads as 2 here, and HSUPA category 6 reads as 1 below.
    EXPECT_EQ(read.hsdpaCategory, 2);
    EXPECT_EQ(read.hsupaCategory, 1);
    EXPECT_TRUE(read.integrity && read.ciphering && read.fakeMode);
    EXPECT_EQ(read.serviceDomain, 2);
    EXPECT_EQ(read.smsDomain, 1) << "+CGSMS: 2 is packet domain preferred";

    // Choose R99 and write the release group.
    auto* r99 = dynamic_cast<wxRadioButton*>(dlg->FindWindow(1034));
    auto* setRelease = dlg->FindWindow(IDC_WCDMA_SET_RELEASE);
    ASSERT_NE(r99, nullptr);
    ASSERT_NE(setRelease, nullptr);
    test::MovePointerTo(test::ScreenCentre(r99));
    sim.MouseClick();
    // The radio button must have taken the click before Set is pressed, because the write carries
    // the current choice: the load left release 2, and R99 turns that into 0.
    ASSERT_TRUE(test::WaitUntil([&] { return r99->GetValue(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return busy.load() == 0; }));
    test::MovePointerTo(test::ScreenCentre(setRelease));
    sim.MouseClick();
    EXPECT_TRUE(test::WaitUntil([&] { return Received(*rig.sim, "AT+JCFG=\"rrc\",0"); }));
    EXPECT_TRUE(test::WaitUntil([&] { return setRelease->IsEnabled() && busy.load() == 0; }));

    // The security group carries its label "Static", apart from the hidden APN group's static 1561.
    auto* security = dynamic_cast<wxWindow*>(dlg->FindWindow(1488))->GetParent();
    // Looks for the label by text, visibility and place. It must overlap the rectangle spanning
    // control 1488 and the Set button, so the same text elsewhere under this parent does not pass.
    // Screen rectangles keep the positions comparable.
    const bool labelled = test::OnUi([&] {
        for (wxWindow* child : security->GetChildren()) {
            auto* label = dynamic_cast<wxStaticText*>(child);
            if (label && label->GetId() != 1561 && label->GetLabel() == "Static" && label->IsShown() &&
                label->GetScreenRect().Intersects(dlg->FindWindow(1488)->GetScreenRect().Union(
                    dlg->FindWindow(IDC_WCDMA_SET_SECURITY)->GetScreenRect())))
                return true;
        }
        return false;
    });
    EXPECT_TRUE(labelled) << "no label \"Static\" in the WCDMA Security group";

    // The module reports an HSDPA category that has no button: the group shows none checked, and its Set
    // sends the line end alone.
    hsdpaCategory = 7;
    // The earlier load already logged AT+CGSMS?, so without clearing, the wait below could be met
    // before this load had run.
    rig.sim->ClearRecords();
    test::MovePointerTo(test::ScreenCentre(load));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return load->IsEnabled() && busy.load() == 0 && Received(*rig.sim, "AT+CGSMS?"); }));
    // -1 stands for no button checked. Waiting for it also ensures that the earlier choice, 2, is
    // gone before Set is pressed.
    ASSERT_TRUE(test::WaitUntil([&] { return dlg->WcdmaPage()->ReadControls().hsdpaCategory == -1; }));
    auto* setHsdpa = dlg->FindWindow(IDC_WCDMA_SET_HSDPA);
    // Drops the traffic of the load, so that the exact comparison below sees only the bytes sent
    // by Set.
    rig.sim->ClearRecords();
    test::MovePointerTo(test::ScreenCentre(setHsdpa));
    sim.MouseClick();
    EXPECT_TRUE(test::WaitUntil([&] { return rig.sim->Received().find("\r") != std::string::npos; }));
    // No scenario row answers a bare line end, so the task gets an explicit limit of 10 seconds to
    // finish. Comparing the bytes only after it ends also catches anything sent late.
    EXPECT_TRUE(test::WaitUntil([&] { return setHsdpa->IsEnabled() && busy.load() == 0; }, 10s));
    EXPECT_EQ(rig.sim->Received(), "\r\n") << "the line end alone";

    frame->Destroy();
    // Destroy() on a frame only schedules its deletion. The frame leaves wxTopLevelWindows when it
    // is really destroyed, so this wait keeps the rig and the busy flag alive until then. The
    // pointer is only compared, not dereferenced.
    test::WaitUntil([frame] { return !wxTopLevelWindows.Find(frame); });
}

}  // namespace
}  // namespace corv
