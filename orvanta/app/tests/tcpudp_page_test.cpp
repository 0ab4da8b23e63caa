// The TCP/UDP page in the main window, connected to the simulated module's TCP/IP stack, whose connection
// reaches an echo server on the loopback address: chosen from the page bar, the context activated, connected,
// data sent and its echo shown, the server's close followed, the echo-server guide led through. The module's
// replies and notices come back through the window's own port, receive path and page host; the page's message
// boxes are answered by their own keys.
#include "orvanta/app/pages/tcpudp_page.h"
#include "orvanta/app/tests/tcpudp_window.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/core/page_host_logic.h"
#include "orvanta/dataconn/ui/echo_guide_dlg.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "platform/secrets.h"
#include "tools/modem-sim/echo_server.h"
#include "tools/modem-sim/tcpip_module.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace corv {
namespace {

using P = CTcpUdpPanel;
using test::TcpUdpWindow;

bool Contains(const std::vector<std::string>& texts, std::string_view text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(TcpUdpPage, ContextConnectionDataAndNotices)
{
    TcpUdpWindow r(1, false);
    ASSERT_TRUE(r.ok());
    auto& app = test::App();

    EXPECT_FALSE(r.Enabled(P::IDC_CONNECT));
    r.Type(P::IDC_PASSWORD, "Pw-7x9q");
    ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_DEACT) && r.Idle(); }));
    EXPECT_EQ(test::OnUi([&] { return r.Edit(P::IDC_LOCAL_IP)->GetValue().utf8_string(); }), "10.64.12.7");
    EXPECT_EQ(app.m_bTcpUdpActive.load(), 1);
    EXPECT_FALSE(r.Enabled(P::IDC_PDP_ACT));

    // A server port that is no number never reaches the module.
    r.window.sim->ClearRecords();
    r.Type(P::IDC_SERVER_PORT, "60;03");
    ASSERT_TRUE(test::Click(r.W(P::IDC_CONNECT)));
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "The server port is invalid!");
    EXPECT_TRUE(r.window.sim->Commands().empty());

    r.Type(P::IDC_SERVER_PORT, std::to_string(r.server.Port()));
    ASSERT_TRUE(test::Click(r.W(P::IDC_CONNECT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Caption() == "Close" && r.Idle(); }));
    EXPECT_TRUE(r.Enabled(P::IDC_SEND));
    EXPECT_FALSE(r.Enabled(P::IDC_RADIO_DOMAIN));

    // An interval the page refuses.
    r.Type(P::IDC_INTERVAL, "0");
    ASSERT_TRUE(test::Click(r.W(P::IDC_SEND)));
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "The interval time is invalid!");
    r.Type(P::IDC_INTERVAL, "10");

    // Data there and back, pushed by the module.
    r.Type(P::IDC_SEND_DATA, "hello echo");
    ASSERT_TRUE(test::Click(r.W(P::IDC_SEND)));
    ASSERT_TRUE(r.server.WaitReceived(10, false, 20000));
    EXPECT_EQ(r.server.ReceivedTcp(), "hello echo");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Received().find(": hello echo\n") != std::string::npos; }))
        << r.Received();
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_SEND) && r.Idle(); }));

    // Pushed data that is no UTF-8 (another coding's text, binary) still shows, one character per byte.
    r.window.sim->InjectRaw("\r\n+JIURC: \"recv\",0,7\r\ncaf\xE9 \x80!\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Received().find(": caf\u00E9 \u0080!\n") != std::string::npos; }))
        << r.Received();

    // While the context is active the window keeps the page: a click on Home in the page bar is refused.
    const int tcpUdpIndex = PageIndexOf(1, PageKind::TcpUdp);
    test::ClickPageBarItem(r.window.frame, PageIndexOf(1, PageKind::Home));
    ASSERT_TRUE(test::WaitUntil([&] { return Contains(r.window.prompt.Texts(), kTcpUdpActiveText); }));
    EXPECT_EQ(test::OnUi([&] { return r.window.frame->PageHost()->CurrentPage(); }), tcpUdpIndex);
    EXPECT_EQ(r.Caption(), "Close") << "the refused click leaves the connection alone";

    // The server closes: the page, still shown, follows the module's notice.
    r.server.DropTcpPeer();
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "The TCP/UDP connection is closed!");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Caption() == "Connect"; }));
    EXPECT_EQ(app.m_bTcpUdpActive.load(), 1) << "the context stays active";

    ASSERT_TRUE(test::Click(r.W(P::IDC_DEACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }));
    EXPECT_EQ(app.m_bTcpUdpActive.load(), 0);
    EXPECT_FALSE(r.module->ContextActive());

    // Save Setting: the password goes to the secrets file only.
    r.window.ClickSaveSetting();
    const SecretStore secrets = SecretStore::ForProgram("Orvanta");
    ASSERT_TRUE(test::WaitUntil([&] { return secrets.Get("param_tcpip", "password").has_value(); }));
    EXPECT_EQ(secrets.Get("param_tcpip", "password"), "Pw-7x9q");
    std::ifstream ini(app.m_strParamDir / "param_tcpip.ini");
    const std::string settings((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(settings.empty());
    EXPECT_EQ(settings.find("Pw-7x9q"), std::string::npos) << settings;
    EXPECT_EQ(r.window.prompt.Texts(), std::vector<std::string>{std::string(kTcpUdpActiveText)});
}

// The echo guide among the top-level windows, or null. UI thread.
CEchoGuideDlg* EchoGuide() { return test::FindTopLevel<CEchoGuideDlg>(); }

// On the shown page: activates the context, gives the echo server's port and opens the echo guide by ticking
// "Echo show"; the guide once it is modal and on screen, or null.
CEchoGuideDlg* OpenEchoGuide(TcpUdpWindow& r)
{
    if (!test::Click(r.W(P::IDC_PDP_ACT)))
        return nullptr;
    if (!test::WaitUntil([&] { return r.Enabled(P::IDC_ECHO_SHOW) && r.Idle(); })) {
        ADD_FAILURE() << "the context was not activated: " << test::ModalMessage();
        return nullptr;
    }
    if (!test::TypeInto(r.Edit(P::IDC_SERVER_PORT), std::to_string(r.server.Port())))
        return nullptr;
    test::Click(r.W(P::IDC_ECHO_SHOW));
    if (!test::WaitUntil([] { return EchoGuide() && EchoGuide()->IsModal() && EchoGuide()->IsShownOnScreen(); })) {
        ADD_FAILURE() << "the echo guide did not open";
        return nullptr;
    }
    return test::OnUi(EchoGuide);
}

// Deact, clicked once the page is idle; gives whether the context ended.
bool Deactivate(TcpUdpWindow& r)
{
    return test::WaitUntil([&] { return r.Idle() && r.Enabled(P::IDC_DEACT); }) && test::Click(r.W(P::IDC_DEACT)) &&
           test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }) &&
           test::App().m_bTcpUdpActive.load() == 0;
}

