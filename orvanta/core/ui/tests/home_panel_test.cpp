// The Home page's window on a virtual display, driven by simulated clicks, against the simulated module:
// connect with the automatic initialisation, an information query, and Disconnect while a query runs.
#include "orvanta/core/ui/home_panel.h"

#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/home_module.h"
#include "orvanta/core/ui/testing/page_frame.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

using namespace std::chrono;

namespace corv {
namespace {

bool Sent(testing::SimRig& rig, const std::string& command)
{
    const auto c = rig.sim->Commands();
    return std::find(c.begin(), c.end(), command) != c.end();
}

struct Host {
    int portNumber = 3;
    bool open = false;
    int closes = 0;
    std::vector<std::string> messages;
    std::string pane;
};

TEST(HomePageWindow, ConnectQueryAndDisconnect)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    modemsim::HomeModule module(modemsim::HomeModuleProfile::Family(0, 0));
    module.Install(*rig.sim);
    RunningFlag busy{0};
    std::atomic<int> connected{0};
    Host host;

    HomePageServices services;
    services.portNumber = [&] { return host.portNumber; };
    services.openPort = [&] { return host.open = true; };
    services.closePort = [&] {
        host.open = false;
        ++host.closes;
    };
    services.portOpen = [&] { return host.open; };
    services.channel = [&]() -> AtChannel* { return host.open ? &rig.channel : nullptr; };
    services.busy = &busy;
    services.portConnected = &connected;
    services.portSummary = [] { return std::string("COM3,115200,8,1,None,None"); };
    services.setPortPane = [&](const std::string& text) { host.pane = text; };
    services.messageBox = [&](const std::string& text) { host.messages.push_back(text); };

    test::PageFrame window("Home", wxSize(600, 760));
    auto* panel = window.Show<CHomePanel>(services);
    wxWindow* connect = panel->FindWindow(CHomePanel::IDC_CONNECT);
    wxWindow* disconnect = panel->FindWindow(CHomePanel::IDC_DISCONNECT);
    EXPECT_FALSE(disconnect->IsShown());

    // No port chosen: the message and nothing opened.
    host.portNumber = 0;
    test::Click(connect);
    ASSERT_TRUE(test::WaitUntil([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Please select a serial port!"});
    EXPECT_FALSE(host.open);
    host.messages.clear();
    host.portNumber = 3;

    // Connect: the port opens and the initialisation fills the labels.
    test::Click(connect);
    ASSERT_TRUE(test::WaitUntil([&] { return Sent(rig, "AT+COPS?") && busy.load() == 0 && !panel->Running(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Label(kHomeLabelOperator) == "Corvnet"; }));
    EXPECT_TRUE(host.open);
    EXPECT_EQ(connected.load(), 1);
    EXPECT_EQ(host.pane, " COM3,115200,8,1,None,None");
    EXPECT_EQ(panel->Label(kHomeLabelModule), "CM200");
    EXPECT_EQ(panel->Label(kHomeLabelNetwork), "Registered");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(disconnect->IsShown());
    EXPECT_FALSE(connect->IsShown());

    // A slow module: Disconnect during the module query is refused, and the window keeps answering. The module
    // reads the query only once the refusal has been shown.
    rig.sim->ClearRecords();
    rig.sim->HoldInput(true);
    test::Click(panel->FindWindow(CHomePanel::IDC_MODULE_INFO));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Label(kHomeLabelModule) == kHomeLabelIdle; }));
    ASSERT_TRUE(test::WaitUntil([&] { return busy.load() == 1; }));
    test::Click(disconnect);
    ASSERT_TRUE(test::WaitUntil([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages, std::vector<std::string>{"The task is underway!"});
    EXPECT_TRUE(panel->Running()) << "the refusal was shown while the query ran";
    EXPECT_TRUE(host.open);
    rig.sim->HoldInput(false);
    ASSERT_TRUE(test::WaitUntil([&] { return busy.load() == 0 && !panel->Running(); }, 60000ms));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Label(kHomeLabelModule) == "CM200"; }));

    // Disconnect after the query: the port closes and Connect is back.
    test::Click(disconnect);
    ASSERT_TRUE(test::WaitUntil([&] { return !host.open; }));
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(connected.load(), 0);
    EXPECT_EQ(host.pane, "");
    EXPECT_TRUE(test::WaitUntil([&] { return connect->IsShown(); }));
    EXPECT_EQ(host.messages, std::vector<std::string>{"The task is underway!"});

    window.Close();
}

}  // namespace
}  // namespace corv
