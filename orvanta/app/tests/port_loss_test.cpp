// The module's port lost under a link or context that lived on it, in the main window connected to the module
// simulator: the simulator's own hang-up pulls the cable while the PPP link, a TCP/UDP context or the
// locator's context is up. Each ends as its own failure ends (its message box, answered by its key; its
// flag cleared; its buttons idle), so the user can switch page, plug the module in again, connect and exit
// through the window. A PPP dial lost in its negotiation frees the page at once, and an SMS lost at its
// prompt stops saying "Sending......". Beside them: a script run started on a port lost while its cycle
// dialog was open, what Home, the modem-line pane and the page title show after the loss and after the
// reconnection, and the window ended while a page's worker waits for the module.
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/cell_locator_page.h"
#include "orvanta/app/pages/ppp_page.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/pages/tcpudp_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/home_sequences.h"
#include "orvanta/core/page_host_logic.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/databases/script_file.h"
#include "orvanta/databases/script_run.h"
#include "orvanta/databases/ui/script_panel.h"
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "orvanta/messaging/ui/sms_panel.h"
#include "orvanta/positioning/ui/cell_locator_panel.h"
#include "tools/modem-sim/echo_server.h"
#include "tools/modem-sim/ppp_peer.h"
#include "tools/modem-sim/sms_module.h"
#include "tools/modem-sim/tcpip_module.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

namespace corv {
namespace {

constexpr const char* kModemLinesIdle = " DSR[0] CTS[0] RI[0] DCD[0]";

bool Holds(const std::vector<std::string>& texts, std::string_view part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [part](const std::string& t) { return t.find(part) != std::string::npos; });
}

constexpr const char* kPppLostOnline = "The serial port was lost: the PPP connection has ended.";
constexpr const char* kPppLostDialing = "The serial port was lost: the PPP dial has stopped.";

std::string ModemStatus(CPppDialPanel* panel)
{
    return test::OnUi([panel] {
        return dynamic_cast<wxTextCtrl*>(panel->FindWindow(CPppDialPanel::IDC_MODEM_STATUS))->GetValue().utf8_string();
    });
}

// The text of a page's message box shown now, closed with Return; empty when none is shown.
std::string PageMessageBox()
{
    if (!test::OnUi([] { return dynamic_cast<wxMessageDialogBase*>(test::ShownModal()) != nullptr; }))
        return "";
    const std::string text = test::ModalMessage();
    EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN)) << text;
    return text;
}

bool Enabled(wxWindow* parent, int id)
{
    return test::OnUi([parent, id] { return parent->FindWindow(id)->IsEnabled(); });
}

// The main window on a module, a modules' hang-up and its return on a new pseudo-terminal. The modules that
// hung up are kept until the window and the page's module part are gone.
struct LossWindow {
    LossWindow(int family, const std::function<void(modemsim::ModemSim&)>& setUp) : window(family, 0, setUp) {}
    ~LossWindow()
    {
        window.CloseFrame();
        if (dropModule)
            dropModule();
        gone.clear();
        // The application's flags outlive the window: a failed test must not hold the next one.
        auto& app = test::App();
        app.m_bPppOnline = 0;
        app.m_bTcpUdpActive = 0;
        app.m_bLocatorPdpActive = 0;
        app.m_bBusy = 0;
    }

