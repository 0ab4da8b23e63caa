// The PPP dial page in the main window, connected to the simulated module and its PPP peer: chosen from the
// page bar, dialled, online with the assigned address, a datagram sent and its echo shown, hung up and dialled
// again on the same module, and a third link ended by the network; a data view switched to hex before the dial
// or the hang-up is back to text once they run. The link's octets come back through the window's own port and receive path.
#include "orvanta/app/pages/ppp_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "tools/modem-sim/ppp_peer.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stc/stc.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>

namespace corv {
namespace {

constexpr int kSettingMenu = 1;
constexpr int kShowInHexAscii = 5;

// The data view's text as the user sees it.
std::string DataViewText()
{
    return test::OnUi([] {
        g_pDisplayView->FlushDisplay();
        return g_pDisplayView->DisplayCtrl()->GetText().utf8_string();
    });
}

// Show in HEX/ASCII chosen while the page is idle: the data view shows hex and the menu marks it.
void ChooseHexView(test::ModuleWindow& window)
{
    window.ChooseMenuCommand(kSettingMenu, kShowInHexAscii);
    ASSERT_TRUE(test::WaitUntil([] { return g_pDisplayView->m_bHexView == 1; }));
    EXPECT_EQ(window.MenuMark(kSettingMenu, kShowInHexAscii), std::optional<bool>(true));
}

// The view is back to text and the menu's mark gone; the frames after the comment line read as the spaced hex
// they are ("7E FF ..."), not as the hex of that text ("37 45 20 46 46 ...").
void ExpectTextViewWithFrames(test::ModuleWindow& window, const std::string& note, const std::string& frame)
{
    EXPECT_EQ(test::OnUi([] { return g_pDisplayView->m_bHexView; }), 0);
    EXPECT_EQ(window.MenuMark(kSettingMenu, kShowInHexAscii), std::optional<bool>(false));
    const std::string shown = DataViewText();
    const std::size_t from = shown.find(note);
    ASSERT_NE(from, std::string::npos) << shown;
    EXPECT_NE(shown.find(frame, from), std::string::npos) << shown.substr(from);
    EXPECT_EQ(shown.find("37 45 20 46 46 20"), std::string::npos) << shown.substr(from);
}

void ClickTab(controls::CPageTabCtrl* tabs, int index)
{
    ASSERT_TRUE(test::ClickAt(test::OnUi([tabs, index] {
        const auto& t = tabs->Tabs()[std::size_t(index)];
        return tabs->ClientToScreen(wxPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2));
    })));
}

TEST(PppPage, DialSendHangUpAndDialAgain)
{
    modemsim::PppPeer peer(modemsim::PppPeerScript{});
    test::ModuleWindow window(1, 0, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    auto find = [panel](int id) { return test::OnUi([panel, id] { return panel->FindWindow(id); }); };
    wxWindow* dial = find(CPppDialPanel::IDC_DIAL);
    wxWindow* terminate = find(CPppDialPanel::IDC_TERMINATE);
    auto* ip = dynamic_cast<wxStaticText*>(find(CPppDialPanel::IDC_IP));
    auto label = [ip] { return test::OnUi([ip] { return ip->GetLabel().utf8_string(); }); };
    EXPECT_EQ(label(), "- - -");
    EXPECT_FALSE(test::OnUi([terminate] { return terminate->IsEnabled(); }));
    auto& app = test::App();

    // The data view shows hex when Dial is clicked: the dial puts it back to text.
    ASSERT_NO_FATAL_FAILURE(ChooseHexView(window));
    ASSERT_TRUE(test::Click([dial] { return dial; }));
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled(); }))
        << "online; the module received: " << window.sim->Received() << "\nthe data view shows: "
        << test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); });
    EXPECT_EQ(app.m_bPppOnline.load(), 1);
    EXPECT_EQ(app.m_bBusy.load(), 0);
    EXPECT_FALSE(test::OnUi([dial] { return dial->IsEnabled(); }));
    EXPECT_EQ(label(), "10.64.64.2");
    ExpectTextViewWithFrames(window, "/* The period of negotiation in LCP */", "7E FF 7D 23 C0 21 ");

    // The datagram goes out from the assigned address and its echo shows on the received panel.
    ClickTab(panel->Tabs(), 2);
    auto* data = dynamic_cast<wxTextCtrl*>(find(CPppDialPanel::IDC_SEND_DATA));
    ASSERT_TRUE(test::WaitUntil([&] { return data->IsShownOnScreen(); }));
    EXPECT_EQ(test::OnUi([&] {
                  auto* source = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CPppDialPanel::IDC_SOURCE_IP));
                  return source->GetValue().utf8_string();
              }),
              "10.64.64.2");
    ASSERT_TRUE(test::TypeInto(data, "abc"));
    ASSERT_TRUE(test::Click(find(CPppDialPanel::IDC_SEND)));
    ASSERT_TRUE(test::WaitUntil([&] { return !peer.Datagrams().empty(); }));
    EXPECT_EQ(peer.Datagrams().front().payload, "abc");
    EXPECT_EQ(peer.Datagrams().front().destinationPort, 6004);
    ClickTab(panel->Tabs(), 1);
    auto* received = dynamic_cast<wxTextCtrl*>(find(CPppDialPanel::IDC_UDP_RECEIVED));
    ASSERT_TRUE(test::WaitUntil([&] { return received->IsShownOnScreen() && received->GetValue().Contains(": abc"); }))
        << test::OnUi([received] { return received->GetValue().utf8_string(); });
    // Bytes that are no UTF-8 (another coding's text, binary) still show, one character per byte.
    modemsim::PppPeer::Datagram back = peer.Datagrams().front();
    std::swap(back.source, back.destination);
    std::swap(back.sourcePort, back.destinationPort);
    back.payload = "caf\xE9 \x80!";
    peer.SendDatagram(*window.sim, back);
    ASSERT_TRUE(test::WaitUntil([&] { return received->GetValue().Contains(wxString(L": caf\u00E9 \u0080!\n")); }))
        << test::OnUi([received] { return received->GetValue().utf8_string(); });

    // Hang up with the data view switched to hex meanwhile: the link ends, the module is back in command mode,
    // and the terminate put the view back to text.
    ASSERT_NO_FATAL_FAILURE(ChooseHexView(window));
    ASSERT_TRUE(test::Click(terminate));
    ASSERT_TRUE(test::WaitUntil([&] { return dial->IsEnabled() && app.m_bBusy.load() == 0; })) << "closed";
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_EQ(label(), "- - -");
    EXPECT_FALSE(peer.InDataMode());
    EXPECT_TRUE(window.prompt.Texts().empty());
    ExpectTextViewWithFrames(window, "/* Send the request of terminate */", "7E FF ");

    // Without the link a Send is refused with its message.
    ClickTab(panel->Tabs(), 2);
    ASSERT_TRUE(test::WaitUntil([&] { return data->IsShownOnScreen(); }));
    ASSERT_TRUE(test::Click(find(CPppDialPanel::IDC_SEND)));
    ASSERT_NE(test::WaitForModal(), nullptr);
    EXPECT_EQ(test::ModalMessage(), "Please create the PPP connection firstly!");
    EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));

    // A second dial on the same module negotiates a new link from the start and comes online again; with
    // "IPv6" chosen in the IPvx list the link still runs IPv4.
    auto* ipvx = dynamic_cast<wxChoice*>(find(CPppDialPanel::IDC_IPVX));
    ASSERT_NE(ipvx, nullptr);
    ASSERT_TRUE(test::Click(ipvx));
    ASSERT_TRUE(test::Key(WXK_DOWN));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([&] { return test::OnUi([ipvx] { return ipvx->GetStringSelection() == "IPv6"; }); }));
    window.sim->ClearRecords();
    ASSERT_TRUE(test::Click([dial] { return dial; }));
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled(); }))
        << "online again; the module received: " << window.sim->Received() << "\nthe data view shows: "
        << test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); });
    EXPECT_EQ(app.m_bPppOnline.load(), 1);
    EXPECT_EQ(label(), "10.64.64.2");
    EXPECT_TRUE(peer.LinkOpen());
    ASSERT_TRUE(test::Click(terminate));
    ASSERT_TRUE(test::WaitUntil([&] { return dial->IsEnabled() && app.m_bBusy.load() == 0; })) << "closed again";
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_TRUE(window.prompt.Texts().empty());

    // The network starts LCP afresh on the open link: the link is over, but the module stays in data mode.
    // Dial comes back only once the module is escaped, hung up and its settings restored.
    ASSERT_TRUE(test::Click([dial] { return dial; }));
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled(); })) << "online a third time";
    window.sim->ClearRecords();
    peer.SendLcpRestart(*window.sim);
    bool offeredInDataMode = false;
    ASSERT_TRUE(test::WaitUntil([&] {
        const bool offered = dial->IsEnabled();
        offeredInDataMode = offeredInDataMode || (offered && peer.InDataMode());
        return offered && app.m_bBusy.load() == 0;
    })) << "closed by the peer";
    EXPECT_FALSE(offeredInDataMode) << "Dial enabled while the module was in data mode";
    EXPECT_FALSE(peer.InDataMode());
    EXPECT_FALSE(terminate->IsEnabled());
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_EQ(label(), "- - -");
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto c = window.sim->Commands();
        return !c.empty() && c.back() == "ATV1";
    }));
    const std::vector<std::string> commands = window.sim->Commands();
    EXPECT_EQ(std::vector<std::string>(std::find(commands.begin(), commands.end(), "ATH"), commands.end()),
              (std::vector<std::string>{"ATH", "ATE1", "ATV1"}))
        << ::testing::PrintToString(commands);
    EXPECT_EQ(peer.RawReceived().find("ATV1"), std::string::npos) << "an AT command went into the link";
    EXPECT_TRUE(window.prompt.Texts().empty());

    // The network ends a fourth link while another task (a periodic send, a query) holds the busy flag: the
    // page stays as it is until the flag is free, then closes the link.
    ASSERT_TRUE(test::Click([dial] { return dial; }));
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled() && app.m_bBusy.load() == 0; }))
        << "online a fourth time";
    test::OnUi([&app] { return app.m_bBusy.exchange(1); });
    window.sim->ClearRecords();
    peer.SendTerminate(*window.sim);
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto packets = peer.Received();
        return std::any_of(packets.begin(), packets.end(),
                           [](const auto& p) { return p.protocol == "C021" && p.code == "06"; });
    })) << "the Terminate-Ack";
    // The frame's handler has ended, and what it left for the UI thread has run.
    test::OnUi([] { return true; });
    test::OnUi([] { return true; });
    EXPECT_FALSE(test::OnUi([dial] { return dial->IsEnabled(); }));
    EXPECT_EQ(app.m_bPppOnline.load(), 1);
    test::OnUi([&app] { return app.m_bBusy.exchange(0); });
    offeredInDataMode = false;
    ASSERT_TRUE(test::WaitUntil([&] {
        const bool offered = dial->IsEnabled();
        offeredInDataMode = offeredInDataMode || (offered && peer.InDataMode());
        return offered && app.m_bBusy.load() == 0;
    })) << "closed once the flag was free";
    EXPECT_FALSE(offeredInDataMode) << "Dial enabled while the module was in data mode";
    EXPECT_FALSE(peer.InDataMode());
    EXPECT_FALSE(terminate->IsEnabled());
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_EQ(label(), "- - -");
    EXPECT_TRUE(window.prompt.Texts().empty());
}

