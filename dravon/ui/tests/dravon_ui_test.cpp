// Dravon's window as a user drives it on the test's display: the Option dialog on the first run (ports from 1
// to 65535 for a protocol switched on), the list readable at the default size, Start and
// End Server with their statuses, connection rows for socat and nc peers on loopback, the auto-reply check
// box of each row, the current connection's redisplay, Reset and Close Connection on the shown connection,
// and Auto Send reaching a peer.
#include <gtest/gtest.h>
#include <wx/statbmp.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "dravon/server_settings.h"
#include "dravon/ui/about_dlg.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/main_frame.h"
#include "dravon/dravon_messages.h"
#include "dravon/ui/option_dlg.h"
#include "dravon/ui/pellam_view.h"

#include "platform/process.h"
#include "platform/tests/live_heap.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_test.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

CORV_TEST_RESIDENT_SIZE_WITHOUT_QUARANTINE()

namespace corv::dravon {
namespace {

using corv::test::Click;
using corv::test::ClickAt;
using corv::test::WaitUntil;

// The window's picture, once it has repainted, into the tests' output folder.
bool SaveScreenshot(wxWindow* window, const std::string& name)
{
    return corv::test::SaveScreenshot(window, corv::test::TestOutputDir() / name);
}

// A port of 127.0.0.1 that nothing uses at the moment (the system's choice for port 0).
int FreePort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    ::close(fd);
    return port;
}

// A TCP peer connected to 127.0.0.1:`port`, or -1.
int ConnectTcp(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class RecordingPrompt : public CDravonPrompt {
public:
    std::vector<std::string> texts;
    void MessageBox(const std::string& text) override { texts.push_back(text); }
};

// A peer program on loopback. What it sends comes from a FIFO that the test writes when it likes (the
// test holds the FIFO open, so the peer never sees its input end); what it receives is collected from its
// standard output while the window's events are pumped.
class Peer {
public:
    Peer(std::vector<std::string> argv, std::filesystem::path fifo = {}) : m_fifoPath(std::move(fifo))
    {
        if (!m_fifoPath.empty()) {
            ::mkfifo(m_fifoPath.c_str(), 0600);
            m_fifo = ::open(m_fifoPath.c_str(), O_RDWR | O_NONBLOCK);
        }
        ProcessSpec command;
        command.argv = std::move(argv);
        command.timeout = 120s;
        command.onStdout = [this](std::string_view chunk) { received.append(chunk); };
        Result<ChildProcess> child = ChildProcess::Start(std::move(command));
        if (child.ok())
            m_child.emplace(std::move(*child));
    }
    ~Peer()
    {
        if (m_fifo >= 0)
            ::close(m_fifo);
    }
    bool Started() const { return m_child.has_value(); }
    void Send(const std::string& data) const
    {
        ASSERT_EQ(::write(m_fifo, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }
    // Reads what came; true once the program has ended.
    bool Poll()
    {
        if (!m_child || m_done)
            return true;
        Result<bool> done = m_child->Pump(0ms);
        m_done = !done.ok() || *done;
        return m_done;
    }
    void Kill()
    {
        if (m_child)
            m_child->Kill();
    }

    std::string received;

private:
    std::filesystem::path m_fifoPath;
    int m_fifo = -1;
    std::optional<ChildProcess> m_child;
    bool m_done = false;
};

std::vector<std::string> SocatTcp(const std::filesystem::path& fifo, int port)
{
    return {"socat", "-t", "1", "OPEN:" + fifo.string() + "!!STDOUT",
            "TCP:127.0.0.1:" + std::to_string(port) + ",shut-none"};
}

class DravonWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        // The peers' output is read at every turn of the waits.
        corv::test::SetPumpHook([this] {
            for (Peer* p : m_peers)
                p->Poll();
        });
    }
    void TearDown() override
    {
        CloseFrame();
        corv::test::SetPumpHook(nullptr);
        std::filesystem::current_path(m_oldCwd);
    }

    Peer& AddPeer(std::vector<std::string> argv, const std::string& fifoName = {})
    {
        auto peer = std::make_unique<Peer>(std::move(argv), fifoName.empty() ? std::filesystem::path() : dir / fifoName);
        m_peers.push_back(peer.get());
        m_ownedPeers.push_back(std::move(peer));
        return *m_ownedPeers.back();
    }

    void WriteSettings(bool tcp, bool udp)
    {
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        s.tcpEnable = tcp;
        s.udpEnable = udp;
        ASSERT_TRUE(SaveSettings(CIniFile((dir / "Config.ini").string()), s));
    }

    void OpenFrame()
    {
        frame = new CMainFrame(dir.Path(), prompt);
        view = frame->View();
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
        // The start-up pass ran before the window showed.
        ASSERT_EQ(view->AutoTarget()->GetSelection(), kTargetSelectOne);
    }
    void CloseFrame()
    {
        if (!frame)
            return;
        wxWindow* gone = frame;
        frame->Close(true);
        frame = nullptr;
        WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }

    // Chooses the last command of a menu of the menu bar by keys, with the pointer over the window.
    void LastMenuCommandByKeys(int menu)
    {
        frame->Raise();
        ASSERT_TRUE(corv::test::MovePointerTo(corv::test::ScreenCentre(view->StatusLine())));
        ASSERT_TRUE(corv::test::ChooseMenuCommandByKeys(menu));
    }
    // The point inside row `row` of the list, in column `column` (0: the check box).
    wxPoint RowPoint(long row, int column)
    {
        wxRect rect;
        view->List()->GetItemRect(row, rect);
        int x = rect.x;
        for (int c = 0; c < column; ++c)
            x += view->List()->GetColumnWidth(c);
        const int width = column == 0 ? wxRendererNative::Get().GetCheckBoxSize(view->List()).x
                                      : view->List()->GetColumnWidth(column);
        const wxPoint inList(x + width / 2 + (column == 0 ? 2 : 0), rect.y + rect.height / 2);
        return view->List()->ClientToScreen(inList);
    }
    int Rows() { return view->List()->GetItemCount(); }
    long SelectedRow() { return view->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }
    std::string Cell(long row, int column) { return view->List()->GetItemText(row, column).ToStdString(); }
    bool PaneHas(const std::string& text) { return view->CharPane()->GetValue().Contains(wxString::FromUTF8(text)); }
    std::string UserLog() { return corv::test::ReadFile(view->Core().Logs().UserLogPath()); }

    void StartServer()
    {
        Click(view->StartButton());
        ASSERT_TRUE(WaitUntil([&] { return view->Core().Running(); }));
    }

    // Config > Option by keys; `fill` plays the user inside the dialog, which is then closed with its OK button.
    void OptionOk(const std::function<void(COptionDlg&)>& fill)
    {
        bool done = false;
        bool started = false;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (started)
                return;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<COptionDlg*>(w); dialog && dialog->IsShownOnScreen()) {
                    started = true;
                    dialog->Raise();
                    EXPECT_TRUE(WaitUntil([&] { return dialog->IsActive(); }));
                    fill(*dialog);
                    Click(dialog->FindWindow(wxID_OK));
                    done = true;
                    return;
                }
        });
        driver.Start(100);
        LastMenuCommandByKeys(0);
        ASSERT_TRUE(WaitUntil([&] { return done; }, 20s));
        driver.Stop();
        ASSERT_TRUE(WaitUntil([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (dynamic_cast<COptionDlg*>(w))
                    return false;
            return true;
        }));
    }

    corv::test::TempDir dir;
    RecordingPrompt prompt;
    CMainFrame* frame = nullptr;
    CPellamView* view = nullptr;
    wxUIActionSimulator& sim = corv::test::Simulator();