    // The simulator's own hang-up, and the window's loss of the port handled (Home offers Connect again).
    void PullCable()
    {
        window.sim->HangUp();
        ASSERT_TRUE(test::WaitUntil([] { return g_pMainView && g_pMainView->SerialPort() == nullptr; }));
    }
    // The module comes back on a pty of its own; the stored port points at it.
    void PlugIn()
    {
        gone.push_back(std::move(window.sim));
        auto opened = modemsim::ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        window.sim = std::move(*opened);
        window.home.Install(*window.sim);
        ::setenv(("CORV_PORT_COM" + std::to_string(test::ModuleWindow::kPortNr)).c_str(),
                 window.sim->SlavePath().c_str(), 1);
    }
    // A click on the page's item in the page bar; gives whether the page is shown (no refusal came).
    bool SwitchTo(PageKind kind)
    {
        const int index = PageIndexOf(family(), kind);
        test::ClickPageBarItem(window.frame, index);
        return test::WaitUntil([this, index] {
            return window.frame->PageHost()->CurrentPage() == index && window.frame->PageHost()->Page(PageKind::Home);
        });
    }
    int family() const { return COrvantaApp::GetModuleFamily(); }
    // Opens a menu of the menu bar with a click and clicks one of its items.
    void Choose(int menu, int item)
    {
        CMainFrame* frame = window.frame;
        auto bar = [frame] { return frame->CommandBars().MenuBar(); };
        ASSERT_TRUE(test::ClickAt(test::OnUi([bar, menu] {
            const wxRect r = bar()->GetButtonRect(menu);
            return bar()->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
        })));
        ASSERT_TRUE(test::WaitUntil([bar, menu] { return bar()->IsTracking() && bar()->CurrentItem() == menu; }));
        ASSERT_TRUE(test::ClickAt(test::OnUi([bar, item] {
            const wxRect r = bar()->Tracker().Popup(0)->ItemScreenRect(item);
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        })));
    }
    // After the loss: another page can be chosen, Connect opens the module plugged in again, and File > Exit
    // closes the window after its question.
    void SwitchReconnectExit(const std::string& refusal)
    {
        ASSERT_TRUE(SwitchTo(PageKind::Home)) << "the page switch was refused";
        EXPECT_FALSE(Holds(window.prompt.Texts(), refusal));
        PlugIn();
        ASSERT_TRUE(window.ClickConnect()) << "Connect did not open the module plugged in again";
        EXPECT_NE(test::OnUi([] { return g_pMainView->TitleBar()->StatusText(); }), CTestView1::kPortLostStatus)
            << "the loss is still shown after the reconnection";
        window.prompt.Clear();
        window.prompt.answer = wxYES;
        Choose(0, 2);  // File > E&xit
        ASSERT_TRUE(test::WaitUntil([] { return g_pMainFrame == nullptr; }))
            << "the window stayed; it said: " << (window.prompt.Texts().empty() ? "" : window.prompt.Texts().back());
        window.frame = nullptr;
        EXPECT_EQ(window.prompt.Texts(), std::vector<std::string>{"Please make sure to exit?"});
    }

    test::ModuleWindow window;
    std::vector<std::unique_ptr<modemsim::ModemSim>> gone;
    std::function<void()> dropModule;
};

TEST(PortLoss, APppLinkEndsAsATerminateWithoutAnswer)
{
    modemsim::PppPeer peer(modemsim::PppPeerScript{});
    LossWindow w(1, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(w.window.ok());
    w.window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = w.window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    auto& app = test::App();
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CPppDialPanel::IDC_DIAL); }));
    ASSERT_TRUE(test::WaitUntil([&] { return Enabled(panel, CPppDialPanel::IDC_TERMINATE); }));
    ASSERT_EQ(app.m_bPppOnline.load(), 1);

    ASSERT_NO_FATAL_FAILURE(w.PullCable());
    // The port's own warning is the one box; the page says what the loss ended, and no Terminate that nobody
    // pressed failed.
    ASSERT_TRUE(test::WaitUntil([&] { return Holds({ModemStatus(panel)}, kPppLostOnline); }))
        << ModemStatus(panel);
    EXPECT_EQ(PageMessageBox(), "");
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_EQ(app.m_bBusy.load(), 0);
    EXPECT_TRUE(Enabled(panel, CPppDialPanel::IDC_DIAL));
    EXPECT_FALSE(Enabled(panel, CPppDialPanel::IDC_TERMINATE));
    EXPECT_EQ(test::OnUi([panel] {
                  auto* ip = dynamic_cast<wxStaticText*>(panel->FindWindow(CPppDialPanel::IDC_IP));
                  return ip->GetLabel().utf8_string();
              }),
              "- - -");
    EXPECT_TRUE(Holds(w.window.prompt.Texts(), "hung up")) << "the port's own warning";

    // "Clear content" empties the modem status box, which holds the loss's line now.
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CPppDialPanel::IDC_CLEAR); }));
    ASSERT_TRUE(test::WaitUntil([&] { return ModemStatus(panel).empty(); })) << ModemStatus(panel);

    w.SwitchReconnectExit(std::string(kPppOnlineText));
}

