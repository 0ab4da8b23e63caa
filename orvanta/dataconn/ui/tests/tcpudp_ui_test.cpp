// The TCP/UDP page's window and its echo-server guide on a virtual display, driven by simulated clicks and
// keys against the simulated module, whose connection reaches an echo server on the loopback address. The
// tests run on a thread of their own while the application's event loop runs, so the guide's modal loop
// goes on as it does for a user.
#include "orvanta/dataconn/ui/echo_guide_dlg.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"

#include "orvanta/core/tests/at_test_support.h"
#include "platform/secrets.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"
#include "platform/wx/wx_message_target.h"
#include "tools/modem-sim/echo_server.h"
#include "tools/modem-sim/tcpip_module.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace corv {
namespace {

namespace fs = std::filesystem;

// Clicks into the field and types the text over what it held.
void Type(wxWindow* w, const char* text)
{
    // The click gives the field the keyboard focus, which the simulated keys depend on.
    test::Click(w);
    // The lambda keeps only the pointer. Callers pass c_str() of a temporary string, which lives
    // until Type returns, so the text must not be used after that.
    test::Send([text](wxUIActionSimulator& sim) {
        // Selecting everything and deleting it first makes the new text replace the old: "10"
        // typed into a field holding "0" gives "10", not "010" or "100".
        sim.Char('a', wxMOD_CONTROL);
        sim.Char(WXK_DELETE);
        sim.Text(text);
    });
}

// Holds what the page needs around it: the simulated module, the job queue, the secrets file and
// the shared flags. The page exists only between Show and Close. The job queue is declared after
// the rig because it refers to the rig's channel, and so it is also destroyed first.
struct PageRig {
    PageRig()
        : rig({}, [this](ReceivePathSinks& s) {
              // The callbacks are installed before the page exists and can still be called after
              // it has gone, so they test the pointer at each call.
              s.tcpAppendReceived = [this](const std::string& text) {
                  if (panel)
                      panel->OnDispatchedData(text);
              };
              s.tcpEchoMode = [this] { return panel && panel->EchoMode(); };
          })
    {
        secretsDir = fs::temp_directory_path() / ("orvanta-tcpudp-ui-" + std::to_string(::getpid()));
        // The name holds only the process id, so each rig in this process uses the same directory.
        // Emptying it keeps the settings of one test out of the next.
        fs::remove_all(secretsDir);
        fs::create_directories(secretsDir);
        secrets = std::make_unique<SecretStore>(secretsDir / "config" / "secrets.ini");
    }
    ~PageRig()
    {
        // A test that stops at a failed ASSERT never reaches Close, so the same order is kept
        // here: first the jobs that use the channel, then the engine's hold on the port, then the
        // port itself.
        jobs.StopAtJobThread();
        rig.engine.DetachPort();
        rig.port.reset();
        fs::remove_all(secretsDir);
    }