TEST(TcpUdpPage, EchoGuideLeadsThroughTheEchoServer)
{
    for (int family : {1, 0}) {
        SCOPED_TRACE(family);
        TcpUdpWindow r(family, true);
        ASSERT_TRUE(r.ok());

        CEchoGuideDlg* dlg = OpenEchoGuide(r);
        ASSERT_NE(dlg, nullptr);
        auto button = [&](int id) { return test::OnUi([&] { return dlg->FindWindow(id); }); };
        auto title = [&] { return test::OnUi([&] { return dlg->Title(); }); };
        auto text = [&] { return test::OnUi([&] { return dlg->Text(); }); };
        EXPECT_NE(text().find(std::to_string(r.server.Port())), std::string::npos);

        // Esc does not end the guide.
        ASSERT_TRUE(test::Key(WXK_ESCAPE));
        EXPECT_TRUE(test::OnUi([&] { return dlg->IsModal(); }));

        ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_NEXT)));
        ASSERT_TRUE(test::WaitUntil(
            [&] { return dlg->Title() == "Step 2" && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled(); }));
        EXPECT_EQ(text(), "Connect to the Echo server\r\n(the detail process of the connection is shown as the right "
                          "part of the main interface)\r\n");
        ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_NEXT)));
        ASSERT_TRUE(test::WaitUntil(
            [&] { return dlg->Title() == "Step 3" && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled(); }))
            << title();
        EXPECT_EQ(text(), "Retrieve the IMEI of the module\r\nBuild the relation to the Echo server by sending special "
                          "package data which include the module's IMEI\r\n");
        EXPECT_EQ(r.Caption(), "Close");
        ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_NEXT)));
        ASSERT_TRUE(test::WaitUntil([&] { return dlg->Title() == "Step 4"; })) << title();
        EXPECT_EQ(text(), "Exit from this dialog and you can send the data to Echo server regardless of the specific "
                          "data format!\r\n");
        ASSERT_TRUE(test::WaitUntil([&] { return dlg->FindWindow(CEchoGuideDlg::IDC_EXIT)->IsEnabled(); }));
        EXPECT_FALSE(test::OnUi([&] { return dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled(); }));
        EXPECT_EQ(r.server.ReceivedTcp(), "$ECHO&IMEI=861234567890123\r\n");
        EXPECT_EQ(test::ShownModal(), static_cast<wxDialog*>(dlg)) << "no message box over the guide: " << test::ModalMessage();

        ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_EXIT)));
        ASSERT_TRUE(test::WaitUntil([] { return EchoGuide() == nullptr || !EchoGuide()->IsModal(); }));
        ASSERT_TRUE(test::WaitUntil([&] { return r.panel->EchoMode(); }));
        EXPECT_TRUE(test::OnUi([&] { return dynamic_cast<wxCheckBox*>(r.W(P::IDC_ECHO_SHOW))->GetValue(); }));

        // In echo mode the data goes out with CR LF and comes back without the server's header.
        ASSERT_TRUE(test::WaitUntil([&] { return r.Idle(); }));
        r.Type(P::IDC_SEND_DATA, "free data");
        ASSERT_TRUE(test::Click(r.W(P::IDC_SEND)));
        const std::string sent = "$ECHO&IMEI=861234567890123\r\nfree data\r\n";
        ASSERT_TRUE(r.server.WaitReceived(sent.size(), false, 20000));
        EXPECT_EQ(r.server.ReceivedTcp(), sent);
        ASSERT_TRUE(test::WaitUntil([&] { return r.Received().find(": free data") != std::string::npos; }))
            << r.Received();
        EXPECT_EQ(r.Received().find("] free data"), std::string::npos) << "the header is gone: " << r.Received();
        ASSERT_TRUE(test::WaitUntil([&] { return r.Idle() && r.Enabled(P::IDC_SEND); }));
        EXPECT_TRUE(r.window.prompt.Texts().empty());
        EXPECT_TRUE(Deactivate(r));
    }
}