TEST(PortLoss, ATcpUdpContextEndsWithoutAFailedDeactivationNobodyAskedFor)
{
    modemsim::EchoServer server(false);
    auto module = std::make_unique<modemsim::TcpIpModule>(1);
    LossWindow w(1, [&module](modemsim::ModemSim& sim) { module->Install(sim); });
    w.dropModule = [&module] { module.reset(); };
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(w.window.ok());
    w.window.ChoosePage(PageKind::TcpUdp);
    CTcpUdpPanel* panel = w.window.PageOf<CTcpUdpPage>(PageKind::TcpUdp)->Panel();
    using P = CTcpUdpPanel;
    auto& app = test::App();
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(P::IDC_PDP_ACT); }));
    ASSERT_TRUE(test::WaitUntil([&] { return Enabled(panel, P::IDC_DEACT) && app.m_bBusy.load() == 0; }));
    ASSERT_TRUE(test::TypeInto(
        dynamic_cast<wxTextCtrl*>(test::OnUi([panel] { return panel->FindWindow(P::IDC_SERVER_PORT); })),
        std::to_string(server.Port())));
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(P::IDC_CONNECT); }));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->ConnectCaption() == "Close" && app.m_bBusy.load() == 0; }));
    ASSERT_EQ(app.m_bTcpUdpActive.load(), 1);

    ASSERT_NO_FATAL_FAILURE(w.PullCable());
    // The port's own warning is the one box: nobody pressed DEACT, so no "Fail to deact!" comes over it; the
    // data view says what the loss ended.
    ASSERT_TRUE(test::WaitUntil([&] {
        return Holds({test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); })},
                     "the TCP/UDP context has ended");
    }));
    EXPECT_EQ(PageMessageBox(), "");
    EXPECT_FALSE(Holds(w.window.prompt.Texts(), "Fail to deact!"));
    EXPECT_TRUE(Holds(w.window.prompt.Texts(), "hung up")) << "the port's own warning";
    EXPECT_EQ(app.m_bTcpUdpActive.load(), 0);
    EXPECT_EQ(test::OnUi([panel] { return panel->ConnectCaption(); }), "Connect");
    EXPECT_TRUE(Enabled(panel, P::IDC_PDP_ACT));
    for (int id : {int(P::IDC_DEACT), int(P::IDC_CONNECT), int(P::IDC_SEND), int(P::IDC_QUERY)})
        EXPECT_FALSE(Enabled(panel, id)) << id;
    EXPECT_TRUE(Enabled(panel, P::IDC_AUTH));
    EXPECT_EQ(test::OnUi([panel] {
                  return dynamic_cast<wxTextCtrl*>(panel->FindWindow(P::IDC_LOCAL_IP))->GetValue().utf8_string();
              }),
              "");

    w.SwitchReconnectExit(std::string(kTcpUdpActiveText));
}

