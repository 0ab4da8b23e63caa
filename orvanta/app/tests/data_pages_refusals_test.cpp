// The data pages in the main window on the simulated module, where a user seldom goes: the TCP/UDP page's
// fourth authentication of family 1, its acknowledgement queries by hand and by themselves, the rule of
// "AutoQuery", the connect mode, both "Clear all" buttons, a deactivation that the module refuses or leaves
// unanswered, the "Domain" radio of family 0 with the server's name in the open; the PPP page's "Clear
// content", the UDP sender's refusals in their order, and a link that the peer will not let go. The page's
// message boxes are answered by their own keys.
#include "orvanta/app/pages/ppp_page.h"
#include "orvanta/app/tests/tcpudp_window.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/dataconn/ui/ppp_panel.h"
#include "tools/modem-sim/ppp_peer.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corv {
namespace data_pages_refusals_test {
namespace {

using P = CTcpUdpPanel;
using test::TcpUdpWindow;

std::size_t CountOf(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

std::vector<std::string> Entries(wxChoice* choice)
{
    return test::OnUi([choice] {
        std::vector<std::string> entries;
        for (const wxString& s : choice->GetStrings())
            entries.push_back(s.utf8_string());
        return entries;
    });
}

bool Shown(wxWindow* w) { return test::OnUi([w] { return w->IsShown(); }); }

TEST(TcpUdpPageRefusals, FamilyOneQueriesClearsConnectModeAndDeactivations)
{
    TcpUdpWindow r(1, false);
    ASSERT_TRUE(r.ok());
    auto& app = test::App();

    // Family 1 offers a fourth authentication, which goes into the context command as its index.
    auto* auth = dynamic_cast<wxChoice*>(r.W(P::IDC_AUTH));
    EXPECT_EQ(Entries(auth), (std::vector<std::string>{"None", "PAP", "CHAP", "PAP/CHAP"}));
    ASSERT_TRUE(test::ChooseEntry(auth, 3));
    ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_DEACT) && r.Idle(); }));
    ASSERT_FALSE(r.module->ContextCommands().empty());
    EXPECT_EQ(r.module->ContextCommands().back(), "AT+JICSGP=1,1,\"CMNET\",\"\",\"\",3");

    r.Type(P::IDC_SERVER_PORT, std::to_string(r.server.Port()));
    ASSERT_TRUE(test::Click(r.W(P::IDC_CONNECT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Caption() == "Close" && r.Idle(); }));

    // "AutoQuery" ticked: the interval editable, "Query" off; unticked: the other way round, and "Query" asks.
    auto* autoQuery = dynamic_cast<wxCheckBox*>(r.W(P::IDC_AUTO_QUERY));
    wxTextCtrl* interval = r.Edit(P::IDC_INTERVAL);
    EXPECT_TRUE(test::OnUi([autoQuery] { return autoQuery->GetValue(); }));
    EXPECT_TRUE(test::OnUi([interval] { return interval->IsEditable(); }));
    EXPECT_FALSE(r.Enabled(P::IDC_QUERY));
    ASSERT_TRUE(test::Click(autoQuery));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_QUERY); }));
    EXPECT_FALSE(test::OnUi([interval] { return interval->IsEditable(); }));
    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(r.W(P::IDC_QUERY)));
    ASSERT_TRUE(r.window.sim->WaitForCommands(1, std::chrono::seconds(20)));
    EXPECT_EQ(r.window.sim->Commands(), std::vector<std::string>{"AT+JISEND=0,0"});
    ASSERT_TRUE(test::Click(autoQuery));
    ASSERT_TRUE(test::WaitUntil([&] { return !r.Enabled(P::IDC_QUERY); }));
    EXPECT_TRUE(test::OnUi([interval] { return interval->IsEditable(); }));

    // The peer never acknowledges everything: after eleven queries the page says so.
    r.module->unacknowledged = 5;
    r.Type(P::IDC_INTERVAL, "1");
    r.Type(P::IDC_SEND_DATA, "abcde");
    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(r.W(P::IDC_SEND)));
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "All the data have not been sent out!");
    EXPECT_EQ(CountOf(r.window.sim->Commands(), "AT+JISEND=0,0"), 11u);
    ASSERT_TRUE(test::WaitUntil([&] { return r.Idle() && r.Received().find(": abcde\n") != std::string::npos; }))
        << r.Received();

    // Each "Clear all" empties its own box.
    ASSERT_TRUE(test::Click(r.W(P::IDC_CLEAR_SENT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Edit(P::IDC_SEND_DATA)->IsEmpty(); }));
    EXPECT_FALSE(r.Received().empty());
    ASSERT_TRUE(test::Click(r.W(P::IDC_CLEAR_RECV)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Received().empty(); }));

    // Closed again, the connect mode UDP hides what only TCP acknowledges; TCP shows it again.
    ASSERT_TRUE(test::Click(r.W(P::IDC_CONNECT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Caption() == "Connect" && r.Idle(); }));
    auto* mode = dynamic_cast<wxChoice*>(r.W(P::IDC_CONN_MODE));
    const std::vector<wxWindow*> tcpOnly{r.W(P::IDC_AUTO_QUERY), r.W(P::IDC_INTERVAL), r.W(P::IDC_QUERY),
                                         r.W(P::IDC_MS_LABEL)};
    ASSERT_TRUE(test::ChooseEntry(mode, 1));
    for (wxWindow* w : tcpOnly)
        EXPECT_TRUE(test::WaitUntil([w] { return !w->IsShown(); })) << w->GetId();
    ASSERT_TRUE(test::ChooseEntry(mode, 0));
    for (wxWindow* w : tcpOnly)
        EXPECT_TRUE(test::WaitUntil([w] { return w->IsShown(); })) << w->GetId();

    // A deactivation the module refuses: the page tells it and still leaves the context.
    r.module->SetDeactivationAnswer("ERROR");
    ASSERT_TRUE(test::Click(r.W(P::IDC_DEACT)));
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "Fail to deact!");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }));
    EXPECT_EQ(app.m_bTcpUdpActive.load(), 0);
    EXPECT_TRUE(r.module->ContextActive());

    // The context the module kept: PDP ACT finds it active, says so and closes it.
    r.module->SetDeactivationAnswer("OK");
    ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "The context is already activated!");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !r.module->ContextActive(); }));

    // A deactivation the module leaves unanswered: told once its time is up.
    ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_DEACT) && r.Idle(); }));
    r.module->SetDeactivationAnswer("");
    ASSERT_TRUE(test::Click(r.W(P::IDC_DEACT)));
    ASSERT_NE(test::WaitForModal(std::chrono::seconds(60)), nullptr);
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "Fail to deact!");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }));
    EXPECT_EQ(app.m_bTcpUdpActive.load(), 0);
}

