// The check-sequence dialog on a virtual display against the simulated module: it runs the checks of the
// page's kind, shows them on its bar, ignores Esc and closes itself when they end.
#include "orvanta/core/ui/check_sequence_dlg.h"

#include "orvanta/controls/ui/shaded_progress_bar.h"
#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/home_module.h"

#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace corv {
namespace {

struct Case {
    const char* name;
    int kind;
    std::function<void(modemsim::HomeModuleProfile&)> setup;
    int result;
    std::vector<std::string> commands;
    int progress;
    std::string prompt;  // the prompt label when the dialog closes
};

TEST(CheckSequenceDialog, RunsTheChecksAndClosesItself)
{
    const Case cases[] = {
        {"sms", 0, {}, 1, {"AT+CPIN?", "AT+CSQ", "AT+CREG?", "AT+CGREG?", "AT+CSCA?"}, 100,
         "use AT+CREG? /AT+CGREG? to query the network registration states"},
        {"pin", 3, [](modemsim::HomeModuleProfile& p) { p.sim = modemsim::SimCardState::PinLocked; }, 0,
         {"AT+CPIN?"}, 0, "Use AT+CPIN? to query the SIM card status"},
        {"none", 1, {}, 1, {}, 0, "Prompt :"},
    };
    for (const Case& c : cases) {
        testing::SimRig rig;
        ASSERT_TRUE(rig.ok());
        modemsim::HomeModuleProfile profile;
        if (c.setup)
            c.setup(profile);
        modemsim::HomeModule module(profile);
        module.Install(*rig.sim);
        RunningFlag busy{0};
        int level = -1;
        CheckSequenceServices services;
        services.channel = &rig.channel;
        services.busy = &busy;
        services.signalLevel = [&](int l) { level = l; };
        CCheckSequenceDlg dlg(nullptr, services, c.kind);
        // Esc, typed while the dialog is up, must not close it before its checks end.
        wxTimer esc;
        esc.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            wxUIActionSimulator& sim = test::Simulator();
            sim.Char(WXK_ESCAPE);
        });
        esc.StartOnce(50);
        EXPECT_EQ(dlg.ShowModal(), wxID_OK) << c.name;
        EXPECT_EQ(dlg.m_bResult, c.result) << c.name;
        EXPECT_EQ(rig.sim->Commands(), c.commands) << c.name;
        EXPECT_EQ(dlg.Progress(), c.progress) << c.name;
        EXPECT_EQ(dlg.Prompt(), c.prompt) << c.name;
        // The bar is the shaded one, filled in its bands up to the position (an empty look at either bound).
        auto* bar = dynamic_cast<controls::CShadedProgressBar*>(dlg.FindWindow(CCheckSequenceDlg::IDC_PROGRESS));
        ASSERT_NE(bar, nullptr) << c.name;
        int lower = -1, upper = -1;
        bar->GetRange(&lower, &upper);
        EXPECT_EQ(upper, 101);
        EXPECT_EQ(bar->FilledWidth(), c.progress * bar->GetClientSize().x / 101) << c.name;
        EXPECT_EQ(busy.load(), 0);
        if (c.result == 1 && c.kind == 0) {
            EXPECT_EQ(level, 20 * 5 / 31);
        }
    }
}

// The hidden button 1372, shown here and clicked while the checks wait for the module's first answer: the checks
// run once more after the first run (never beside it, on the one port), and the dialog closes after the second.
TEST(CheckSequenceDialog, HiddenButtonRunsTheChecksOnceMore)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    modemsim::HomeModule module(modemsim::HomeModuleProfile{});
    module.Install(*rig.sim);
    RunningFlag busy{0};
    CheckSequenceServices services;
    services.channel = &rig.channel;
    services.busy = &busy;
    CCheckSequenceDlg dlg(nullptr, services, 3);
    wxWindow* again = dlg.FindWindow(CCheckSequenceDlg::IDC_CHECK_AGAIN);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsShown());

    // The module reads nothing until the button was clicked.
    rig.sim->HoldInput(true);
    std::thread clicker([&] {
        ASSERT_TRUE(test::WaitUntil([&] { return dlg.IsModal() && busy.load() == 1; }));
        test::OnUi([&] { again->Show(); });
        ASSERT_TRUE(test::Click(again));
        ASSERT_TRUE(test::WaitUntil([&] { return dlg.RunsPending() == 1; }));
        rig.sim->HoldInput(false);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    clicker.join();
    rig.sim->HoldInput(false);
    EXPECT_EQ(dlg.RunsStarted(), 2);
    EXPECT_EQ(dlg.RunsPending(), 0);
    EXPECT_EQ(dlg.m_bResult, 1);
    EXPECT_EQ(busy.load(), 0);
    const std::vector<std::string> once = {"AT+CPIN?", "AT+CSQ", "AT+CREG?", "AT+CGREG?"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(rig.sim->Commands(), twice);
}

}  // namespace
}  // namespace corv