// The locator's context lost with the port, while the page is idle and while its Get position waits for the
// module: the port's own warning is the one box (nobody pressed DEACT, so no "Fail to deactivate PDP
// context!" comes over it, nor "Fail to get current position!" for a request that was cut off); the data view
// says what the loss ended, the flag is cleared and the buttons are as after a deactivation.
TEST(PortLoss, TheLocatorContextEndsWithoutAFailedDeactivationNobodyAskedFor)
{
    for (const bool requestWaiting : {false, true}) {
        SCOPED_TRACE(requestWaiting ? "Get position waits" : "idle");
        auto module = std::make_unique<modemsim::TcpIpModule>(1);
        std::atomic<bool> asked{false};
        LossWindow w(1, [&](modemsim::ModemSim& sim) {
            if (requestWaiting)  // the network's locator never answers
                sim.AddScenario({{R"(AT\+JCELLLOC=1)", {}, "", false,
                                  [&asked](modemsim::ModemSim&, const std::string&) { asked = true; }}});
            module->Install(sim);
        });
        w.dropModule = [&module] { module.reset(); };
        ASSERT_TRUE(w.window.ok());
        w.window.ChoosePage(PageKind::CellLocator);
        CCellLocatorPanel* panel = w.window.PageOf<CCellLocatorPage>(PageKind::CellLocator)->Panel();
        using P = CCellLocatorPanel;
        auto& app = test::App();
        ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(P::IDC_PDP_ACT); }));
        ASSERT_TRUE(test::WaitUntil([&] { return Enabled(panel, P::IDC_DEACT) && app.m_bBusy.load() == 0; }));
        ASSERT_EQ(app.m_bLocatorPdpActive.load(), 1);
        ASSERT_FALSE(Enabled(panel, P::IDC_PDP_ACT));
        if (requestWaiting) {
            ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(P::IDC_GET_POSITION); }));
            ASSERT_TRUE(test::WaitUntil([&] { return asked.load(); }));
            ASSERT_EQ(app.m_bBusy.load(), 1);
        }

        ASSERT_NO_FATAL_FAILURE(w.PullCable());
        ASSERT_TRUE(test::WaitUntil([&] {
            return Holds({test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); })},
                         "the PDP context of the locator has ended");
        }));
        ASSERT_TRUE(test::WaitUntil([&] { return app.m_bBusy.load() == 0 && !panel->WorkerRunning(); }));
        EXPECT_EQ(PageMessageBox(), "");
        for (const char* never : {"Fail to deactivate PDP context!", "Fail to get current position!"})
            EXPECT_FALSE(Holds(w.window.prompt.Texts(), never)) << never;
        EXPECT_TRUE(Holds(w.window.prompt.Texts(), "hung up")) << "the port's own warning";
        EXPECT_EQ(app.m_bLocatorPdpActive.load(), 0);
        EXPECT_TRUE(test::WaitUntil([&] { return Enabled(panel, P::IDC_PDP_ACT); }));
        EXPECT_FALSE(Enabled(panel, P::IDC_DEACT));

        w.SwitchReconnectExit(std::string(kLocatorActiveText));
    }
}

// A dial that loses its port in the middle of its negotiation: the clean-up's waits for the module's answers
// to "+++" and ATH (each of seconds, about 14 s in all on a module that is still there and silent) end at once on
// a port that is gone, so the page is free and says the dial failed well before the first of them would end.
TEST(PortLoss, APppDialLostInItsNegotiationFreesThePageAtOnce)
{
    modemsim::PppPeerScript script;
    script.ipcpAnswer = modemsim::PppPeerScript::IpcpAnswer::None;
    modemsim::PppPeer peer(script);
    LossWindow w(1, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(w.window.ok());
    w.window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = w.window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    auto& app = test::App();
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CPppDialPanel::IDC_DIAL); }));
    // The client asks for its address; the network never answers.
    ASSERT_TRUE(test::WaitUntil([&] { return peer.Count("8021", "01") > 0; }));
    ASSERT_EQ(app.m_bBusy.load(), 1);
    const auto shown = [] {
        return test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); });
    };
    const std::size_t shownBefore = shown().size();

    ASSERT_NO_FATAL_FAILURE(w.PullCable());
    ASSERT_TRUE(test::WaitUntil([&] { return Holds({ModemStatus(panel)}, kPppLostDialing); }, std::chrono::seconds(4)))
        << "the page still waits on the gone port: " << ModemStatus(panel);
    // The data view tells the loss, and notes no clean-up command that could not go out.
    const std::string after = shown().substr(shownBefore);
    EXPECT_NE(after.find(std::string("/* ") + kPppLostDialing + " */"), std::string::npos) << after;
    for (const char* never : {"+++", "ATH", "ATE1", "ATV1", "command mode", "interrupt"})
        EXPECT_EQ(after.find(never), std::string::npos) << never << " in: " << after;
    EXPECT_EQ(PageMessageBox(), "");
    EXPECT_TRUE(Holds(w.window.prompt.Texts(), "hung up")) << "the port's own warning";
    EXPECT_EQ(app.m_bBusy.load(), 0);
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
    EXPECT_TRUE(Enabled(panel, CPppDialPanel::IDC_DIAL));
    EXPECT_FALSE(Enabled(panel, CPppDialPanel::IDC_TERMINATE));

    w.SwitchReconnectExit(std::string(kPppOnlineText));
}