private:
    std::filesystem::path m_oldCwd;
    std::vector<Peer*> m_peers;
    std::vector<std::unique_ptr<Peer>> m_ownedPeers;
};

TEST_F(DravonWindow, FirstRunOptionDialogThenStartAndEndServerWithPeers)
{
    OpenFrame();
    const std::vector<std::string> local = LocalIpv4Addresses();
    ASSERT_FALSE(local.empty());
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(std::sscanf(local.front().c_str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4);
    EXPECT_EQ(view->Options().ip, (std::array<int, 4>{a, b, c, d})) << "this machine's first address";
    EXPECT_TRUE(prompt.texts.empty());

    // Config > Option, filled in and closed with OK while a timer plays the user inside the dialog.
    enum class Step { Wait, Fill, Done } step = Step::Wait;
    std::vector<std::string> shown;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (step != Step::Wait)
            return;
        COptionDlg* dialog = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<COptionDlg*>(w); d && d->IsShownOnScreen())
                dialog = d;
        if (!dialog)
            return;
        step = Step::Fill;
        dialog->Raise();  // what a window manager does for a new dialog: it gets the keyboard
        EXPECT_TRUE(WaitUntil([&] { return dialog->IsActive(); }));
        for (int i = 0; i < 4; ++i)
            shown.push_back(dialog->IpField(i)->GetValue().ToStdString());
        shown.push_back(dialog->TcpEnable()->GetValue() ? "on" : "off");
        shown.push_back(dialog->UdpEnable()->GetValue() ? "on" : "off");
        shown.push_back(dialog->TcpPort()->GetValue().ToStdString());
        shown.push_back(dialog->UdpPort()->GetValue().ToStdString());
        shown.push_back(dialog->UdpTimeOut()->GetValue().ToStdString());
        SaveScreenshot(dialog, "dravon_option_dialog.png");
        for (int i = 0; i < 4; ++i)
            corv::test::TypeInto(dialog->IpField(i), i == 0 ? "127" : i == 3 ? "1" : "0");
        Click(dialog->TcpEnable());
        Click(dialog->UdpEnable());
        // An empty number keeps the dialog open with the message.
        corv::test::TypeInto(dialog->UdpTimeOut(), "");
        Click(dialog->FindWindow(wxID_OK));
        EXPECT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(prompt.texts, std::vector<std::string>{"Please enter an integer."});
        prompt.texts.clear();
        sim.Text("3x0");  // the number filter keeps the letter out
        corv::test::WaitForInputHandled();
        EXPECT_EQ(dialog->UdpTimeOut()->GetValue(), "30");
        // A protocol switched on needs a port from 1 to 65535: 0 and 70000 keep the dialog open.
        for (const char* port : {"", "70000"}) {
            if (*port)
                corv::test::TypeInto(dialog->TcpPort(), port);
            Click(dialog->FindWindow(wxID_OK));
            EXPECT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
            EXPECT_TRUE(dialog->IsShown());
            EXPECT_EQ(prompt.texts, std::vector<std::string>{std::string("Port ") + (*port ? port : "0") +
                                                             " is not valid. Please enter a port between 1 and 65535."});
            prompt.texts.clear();
        }
        corv::test::TypeInto(dialog->TcpPort(), std::to_string(FreePort(SOCK_STREAM)));
        corv::test::TypeInto(dialog->UdpPort(), std::to_string(FreePort(SOCK_DGRAM)));
        Click(dialog->FindWindow(wxID_OK));
        step = Step::Done;
    });
    driver.Start(100);
    LastMenuCommandByKeys(0);
    ASSERT_TRUE(WaitUntil([&] { return step == Step::Done; }, 20s));
    driver.Stop();
    EXPECT_EQ(shown, (std::vector<std::string>{std::to_string(a), std::to_string(b), std::to_string(c),
                                               std::to_string(d), "off", "off", "0", "0", "60"}));

    // The settings file holds the choice, and the start-up pass applies it half a second later.
    const CIniFile ini((dir / "Config.ini").string());
    EXPECT_EQ(ini.GetInt("SET", "TCP_Enable", -1), 1);
    EXPECT_EQ(ini.GetInt("SET", "UDP_Enable", -1), 1);
    EXPECT_EQ(ini.GetInt("SET", "IP1", -1), 127);
    EXPECT_EQ(ini.GetInt("SET", "UDP_Time_Out", -1), 30);
    ASSERT_TRUE(WaitUntil([&] { return view->Core().TcpConfig().address == "127.0.0.1"; }));

    StartServer();
    EXPECT_EQ(view->ServerStatus()->GetValue(), "TCP   UDP");
    EXPECT_EQ(view->StartButton()->GetLabel(), "End Server");
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(CMainFrame::ID_OPTION)) << "Option is greyed while the server runs";

    const int tcpPort = view->Core().TcpPort();
    const int udpPort = view->Core().UdpPort();
    Peer& nc = AddPeer({"nc", "-d", "127.0.0.1", std::to_string(tcpPort)});
    ASSERT_TRUE(nc.Started());
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    Peer& udp = AddPeer({"socat", "-t", "1", "OPEN:" + (dir / "udp.fifo").string() + "!!STDOUT",
                         "UDP:127.0.0.1:" + std::to_string(udpPort)},
                        "udp.fifo");
    udp.Send("hello over udp");
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 2; }));
    EXPECT_EQ(Cell(0, 0), " 1");
    EXPECT_EQ(Cell(0, 1), "127.0.0.1");
    EXPECT_EQ(Cell(0, 3), "TCP");
    EXPECT_EQ(Cell(1, 0), " 2");
    EXPECT_EQ(Cell(1, 3), "UDP");
    EXPECT_TRUE(WaitUntil([&] { return view->Information()->GetValue().StartsWith("ID: 1\tTCP"); }))
        << view->Information()->GetValue();
    SaveScreenshot(frame, "dravon_running.png");

    Click(view->StartButton());
    EXPECT_FALSE(view->Core().Running());
    EXPECT_EQ(view->ServerStatus()->GetValue(), "");
    EXPECT_EQ(view->StartButton()->GetLabel(), "Start Server");
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(view->Core().ExpiryRunning());
    EXPECT_TRUE(WaitUntil([&] { return nc.Poll(); })) << "nc sees the server close its connection";
    const std::string log = UserLog();
    EXPECT_LT(log.find("\t2\t"), log.rfind("\t1\t")) << "the last row is closed first\n" << log;
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(CMainFrame::ID_OPTION));
    EXPECT_TRUE(prompt.texts.empty());
}