std::string StoredApn(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("APN=", 0) == 0)
            return line.substr(4);
    return {};
}

// Dial keeps the page's settings once the Home page has read the SIM's codes, and not before, even when the
// settings file names the network they were saved for.
TEST(PppPage, DialSavesTheSettingsOnceTheSimsCodesAreKnown)
{
    const std::filesystem::path file = test::App().m_strParamDir / "param_ppp.ini";
    std::ofstream(file) << "[PPP]\nAPN=saved.apn\nMCC=460\nMNC=01\n";
    modemsim::PppPeerScript script;
    script.dialReply = "NO CARRIER";
    modemsim::PppPeer peer(script);
    test::ModuleWindow window(1, 0, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    auto* apn = dynamic_cast<wxTextCtrl*>(test::OnUi([panel] { return panel->FindWindow(CPppDialPanel::IDC_APN); }));
    wxWindow* dial = test::OnUi([panel] { return panel->FindWindow(CPppDialPanel::IDC_DIAL); });
    ASSERT_EQ(test::OnUi([apn] { return apn->GetValue().utf8_string(); }), "saved.apn");

    auto dialWith = [&](const std::string& typed) {
        ASSERT_TRUE(test::Click(apn));
        ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.Char('a', wxMOD_CONTROL); }));
        ASSERT_TRUE(test::Type(typed));
        ASSERT_TRUE(test::WaitUntil([&] { return apn->GetValue() == typed; }));
        window.sim->ClearRecords();
        ASSERT_TRUE(test::Click(dial));
        ASSERT_TRUE(test::WaitUntil([&] {
            const auto c = window.sim->Commands();
            return std::find(c.begin(), c.end(), "ATD*99#") != c.end();
        }));
        // The module does not connect: the page says so, and the box is closed by its key.
        ASSERT_NE(test::WaitForModal(), nullptr);
        EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));
        ASSERT_TRUE(test::WaitUntil([] { return test::App().m_bBusy.load() == 0 && test::ShownModal() == nullptr; }));
    };
    // The SIM's codes are not known yet: nothing is saved.
    dialWith("typed.apn");
    EXPECT_EQ(StoredApn(file), "saved.apn");
    // The Home page read them: Dial saves.
    test::OnUi([] {
        test::App().m_strMcc = "460";
        test::App().m_strMnc = "01";
        return true;
    });
    dialWith("other.apn");
    EXPECT_EQ(StoredApn(file), "other.apn");
    test::OnUi([] {
        test::App().m_strMcc.clear();
        test::App().m_strMnc.clear();
        return true;
    });
    std::filesystem::remove(file);
}