// A message on its way when the port goes (the module took AT+CMGS and never answered): the send ends as a
// failed one, and the page no longer says "Sending......", neither then nor once the module is connected again.
TEST(PortLoss, AnSmsSendLostAtItsPromptStopsSayingSending)
{
    modemsim::SmsModule module;
    module.silent = {R"(AT\+CMGS=.*)"};
    LossWindow w(0, [&module](modemsim::ModemSim& sim) { module.Install(sim); });
    ASSERT_TRUE(w.window.ok());
    w.window.ChoosePage(PageKind::Sms);
    CSmsPanel* panel = w.window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto status = [panel] {
        return test::OnUi([panel] { return panel->FindWindow(CSmsPanel::IDC_SMS_STATUS)->GetLabel().utf8_string(); });
    };
    auto* receiver =
        dynamic_cast<wxTextCtrl*>(test::OnUi([panel] { return panel->FindWindow(CSmsPanel::IDC_SMS_RECEIVER); }));
    ASSERT_TRUE(test::TypeInto(receiver, "+4915112345678"));
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CSmsPanel::IDC_SMS_SEND); }));
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto c = w.window.sim->Commands();
        return std::any_of(c.begin(), c.end(), [](const std::string& l) { return l.rfind("AT+CMGS=", 0) == 0; }) &&
               status() == "Sending......";
    })) << status();

    ASSERT_NO_FATAL_FAILURE(w.PullCable());
    ASSERT_TRUE(test::WaitUntil([&] { return test::App().m_bBusy.load() == 0 && status() != "Sending......"; }))
        << status();
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(Holds(w.window.prompt.Texts(), "Success to send a message!"));

    ASSERT_TRUE(w.SwitchTo(PageKind::Home));
    w.PlugIn();
    ASSERT_TRUE(w.window.ClickConnect());
    ASSERT_TRUE(w.SwitchTo(PageKind::Sms));
    EXPECT_EQ(status(), "");
}

// A run started while the port went away under its cycle dialog sends nothing: it ends as a stopped run
// with the port's reason, never as a finished one.
TEST(PortLoss, AScriptRunOnALostPortEndsStoppedWithThePortsReason)
{
    StoredScript script;
    script[0] = {true, "AT+CSQ", false, true, "100", ""};
    ASSERT_TRUE(WriteScriptFile(test::App().m_strExeDir / kDefaultScriptFile, script));
    LossWindow w(0, {});
    ASSERT_TRUE(w.window.ok());
    w.window.ChoosePage(PageKind::Script);
    CScriptPanel* panel = w.window.PageOf<CScriptPage>(PageKind::Script)->Panel();
    ASSERT_TRUE(test::WaitUntil([panel] { return panel->GetRow(0).command == "AT+CSQ"; }));
    ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CScriptPanel::IDC_RUN); }));
    const auto cycles = [] { return test::FindTopLevel<CCycleTimesDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return cycles() && cycles()->IsShownOnScreen(); }));

    ASSERT_NO_FATAL_FAILURE(w.PullCable());
    w.window.prompt.Clear();
    w.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click([&] { return cycles()->FindWindow(wxID_OK); }));
    ASSERT_TRUE(test::WaitUntil([&] { return Holds(w.window.prompt.Texts(), kScriptStoppedText); }))
        << "the run did not end as stopped";
    // The port's own warning of the hang-up may come among them; the run's two messages come in this order.
    std::vector<std::string> texts = w.window.prompt.Texts();
    EXPECT_FALSE(Holds(texts, kScriptFinishedText));
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [](const std::string& t) { return t.find("WARNING") != std::string::npos; }),
                texts.end());
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(w.window.prompt.Texts());
    EXPECT_EQ(texts[0].rfind("The command of row 1 could not be sent: The serial port COM5 was lost: ", 0), 0u)
        << texts[0];
    EXPECT_NE(texts[0].find("hung up"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], kScriptStoppedText);
    EXPECT_TRUE(w.window.sim->Commands().empty());
    EXPECT_EQ(test::App().m_bBusy.load(), 0);
    EXPECT_TRUE(test::WaitUntil([] { return g_pMainView->TitleBar()->StatusText() != "(1/1)in testing ..."; }));
}