TEST_F(DravonWindow, RowsCheckBoxesCurrentConnectionResetAndClose)
{
    WriteSettings(true, false);
    OpenFrame();
    StartServer();
    const int port = view->Core().TcpPort();

    Peer& first = AddPeer(SocatTcp(dir / "first.fifo", port), "first.fifo");
    first.Send("first peer");
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1 && PaneHas("first peer"); }));
    Peer& second = AddPeer(SocatTcp(dir / "second.fifo", port), "second.fifo");
    second.Send("second peer");
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 2 && view->Core().Table()[1].bytesReceived == 11; }));
    EXPECT_FALSE(PaneHas("second peer")) << "the first connection stays the shown one";
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "ID: 1");
    // The highlighted row is the shown one, not the new one.
    EXPECT_EQ(SelectedRow(), 0);

    // A click on the new row makes it current and shows its traffic instead.
    ClickAt(RowPoint(1, 1));
    ASSERT_TRUE(WaitUntil([&] { return view->Core().CurrentId() == 2; }));
    // The panes take the shown text at their next frame.
    EXPECT_TRUE(WaitUntil([&] { return PaneHas("second peer"); }));
    EXPECT_FALSE(PaneHas("first peer"));
    // The hidden hex pane holds it too, shown once the hex pane is chosen.
    const auto chooseFormat = [&](int key) {
        Click(view->ShowFormat());
        ASSERT_TRUE(WaitUntil([&] { return corv::test::DropDownShown(view->ShowFormat()); }));
        corv::test::Key(key);
        corv::test::Key(WXK_RETURN);
    };
    chooseFormat(WXK_DOWN);
    EXPECT_TRUE(WaitUntil([&] { return view->HexPane()->IsShown() &&
                                       view->HexPane()->GetValue().Contains("73 65 63 6F 6E 64"); }))
        << view->HexPane()->GetValue();
    chooseFormat(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return view->CharPane()->IsShown(); }));
    EXPECT_TRUE(WaitUntil([&] { return view->ReceiveCount()->GetValue() == "11"; })) << view->ReceiveCount()->GetValue();
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "ID: 2");

    // The first row's check box: its connection becomes the shown one and answers what it gets.
    ClickAt(RowPoint(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return view->List()->IsItemChecked(0); }));
    ASSERT_TRUE(WaitUntil([&] { return view->Core().CurrentId() == 1; }));
    EXPECT_EQ(SelectedRow(), 0) << "the highlight follows the connection the check box made current";
    EXPECT_TRUE(WaitUntil([&] { return PaneHas("first peer"); })) << "its recent data is shown again";
    EXPECT_FALSE(view->List()->IsItemChecked(1));
    first.Send("ping");
    ASSERT_TRUE(WaitUntil([&] { return first.received == "ping"; })) << first.received;
    second.Send("pong");
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Table()[1].bytesReceived == 15; }));
    EXPECT_EQ(view->Core().Table()[1].bytesSent, 0) << "the second row's box is clear";
    EXPECT_TRUE(second.received.empty());

    // Unchecked again: no more answers. (A click elsewhere first, so the two clicks on the box are not
    // taken for a double click.)
    Click(view->CharPane());
    ClickAt(RowPoint(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !view->List()->IsItemChecked(0); }));
    first.Send("quiet");
    ASSERT_TRUE(WaitUntil([&] { return PaneHas("quiet"); }));
    EXPECT_EQ(view->Core().Table()[0].bytesSent, 4);

    // Enable All ticks every row's box, row by row: each answers what it gets, and the last row changed is the
    // shown connection. Disable All clears them all the same way.
    Click(view->EnableAllButton());
    ASSERT_TRUE(WaitUntil([&] { return view->List()->IsItemChecked(0) && view->List()->IsItemChecked(1); }));
    EXPECT_TRUE(view->Core().Table()[0].autoReply && view->Core().Table()[1].autoReply);
    EXPECT_EQ(view->Core().CurrentId(), 2);
    EXPECT_TRUE(WaitUntil([&] { return SelectedRow() == 1; }));
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "ID: 2");
    first.Send("a1");
    ASSERT_TRUE(WaitUntil([&] { return first.received == "pinga1"; })) << first.received;
    second.Send("b2");
    ASSERT_TRUE(WaitUntil([&] { return second.received == "b2"; })) << second.received;
    Click(view->DisableAllButton());
    ASSERT_TRUE(WaitUntil([&] { return !view->List()->IsItemChecked(0) && !view->List()->IsItemChecked(1); }));
    EXPECT_FALSE(view->Core().Table()[0].autoReply || view->Core().Table()[1].autoReply);
    EXPECT_EQ(view->Core().CurrentId(), 2);
    first.Send("c3");
    second.Send("d4");
    ASSERT_TRUE(WaitUntil([&] {
        return view->Core().Table()[0].bytesReceived == 23 && view->Core().Table()[1].bytesReceived == 19;
    }));
    EXPECT_EQ(view->Core().Table()[0].bytesSent, 6) << "no answer after Disable All";
    EXPECT_EQ(view->Core().Table()[1].bytesSent, 2);

    // Only a row whose box changes becomes the shown connection. The second row's box ticked alone, the first
    // connection shown: Enable All changes the first row only, which stays shown.
    Click(view->CharPane());
    ClickAt(RowPoint(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return view->List()->IsItemChecked(1) && view->Core().CurrentId() == 2; }));
    Click(view->CharPane());
    ClickAt(RowPoint(0, 1));
    ASSERT_TRUE(WaitUntil([&] { return view->Core().CurrentId() == 1; }));
    Click(view->EnableAllButton());
    ASSERT_TRUE(WaitUntil([&] { return view->List()->IsItemChecked(0); }));
    EXPECT_EQ(view->Core().CurrentId(), 1);
    EXPECT_TRUE(WaitUntil([&] { return SelectedRow() == 0; }));
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "ID: 1");
    // Enable All with every box ticked changes nothing: Reset then still acts on the first connection.
    Click(view->EnableAllButton());
    Click(view->ResetButton());
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Table()[0].bytesReceived == 0; }));
    EXPECT_EQ(view->Core().CurrentId(), 1);
    EXPECT_EQ(view->Core().Table()[1].bytesReceived, 19);
    Click(view->DisableAllButton());
    ASSERT_TRUE(WaitUntil([&] { return !view->List()->IsItemChecked(0) && !view->List()->IsItemChecked(1); }));
    EXPECT_EQ(view->Core().CurrentId(), 2);

    // The second connection shown, then the first peer goes: Reset and Close act on the one shown.
    ClickAt(RowPoint(1, 1));
    ASSERT_TRUE(WaitUntil([&] { return view->Core().CurrentId() == 2; }));
    EXPECT_EQ(SelectedRow(), 1);
    first.Kill();
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    EXPECT_EQ(Cell(0, 0), " 2");
    EXPECT_TRUE(WaitUntil([&] { return SelectedRow() == 0; })) << "the shown connection's row, moved up";
    Click(view->ResetButton());
    ASSERT_TRUE(WaitUntil([&] { return view->ReceiveCount()->GetValue() == "0"; }));
    EXPECT_NE(UserLog().find("Reset"), std::string::npos);
    EXPECT_EQ(view->Core().Table()[0].id, 2);
    // Broadcast as both targets: every connection, while there is one.
    for (wxChoice* target : {view->ManualTarget(), view->AutoTarget()}) {
        Click(target);
        ASSERT_TRUE(WaitUntil([&] { return corv::test::DropDownShown(target); }));
        corv::test::Key(WXK_UP);
        corv::test::Key(WXK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return target->GetSelection() == 0; }));
    }
    EXPECT_TRUE(WaitUntil([&] { return view->ManualTargetText()->GetValue() == "ID: ALL" &&
                                       view->AutoTargetText()->GetValue() == "ID: ALL"; }))
        << view->ManualTargetText()->GetValue() << " / " << view->AutoTargetText()->GetValue();
    Click(view->CloseButton());
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return second.Poll(); })) << "the peer sees its connection closed";
    EXPECT_TRUE(WaitUntil([&] { return view->ManualTargetText()->GetValue().empty(); }));
    EXPECT_EQ(view->AutoTargetText()->GetValue(), "");
    EXPECT_EQ(view->Information()->GetValue(), "");
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