// The two ends of a failed dial, through the page, each box closed by its key: a module silent to ATE0 ends
// the set-up with "Fail to PPP dial!" and gets ATE1 and ATV1; a peer that ends the link instead of
// authenticating gets its Terminate-Ack, the page says "Failed to PPP dial!", and as the peer ended the link no
// "+++" and no ATH go out, only ATE1 and ATV1.
TEST(PppPage, AFailedSetUpAndALinkThePeerEndedSayWhichFailed)
{
    modemsim::PppPeerScript script;
    script.auth = "PAP";
    script.terminateInAuth = true;
    modemsim::PppPeer peer(script);
    std::atomic<bool> silentToAte0{false};
    test::ModuleWindow window(1, 0, [&](modemsim::ModemSim& sim) {
        sim.AddScenario({{R"(ATE0)", {}, "", false, [&silentToAte0](modemsim::ModemSim& s, const std::string&) {
                              if (silentToAte0.load())
                                  return;
                              s.SetEcho(false);
                              s.Reply({}, "OK");
                          }}});
        peer.Install(sim);
    });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    wxWindow* dial = test::OnUi([panel] { return panel->FindWindow(CPppDialPanel::IDC_DIAL); });
    const auto commands = [&window] { return window.sim->Commands(); };
    const auto after = [](const std::vector<std::string>& c, const std::string& first) {
        return std::vector<std::string>(std::find(c.begin(), c.end(), first), c.end());
    };
    const struct {
        const char* name;
        bool silent;
        std::string told;
        std::vector<std::string> lastCommands;  // from the dial's first command on
    } cases[] = {
        {"a module silent to ATE0", true, "Fail to PPP dial!", {"ATE0", "ATE1", "ATV1"}},
        {"a peer that ends the link in authentication", false, "Failed to PPP dial!",
         {"ATD*99#", "ATE1", "ATV1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        silentToAte0 = c.silent;
        window.sim->ClearRecords();
        ASSERT_TRUE(test::Click(dial));
        EXPECT_EQ(test::AnswerMessageBoxByKey(), c.told);
        ASSERT_TRUE(test::WaitUntil([&] {
            return test::App().m_bBusy.load() == 0 && dial->IsEnabled() && !panel->WorkerRunning();
        }));
        ASSERT_TRUE(test::WaitUntil([&] { return !commands().empty() && commands().back() == "ATV1"; }))
            << ::testing::PrintToString(commands());
        EXPECT_EQ(after(commands(), c.lastCommands.front()), c.lastCommands) << ::testing::PrintToString(commands());
        EXPECT_EQ(window.sim->Received().find("+++"), std::string::npos);
        EXPECT_EQ(test::App().m_bPppOnline.load(), 0);
    }
    EXPECT_EQ(peer.Count("C021", "06"), 1) << "the peer's Terminate-Request was answered";
}

// Without a connected port Dial does nothing and says nothing.
TEST(PppPage, DialWithoutAPortDoesNothing)
{
    test::ModuleWindow window(1);
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(window.ClickDisconnect());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CPppDialPanel::IDC_DIAL); }));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(window.sim->Commands().empty());
    EXPECT_TRUE(window.prompt.Texts().empty());
    EXPECT_EQ(test::ShownModal(), nullptr);
    EXPECT_EQ(test::App().m_bBusy.load(), 0);
}

}  // namespace
}  // namespace corv