// Home, the modem-line pane and the page title after the loss: nothing the lost module told stays, and the
// title says the port was lost until a port is connected again.
TEST(PortLoss, WhatTheLostModuleToldIsClearedAndTheTitleComesBackOnReconnection)
{
    LossWindow w(0, {});
    ASSERT_TRUE(w.window.ok());
    CMainFrame* frame = w.window.frame;
    auto* home = test::OnUi([frame] { return static_cast<CHomePage*>(frame->PageHost()->Page(PageKind::Home))->Panel(); });
    ASSERT_TRUE(test::Click([home] { return home->FindWindow(CHomePanel::IDC_REG_INFO); }));
    ASSERT_TRUE(test::WaitUntil([home] {
        return home->Label(kHomeLabelNetwork) != kHomeLabelIdle && home->Label(kHomeLabelOperator) != kHomeLabelIdle &&
               test::App().m_bBusy.load() == 0;
    }));
    const std::string network = test::OnUi([home] { return home->Label(kHomeLabelNetwork); });

    ASSERT_NO_FATAL_FAILURE(w.PullCable());
    for (int id : {kHomeLabelNetwork, kHomeLabelGprs, kHomeLabelOperator})
        EXPECT_EQ(test::OnUi([home, id] { return home->Label(id); }), kHomeLabelIdle) << "was " << network;
    EXPECT_EQ(test::OnUi([frame] { return frame->GetStatusBar()->GetStatusText(3).utf8_string(); }), kModemLinesIdle);
    EXPECT_EQ(test::OnUi([] { return g_pMainView->TitleBar()->StatusText(); }), CTestView1::kPortLostStatus);

    w.PlugIn();
    ASSERT_TRUE(w.window.ClickConnect());
    EXPECT_EQ(test::OnUi([] { return g_pMainView->TitleBar()->StatusText(); }), "");
}

// The main window ended while a page's worker is in the middle of its run, waiting for the module's answer that
// never comes. A close that may be refused is refused while a task runs ("Program is running!"); the one that
// may not (the desktop session's end) ends the pages at once: each page tells its worker to stop, and the worker,
// released from its wait, reports its end to a UI thread that is busy ending the page. The window is gone in
// order: no wait on a worker that waits for the UI thread, and no worker left using what is gone.
struct MidRunCase {
    const char* page;
    PageKind kind;
    int family;
    // Readies the module (before the window's own rows): the answer the run waits for never comes.
    std::function<void(modemsim::ModemSim&)> setUp;
    // Starts the page's run with clicks and keys, and waits until the run waits for the module.
    std::function<void(test::ModuleWindow&)> start;
};