    TcpUdpPageServices Services(int family)
    {
        TcpUdpPageServices s;
        s.family = family;
        // The channel is set in every link, so for the page the port is open throughout these
        // tests.
        s.link = [this] {
            TcpUdpLink link;
            link.channel = &rig.channel;
            link.engine = &rig.engine;
            link.buffers = &rig.buffers;
            link.display = [](int, std::string_view) {};
            return link;
        };
        s.busy = &busy;
        s.contextActive = &active;
        s.paramDir = secretsDir;
        s.secrets = secrets.get();
        // Records the text and returns at once, as if the user had closed the box immediately. The
        // lock is needed because the test thread reads the list while the page adds to it.
        s.messageBox = [this](const std::string& text) {
            std::lock_guard lock(m_lock);
            messages.push_back(text);
        };
        s.enqueueJob = [this](const AtJob& job) { jobs.EnqueueAtJob(job); };
        s.pageShown = [this] { return shown.load(); };
        return s;
    }
    std::vector<std::string> Messages()
    {
        // Returns a copy made under the lock, so the caller can look at it while further messages
        // arrive. Calling back() on it requires at least one message, which the tests wait for
        // first.
        std::lock_guard lock(m_lock);
        return messages;
    }
    // Builds the page in a frame on the UI thread and wires the received lines to it.
    void Show(int family)
    {
        // Windows may be created only on the UI thread, and the tests run on another one.
        CallOnUi([&] {
            frame = new wxFrame(nullptr, wxID_ANY, "TCP/UDP", wxPoint(0, 0), wxSize(760, 900));
            panel = new CTcpUdpPanel(frame, Services(family));
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(panel, 1, wxEXPAND);
            frame->SetSizer(sizer);
            frame->Show();
            // Carries each received line to the panel as a message and hands back the result of
            // OnRxLine.
            lines = std::make_unique<WxMessageTarget>(panel, [this](const Message& m) {
                return static_cast<LRESULT>(panel->OnRxLine(m.data));
            });
        });
        // The receive path is told the same family as the page. Family and current page are set
        // before the receiver is registered, so the first line delivered already meets the right
        // settings.
        rig.receive.SetModuleFamily(family);
        rig.receive.SetCurrentPage(RxPage::TcpUdp);
        rig.receive.RegisterLineReceiver(lines.get());
        jobs.StartAtJobThread();
        // The simulated mouse clicks at screen positions, so the frame has to be visible before a
        // test uses it.
        ASSERT_TRUE(test::WaitUntil([this] { return frame->IsShownOnScreen(); }));
    }
    void Close()
    {
        // Jobs stop first because they talk through the channel that is about to lose its port.
        jobs.StopAtJobThread();
        // The port's reader hands lines and data to the page: it ends before the page goes.
        rig.engine.DetachPort();
        rig.port.reset();
        // Kept only to be compared with the list of top-level windows; it is not dereferenced
        // after the frame is destroyed.
        wxFrame* gone = frame;
        CallOnUi([this] {
            // Destroying the frame takes the panel with it. The pointer is cleared in the same
            // step on the UI thread, so the callbacks see null from then on.
            frame->Destroy();
            panel = nullptr;
        });
        // wxWidgets deletes a top-level window later, from the event loop. Waiting for that keeps
        // the old frame from lying over the next test's window.
        test::WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }
    // Gives null both when the page has no such control and when the call on the UI thread yields
    // no value.
    wxWindow* W(int id) { return CallOnUi([&] { return panel->FindWindow(id); }).value_or(nullptr); }
    std::string Caption() { return CallOnUi([this] { return panel->ConnectCaption(); }).value_or(""); }
    std::string Received()
    {
        return CallOnUi([this] {
                   return static_cast<wxTextCtrl*>(panel->FindWindow(CTcpUdpPanel::IDC_RECV_DATA))
                       ->GetValue()
                       .utf8_string();
               })
            .value_or("");
    }

