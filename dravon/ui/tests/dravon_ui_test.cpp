// Dravon's window as a user drives it on the test's display: the Option dialog on the first run, Start and
// End Server with their statuses, connection rows for socat and nc peers on loopback, the auto-reply check
// box of each row, the current connection's redisplay, Reset and Close Connection on the shown connection,
// and Auto Send reaching a peer.
#include <gtest/gtest.h>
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
#include "dravon/ui/option_dlg.h"
#include "dravon/ui/pellam_view.h"

#include "platform/process.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/input_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono;

namespace corv::dravon {
namespace {

// Called on every turn of the pumps below: the peers' output is read there.
std::function<void()> g_onPump;

template <class Pred>
bool PumpUntil(Pred done, milliseconds timeout = 10000ms)
{
    const auto deadline = steady_clock::now() + timeout;
    while (!done()) {
        if (steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        if (g_onPump)
            g_onPump();
        wxMilliSleep(2);
    }
    return true;
}

void Pump(milliseconds d)
{
    PumpUntil([] { return false; }, d);
}

wxPoint Centre(wxWindow* w)
{
    return w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2);
}

std::filesystem::path OutputDir()
{
    const char* out = std::getenv("CORV_TEST_OUTPUT");
    std::filesystem::path dir = out && *out ? out : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(dir);
    return dir;
}

// The window's area of the virtual screen, from Xvfb's screen file when the test runs with -fbdir
// (CORV_XVFB_FBDIR): a blit from a screen DC keeps handing back the first picture it took.
wxImage ScreenArea(const wxRect& rect)
{
    if (const char* fb = std::getenv("CORV_XVFB_FBDIR"); fb && *fb) {
        std::ifstream in(std::filesystem::path(fb) / "Xvfb_screen0", std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = [&](std::size_t i) {
            const std::size_t at = i * 4;
            return at + 4 <= bytes.size() ? (std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                                             std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3])
                                          : 0u;
        };
        // XWD header: header size, ..., width 4, height 5, byte order 7, bits per pixel 11, bytes per line 12,
        // colour map entries 19 (12 bytes each) before the pixels.
        const std::uint32_t width = word(4), height = word(5), bpp = word(11), stride = word(12);
        const std::size_t pixels = word(0) + std::size_t(word(19)) * 12;
        const wxRect screen(0, 0, int(width), int(height));
        const wxRect area = rect.Intersect(screen);
        if (bpp == 32 && word(7) == 0 && !area.IsEmpty() && pixels + std::size_t(stride) * height <= bytes.size()) {
            wxImage image(area.width, area.height);
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x) {
                    const unsigned char* p =
                        &bytes[pixels + std::size_t(area.y + y) * stride + std::size_t(area.x + x) * 4];
                    image.SetRGB(x, y, p[2], p[1], p[0]);
                }
            return image;
        }
    }
    wxBitmap shot(rect.width, rect.height);
    {
        wxMemoryDC mem(shot);
        wxScreenDC screen;
        mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

bool SaveScreenshot(wxWindow* window, const std::string& name)
{
    window->Refresh();
    Pump(250ms);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return ScreenArea(window->GetScreenRect()).SaveFile((OutputDir() / name).string(), wxBITMAP_TYPE_PNG);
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
        g_onPump = [this] {
            for (Peer* p : m_peers)
                p->Poll();
        };
    }
    void TearDown() override
    {
        CloseFrame();
        g_onPump = nullptr;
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
        SaveSettings(CIniFile((dir / "Config.ini").string()), s);
    }

    void OpenFrame()
    {
        frame = new CMainFrame(dir.Path(), prompt);
        view = frame->View();
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        // The start-up pass runs on the view's timer.
        ASSERT_TRUE(PumpUntil([&] { return view->AutoTarget()->GetSelection() == kTargetSelectOne; }));
        Pump(100ms);
    }
    void CloseFrame()
    {
        if (!frame)
            return;
        frame->Close(true);
        frame = nullptr;
        Pump(50ms);
    }

    void Click(wxWindow* w) { ClickAt(Centre(w)); }
    void ClickAt(wxPoint at)
    {
        MoveTo(at);
        sim.MouseClick();
        Settle();
    }
    // Moves the pointer and waits until the application has handled the move (a press sent before a button
    // saw the pointer come in does not count): once the display server has the pointer there, what it made
    // of the move came in ahead of its answer, and one more pass hands it out.
    void MoveTo(wxPoint at)
    {
        sim.MouseMove(at);
        ASSERT_TRUE(PumpUntil([&] { return corv::test::ServerHasPointerAt(at); })) << at.x << "," << at.y;
        wxTheApp->Yield(true);
    }
    // Waits until the input just sent has been handled: a lone Ctrl press and release behind it, seen by the
    // display server, marks its end.
    void Settle()
    {
        sim.KeyDown(WXK_CONTROL);
        ASSERT_TRUE(PumpUntil([] { return corv::test::ServerHasCtrlDown(); }));
        sim.KeyUp(WXK_CONTROL);
        ASSERT_TRUE(PumpUntil([] { return !corv::test::ServerHasCtrlDown(); }));
        wxTheApp->Yield(true);
    }
    // Replaces the text of an edit the way a user does: click into it, select all, type.
    void Type(wxTextCtrl* edit, const std::string& text)
    {
        Click(edit);
        ASSERT_TRUE(PumpUntil([&] { return edit->HasFocus(); }));
        sim.Char('a', wxMOD_CONTROL);
        if (text.empty())
            sim.Char(WXK_DELETE);
        else
            sim.Text(text.c_str());
        ASSERT_TRUE(PumpUntil([&] { return edit->GetValue() == wxString::FromUTF8(text); }))
            << edit->GetValue() << " instead of " << text;
    }
    // Chooses the command of a menu of the menu bar by keys: F10 opens the first menu, Right moves on, Up
    // from the top wraps round to the last command.
    void LastMenuCommandByKeys(int menu)
    {
        frame->Raise();
        MoveTo(Centre(view->StatusLine()));
        sim.Char(WXK_F10);
        Pump(150ms);
        for (int i = 0; i < menu; ++i) {
            sim.Char(WXK_RIGHT);
            Pump(60ms);
        }
        sim.Char(WXK_UP);
        Pump(60ms);
        sim.Char(WXK_RETURN);
        Pump(100ms);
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
    std::string Cell(long row, int column) { return view->List()->GetItemText(row, column).ToStdString(); }
    bool PaneHas(const std::string& text) { return view->CharPane()->GetValue().Contains(wxString::FromUTF8(text)); }
    std::string UserLog() { return corv::test::ReadFile(view->Core().Logs().UserLogPath()); }

    void StartServer()
    {
        Click(view->StartButton());
        ASSERT_TRUE(PumpUntil([&] { return view->Core().Running(); }));
    }

    corv::test::TempDir dir;
    RecordingPrompt prompt;
    CMainFrame* frame = nullptr;
    CPellamView* view = nullptr;
    wxUIActionSimulator sim;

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
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsActive(); }));
        for (int i = 0; i < 4; ++i)
            shown.push_back(dialog->IpField(i)->GetValue().ToStdString());
        shown.push_back(dialog->TcpEnable()->GetValue() ? "on" : "off");
        shown.push_back(dialog->UdpEnable()->GetValue() ? "on" : "off");
        shown.push_back(dialog->TcpPort()->GetValue().ToStdString());
        shown.push_back(dialog->UdpPort()->GetValue().ToStdString());
        shown.push_back(dialog->UdpTimeOut()->GetValue().ToStdString());
        SaveScreenshot(dialog, "dravon_option_dialog.png");
        for (int i = 0; i < 4; ++i)
            Type(dialog->IpField(i), i == 0 ? "127" : i == 3 ? "1" : "0");
        Click(dialog->TcpEnable());
        Click(dialog->UdpEnable());
        // An empty number keeps the dialog open with the message.
        Type(dialog->UdpTimeOut(), "");
        Click(dialog->FindWindow(wxID_OK));
        EXPECT_TRUE(PumpUntil([&] { return !prompt.texts.empty(); }));
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(prompt.texts, std::vector<std::string>{"Please enter an integer."});
        prompt.texts.clear();
        sim.Text("3x0");  // the number filter keeps the letter out
        Settle();
        EXPECT_EQ(dialog->UdpTimeOut()->GetValue(), "30");
        Click(dialog->FindWindow(wxID_OK));
        step = Step::Done;
    });
    driver.Start(100);
    LastMenuCommandByKeys(0);
    ASSERT_TRUE(PumpUntil([&] { return step == Step::Done; }, 20s));
    driver.Stop();
    EXPECT_EQ(shown, (std::vector<std::string>{std::to_string(a), std::to_string(b), std::to_string(c),
                                               std::to_string(d), "off", "off", "0", "0", "60"}));

    // The settings file holds the choice, and the start-up pass applies it half a second later.
    const CIniFile ini((dir / "Config.ini").string());
    EXPECT_EQ(ini.GetInt("SET", "TCP_Enable", -1), 1);
    EXPECT_EQ(ini.GetInt("SET", "UDP_Enable", -1), 1);
    EXPECT_EQ(ini.GetInt("SET", "IP1", -1), 127);
    EXPECT_EQ(ini.GetInt("SET", "UDP_Time_Out", -1), 30);
    ASSERT_TRUE(PumpUntil([&] { return view->Core().TcpConfig().address == "127.0.0.1"; }));

    StartServer();
    EXPECT_EQ(view->ServerStatus()->GetValue(), "TCP   UDP");
    EXPECT_EQ(view->StartButton()->GetLabel(), "End Server");
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(CMainFrame::ID_OPTION)) << "Option is greyed while the server runs";

    const int tcpPort = view->Core().TcpPort();
    const int udpPort = view->Core().UdpPort();
    Peer& nc = AddPeer({"nc", "-d", "127.0.0.1", std::to_string(tcpPort)});
    ASSERT_TRUE(nc.Started());
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
    Peer& udp = AddPeer({"socat", "-t", "1", "OPEN:" + (dir / "udp.fifo").string() + "!!STDOUT",
                         "UDP:127.0.0.1:" + std::to_string(udpPort)},
                        "udp.fifo");
    udp.Send("hello over udp");
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
    EXPECT_EQ(Cell(0, 0), " 1");
    EXPECT_EQ(Cell(0, 1), "127.0.0.1");
    EXPECT_EQ(Cell(0, 3), "TCP");
    EXPECT_EQ(Cell(1, 0), " 2");
    EXPECT_EQ(Cell(1, 3), "UDP");
    EXPECT_TRUE(view->Information()->GetValue().StartsWith("ID: 1\tTCP")) << view->Information()->GetValue();
    SaveScreenshot(frame, "dravon_running.png");

    Click(view->StartButton());
    EXPECT_FALSE(view->Core().Running());
    EXPECT_EQ(view->ServerStatus()->GetValue(), "");
    EXPECT_EQ(view->StartButton()->GetLabel(), "Start Server");
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(view->Core().ExpiryRunning());
    EXPECT_TRUE(PumpUntil([&] { return nc.Poll(); })) << "nc sees the server close its connection";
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
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1 && PaneHas("first peer"); }));
    Peer& second = AddPeer(SocatTcp(dir / "second.fifo", port), "second.fifo");
    second.Send("second peer");
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 2 && view->Core().Table()[1].bytesReceived == 11; }));
    EXPECT_FALSE(PaneHas("second peer")) << "the first connection stays the shown one";
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "ID: 1");

    // The new row came in selected; a click on another row and back on it shows its traffic instead.
    ClickAt(RowPoint(0, 1));
    EXPECT_TRUE(PumpUntil([&] { return view->Core().CurrentId() == 1; }));
    ClickAt(RowPoint(1, 1));
    ASSERT_TRUE(PumpUntil([&] { return view->Core().CurrentId() == 2; }));
    EXPECT_TRUE(PaneHas("second peer"));
    EXPECT_FALSE(PaneHas("first peer"));
    EXPECT_TRUE(view->HexPane()->GetValue().Contains("73 65 63 6F 6E 64")) << view->HexPane()->GetValue();
    EXPECT_EQ(view->ReceiveCount()->GetValue(), "11");
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "ID: 2");

    // The first row's check box: its connection becomes the shown one and answers what it gets.
    ClickAt(RowPoint(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return view->List()->IsItemChecked(0); }));
    ASSERT_TRUE(PumpUntil([&] { return view->Core().CurrentId() == 1; }));
    EXPECT_TRUE(PaneHas("first peer")) << "its recent data is shown again";
    EXPECT_FALSE(view->List()->IsItemChecked(1));
    first.Send("ping");
    ASSERT_TRUE(PumpUntil([&] { return first.received == "ping"; })) << first.received;
    second.Send("pong");
    ASSERT_TRUE(PumpUntil([&] { return view->Core().Table()[1].bytesReceived == 15; }));
    EXPECT_EQ(view->Core().Table()[1].bytesSent, 0) << "the second row's box is clear";
    EXPECT_TRUE(second.received.empty());

    // Unchecked again: no more answers. (A click elsewhere first, so the two clicks on the box are not
    // taken for a double click.)
    Click(view->CharPane());
    ClickAt(RowPoint(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !view->List()->IsItemChecked(0); }));
    first.Send("quiet");
    ASSERT_TRUE(PumpUntil([&] { return PaneHas("quiet"); }));
    EXPECT_EQ(view->Core().Table()[0].bytesSent, 4);

    // The second connection shown, then the first peer goes: Reset and Close act on the one shown. (The
    // check box left the selection on the second row: a click on the first row comes before.)
    ClickAt(RowPoint(0, 1));
    Pump(100ms);
    ClickAt(RowPoint(1, 1));
    ASSERT_TRUE(PumpUntil([&] { return view->Core().CurrentId() == 2; }));
    first.Kill();
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
    EXPECT_EQ(Cell(0, 0), " 2");
    Click(view->ResetButton());
    ASSERT_TRUE(PumpUntil([&] { return view->ReceiveCount()->GetValue() == "0"; }));
    EXPECT_NE(UserLog().find("Reset"), std::string::npos);
    EXPECT_EQ(view->Core().Table()[0].id, 2);
    Click(view->CloseButton());
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return second.Poll(); })) << "the peer sees its connection closed";
    EXPECT_EQ(view->ManualTargetText()->GetValue(), "");
    EXPECT_EQ(view->Information()->GetValue(), "");
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