bool SentCommand(modemsim::ModemSim& sim, const std::string& prefix)
{
    const auto c = sim.Commands();
    return std::any_of(c.begin(), c.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// A row that takes the command and answers nothing.
modemsim::ScenarioRow Silent(const char* command)
{
    return {command, {}, "", false, [](modemsim::ModemSim&, const std::string&) {}};
}

TEST(PageEnd, TheWindowEndedInTheMiddleOfAPagesRunEndsInOrder)
{
    auto tcpip = std::make_shared<modemsim::TcpIpModule>(1);
    auto peer = std::make_shared<modemsim::PppPeer>([] {
        modemsim::PppPeerScript script;
        script.ipcpAnswer = modemsim::PppPeerScript::IpcpAnswer::None;
        return script;
    }());
    auto sms = std::make_shared<modemsim::SmsModule>();
    sms->silent = {R"(AT\+CMGS=.*)"};
    const MidRunCase cases[] = {
        {"TCP/UDP context activation", PageKind::TcpUdp, 1,
         [tcpip](modemsim::ModemSim& sim) {
             sim.AddScenario({Silent(R"(AT\+JIACT=1)")});
             tcpip->Install(sim);
         },
         [](test::ModuleWindow& window) {
             window.ChoosePage(PageKind::TcpUdp);
             CTcpUdpPanel* panel = window.PageOf<CTcpUdpPage>(PageKind::TcpUdp)->Panel();
             ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CTcpUdpPanel::IDC_PDP_ACT); }));
             ASSERT_TRUE(test::WaitUntil([&] { return SentCommand(*window.sim, "AT+JIACT=1"); }));
         }},
        {"PPP dial in its negotiation", PageKind::Ppp, 1, [peer](modemsim::ModemSim& sim) { peer->Install(sim); },
         [peer](test::ModuleWindow& window) {
             window.ChoosePage(PageKind::Ppp);
             CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
             ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CPppDialPanel::IDC_DIAL); }));
             // The client asks for its address; the network never answers.
             ASSERT_TRUE(test::WaitUntil([&] { return peer->Count("8021", "01") > 0; }));
         }},
        {"SMS send at its prompt", PageKind::Sms, 0, [sms](modemsim::ModemSim& sim) { sms->Install(sim); },
         [](test::ModuleWindow& window) {
             window.ChoosePage(PageKind::Sms);
             CSmsPanel* panel = window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
             auto* receiver = dynamic_cast<wxTextCtrl*>(
                 test::OnUi([panel] { return panel->FindWindow(CSmsPanel::IDC_SMS_RECEIVER); }));
             ASSERT_TRUE(test::TypeInto(receiver, "+4915112345678"));
             ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CSmsPanel::IDC_SMS_SEND); }));
             ASSERT_TRUE(test::WaitUntil([&] { return SentCommand(*window.sim, "AT+CMGS="); }));
         }},
        {"script run", PageKind::Script, 0,
         [](modemsim::ModemSim& sim) {
             sim.AddScenario({Silent(R"(AT\+CSQ)")});
             StoredScript script;
             script[0] = {true, "AT+CSQ", false, true, "50000", ""};
             ASSERT_TRUE(WriteScriptFile(test::App().m_strExeDir / kDefaultScriptFile, script));
         },
         [](test::ModuleWindow& window) {
             window.ChoosePage(PageKind::Script);
             CScriptPanel* panel = window.PageOf<CScriptPage>(PageKind::Script)->Panel();
             ASSERT_TRUE(test::WaitUntil([panel] { return panel->GetRow(0).command == "AT+CSQ"; }));
             ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CScriptPanel::IDC_RUN); }));
             const auto cycles = [] { return test::FindTopLevel<CCycleTimesDlg>(); };
             ASSERT_TRUE(test::WaitUntil([&] { return cycles() && cycles()->IsShownOnScreen(); }));
             ASSERT_TRUE(test::Click([&] { return cycles()->FindWindow(wxID_OK); }));
             ASSERT_TRUE(test::WaitUntil([&] { return SentCommand(*window.sim, "AT+CSQ"); }));
         }},
    };
    for (const MidRunCase& c : cases) {
        SCOPED_TRACE(c.page);
        LossWindow w(c.family, c.setUp);
        ASSERT_TRUE(w.window.ok());
        ASSERT_NO_FATAL_FAILURE(c.start(w.window));
        ASSERT_EQ(test::App().m_bBusy.load(), 1) << "the run is not under way";

        CMainFrame* frame = std::exchange(w.window.frame, nullptr);
        // The page is gone once its own window ends, after the panel and worker it holds.
        wxWeakRef<wxWindow> page = test::OnUi([frame, &c] { return frame->PageHost()->Page(c.kind); });
        ASSERT_TRUE(page);
        test::OnUi([frame] { return frame->Close(true); });
        ASSERT_TRUE(test::WaitUntil([&page] { return g_pMainFrame == nullptr && !page; }, std::chrono::seconds(60)))
            << "the window waited for the page's worker";
    }
}

}  // namespace
}  // namespace corv
