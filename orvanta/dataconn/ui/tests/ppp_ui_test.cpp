// The PPP dial page's window on a virtual display, driven by simulated clicks and keys against the simulated
// module and its PPP peer: dial, online with the assigned address, a datagram sent and its echo shown, hang up.
#include "orvanta/dataconn/ui/ppp_panel.h"

#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/ppp_peer.h"
#include "orvanta/core/ui/testing/page_frame.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono;

namespace corv {
namespace {

namespace fs = std::filesystem;

// Aims at the middle of the tab's rectangle: a tab from 10 to 90 is clicked at x = 50. The
// rectangle is in the control's client coordinates, so it is converted to screen coordinates
// before the click. The index is not range-checked and must name an existing tab.
void ClickTab(controls::CPageTabCtrl* tabs, int index)
{
    const auto& t = tabs->Tabs()[std::size_t(index)];
    test::ClickAt(tabs->ClientToScreen(wxPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2)));
}

// The peer, the panel pointer and the counters are declared before the rig because the rig's
// callbacks refer to them; locals are destroyed in reverse order, so they outlive it.
TEST(PppPageWindow, DialSendAndHangUp)
{
    modemsim::PppPeer peer(modemsim::PppPeerScript{});
    CPppDialPanel* panel = nullptr;
    std::atomic<int> busy{0}, online{0}, dialRunning{0};
    testing::SimRig rig({}, [&](ReceivePathSinks& s) {
        // Counts as online during dialling too, since bytes of the negotiation arrive before the
        // online flag is set.
        s.pppOnline = [&] { return online.load() != 0 || dialRunning.load() != 0; };
        // The receive path runs on the UI thread in the program.
        s.pppFeed = [&](std::string_view bytes) {
            // The view is valid only during this call, while the queued function runs later, so
            // the bytes are copied. The panel is captured by reference and tested when the
            // function runs, not when it is queued.
            std::string copy(bytes);
            wxTheApp->CallAfter([&panel, copy] {
                if (panel)
                    panel->OnPortBytes(copy);
            });
        };
    });
    ASSERT_TRUE(rig.ok());
    peer.Install(*rig.sim);

    const fs::path dir = fs::temp_directory_path() / ("orvanta-ppp-ui-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The link function reads this flag at each call, so changing it later is enough to open the
    // port for a page that already exists.
    bool portOpen = false;
    std::vector<std::string> messages;
    PppPageServices services;
    services.link = [&] {
        PppPortLink link;
        if (portOpen) {
            link.sendCommand = [&](const std::string& text, bool crlf) {
                (void)rig.engine.SendCommand(text, SendMode::Text, crlf);
            };
            link.sendBytes = [&](std::string_view octets) { (void)rig.engine.SendBytes(octets); };
            link.setRxHex = [&](bool on) { rig.receive.SetRxAsHex(on); };
        }
        return link;
    };
    // The page and the rig's pppOnline callback share these counters: what the page sets while
    // dialling decides what the callback returns.
    services.busy = &busy;
    services.online = &online;
    services.dialRunning = &dialRunning;
    services.paramDir = dir;
    services.secretsFile = dir / "secrets.ini";
    services.logFile = dir / "orvatna.log";
    services.display = [](int, const std::string&) {};
    services.messageBox = [&](const std::string& text) { messages.push_back(text); };
    services.timings.finalQuiet = 300ms;
    services.timings.restorePause = 20ms;

    test::PageFrame window("PPP", wxSize(700, 760));
    panel = window.Show<CPppDialPanel>(services);
    wxUIActionSimulator& sim = test::Simulator();
    auto* dial = panel->FindWindow(CPppDialPanel::IDC_DIAL);
    auto* terminate = panel->FindWindow(CPppDialPanel::IDC_TERMINATE);
    auto* ip = wxDynamicCast(panel->FindWindow(CPppDialPanel::IDC_IP), wxStaticText);
    EXPECT_EQ(ip->GetLabel(), "- - -");
    EXPECT_FALSE(terminate->IsEnabled());

    // No port open: Dial does nothing and says nothing.
    test::Click(dial);
    // The click must have been processed before the two checks for emptiness; otherwise they would
    // pass simply because nothing had happened yet.
    test::WaitForInputHandled();
    EXPECT_TRUE(rig.sim->Commands().empty());
    EXPECT_TRUE(messages.empty());

    portOpen = true;
    test::Click(dial);
    // The enabled Terminate button is the one sign waited for. The checks after it read their
    // values once, so the page must have set the flags and the address by the time it enables the
    // button.
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled(); })) << "online";
    EXPECT_EQ(online.load(), 1);
    EXPECT_EQ(busy.load(), 0);
    EXPECT_FALSE(dial->IsEnabled());
    EXPECT_EQ(ip->GetLabel(), "10.64.64.2");
    EXPECT_TRUE(messages.empty());

    // The datagram goes out from the assigned address and its echo shows on the received panel.
    ClickTab(panel->Tabs(), 2);
    auto* data = panel->FindWindow(CPppDialPanel::IDC_SEND_DATA);
    // The field can take a click only once its tab is on screen.
    ASSERT_TRUE(test::WaitUntil([&] { return data->IsShownOnScreen(); }));
    EXPECT_EQ(wxDynamicCast(panel->FindWindow(CPppDialPanel::IDC_SOURCE_IP), wxTextCtrl)->GetValue(), "10.64.64.2");
    test::Click(data);
    sim.Text("abc");
    test::WaitForInputHandled();
    ASSERT_TRUE(test::WaitUntil([&] { return wxDynamicCast(data, wxTextCtrl)->GetValue() == "abc"; }));
    test::Click(panel->FindWindow(CPppDialPanel::IDC_SEND));
    ASSERT_TRUE(test::WaitUntil([&] { return !peer.Datagrams().empty(); }));
    EXPECT_EQ(peer.Datagrams().front().payload, "abc");
    // The test enters no port, so 6004 is the page's own starting value.
    EXPECT_EQ(peer.Datagrams().front().destinationPort, 6004);
    ClickTab(panel->Tabs(), 1);
    auto* received = wxDynamicCast(panel->FindWindow(CPppDialPanel::IDC_UDP_RECEIVED), wxTextCtrl);
    // The payload is looked for behind a colon because the page writes text of its own in front of
    // it.
    ASSERT_TRUE(test::WaitUntil([&] { return received->IsShownOnScreen() && received->GetValue().Contains(": abc"); }))
        << received->GetValue();

    // Hang up: the link ends, the module is back in command mode.
    test::Click(terminate);
    // Waits for the released busy flag as well as the button, so that the hang-up task has
    // finished before the state is checked.
    ASSERT_TRUE(test::WaitUntil([&] { return dial->IsEnabled() && busy.load() == 0; })) << "closed";
    EXPECT_EQ(online.load(), 0);
    EXPECT_EQ(ip->GetLabel(), "- - -");
    EXPECT_FALSE(peer.InDataMode());
    EXPECT_TRUE(messages.empty());

    // Without the link a Send is refused with its message.
    ClickTab(panel->Tabs(), 2);
    // The field still holds "abc" from before, so the refusal below comes from the missing link
    // and not from empty data.
    ASSERT_TRUE(test::WaitUntil([&] { return data->IsShownOnScreen(); }));
    test::Click(panel->FindWindow(CPppDialPanel::IDC_SEND));
    ASSERT_TRUE(test::WaitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.front(), "Please create the PPP connection firstly!");

    // Cleared before the window closes: a function still queued by pppFeed then finds null instead
    // of a destroyed panel.
    panel = nullptr;
    window.Close();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corv