TEST_F(DravonWindow, AutoSendThreeRunsReachThePeerAndEndServerStopsAnEndlessOne)
{
    WriteSettings(true, false);
    OpenFrame();
    StartServer();
    Peer& peer = AddPeer(SocatTcp(dir / "peer.fifo", view->Core().TcpPort()), "peer.fifo");
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
    EXPECT_FALSE(view->AutoSendButton()->IsEnabled()) << "nothing to send yet";

    Type(view->AutoData(), "tick;");
    EXPECT_TRUE(view->AutoSendButton()->IsEnabled());
    Type(view->Interval(), "1000");
    Type(view->RunTimes(), "3");
    std::vector<std::string> runs;
    Click(view->AutoSendButton());
    ASSERT_TRUE(PumpUntil([&] { return view->AutoSendButton()->GetLabel() == "Stop Send"; }));
    EXPECT_FALSE(view->AutoData()->IsEnabled());
    EXPECT_EQ(view->AutoTargetText()->GetValue(), "ID: 1");
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::string now = view->RunsDone()->GetValue().ToStdString();
            if (!now.empty() && (runs.empty() || runs.back() != now))
                runs.push_back(now);
            return view->AutoSendButton()->GetLabel() == "Auto Send";
        },
        20s));
    EXPECT_EQ(runs, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(view->AutoData()->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return peer.received == "tick;tick;tick;"; })) << peer.received;
    EXPECT_EQ(view->SendCount()->GetValue(), "15");
    SaveScreenshot(frame, "dravon_auto_send.png");

    // Endless runs with a long pause: End Server stops the thread in its pause and closes the peer.
    Type(view->RunTimes(), "");
    Type(view->Interval(), "60000");
    Click(view->AutoSendButton());
    ASSERT_TRUE(PumpUntil([&] { return peer.received.size() == 20; }));
    const auto before = steady_clock::now();
    Click(view->StartButton());
    std::printf("End Server with auto send in its pause: %lld ms\n",
                static_cast<long long>(duration_cast<milliseconds>(steady_clock::now() - before).count()));
    EXPECT_FALSE(view->Core().Running());
    EXPECT_FALSE(view->Core().AutoSendRunning());
    ASSERT_TRUE(PumpUntil([&] { return view->AutoSendButton()->GetLabel() == "Auto Send"; }));
    EXPECT_TRUE(PumpUntil([&] { return peer.Poll(); }));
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
    ASSERT_TRUE(PumpUntil([&] { return view->SaveAllLog()->GetValue(); }));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "Config.ini"));
}