// At the window's default size every column header of the list can be read in full, an ID of 100 and more
// fits beside its check box, and the whole list lies inside the window.
TEST_F(DravonWindow, ListHeadersAndLargeIdsAreReadableAtTheDefaultSize)
{
    OpenFrame();
    wxListCtrl* list = view->List();
    const int checkBox = wxRendererNative::Get().GetCheckBoxSize(list).x;
    int total = 0;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, item);
        SCOPED_TRACE(item.GetText().ToStdString());
        const int width = list->GetColumnWidth(column);
        total += width;
        // A header button draws its text between margins of about 6 pixels each side.
        EXPECT_GE(width, list->GetTextExtent(item.GetText()).x + 12);
        if (column == 0) {
            EXPECT_GE(width, checkBox + list->GetTextExtent(" 100").x + 12) << "an ID of three digits";
        }
    }
    EXPECT_LE(total, list->GetClientSize().x) << "every column is in view without scrolling";
    const wxRect inFrame(frame->GetClientAreaOrigin(), frame->GetClientSize());
    const wxRect listRect(frame->ScreenToClient(list->GetScreenPosition()), list->GetSize());
    EXPECT_TRUE(inFrame.Contains(listRect)) << "the list is not cut by the window";
}

TEST_F(DravonWindow, AutoSendThreeRunsReachThePeerAndEndServerStopsAnEndlessOne)
{
    WriteSettings(true, false);
    OpenFrame();
    StartServer();
    Peer& peer = AddPeer(SocatTcp(dir / "peer.fifo", view->Core().TcpPort()), "peer.fifo");
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    EXPECT_FALSE(view->AutoSendButton()->IsEnabled()) << "nothing to send yet";

    corv::test::TypeInto(view->AutoData(), "tick;");
    EXPECT_TRUE(view->AutoSendButton()->IsEnabled());
    corv::test::TypeInto(view->Interval(), "1000");
    corv::test::TypeInto(view->RunTimes(), "3");
    std::vector<std::string> runs;
    Click(view->AutoSendButton());
    ASSERT_TRUE(WaitUntil([&] { return view->AutoSendButton()->GetLabel() == "Stop Send"; }));
    EXPECT_FALSE(view->AutoData()->IsEnabled());
    EXPECT_EQ(view->AutoTargetText()->GetValue(), "ID: 1");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string now = view->RunsDone()->GetValue().ToStdString();
            if (!now.empty() && (runs.empty() || runs.back() != now))
                runs.push_back(now);
            return view->AutoSendButton()->GetLabel() == "Auto Send";
        },
        20s));
    EXPECT_EQ(runs, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(view->AutoData()->IsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return peer.received == "tick;tick;tick;"; })) << peer.received;
    EXPECT_TRUE(WaitUntil([&] { return view->SendCount()->GetValue() == "15"; })) << view->SendCount()->GetValue();
    SaveScreenshot(frame, "dravon_auto_send.png");

    // Endless runs with a long pause: End Server stops the thread in its pause and closes the peer.
    corv::test::TypeInto(view->RunTimes(), "");
    corv::test::TypeInto(view->Interval(), "60000");
    Click(view->AutoSendButton());
    ASSERT_TRUE(WaitUntil([&] { return peer.received.size() == 20; }));
    const auto before = steady_clock::now();
    Click(view->StartButton());
    std::printf("End Server with auto send in its pause: %lld ms\n",
                static_cast<long long>(duration_cast<milliseconds>(steady_clock::now() - before).count()));
    EXPECT_FALSE(view->Core().Running());
    EXPECT_FALSE(view->Core().AutoSendRunning());
    ASSERT_TRUE(WaitUntil([&] { return view->AutoSendButton()->GetLabel() == "Auto Send"; }));
    EXPECT_TRUE(WaitUntil([&] { return peer.Poll(); }));
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