TEST(TcpUdpPage, EchoGuideAfterAFailedAnnouncement)
{
    TcpUdpWindow r(1, true);
    ASSERT_TRUE(r.ok());

    CEchoGuideDlg* dlg = OpenEchoGuide(r);
    ASSERT_NE(dlg, nullptr);
    auto button = [&](int id) { return test::OnUi([&] { return dlg->FindWindow(id); }); };
    auto ready = [&](const char* title) {
        return test::WaitUntil([&] {
            return dlg->Title() == title && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled() &&
                   dlg->FindWindow(CEchoGuideDlg::IDC_EXIT)->IsEnabled();
        });
    };
    ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_NEXT)));
    ASSERT_TRUE(ready("Step 2"));
    ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_NEXT)));
    ASSERT_TRUE(ready("Step 3"));
    EXPECT_EQ(r.Caption(), "Close");
    // From here on the module refuses every send.
    r.window.sim->ClearScenario();
    r.module->failing = {R"(AT\+JISEND=0)"};
    r.module->Install(*r.window.sim);
    r.window.home.Install(*r.window.sim);

    // The announcement fails: the message, and the next click tries it again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_NEXT)));
        EXPECT_EQ(test::AnswerMessageBoxByKey(), "Fail to build relation to Echo server, please retry!");
        ASSERT_TRUE(ready("Step 3"));
        EXPECT_EQ(test::ShownModal(), static_cast<wxDialog*>(dlg))
            << "one message for a failed announcement: " << test::ModalMessage();
        EXPECT_EQ(dlg->m_nGuideStep.load(), 2);
    }

    // Leaving before the announcement unticks "Echo show".
    ASSERT_TRUE(test::Click(button(CEchoGuideDlg::IDC_EXIT)));
    ASSERT_TRUE(test::WaitUntil([] { return EchoGuide() == nullptr || !EchoGuide()->IsModal(); }));
    ASSERT_TRUE(
        test::WaitUntil([&] { return !dynamic_cast<wxCheckBox*>(r.panel->FindWindow(P::IDC_ECHO_SHOW))->GetValue(); }));
    EXPECT_FALSE(r.panel->EchoMode());
    EXPECT_TRUE(r.server.ReceivedTcp().empty());
    EXPECT_TRUE(Deactivate(r));
}