    fs::path secretsDir;
    std::unique_ptr<SecretStore> secrets;
    // Null before Show and after Close.
    CTcpUdpPanel* panel = nullptr;
    testing::SimRig rig;
    RunningFlag busy{0};
    std::atomic<int> active{0};
    // Stands for the page host: false means that another page is in front.
    std::atomic<bool> shown{true};
    AtJobQueue jobs{rig.channel, [](const std::string&) {}};
    std::unique_ptr<WxMessageTarget> lines;
    wxFrame* frame = nullptr;
    std::mutex m_lock;
    std::vector<std::string> messages;
};

// The page shown against the simulated TCP/IP module of a family, with an echo server on 127.0.0.1.
struct EchoPage {
    EchoPage(int moduleFamily, bool header) : server(header), module(moduleFamily), family(moduleFamily) {}
    bool Start()
    {
        // Nothing is shown unless both the rig and the server came up; the tests assert on the
        // result.
        if (!p.rig.ok() || !server.ok())
            return false;
        // The module's replies are in place before the page appears and can send its first
        // command.
        module.Install(*p.rig.sim);
        p.Show(family);
        return true;
    }
    PageRig p;
    modemsim::EchoServer server;
    modemsim::TcpIpModule module;
    int family;
};

TEST(TcpUdpPageWindow, ContextConnectionDataAndNotices)
{
    EchoPage page(1, false);
    ASSERT_TRUE(page.Start());
    auto& [p, server, module, family] = page;
    using P = CTcpUdpPanel;

    // The fallback is the opposite of the expected value, so a call that yields nothing fails the
    // check instead of passing it. The other checks of this kind do the same.
    EXPECT_FALSE(CallOnUi([&] { return p.W(P::IDC_CONNECT)->IsEnabled(); }).value_or(true));
    Type(p.W(P::IDC_PASSWORD), "Pw-7x9q");
    test::Click(p.W(P::IDC_PDP_ACT));
    // Waits for the busy flag too: the page takes it for each task, so a click made while it is
    // still held could not start the next one.
    ASSERT_TRUE(test::WaitUntil([&] { return p.W(P::IDC_DEACT)->IsEnabled() && p.busy.load() == 0; }));
    EXPECT_EQ(CallOnUi([&] { return static_cast<wxTextCtrl*>(p.W(P::IDC_LOCAL_IP))->GetValue().utf8_string(); }),
              "10.64.12.7");
    EXPECT_EQ(p.active.load(), 1);
    EXPECT_FALSE(CallOnUi([&] { return p.W(P::IDC_PDP_ACT)->IsEnabled(); }).value_or(true));

    // A server port that is no number never reaches the module.
    Type(p.W(P::IDC_SERVER_PORT), "60;03");
    test::Click(p.W(P::IDC_CONNECT));
    ASSERT_TRUE(test::WaitUntil([&] { return !p.Messages().empty(); }));
    EXPECT_EQ(p.Messages().back(), "The server port is invalid!");

    Type(p.W(P::IDC_SERVER_PORT), std::to_string(server.Port()).c_str());
    test::Click(p.W(P::IDC_CONNECT));
    // One button serves both ways: its caption is "Close" while connected and "Connect" otherwise.
    ASSERT_TRUE(test::WaitUntil([&] { return p.Caption() == "Close" && p.busy.load() == 0; }));
    EXPECT_TRUE(CallOnUi([&] { return p.W(P::IDC_SEND)->IsEnabled(); }).value_or(false));
    EXPECT_FALSE(CallOnUi([&] { return p.W(P::IDC_RADIO_DOMAIN)->IsEnabled(); }).value_or(true));

    // An interval the page refuses.
    Type(p.W(P::IDC_INTERVAL), "0");
    test::Click(p.W(P::IDC_SEND));
    // Waits for this particular text, because the list already holds the message about the port.
    // That earlier message also makes back() valid here.
    ASSERT_TRUE(test::WaitUntil([&] { return p.Messages().back() == "The interval time is invalid!"; }));
    Type(p.W(P::IDC_INTERVAL), "10");

    // Data there and back, pushed by the module.
    Type(p.W(P::IDC_SEND_DATA), "hello echo");
    test::Click(p.W(P::IDC_SEND));
    // 10 is the length of "hello echo": 5 + 1 + 4. The exact comparison that follows also shows
    // that no line end is added outside echo mode.
    ASSERT_TRUE(server.WaitReceived(10, false, 20000));
    EXPECT_EQ(server.ReceivedTcp(), "hello echo");
    ASSERT_TRUE(test::WaitUntil([&] { return p.Received().find(": hello echo\n") != std::string::npos; })) << p.Received();
    ASSERT_TRUE(test::WaitUntil([&] { return p.W(P::IDC_SEND)->IsEnabled() && p.busy.load() == 0; }));

    // The server closes while another page is shown: the notice waits for the page.
    p.shown = false;
    server.DropTcpPeer();
    // The notice is recorded while the page is hidden, yet the caption has to stay "Close" until
    // the page is shown again.
    ASSERT_TRUE(test::WaitUntil([&] { return p.panel->Notices().m_bConnClosed.load() != 0; }));
    EXPECT_EQ(p.Caption(), "Close");
    p.shown = true;
    ASSERT_TRUE(test::WaitUntil([&] { return p.Caption() == "Connect"; }));
    EXPECT_EQ(p.Messages().back(), "The TCP/UDP connection is closed!");
    // Losing the connection leaves the context up, which is why it still has to be deactivated
    // below.
    EXPECT_EQ(p.active.load(), 1) << "the context stays active";

    test::Click(p.W(P::IDC_DEACT));
    ASSERT_TRUE(test::WaitUntil([&] { return p.W(P::IDC_PDP_ACT)->IsEnabled() && p.busy.load() == 0; }));
    EXPECT_EQ(p.active.load(), 0);
    // Asks the simulated module as well, so that the page's flag alone does not decide the result.
    EXPECT_FALSE(module.ContextActive());

    // Settings: the password went to the secrets file only.
    CallOnUi([&] { p.panel->SaveSettings(); });
    EXPECT_EQ(p.secrets->Get("param_tcpip", "password"), "Pw-7x9q");
    p.Close();
}

// The echo guide among the top-level windows, or null. UI thread.
CEchoGuideDlg* EchoGuide()
{
    // The page's frame is in this list too; the cast gives null for it and the search goes on.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* g = dynamic_cast<CEchoGuideDlg*>(w))
            return g;
    return nullptr;
}

// On a shown page: activates the context, gives the echo server's port and opens the echo guide; the guide
// once it is modal and on screen, or null.
CEchoGuideDlg* OpenEchoGuide(PageRig& p, int port)
{
    using P = CTcpUdpPanel;
    test::Click(p.W(P::IDC_PDP_ACT));
    // The guide can be opened only with an active context. Failures are reported with ADD_FAILURE
    // because the ASSERT macros need a function that returns void.
    if (!test::WaitUntil([&] { return p.W(P::IDC_ECHO_SHOW)->IsEnabled() && p.busy.load() == 0; })) {
        ADD_FAILURE() << "the context was not activated";
        return nullptr;
    }
    // Typed before the guide opens, since the guide's first text quotes the port.
    Type(p.W(P::IDC_SERVER_PORT), std::to_string(port).c_str());

    test::Click(p.W(P::IDC_ECHO_SHOW));
    // Being in the window list is not enough: the guide must also run its modal loop and be
    // visible before its buttons can be clicked.
    if (!test::WaitUntil([&] { return EchoGuide() && EchoGuide()->IsModal() && EchoGuide()->IsShownOnScreen(); })) {
        ADD_FAILURE() << "the echo guide did not open";
        return nullptr;
    }
    return CallOnUi(EchoGuide).value_or(nullptr);
}

TEST(TcpUdpPageWindow, EchoGuideLeadsThroughTheEchoServer)
{
    // Each family gets a fresh page, server and module, and the trace names the family in a
    // failure report.
    for (int family : {1, 0}) {
        SCOPED_TRACE(family);
        EchoPage page(family, true);
        ASSERT_TRUE(page.Start());
        auto& [p, server, module, pageFamily] = page;
        using P = CTcpUdpPanel;

        CEchoGuideDlg* dlg = OpenEchoGuide(p, server.Port());
        ASSERT_NE(dlg, nullptr);
        auto next = [&] { return dlg->FindWindow(CEchoGuideDlg::IDC_NEXT); };
        auto title = [&] { return CallOnUi([&] { return dlg->Title(); }).value_or(""); };
        EXPECT_NE(CallOnUi([&] { return dlg->Text(); }).value_or("").find(std::to_string(server.Port())),
                  std::string::npos);

        // Esc does not end the guide.
        test::Key(WXK_ESCAPE);
        EXPECT_TRUE(CallOnUi([&] { return dlg->IsModal(); }).value_or(false));

        test::Click(CallOnUi(next).value_or(nullptr));
        // The title alone does not show that the step is ready. Next must be enabled again, or the
        // following click would be lost.
        ASSERT_TRUE(test::WaitUntil([&] { return dlg->Title() == "Step 2" && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled(); }));
        test::Click(CallOnUi(next).value_or(nullptr));
        ASSERT_TRUE(test::WaitUntil([&] { return dlg->Title() == "Step 3" && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled(); }))
            << title();
        // The connection was made on the way to Step 3, through the page's own button, so the page
        // shows it as well.
        EXPECT_EQ(p.Caption(), "Close");
        test::Click(CallOnUi(next).value_or(nullptr));
        ASSERT_TRUE(test::WaitUntil([&] { return dlg->Title() == "Step 4"; })) << title();
        // Step 4 is the last one: Exit becomes available while Next stays disabled.
        ASSERT_TRUE(test::WaitUntil([&] { return dlg->FindWindow(CEchoGuideDlg::IDC_EXIT)->IsEnabled(); }));
        EXPECT_FALSE(CallOnUi([&] { return dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled(); }).value_or(true));
        EXPECT_EQ(server.ReceivedTcp(), "$ECHO&IMEI=861234567890123\r\n");
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(p.Messages().empty()) << p.Messages().front();

        test::Click(CallOnUi([&] { return dlg->FindWindow(CEchoGuideDlg::IDC_EXIT); }).value_or(nullptr));
        // The guide may be gone or merely no longer modal; either counts as closed. The dlg
        // pointer is not used after this.
        ASSERT_TRUE(test::WaitUntil([&] { return EchoGuide() == nullptr || !EchoGuide()->IsModal(); }));
        ASSERT_TRUE(test::WaitUntil([&] { return p.panel->EchoMode(); }));
        EXPECT_TRUE(CallOnUi([&] { return static_cast<wxCheckBox*>(p.W(P::IDC_ECHO_SHOW))->GetValue(); }).value_or(false));

        // In echo mode the data goes out with CR LF and comes back without the server's header.
        ASSERT_TRUE(test::WaitUntil([&] { return p.busy.load() == 0; }));
        Type(p.W(P::IDC_SEND_DATA), "free data");
        test::Click(p.W(P::IDC_SEND));
        // The server's record grows over the whole connection, so the expected text starts with
        // the announcement: 28 characters, then "free data" and CR LF with 11, makes 39 in all.
        const std::string sent = "$ECHO&IMEI=861234567890123\r\nfree data\r\n";
        ASSERT_TRUE(server.WaitReceived(sent.size(), false, 20000));
        EXPECT_EQ(server.ReceivedTcp(), sent);
        ASSERT_TRUE(test::WaitUntil([&] { return p.Received().find(": free data") != std::string::npos; })) << p.Received();
        // A remaining header would leave its closing bracket directly before the data.
        EXPECT_EQ(p.Received().find("] free data"), std::string::npos) << "the header is gone: " << p.Received();
        ASSERT_TRUE(test::WaitUntil([&] { return p.busy.load() == 0 && p.W(P::IDC_SEND)->IsEnabled(); }));
        // Closed inside the loop, because the next turn's rig uses the same directory and the same
        // place on the screen.
        p.Close();
    }
}

TEST(TcpUdpPageWindow, EchoGuideAfterAFailedAnnouncement)
{
    EchoPage page(1, true);
    ASSERT_TRUE(page.Start());
    auto& [p, server, module, family] = page;
    using P = CTcpUdpPanel;

    CEchoGuideDlg* dlg = OpenEchoGuide(p, server.Port());
    ASSERT_NE(dlg, nullptr);
    auto button = [&](int id) { return CallOnUi([&] { return dlg->FindWindow(id); }).value_or(nullptr); };
    // Needs the title and both buttons, so that the step's task has ended and either Next or Exit
    // can be clicked.
    auto ready = [&](const char* title) {
        return test::WaitUntil([&] {
            return dlg->Title() == title && dlg->FindWindow(CEchoGuideDlg::IDC_NEXT)->IsEnabled() &&
                   dlg->FindWindow(CEchoGuideDlg::IDC_EXIT)->IsEnabled();
        });
    };
    test::Click(button(CEchoGuideDlg::IDC_NEXT));
    ASSERT_TRUE(ready("Step 2"));
    test::Click(button(CEchoGuideDlg::IDC_NEXT));
    ASSERT_TRUE(ready("Step 3"));
    EXPECT_EQ(p.Caption(), "Close");
    // From here on the module refuses every send.
    p.rig.sim->ClearScenario();
    module.failing = {R"(AT\+JISEND=0)"};
    module.Install(*p.rig.sim);

    // The announcement fails: the message, and the next click tries it again.
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        test::Click(button(CEchoGuideDlg::IDC_NEXT));
        ASSERT_TRUE(test::WaitUntil([&] { return p.Messages().size() == attempt; }));
        EXPECT_EQ(p.Messages().back(), "Fail to build relation to Echo server, please retry!");
        ASSERT_TRUE(ready("Step 3"));
        // The step counter starts at zero, so 2 belongs to the title "Step 3"; a failed
        // announcement does not advance it.
        EXPECT_EQ(dlg->m_nGuideStep.load(), 2);
    }

    // Leaving before the announcement unticks "Echo show".
    test::Click(button(CEchoGuideDlg::IDC_EXIT));
    ASSERT_TRUE(test::WaitUntil([&] { return EchoGuide() == nullptr || !EchoGuide()->IsModal(); }));
    // The box is unticked after the guide has closed, so it is waited for separately.
    ASSERT_TRUE(test::WaitUntil([&] { return !static_cast<wxCheckBox*>(p.W(P::IDC_ECHO_SHOW))->GetValue(); }));
    EXPECT_FALSE(p.panel->EchoMode());
    // The connection was open, but none of the refused announcements reached the server.
    EXPECT_TRUE(server.ReceivedTcp().empty());
    p.Close();
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    // The runner's result becomes the exit code of the process.
    return corv::test::RunWindowTests(argc, argv);
}