// Line breaks typed into the data edits go out as CR LF, the line break of the peers that test line-based
// protocols; what the peer sends is received and shown as it came.
TEST_F(DravonWindow, LineBreaksTypedInManualSendAndAutoReplyGoOutAsCrLf)
{
    WriteSettings(true, false);
    OpenFrame();
    // New peers get the automatic reply, with data of its own: two typed lines.
    for (wxChoice* choice : {view->DefaultAutoReply(), view->ReplySource()}) {
        Click(choice);
        corv::test::Key(WXK_DOWN);
        corv::test::Key(WXK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return choice->GetSelection() == 1; })) << choice->GetId();
    }
    ASSERT_TRUE(corv::test::TypeInto(view->ReplyData(), "ok"));
    corv::test::Key(WXK_RETURN);
    corv::test::Type("go");
    ASSERT_TRUE(WaitUntil([&] { return view->ReplyData()->GetValue() == "ok\ngo"; }));
    StartServer();
    Peer& peer = AddPeer(SocatTcp(dir / "peer.fifo", view->Core().TcpPort()), "peer.fifo");
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));

    ASSERT_TRUE(corv::test::TypeInto(view->ManualData(), "one"));
    corv::test::Key(WXK_RETURN);
    corv::test::Type("two");
    ASSERT_TRUE(WaitUntil([&] { return view->ManualData()->GetValue() == "one\ntwo"; }));
    Click(view->ManualSendButton());
    ASSERT_TRUE(WaitUntil([&] { return peer.received == "one\r\ntwo"; })) << peer.received;

    peer.Send("a\nb");
    ASSERT_TRUE(WaitUntil([&] { return peer.received == "one\r\ntwook\r\ngo"; })) << peer.received;
    EXPECT_TRUE(WaitUntil([&] { return PaneHas("a\nb"); })) << view->CharPane()->GetValue();
    EXPECT_TRUE(WaitUntil([&] { return view->ReceiveCount()->GetValue() == "3"; }))
        << view->ReceiveCount()->GetValue() << ": the peer's LF reached the server as it was sent";
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

TEST_F(DravonWindow, AConfigFileThatIsAFifoIsSaidAndLeftAlone)
{
    // Opening it used to block the window for ever.
    ASSERT_EQ(::mkfifo((dir / "Config.ini").c_str(), 0600), 0);
    OpenFrame();
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0].rfind("Config.ini not used: " + (dir / "Config.ini").string(), 0), 0u) << prompt.texts[0];
    EXPECT_NE(prompt.texts[0].find("FIFO"), std::string::npos) << prompt.texts[0];
    // Save All Log writes the view's settings: the FIFO stays a FIFO.
    Click(view->SaveAllLog());
    ASSERT_TRUE(WaitUntil([&] { return view->SaveAllLog()->GetValue(); }));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "Config.ini"));
}

TEST_F(DravonWindow, ShowFormatSaveAllLogAndAbout)
{
    WriteSettings(true, false);
    OpenFrame();
    StartServer();
    Peer& peer = AddPeer(SocatTcp(dir / "peer.fifo", view->Core().TcpPort()), "peer.fifo");
    peer.Send("AB");
    ASSERT_TRUE(WaitUntil([&] { return PaneHas("AB"); }));
    EXPECT_TRUE(view->CharPane()->IsShown());
    EXPECT_FALSE(view->HexPane()->IsShown());

    // Show Format: HEX from the drop-down list, by keys once it is open.
    Click(view->ShowFormat());
    ASSERT_TRUE(WaitUntil([&] { return corv::test::DropDownShown(view->ShowFormat()); }));
    corv::test::Key(WXK_DOWN);
    corv::test::Key(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return view->HexPane()->IsShown(); }));
    EXPECT_FALSE(view->CharPane()->IsShown());
    EXPECT_TRUE(WaitUntil([&] { return view->HexPane()->GetValue().Contains("41 42"); })) << view->HexPane()->GetValue();
    SaveScreenshot(frame, "dravon_hex_pane.png");

    // Save All Log keeps both view settings.
    Click(view->SaveAllLog());
    ASSERT_TRUE(WaitUntil([&] { return view->SaveAllLog()->GetValue(); }));
    const CIniFile ini((dir / "Config.ini").string());
    EXPECT_EQ(ini.GetInt("SET", "REdit_Format", -1), 1);
    EXPECT_EQ(ini.GetInt("SET", "Save_All_Log", -1), 1);

    // Help > About, closed by its OK button.
    std::string version;
    bool closed = false;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (closed)
            return;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* about = dynamic_cast<CAboutDlg*>(w); about && about->IsShownOnScreen()) {
                closed = true;
                version = about->FindWindow(CAboutDlg::IDC_VERSION)->GetLabel().ToStdString();
                EXPECT_EQ(about->GetTitle(), "About Dravon");
                // The icon and the picture 1041, both drawn by the program.
                int pictures = 0;
                for (wxWindow* child : about->GetChildren())
                    if (auto* shown = dynamic_cast<wxStaticBitmap*>(child); shown && shown->GetBitmap().IsOk() &&
                                                                          shown->GetBitmap().GetWidth() >= 32)
                        ++pictures;
                EXPECT_EQ(pictures, 2);
                EXPECT_NE(dynamic_cast<wxStaticBitmap*>(about->FindWindow(CAboutDlg::IDC_PICTURE)), nullptr);
                about->Raise();
                EXPECT_TRUE(WaitUntil([&] { return about->IsActive(); }));
                Click(about->FindWindow(wxID_OK));
                return;
            }
    });
    driver.Start(100);
    LastMenuCommandByKeys(1);
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 20s));
    driver.Stop();
    EXPECT_EQ(version, "Dravon_V1.0 (11.04.01.14.47)");
    EXPECT_TRUE(WaitUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CAboutDlg*>(w))
                return false;
        return true;
    }));
    EXPECT_TRUE(prompt.texts.empty());
}