// Puts the text on the clipboard and pastes it into the edit with Ctrl+V.
void PasteInto(wxTextCtrl* edit, const std::string& text)
{
    test::OnUi([&text] {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        return true;
    });
    ASSERT_TRUE(test::Click(edit));
    ASSERT_TRUE(test::OnUi([edit] {
        edit->SetFocus();
        return true;
    }));
    ASSERT_TRUE(test::WaitUntil([edit] { return edit->HasFocus(); }));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Char('v', wxMOD_CONTROL);
    }));
    ASSERT_TRUE(test::WaitUntil([edit, &text] { return edit->GetValue().utf8_string() == text; }));
}

TEST(TcpUdpPageRefusals, FamilyZeroOpensByTheServersNameAndCountsItsQueries)
{
    TcpUdpWindow r(0, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(Entries(dynamic_cast<wxChoice*>(r.W(P::IDC_AUTH))), (std::vector<std::string>{"None", "PAP", "CHAP"}));
    auto* label = dynamic_cast<wxStaticText*>(r.W(P::IDC_SERVER_LABEL));
    auto labelText = [label] { return test::OnUi([label] { return label->GetLabel().utf8_string(); }); };
    EXPECT_EQ(labelText(), "Server IP:");
    EXPECT_TRUE(Shown(r.W(P::IDC_SERVER_IP)));
    EXPECT_FALSE(Shown(r.W(P::IDC_SERVER_NAME)));

    ASSERT_TRUE(test::Click(r.W(P::IDC_RADIO_DOMAIN)));
    ASSERT_TRUE(test::WaitUntil([&] { return labelText() == "Server name:"; }));
    EXPECT_TRUE(Shown(r.W(P::IDC_SERVER_NAME)));
    EXPECT_FALSE(Shown(r.W(P::IDC_SERVER_IP)));

    ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_DEACT) && r.Idle(); }));
    r.Type(P::IDC_SERVER_NAME, "localhost");
    const std::string port = std::to_string(r.server.Port());
    r.Type(P::IDC_SERVER_PORT, port);
    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(r.W(P::IDC_CONNECT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Caption() == "Close" && r.Idle(); }));
    const std::vector<std::string> sent = r.window.sim->Commands();
    const auto dns = std::find(sent.begin(), sent.end(), "AT+JIDNSIP=1");
    const auto open = std::find(sent.begin(), sent.end(), "AT+JIOPEN=\"TCP\",\"localhost\",\"" + port + "\"");
    EXPECT_NE(dns, sent.end()) << ::testing::PrintToString(sent);
    EXPECT_NE(open, sent.end()) << ::testing::PrintToString(sent);
    EXPECT_LT(dns, open);

    // The page's largest send comes back from the server with the module's data header: more than the page
    // collects for its data, still shown whole.
    std::string largest;
    for (int i = 0; largest.size() < 1460; ++i)
        largest += static_cast<char>('a' + i % 26);
    largest.resize(1460);
    PasteInto(r.Edit(P::IDC_SEND_DATA), largest);
    ASSERT_TRUE(test::Click(r.W(P::IDC_SEND)));
    ASSERT_TRUE(r.server.WaitReceived(largest.size(), false, 20000));
    EXPECT_EQ(r.server.ReceivedTcp(), largest);
    ASSERT_TRUE(test::WaitUntil([&] { return r.Received().find(": " + largest + "\n") != std::string::npos; }))
        << r.Received().size() << " characters shown";
    ASSERT_TRUE(test::WaitUntil([&] { return r.Idle() && r.Enabled(P::IDC_SEND); }));
    EXPECT_TRUE(r.window.prompt.Texts().empty());

    // Family 0 asks with AT+JISACK: eleven queries, then the page says not everything went out.
    r.module->unacknowledged = 3;
    r.Type(P::IDC_INTERVAL, "1");
    r.Type(P::IDC_SEND_DATA, "abc");
    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(r.W(P::IDC_SEND)));
    EXPECT_EQ(test::AnswerMessageBoxByKey(), "All the data have not been sent out!");
    EXPECT_EQ(CountOf(r.window.sim->Commands(), "AT+JISACK"), 11u);
    ASSERT_TRUE(test::WaitUntil([&] { return r.Idle() && r.Enabled(P::IDC_SEND); }));

    ASSERT_TRUE(test::Click(r.W(P::IDC_CONNECT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Caption() == "Connect" && r.Idle(); }));
    ASSERT_TRUE(test::Click(r.W(P::IDC_RADIO_IP)));
    ASSERT_TRUE(test::WaitUntil([&] { return labelText() == "Server IP:"; }));
    ASSERT_TRUE(test::Click(r.W(P::IDC_DEACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }));

    // Texts that may not go into a command are refused with their reason, and nothing reaches the module. The
    // context's fields are judged by PDP ACT, the server's by Connect, the echo server's port by "Echo show".
    const struct {
        const char* what;
        int field;
        const char* text;
        int button;
        const char* told;
    } refusals[] = {
        {"a quote in the APN", P::IDC_APN, "cm\"net", P::IDC_PDP_ACT,
         "The APN may not hold quotes or control characters!"},
        {"a quote in the user name", P::IDC_USER, "us\"er", P::IDC_PDP_ACT,
         "The user name may not hold quotes or control characters!"},
        {"a quote in the password", P::IDC_PASSWORD, "pw\"d", P::IDC_PDP_ACT,
         "The password may not hold quotes or control characters!"},
        {"an octet over 255", P::IDC_SERVER_IP, "10.0.0.256", P::IDC_CONNECT, "The server IP address is invalid!"},
        {"an echo server port that is no number", P::IDC_SERVER_PORT, "80a", P::IDC_ECHO_SHOW,
         "Please enter an integer."},
        {"a blank in the server's name", P::IDC_SERVER_NAME, "echo host", P::IDC_CONNECT,
         "The server name is invalid!"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        if (refusal.button != P::IDC_PDP_ACT && !r.Enabled(P::IDC_DEACT)) {
            ASSERT_TRUE(test::Click(r.W(P::IDC_PDP_ACT)));
            ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_DEACT) && r.Idle(); }));
        }
        if (refusal.field == P::IDC_SERVER_NAME) {
            ASSERT_TRUE(test::Click(r.W(P::IDC_RADIO_DOMAIN)));
            ASSERT_TRUE(test::WaitUntil([&] { return labelText() == "Server name:"; }));
        }
        const std::string before = test::OnUi([&] { return r.Edit(refusal.field)->GetValue().utf8_string(); });
        r.Type(refusal.field, refusal.text);
        r.window.sim->ClearRecords();
        ASSERT_TRUE(test::Click(r.W(refusal.button)));
        EXPECT_EQ(test::AnswerMessageBoxByKey(), refusal.told);
        ASSERT_TRUE(test::WaitUntil([&] { return r.Idle(); }));
        EXPECT_TRUE(r.window.sim->Commands().empty()) << ::testing::PrintToString(r.window.sim->Commands());
        if (refusal.button == P::IDC_ECHO_SHOW) {
            // The refused tick is taken back and echo mode stays off: no guide, no box over a mode not in force.
            EXPECT_FALSE(test::OnUi([&] { return dynamic_cast<wxCheckBox*>(r.W(P::IDC_ECHO_SHOW))->GetValue(); }));
            EXPECT_FALSE(r.panel->EchoMode());
        }
        r.Type(refusal.field, before);
    }
    EXPECT_FALSE(test::OnUi([&] { return dynamic_cast<wxCheckBox*>(r.W(P::IDC_ECHO_SHOW))->GetValue(); }));
    EXPECT_EQ(r.Caption(), "Connect");
    ASSERT_TRUE(test::Click(r.W(P::IDC_DEACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Enabled(P::IDC_PDP_ACT) && r.Idle(); }));
}