TEST_F(DravonWindow, ShowFormatSaveAllLogAndAbout)
{
    WriteSettings(true, false);
    OpenFrame();
    StartServer();
    Peer& peer = AddPeer(SocatTcp(dir / "peer.fifo", view->Core().TcpPort()), "peer.fifo");
    peer.Send("AB");
    ASSERT_TRUE(PumpUntil([&] { return PaneHas("AB"); }));
    EXPECT_TRUE(view->CharPane()->IsShown());
    EXPECT_FALSE(view->HexPane()->IsShown());

    // Show Format: HEX from the drop-down list, by keys once it is open.
    Click(view->ShowFormat());
    Pump(300ms);
    sim.Char(WXK_DOWN);
    Pump(60ms);
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return view->HexPane()->IsShown(); }));
    EXPECT_FALSE(view->CharPane()->IsShown());
    EXPECT_TRUE(view->HexPane()->GetValue().Contains("41 42")) << view->HexPane()->GetValue();
    SaveScreenshot(frame, "dravon_hex_pane.png");

    // Save All Log keeps both view settings.
    Click(view->SaveAllLog());
    ASSERT_TRUE(PumpUntil([&] { return view->SaveAllLog()->GetValue(); }));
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
                about->Raise();
                Pump(50ms);
                Click(about->FindWindow(wxID_OK));
                return;
            }
    });
    driver.Start(100);
    LastMenuCommandByKeys(1);
    ASSERT_TRUE(PumpUntil([&] { return closed; }, 20s));
    driver.Stop();
    EXPECT_EQ(version, "Dravon_V1.0 (11.04.01.14.47)");
    EXPECT_TRUE(PumpUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CAboutDlg*>(w))
                return false;
        return true;
    }));
    EXPECT_TRUE(prompt.texts.empty());
}

}  // namespace
}  // namespace corv::dravon