// The window shows what the settings say from its first picture on, and choices made the moment it shows stay
// as the user made them: the start-up pass has run before the window takes any input. (On a timer after the
// window showed, it put the settings' show format and the remembered formats back over the user's choices.)
TEST_F(DravonWindow, ChoicesMadeAsSoonAsTheWindowShowsAreKept)
{
    WriteSettings(true, false);
    ASSERT_TRUE(CIniFile((dir / "Config.ini").string()).WriteInt("SET", "REdit_Format", 1));
    frame = new CMainFrame(dir.Path(), prompt);
    view = frame->View();
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(view->ShowFormat()->GetSelection(), 1);
    EXPECT_TRUE(view->HexPane()->IsShown());
    EXPECT_TRUE(view->Options().tcpEnable);

    // Each drop-down list opened by a click, its entry chosen by keys.
    struct Row {
        wxChoice* choice;
        int key;
        int chosen;
    };
    const Row rows[] = {{view->ShowFormat(), WXK_UP, 0},
                        {view->AutoFormat(), WXK_DOWN, 1},
                        {view->ManualFormat(), WXK_DOWN, 1},
                        {view->ReplyFormat(), WXK_DOWN, 1},
                        {view->DefaultAutoReply(), WXK_DOWN, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice->GetId());
        Click(row.choice);
        corv::test::Key(row.key);
        corv::test::Key(WXK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return row.choice->GetSelection() == row.chosen; }));
    }
    corv::test::WaitForInputHandled();
    for (const Row& row : rows)
        EXPECT_EQ(row.choice->GetSelection(), row.chosen) << row.choice->GetId();
    EXPECT_TRUE(view->CharPane()->IsShown());
    EXPECT_FALSE(view->HexPane()->IsShown());
    EXPECT_TRUE(prompt.texts.empty());
}