void ClickTab(controls::CPageTabCtrl* tabs, int index)
{
    ASSERT_TRUE(test::ClickAt(test::OnUi([tabs, index] {
        const auto& t = tabs->Tabs()[std::size_t(index)];
        return tabs->ClientToScreen(wxPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2));
    })));
}

TEST(PppPageRefusals, ClearContentSendRefusalsInTheirOrderAndAPeerThatKeepsTheLink)
{
    modemsim::PppPeerScript script;
    script.answerTerminate = false;
    modemsim::PppPeer peer(script);
    test::ModuleWindow window(1, 0, [&peer](modemsim::ModemSim& sim) { peer.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Ppp);
    CPppDialPanel* panel = window.PageOf<CPppDialPage>(PageKind::Ppp)->Panel();
    using D = CPppDialPanel;
    auto find = [panel](int id) { return test::OnUi([panel, id] { return panel->FindWindow(id); }); };
    auto edit = [&find](int id) { return dynamic_cast<wxTextCtrl*>(find(id)); };
    wxWindow* terminate = find(D::IDC_TERMINATE);
    auto& app = test::App();
    ASSERT_TRUE(test::Click(find(D::IDC_DIAL)));
    ASSERT_TRUE(test::WaitUntil([&] { return terminate->IsEnabled(); }));

    // Each missing input is refused with its message, in the page's order, and nothing goes out.
    ClickTab(panel->Tabs(), 2);
    wxTextCtrl* data = edit(D::IDC_SEND_DATA);
    ASSERT_TRUE(test::WaitUntil([&] { return data->IsShownOnScreen(); }));
    ASSERT_TRUE(test::TypeInto(edit(D::IDC_SOURCE_PORT), ""));
    ASSERT_TRUE(test::TypeInto(edit(D::IDC_DEST_PORT), ""));
    const std::string destIp = test::OnUi([&] { return edit(D::IDC_DEST_IP)->GetValue().utf8_string(); });
    const struct {
        const char* what;
        std::string data;
        const char* source;
        const char* told;
        const char* destIp = nullptr;  // none: the page's own
    } refusals[] = {
        {"a destination that is no address", "abc", "4321", "Please input a valid IP address!", "10.64.64"},
        {"no data", "", "", "Please input the sending data!"},
        {"1401 octets", std::string(1401, 'x'), "", "The allowed count of sending characters should be less than 1400 !"},
        {"no source port", "abc", "", "Please input the source port number!"},
        {"no destination port", "abc", "4321", "Please input the destination port number!"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        if (refusal.data.size() > 100)
            PasteInto(data, refusal.data);
        else
            ASSERT_TRUE(test::TypeInto(data, refusal.data));
        ASSERT_TRUE(test::TypeInto(edit(D::IDC_SOURCE_PORT), refusal.source));
        const std::string to = refusal.destIp ? refusal.destIp : destIp;
        if (test::OnUi([&] { return edit(D::IDC_DEST_IP)->GetValue().utf8_string(); }) != to) {
            ASSERT_TRUE(test::TypeInto(edit(D::IDC_DEST_IP), to));
        }
        ASSERT_TRUE(test::Click(find(D::IDC_SEND)));
        ASSERT_NE(test::WaitForModal(), nullptr);
        EXPECT_EQ(test::ModalMessage(), refusal.told);
        EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));
    }
    EXPECT_EQ(peer.DatagramCount(), 0u);
    ASSERT_TRUE(test::TypeInto(edit(D::IDC_DEST_PORT), "6004"));
    ASSERT_TRUE(test::Click(find(D::IDC_SEND)));
    ASSERT_TRUE(peer.WaitForDatagrams(1, std::chrono::seconds(30)));
    EXPECT_EQ(peer.Datagrams().front().payload, "abc");

    // "Clear content" on the modem status panel empties the received datagrams too (the modem status box,
    // which a pseudo-terminal's lines never fill, stays empty).
    ClickTab(panel->Tabs(), 1);
    wxTextCtrl* received = edit(D::IDC_UDP_RECEIVED);
    ASSERT_TRUE(test::WaitUntil([&] { return received->IsShownOnScreen() && received->GetValue().Contains(": abc"); }));
    ClickTab(panel->Tabs(), 0);
    wxWindow* clear = find(D::IDC_CLEAR);
    ASSERT_TRUE(test::WaitUntil([&] { return clear->IsShownOnScreen(); }));
    ASSERT_TRUE(test::Click(clear));
    ASSERT_TRUE(test::WaitUntil([&] { return received->IsEmpty(); }));
    EXPECT_TRUE(test::OnUi([&] { return edit(D::IDC_MODEM_STATUS)->IsEmpty(); }));

    // The peer never acknowledges the end of the link: the page says so and takes the link down all the same.
    ASSERT_TRUE(test::Click(terminate));
    ASSERT_NE(test::WaitForModal(std::chrono::seconds(60)), nullptr);
    EXPECT_EQ(test::ModalMessage(), "Terminate PPP connection failed!,please check the module.");
    EXPECT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([&] {
        return find(D::IDC_DIAL)->IsEnabled() && !terminate->IsEnabled() && app.m_bBusy.load() == 0;
    }));
    EXPECT_EQ(app.m_bPppOnline.load(), 0);
}

}  // namespace
}  // namespace data_pages_refusals_test
}  // namespace corv