// The guide made without a port text (its constructor with the parent alone; the page always gives its port
// edit's number) names port 6003 and holds it in its hidden 1448, which its first step puts into the page's
// port edit when that is empty. Opened from the page on the echo server's port while the module refuses to
// open the connection: the failed connect is told, the guide stays on its step, and the next "Next", with the
// module willing again, connects.
TEST(TcpUdpPage, EchoGuideWithoutAPortAndAfterAFailedConnect)
{
    TcpUdpWindow r(1, true);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_ECHO_SHOW) && r.Idle(); })) << test::ModalMessage();
    const auto open = [&](const std::string& port) -> CEchoGuideDlg* {
        if (!test::TypeInto(r.Edit(P::IDC_SERVER_PORT), port))
            return nullptr;
        test::Click(r.W(P::IDC_ECHO_SHOW));
        if (!test::WaitUntil([] { return EchoGuide() && EchoGuide()->IsModal() && EchoGuide()->IsShownOnScreen(); })) {
            ADD_FAILURE() << "no guide: " << test::ModalMessage() << " box "
                          << test::OnUi([&r] { return dynamic_cast<wxCheckBox*>(r.W(P::IDC_ECHO_SHOW))->GetValue(); });
            return nullptr;
        }
        return test::OnUi(EchoGuide);
    };
    const auto ready = [](CEchoGuideDlg* dlg, const char* title) {
        return test::WaitUntil([&] {
            return dlg->Title() == title && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled() &&
                   dlg->FindWindow(CEchoGuideDlg::IDC_EXIT)->IsEnabled();
        });
    };
    const auto next = [](CEchoGuideDlg* dlg) {
        return test::Click(test::OnUi([dlg] { return dlg->FindWindow(CEchoGuideDlg::IDC_NEXT); }));
    };
    // Exit before the announcement: the guide goes and "Echo show" is unticked again.
    const auto exit = [&r](CEchoGuideDlg* dlg) {
        return test::Click(test::OnUi([dlg] { return dlg->FindWindow(CEchoGuideDlg::IDC_EXIT); })) &&
               test::WaitUntil([] { return EchoGuide() == nullptr || !EchoGuide()->IsModal(); }) &&
               test::WaitUntil([&r] { return !dynamic_cast<wxCheckBox*>(r.panel->FindWindow(P::IDC_ECHO_SHOW))->GetValue(); });
    };

    // No port text, and an empty port edit on the page.
    test::OnUi([&r] {
        r.Edit(P::IDC_SERVER_PORT)->ChangeValue("");
        r.panel->CallAfter([&r] {
            CEchoGuideDlg guide(nullptr, r.panel);
            guide.ShowModal();
        });
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([] { return EchoGuide() && EchoGuide()->IsModal() && EchoGuide()->IsShownOnScreen(); }));
    CEchoGuideDlg* dlg = test::OnUi(EchoGuide);
    EXPECT_NE(test::OnUi([dlg] { return dlg->Text(); }).find("The Port is \"6003\""), std::string::npos);
    const auto hidden = test::OnUi([dlg] {
        auto* port = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(CEchoGuideDlg::IDC_PORT));
        return port ? port->GetValue().utf8_string() + (port->IsShown() ? " shown" : " hidden") : std::string("none");
    });
    EXPECT_EQ(hidden, "6003 hidden");
    ASSERT_TRUE(next(dlg));
    ASSERT_TRUE(ready(dlg, "Step 2"));
    EXPECT_EQ(test::OnUi([&] { return r.Edit(P::IDC_SERVER_PORT)->GetValue().utf8_string(); }), "6003");
    ASSERT_TRUE(test::Click(test::OnUi([dlg] { return dlg->FindWindow(CEchoGuideDlg::IDC_EXIT); })));
    ASSERT_TRUE(test::WaitUntil([] { return EchoGuide() == nullptr; }));

    // From here on the module refuses to open a connection.
    r.window.sim->ClearScenario();
    r.module->failing = {R"(AT\+JIOPEN=.*)"};
    r.module->Install(*r.window.sim);
    r.window.home.Install(*r.window.sim);
    dlg = open(std::to_string(r.server.Port()));
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(next(dlg));
    ASSERT_TRUE(ready(dlg, "Step 2"));
    ASSERT_TRUE(next(dlg));
    std::vector<std::string> told;
    while (told.empty() || told.back() != "Fail to connect to Echo server, please retry!") {
        const std::string message = test::AnswerMessageBoxByKey();
        ASSERT_FALSE(message.empty()) << "no message for the failed connect";
        told.push_back(message);
    }
    ASSERT_TRUE(ready(dlg, "Step 2"));
    EXPECT_EQ(dlg->m_nGuideStep.load(), 1);
    EXPECT_EQ(std::count(told.begin(), told.end(), "Fail to connect to Echo server, please retry!"), 1);
    EXPECT_NE(r.Caption(), "Close");

    // The module is willing again: the next click connects.
    r.window.sim->ClearScenario();
    r.module->failing.clear();
    r.module->Install(*r.window.sim);
    r.window.home.Install(*r.window.sim);
    ASSERT_TRUE(next(dlg));
    ASSERT_TRUE(ready(dlg, "Step 3")) << dlg->Title() << " " << test::ModalMessage();
    EXPECT_EQ(r.Caption(), "Close");
    ASSERT_TRUE(exit(dlg));
    EXPECT_TRUE(Deactivate(r));
}

}  // namespace
}  // namespace corv