// A peer streams 100 MB at the shown connection: both panes keep only their newest text, so the program's
// resident size ends close to what it was before the stream.
TEST_F(DravonWindow, HundredMegabytesFromOnePeerLeaveTheResidentSizeNearIdle)
{
    constexpr std::size_t kBurst = 100u << 20;
    constexpr std::size_t kAllowed = 64u << 20;
    WriteSettings(true, false);
    OpenFrame();
    StartServer();
    const int fd = ConnectTcp(view->Core().TcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    const std::size_t idle = corv::test::ResidentBytes();

    std::thread sender([fd] {
        std::string block(256 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(0x20 + i * 13 % 95);
        std::size_t sent = 0;
        while (sent < kBurst) {
            const ssize_t n = ::send(fd, block.data(), std::min(block.size(), kBurst - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    });
    const bool arrived = WaitUntil([&] { return view->Core().Table()[0].bytesReceived == std::int64_t(kBurst); }, 900s);
    sender.join();
    ::close(fd);
    ASSERT_TRUE(arrived) << view->Core().Table()[0].bytesReceived << " of " << kBurst << " bytes arrived";
    const std::size_t after = corv::test::ResidentBytes();
    EXPECT_LT(after, idle + kAllowed) << "idle " << (idle >> 20) << " MiB, after the stream " << (after >> 20) << " MiB";
}

// A peer streams at the hex pane, faster than the pane shows it, until the user's keys have reached the Manual
// Send box; once the stream ends the pane catches up with its last chunk, with no line longer than the pane
// breaks lines at (the text control lays out and draws every line in view as a whole).
TEST_F(DravonWindow, KeysAreTakenDuringAStreamAndTheHexPaneCatchesUpInShortLines)
{
    constexpr std::size_t kMostStream = 1u << 30;
    constexpr std::size_t kLineLimit = 512;
    WriteSettings(true, false);
    ASSERT_TRUE(CIniFile((dir / "Config.ini").string()).WriteInt("SET", "REdit_Format", 1));
    OpenFrame();
    ASSERT_TRUE(view->HexPane()->IsShown());
    StartServer();
    const int fd = ConnectTcp(view->Core().TcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    ASSERT_TRUE(Click(view->ManualData()));
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == view->ManualData(); }));

    // Bytes without line breaks of their own: every line of the pane is one the pane broke.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<std::size_t> sent{0};
    std::thread sender([fd, &stop, &done, &sent] {
        std::string block(64 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(0x20 + i * 7 % 95);
        while (!stop && sent < kMostStream) {
            const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        done = true;
    });
    const bool streaming = WaitUntil([&] { return view->Core().Table()[0].bytesReceived > 1 << 20; }, 120s);
    const bool typed = streaming && corv::test::Type("cafe");
    const bool keysTaken = typed && WaitUntil([&] { return view->ManualData()->GetValue() == "cafe"; }, 120s);
    const bool streamStillGoing = sent < kMostStream;
    stop = true;
    // The window takes what the sender still hands over, so that its last send returns.
    const bool senderDone = WaitUntil([&] { return done.load(); }, 300s);
    if (!senderDone)
        ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ASSERT_TRUE(senderDone);
    ASSERT_TRUE(streaming);
    EXPECT_TRUE(keysTaken) << view->ManualData()->GetValue();
    EXPECT_TRUE(streamStillGoing) << "the keys waited for the whole stream";
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Table()[0].bytesReceived == std::int64_t(sent.load()); }, 300s))
        << view->Core().Table()[0].bytesReceived << " of " << sent.load() << " bytes arrived";

    ASSERT_EQ(::send(fd, "END!", 4, MSG_NOSIGNAL), 4);
    EXPECT_TRUE(WaitUntil([&] { return view->HexPane()->GetValue().EndsWith("]:45 4E 44 21 \n"); }, 300s))
        << view->HexPane()->GetValue().Right(200);
    ::close(fd);
    const wxString shown = view->HexPane()->GetValue();
    std::size_t longest = 0;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < shown.length();) {
        std::size_t end = shown.find('\n', at);
        if (end == wxString::npos)
            end = shown.length();
        longest = std::max(longest, end - at);
        ++lines;
        at = end + 1;
    }
    EXPECT_GT(lines, 1000u);
    EXPECT_LE(longest, kLineLimit);
    EXPECT_TRUE(prompt.texts.empty());
}


// Option > OK with the address cleared asks the machine for its first IPv4 address. One it cannot give (none,
// or not four numbers) is told, and the server keeps serving the address it had; one it gives is shown in the
// dialog and served. The machine's list of addresses is the test's.
TEST_F(DravonWindow, AClearedAddressTakesTheMachinesAddressOrSaysWhyNot)
{
    OptionSettings settings;
    settings.ip = {127, 0, 0, 1};
    settings.tcpEnable = true;
    settings.tcpPort = FreePort(SOCK_STREAM);
    ASSERT_TRUE(SaveSettings(CIniFile((dir / "Config.ini").string()), settings));
    OpenFrame();
    struct Case {
        std::vector<std::string> addresses;
        std::string text;     // the message, or "" for none
        std::string served;   // the address Start Server listens on
    };
    const Case cases[] = {
        {{}, "Get Host IP Address Fail!", "127.0.0.1"},
        {{"10.20.30"}, "Host IP Address Error!", "127.0.0.1"},
        {{"127.0.0.2", "127.0.0.1"}, "", "127.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served + c.text);
        prompt.texts.clear();
        view->Core().SetHostAddresses([&c] { return c.addresses; });
        OptionOk([&](COptionDlg& dialog) {
            for (int i = 0; i < 4; ++i)
                corv::test::TypeInto(dialog.IpField(i), "0");
        });
        if (c.text.empty())
            ASSERT_TRUE(WaitUntil([&] { return view->Core().TcpConfig().address == c.served; }));
        else
            ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
        EXPECT_EQ(prompt.texts, c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
        EXPECT_EQ(view->Core().TcpConfig().address, c.served);
        StartServer();
        // A peer reaches the server on that address.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(view->Core().TcpPort()));
        ASSERT_EQ(::inet_pton(AF_INET, c.served.c_str(), &server.sin_addr), 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0) << std::strerror(errno);
        EXPECT_TRUE(WaitUntil([&] { return Rows() == 1; }));
        ::close(fd);
        Click(view->StartButton());
        ASSERT_TRUE(WaitUntil([&] { return !view->Core().Running() && Rows() == 0; }));
    }
    view->Core().SetHostAddresses({});
    // The dialog shows the address found last.
    bool shown = false;
    OptionOk([&](COptionDlg& dialog) {
        shown = dialog.IpField(0)->GetValue() == "127" && dialog.IpField(3)->GetValue() == "2";
    });
    EXPECT_TRUE(shown);
}

// Start Server clicked at once after Option > OK (before the half second after which the start-up pass applies
// the options) serves what the dialog accepted: the new port, and a protocol just switched on.
TEST_F(DravonWindow, StartRightAfterOptionOkServesTheOptionsJustAccepted)
{
    WriteSettings(false, false);
    OpenFrame();
    const int port = FreePort(SOCK_STREAM);
    OptionOk([&](COptionDlg& dialog) {
        Click(dialog.TcpEnable());
        corv::test::TypeInto(dialog.TcpPort(), std::to_string(port));
    });
    const bool passPending = view->Core().TcpConfig().port != port;
    Click(view->StartButton());
    EXPECT_TRUE(passPending) << "the start-up pass had run before the click";
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Running(); })) << (prompt.texts.empty() ? "" : prompt.texts.back());
    EXPECT_EQ(view->Core().TcpPort(), port);
    EXPECT_EQ(view->ServerStatus()->GetValue(), "TCP");
    const int fd = ConnectTcp(port);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    if (fd >= 0)
        ::close(fd);
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

// A Config.ini that has become a folder takes neither the options nor Save All Log: Option > OK says the
// options were not kept, and every choice the user made holds for the run, Save All Log too: the next peer's
// data reaches its receive log.
TEST_F(DravonWindow, SaveAllLogHoldsAfterOptionOkWithAConfigFileThatIsAFolder)
{
    WriteSettings(false, false);
    ASSERT_TRUE(CIniFile((dir / "Config.ini").string()).WriteBool("SET", "Save_All_Log", true));
    OpenFrame();
    ASSERT_TRUE(view->SaveAllLog()->GetValue());
    std::filesystem::remove(dir / "Config.ini");
    std::filesystem::create_directory(dir / "Config.ini");
    const int port = FreePort(SOCK_STREAM);
    OptionOk([&](COptionDlg& dialog) {
        Click(dialog.TcpEnable());
        corv::test::TypeInto(dialog.TcpPort(), std::to_string(port));
    });
    ASSERT_TRUE(WaitUntil([&] { return view->Core().TcpConfig().port == port; }));
    EXPECT_TRUE(view->SaveAllLog()->GetValue()) << "Save All Log was turned off";
    // One fault, one message: the pass after OK finds the folder too and does not tell it again.
    ASSERT_EQ(prompt.texts.size(), 1u) << prompt.texts.back();
    EXPECT_NE(prompt.texts[0].find("they were not kept"), std::string::npos) << prompt.texts[0];
    prompt.texts.clear();

    StartServer();
    const int fd = ConnectTcp(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    ASSERT_EQ(::send(fd, "logged", 6, MSG_NOSIGNAL), 6);
    ASSERT_TRUE(WaitUntil([&] { return view->Core().Table()[0].bytesReceived == 6; }));
    const std::string recvLog = view->Core().Table()[0].recvLogPath;
    Click(view->StartButton());
    ASSERT_TRUE(WaitUntil([&] { return !view->Core().Running(); }));
    ::close(fd);
    const std::string logged = corv::test::ReadFile(recvLog);
    EXPECT_TRUE(logged.ends_with("]-[6]:logged\r\n")) << logged;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Config.ini"));
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

// A Config.ini its owner made read-only is not replaced by Save All Log: its bytes stay, the settings-save failure
// names the file and the reason, once, and the choice holds for the run.
TEST_F(DravonWindow, SaveAllLogKeepsAReadOnlyConfigFileAndSaysSo)
{
    WriteSettings(true, false);
    OpenFrame();
    const std::filesystem::path config = dir / "Config.ini";
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    const std::string before = corv::test::ReadFile(config.string());
    ASSERT_FALSE(view->SaveAllLog()->GetValue());
    Click(view->SaveAllLog());
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts[0], "Save " + config.string() + " Fail! " + config.string() +
                                   " is read-only; nothing was written to it\n"
                                   "Save All Log and the show format apply until Dravon ends; they were not kept.");
    EXPECT_TRUE(view->SaveAllLog()->GetValue());
    EXPECT_EQ(corv::test::ReadFile(config.string()), before);
    struct stat st {};
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // Clicked again in the same outage: not told again.
    Click(view->SaveAllLog());
    ASSERT_TRUE(WaitUntil([&] { return !view->SaveAllLog()->GetValue(); }));
    EXPECT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(corv::test::ReadFile(config.string()), before);
    // Writable again: the click is kept, silently.
    ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
    Click(view->SaveAllLog());
    ASSERT_TRUE(WaitUntil([&] { return corv::test::ReadFile(config.string()) != before; }));
    EXPECT_TRUE(view->SaveAllLog()->GetValue());
    EXPECT_EQ(prompt.texts.size(), 1u);
    const std::string saved = corv::test::ReadFile(config.string());
    // Read-only once more: a new outage, told again.
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    Click(view->SaveAllLog());
    ASSERT_TRUE(WaitUntil([&] { return prompt.texts.size() == 2; }));
    EXPECT_EQ(prompt.texts[1], prompt.texts[0]);
    EXPECT_FALSE(view->SaveAllLog()->GetValue());
    EXPECT_EQ(corv::test::ReadFile(config.string()), saved);
    ::chmod(config.c_str(), 0644);
}

// The hex pane breaks its long lines between two byte pairs: every pair it shows is two digits on one line,
// and the pairs, read in order, are the bytes the peer sent.
TEST_F(DravonWindow, TheHexPaneBreaksLongLinesBetweenBytePairs)
{
    WriteSettings(true, false);
    ASSERT_TRUE(CIniFile((dir / "Config.ini").string()).WriteInt("SET", "REdit_Format", 1));
    OpenFrame();
    StartServer();
    const int fd = ConnectTcp(view->Core().TcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 1; }));
    std::string sent;
    std::int64_t count = 0;
    for (const std::size_t size : {700u, 701u, 1500u}) {
        std::string chunk(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            chunk[i] = static_cast<char>("0123456789:;<=>?"[(sent.size() + i) % 16]);
        ASSERT_EQ(::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(chunk.size()));
        count += static_cast<std::int64_t>(size);
        sent += chunk;
        ASSERT_TRUE(WaitUntil([&] { return view->Core().Table()[0].bytesReceived == count; }));
    }
    const int lastByte = static_cast<unsigned char>(sent.back());
    const wxString lastPair = wxString::Format("%02X \n", lastByte);
    ASSERT_TRUE(WaitUntil([&] {
        return view->HexPane()->GetValue().EndsWith(lastPair) &&
               view->HexPane()->GetValue().Freq('\n') >= 10;
    }));
    ::close(fd);
    const std::string shown = view->HexPane()->GetValue().ToStdString();
    std::string bytes;
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < shown.size()) {
        std::size_t end = shown.find('\n', start);
        if (end == std::string::npos)
            end = shown.size();
        const std::string line = shown.substr(start, end - start);
        ++lines;
        EXPECT_LE(line.size(), 512u);
        // The digits after a chunk's header ("...]:") and every blank-separated pair.
        std::size_t at = line.rfind("]:") == std::string::npos ? 0 : line.rfind("]:") + 2;
        while (at < line.size()) {
            std::size_t blank = line.find(' ', at);
            if (blank == std::string::npos)
                blank = line.size();
            const std::string pair = line.substr(at, blank - at);
            if (!pair.empty()) {
                EXPECT_EQ(pair.size(), 2u) << "line " << lines << ": \"" << line << '"';
                bytes += static_cast<char>(std::strtol(pair.c_str(), nullptr, 16));
            }
            at = blank + 1;
        }
        start = end + 1;
    }
    EXPECT_GT(lines, 9u);
    EXPECT_EQ(bytes, sent);
    EXPECT_TRUE(prompt.texts.empty());
}


// The general log: a text sent to the window as WM_WRITE_LOG_FILE, from another thread as a program part would,
// is appended to "Log.log" in the program's folder with the prefix of its kind, each line ended by CR LF.
TEST_F(DravonWindow, TheGeneralLogTakesTheTextsSentToTheWindow)
{
    WriteSettings(false, false);
    OpenFrame();
    std::atomic<int> handled{0};
    std::thread sender([&] {
        for (int kind = 0; kind <= 4; ++kind) {
            view->Target().Send(Message{WM_WRITE_LOG_FILE, 0, kind, "text " + std::to_string(kind), {}});
            ++handled;
        }
    });
    const bool allHandled = WaitUntil([&] { return handled == 5; }, 60s);
    sender.join();
    ASSERT_TRUE(allHandled);
    const std::string log = corv::test::ReadFile(dir / "Log.log");
    const std::string stamp = R"(\d{4}-\d{1,2}-\d{1,2}; \d{1,2}:\d{1,2}:\d{1,2})";
    EXPECT_TRUE(std::regex_match(log, std::regex("======================< text 0 >======================\r\n" + stamp +
                                                 " --> text 1\r\n" + stamp + " <-- text 2\r\nInfo ===> text 3\r\n"
                                                 "text 4\r\n")))
        << log;
    EXPECT_TRUE(prompt.texts.empty());
}

}  // namespace
}  // namespace corv::dravon
