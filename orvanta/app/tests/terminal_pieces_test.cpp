// The terminal core's pieces in the real program's main window, on a simulated module, driven as a user drives
// them: the data log on a disk that takes a few more bytes while the module's lines arrive in blocks; the
// Home page's information queries failing step by step and the SIM card query filling the data pages; a
// monitor thread that cannot start; the display's own commands and its right-click menu; the send panel's
// hidden edit and its RTS and DTR boxes (the pty's lines kept by corv_pty_modem_lines); the favourites dialog;
// the System parameters dialog's hidden values, its maximised box and its folder browser.
#include "orvanta/app/pages/feature_page.h"
#include "orvanta/app/tests/shell_test_support.h"
#include "orvanta/app/tests/stored_module.h"
#include "orvanta/app/tests/thread_room.h"
#include "orvanta/controls/ui/color_picker_button.h"
#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "orvanta/core/at_job_queue.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/home_sequences.h"
#include "orvanta/core/ui/at_command_select_dlg.h"
#include "orvanta/core/ui/send_panel.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/profile.h"
#include "platform/wx/browse_folder.h"
#include "tools/modem-sim/home_module.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/pty_modem_lines.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <tuple>

using namespace std::chrono_literals;

namespace corv {
namespace {

constexpr int kPortNr = 7;
constexpr const char* kLastLogName = "moduletest_20200101000000.txt";
// The log file the run continues starts with this many bytes of whole lines: a limit on the size of the files
// this process writes, a little above the log's size, leaves every other file of the program alone.
constexpr std::size_t kLogFill = 256 * 1024;
constexpr const char* kShippedApn = "fast.t-mobile.com";  // the catalogue's APN for MCC 310, MNC 260

test::ShellApp* g_app = nullptr;
std::unique_ptr<modemsim::ModemSim> g_sim;
std::unique_ptr<modemsim::HomeModule> g_home;
std::filesystem::path g_paramDir;
std::filesystem::path g_logDir;

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text cut after each line feed; a rest without one is the last piece.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t lf = text.find('\n', from);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(from, end - from));
        from = end;
    }
    return lines;
}

// While in force this process may write no file past `bytes` (a write past it fails as one into a full disk);
// the program keeps the signal such a write raises from ending it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            (void)::setrlimit(RLIMIT_FSIZE, &m_old);
    }
    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

// Where a dialog of the toolkit's own (a native one, whose size the program does not know) is on the screen,
// asked of the toolkit; empty while it is not mapped. UI thread.
wxRect NativeRect(wxDialog* dialog)
{
    using GetWindow = void* (*)(void*);
    using GetOrigin = int (*)(void*, int*, int*);
    using GetLength = int (*)(void*);
    static const auto window = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto origin = reinterpret_cast<GetOrigin>(::dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
    static const auto width = reinterpret_cast<GetLength>(::dlsym(RTLD_DEFAULT, "gdk_window_get_width"));
    static const auto height = reinterpret_cast<GetLength>(::dlsym(RTLD_DEFAULT, "gdk_window_get_height"));
    void* gdk = window && dialog->GetHandle() ? window(dialog->GetHandle()) : nullptr;
    if (!gdk || !origin || !width || !height)
        return {};
    int x = 0, y = 0;
    origin(gdk, &x, &y);
    return wxRect(x, y, width(gdk), height(gdk));
}

// The items of every popup menu the program opens, as it opens them: label and whether it can be chosen; and
// the menu open now.
class MenuRecorder : public wxEventFilter {
public:
    MenuRecorder() { wxEvtHandler::AddFilter(this); }
    ~MenuRecorder() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU_OPEN) {
            if (wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu()) {
                std::vector<std::string> items;
                for (wxMenuItem* item : menu->GetMenuItems())
                    items.push_back(item->IsSeparator() ? std::string("-")
                                                        : item->GetItemLabel().utf8_string() +
                                                              (item->IsEnabled() ? "" : " (grey)"));
                std::lock_guard lock(m_lock);
                m_menus.push_back(items);
                m_open = menu;
            }
        } else if (event.GetEventType() == wxEVT_MENU_CLOSE) {
            std::lock_guard lock(m_lock);
            m_open = nullptr;
        }
        return Event_Skip;
    }
    std::vector<std::vector<std::string>> Menus() const
    {
        std::lock_guard lock(m_lock);
        return m_menus;
    }
    // Where the open menu's item of that label is on the screen, as the toolkit laid it out; empty while it is
    // not. UI thread.
    wxRect ItemRect(const std::string& label) const
    {
        using GetWindow = void* (*)(void*);
        using GetAllocation = void (*)(void*, wxRect*);
        using GetOrigin = int (*)(void*, int*, int*);
        static const auto window = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        static const auto allocation =
            reinterpret_cast<GetAllocation>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
        static const auto origin = reinterpret_cast<GetOrigin>(::dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
        std::lock_guard lock(m_lock);
        if (!m_open || !window || !allocation || !origin)
            return {};
        for (wxMenuItem* item : m_open->GetMenuItems()) {
            if (item->GetItemLabel().utf8_string() != label || !item->GetMenuItem())
                continue;
            void* gdk = window(item->GetMenuItem());
            if (!gdk)
                return {};
            wxRect rect;  // laid out as the toolkit's own rectangle: x, y, width, height
            allocation(item->GetMenuItem(), &rect);
            int x = 0, y = 0;
            origin(gdk, &x, &y);
            return wxRect(x + rect.x, y + rect.y, rect.width, rect.height);
        }
        return {};
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::vector<std::string>> m_menus;
    wxMenu* m_open = nullptr;
};

class TerminalCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(driver.Ready());
        ASSERT_TRUE(g_sim);
        g_app->m_answers.Clear();
    }

    // The module answers as the profile says.
    static void Module(modemsim::HomeModuleProfile profile)
    {
        g_sim->ClearScenario();
        g_home = std::make_unique<modemsim::HomeModule>(std::move(profile));
        g_home->Install(*g_sim);
        g_sim->ClearRecords();
    }
    static bool Connected() { return test::OnUi([] { return g_pMainView && g_pMainView->SerialPort(); }); }
    static bool Idle() { return g_app->m_bBusy.load() == 0; }
    wxWindow* HomeWindow(int id)
    {
        CHomePanel* home = driver.Home();
        return test::OnUi([home, id] { return home ? home->FindWindow(id) : nullptr; });
    }
    // Home's "Connect to module" with the automatic initialisation off, clicked as a user does it.
    void Connect()
    {
        if (Connected())
            return;
        auto* autoInit = static_cast<wxCheckBox*>(HomeWindow(CHomePanel::IDC_AUTO_INIT));
        ASSERT_NE(autoInit, nullptr);
        if (test::OnUi([autoInit] { return autoInit->GetValue(); })) {
            driver.ClickWindow([autoInit] { return autoInit; });
            ASSERT_TRUE(test::WaitUntil([autoInit] { return !autoInit->GetValue(); }));
        }
        driver.ClickWindow([this] { return HomeWindow(CHomePanel::IDC_CONNECT); });
        ASSERT_TRUE(test::WaitUntil([] { return Connected() && g_app->m_bPortConnected.load() != 0 && Idle(); }));
    }
    void Disconnect()
    {
        if (!Connected())
            return;
        driver.ClickWindow([this] { return HomeWindow(CHomePanel::IDC_DISCONNECT); });
        ASSERT_TRUE(test::WaitUntil([] { return !Connected(); }));
    }
    // Waits until the view shows `part` once more than `before` held it, and its update (with the data log's
    // write) has run.
    void WaitShown(const std::string& part, const std::string& before)
    {
        auto count = [&part](const std::string& text) {
            std::size_t n = 0;
            for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
                ++n;
            return n;
        };
        const std::size_t had = count(before);
        ASSERT_TRUE(test::WaitUntil([&] { return count(driver.ViewText()) > had; })) << driver.ViewText();
        ASSERT_TRUE(test::OnUi([] { return true; }));
    }
    // A command of the display's own (as its menu or a key table sends it to the display control).
    void DisplayCommand(int id)
    {
        test::OnUi([id] {
            g_pMainFrame->CallAfter([id] {
                wxCommandEvent command(wxEVT_MENU, id);
                g_pDisplayView->DisplayCtrl()->GetEventHandler()->ProcessEvent(command);
            });
            return true;
        });
        ASSERT_TRUE(test::OnUi([] { return true; }));
    }
    // The clipboard's text; the toolkit hands line ends over as LF.
    static std::string Clipboard()
    {
        return test::OnUi([] {
            std::string text = "<no clipboard>";
            if (wxTheClipboard->Open()) {
                wxTextDataObject data;
                if (wxTheClipboard->GetData(data)) {
                    text = data.GetText().utf8_string();
                    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
                }
                wxTheClipboard->Close();
            }
            return text;
        });
    }
    static void SetClipboard(const std::string& text)
    {
        test::OnUi([text] {
            if (wxTheClipboard->Open()) {
                wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
                wxTheClipboard->Close();
            }
            return true;
        });
    }

    test::ShellDriver driver{*g_app};
};

// The module's lines reach the log in the blocks the port delivers (an echo in three); the log's disk takes k
// more bytes. Whatever k, the log keeps only whole lines of what the window showed, in their order, and says
// so once per outage; once there is room again the next line begins on a line of its own after the last whole
// one.
TEST_F(TerminalCore, ALineOfTheModuleGoesIntoTheDataLogWholeOrNotAtAll)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::filesystem::path file = g_logDir / kLastLogName;
    const std::string told = DataLogWriteFailedText(file);
    const std::vector<std::string> blocks = {"AT+C", "GMR\r", "\r\n+CGMR: V1.0.3\r\n", "\r\nOK\r\n"};
    std::string session;
    for (const std::string& block : blocks)
        session += block;
    const std::vector<std::string> sessionLines = Lines(session);

    int outages = 0;
    for (long room : {1L, 5L, 30L, 0L}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " more bytes");
        const std::string fileBefore = ReadAll(file);
        ASSERT_FALSE(fileBefore.empty());
        ASSERT_EQ(fileBefore.back(), '\n');
        const std::string viewBefore = driver.ViewText();
        {
            FileSizeLimit disk(fileBefore.size() + static_cast<std::size_t>(room));
            ASSERT_TRUE(disk.Ok());
            for (const std::string& block : blocks)
                g_sim->InjectRaw(block, 100ms);
            ASSERT_NO_FATAL_FAILURE(WaitShown("+CGMR: V1.0.3\r\n\r\nOK\r\n", viewBefore));
            ++outages;
            ASSERT_TRUE(test::WaitUntil([&] { return driver.MessagesHolding(told).size() == std::size_t(outages); }))
                << "the outage was not told";
        }
        const std::string fileAfter = ReadAll(file);
        ASSERT_GE(fileAfter.size(), fileBefore.size());
        EXPECT_EQ(fileAfter.substr(0, fileBefore.size()), fileBefore) << "a line logged before was cut";
        const std::string added = fileAfter.substr(fileBefore.size());
        // Whole lines of the session, in their order, nothing else.
        auto shown = sessionLines.begin();
        for (const std::string& line : Lines(added)) {
            EXPECT_EQ(line.back(), '\n') << "a piece of a line: " << line;
            shown = std::find(shown, sessionLines.end(), line);
            ASSERT_NE(shown, sessionLines.end()) << "not a line the window showed in this place: " << line;
            ++shown;
        }
        if (room == 30) {
            EXPECT_FALSE(added.empty()) << "no whole line found the room it had";
        }
        if (room <= 1) {
            EXPECT_TRUE(added.empty()) << added;
        }

        // Room again: the next line follows the last whole one, on a line of its own; the outage is over.
        const std::string again = "\r\n+ROOM: " + std::to_string(room) + " whole again\r\n";
        const std::string shownBefore = driver.ViewText();
        g_sim->InjectRaw(again);
        ASSERT_NO_FATAL_FAILURE(WaitShown(again, shownBefore));
        EXPECT_EQ(ReadAll(file), fileAfter + again);
        EXPECT_EQ(driver.MessagesHolding(told).size(), std::size_t(outages)) << "told twice in one outage";
    }
    for (const std::string& text : driver.MessagesHolding(told))
        EXPECT_NE(text.find(file.string() + ": File too large"), std::string::npos) << text;
}

// The Home page's three queries against a module that fails one step at a time: each failure is told once
// with its step's message and the page is free again; the SIM card query of a ready SIM fills its labels and
// hands the SIM's network to the TCP/UDP and PPP pages, whose APN the catalogue gives.
TEST_F(TerminalCore, HomeInformationFailuresAreToldAndTheSimQueryFillsTheDataPages)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const struct {
        const char* failing;  // the command (a pattern) answered with ERROR
        const char* silent;   // the command not answered at all
        int button;
        const char* message;
    } cases[] = {
        {"ATI", nullptr, CHomePanel::IDC_MODULE_INFO, "Fail to get module information!"},
        {R"(AT\+CSQ)", nullptr, CHomePanel::IDC_REG_INFO, "Fail to query current signal quality!"},
        {R"(AT\+CREG\?)", nullptr, CHomePanel::IDC_REG_INFO, "Fail to get network information!"},
        {R"(AT\+CGREG\?)", nullptr, CHomePanel::IDC_REG_INFO, "Fail to register the network !"},
        {nullptr, R"(AT\+COPS\?)", CHomePanel::IDC_REG_INFO, "Fail to query current Network Operator!"},
        {R"(AT\+JCCID)", nullptr, CHomePanel::IDC_SIM_INFO, "Fail to query ICCID number of SIM card!"},
        {R"(AT\+CIMI)", nullptr, CHomePanel::IDC_SIM_INFO, "Fail to query the IMSI of SIM card!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        modemsim::HomeModuleProfile profile;
        if (c.failing)
            profile.failing = {c.failing};
        if (c.silent)
            profile.silent = {c.silent};
        Module(profile);
        g_app->m_answers.Clear();
        driver.ClickWindow([&] { return HomeWindow(c.button); });
        ASSERT_TRUE(driver.WaitForMessage(c.message));
        ASSERT_TRUE(test::WaitUntil([] { return Idle(); }));
        EXPECT_EQ(driver.Messages(), std::vector<std::string>{c.message});
        if (std::string(c.message) == "Fail to query current signal quality!") {
            const auto commands = g_sim->Commands();
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+CSQ"), 10);
        }
    }

    // A ready SIM: ICCID and IMSI shown, the network's APN in both data pages.
    modemsim::HomeModuleProfile ready;
    ready.imsi = "310260123456789";
    ready.iccid = "89014103211118510720";
    Module(ready);
    g_app->m_answers.Clear();
    test::OnUi([] {
        for (PageKind kind : {PageKind::TcpUdp, PageKind::Ppp})
            g_pMainView->Page(kind)->ApnEdit()->ChangeValue("");
        return true;
    });
    driver.ClickWindow([&] { return HomeWindow(CHomePanel::IDC_SIM_INFO); });
    CHomePanel* home = driver.Home();
    ASSERT_TRUE(test::WaitUntil([home] {
        return Idle() && home->Label(kHomeLabelImsi) == "310260123456789";
    }));
    EXPECT_EQ(test::OnUi([home] { return home->Label(kHomeLabelIccid); }), "89014103211118510720");
    EXPECT_EQ(test::OnUi([] { return g_app->m_strMcc + "/" + g_app->m_strMnc; }), "310/260");
    for (PageKind kind : {PageKind::TcpUdp, PageKind::Ppp})
        EXPECT_TRUE(test::WaitUntil([kind] {
            return g_pMainView->Page(kind)->ApnEdit()->GetValue().utf8_string() == kShippedApn;
        })) << static_cast<int>(kind);
    EXPECT_TRUE(driver.Messages().empty()) << driver.Messages().front();
}

// Connect while no thread can be started: the monitor's failure is told, the port is let go (Connect shows
// again, nothing counts as connected), and the next Connect, with room again, opens it.
TEST_F(TerminalCore, AMonitorThreadThatCannotStartIsToldAndTheNextConnectWorks)
{
    ASSERT_NO_FATAL_FAILURE(Disconnect());
    Module(modemsim::HomeModuleProfile{});
    auto* autoInit = static_cast<wxCheckBox*>(HomeWindow(CHomePanel::IDC_AUTO_INIT));
    ASSERT_FALSE(test::OnUi([autoInit] { return autoInit->GetValue(); }));
    {
        // No room for a new thread's stack: new threads get a stack larger than any one the C library keeps
        // for reuse, and the process may map little more than it has.
        constexpr std::size_t kStack = std::size_t(256) << 20;
        test::DefaultThreadStack large(kStack);
        ASSERT_TRUE(large.Ok());
        test::AddressSpaceLimit limit(kStack / 4);
        ASSERT_TRUE(limit.Ok());
        driver.ClickWindow([this] { return HomeWindow(CHomePanel::IDC_CONNECT); });
        const bool told = driver.WaitForMessage("The monitor thread of serial port start failed!");
        limit.Lift();
        ASSERT_TRUE(told) << (driver.Messages().empty() ? std::string("no message") : driver.Messages().front());
    }
    EXPECT_EQ(driver.Messages(), std::vector<std::string>{"The monitor thread of serial port start failed!"});
    EXPECT_FALSE(Connected());
    EXPECT_EQ(g_app->m_bPortConnected.load(), 0);
    EXPECT_TRUE(test::OnUi([this] { return HomeWindow(CHomePanel::IDC_CONNECT)->IsShown(); }));

    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t before = g_sim->Commands().size();
    test::OnUi([] {
        g_pMainView->SendCommand("AT+CSQ", 0, true);
        return true;
    });
    ASSERT_TRUE(g_sim->WaitForCommands(before + 1, 10s));
    EXPECT_EQ(driver.Messages().size(), 1u);
}

// The application object's busy test while a Home page query runs, and the family subtypes that the automatic
// initialisation's identification sets: "XA" in the Revision text is family 0's subtype 1; "RZ" is family 2's
// subtype 0, and on a program started for family 0 the mismatch is told.
TEST_F(TerminalCore, TheApplicationTellsBusyAndKeepsTheSubtypesTheModuleIsIdentifiedBy)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Module(modemsim::HomeModuleProfile::Family(0, 0));
    EXPECT_EQ(test::OnUi([] { return g_app->IsBusy(); }), 0);
    g_sim->HoldInput(true);
    driver.ClickWindow([this] { return HomeWindow(CHomePanel::IDC_MODULE_INFO); });
    EXPECT_TRUE(test::WaitUntil([] { return g_app->IsBusy() == 1; }));
    g_sim->HoldInput(false);
    EXPECT_TRUE(test::WaitUntil([] { return g_app->IsBusy() == 0; }));
    ASSERT_NO_FATAL_FAILURE(Disconnect());

    const struct {
        int family, subtype;
        std::function<int()> read;
        std::vector<std::string> told;
    } cases[] = {
        {0, 1, [] { return COrvantaApp::GetFamily0Subtype(); }, {}},
        {2, 0, [] { return COrvantaApp::GetFamily2Subtype(); }, {AtJobQueue::kModelMismatchText}},
    };
    auto* autoInit = static_cast<wxCheckBox*>(HomeWindow(CHomePanel::IDC_AUTO_INIT));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        test::OnUi([] {
            COrvantaApp::SetFamily0Subtype(7);
            COrvantaApp::SetFamily2Subtype(7);
            return true;
        });
        Module(modemsim::HomeModuleProfile::Family(c.family, c.subtype));
        g_app->m_answers.Clear();
        if (!test::OnUi([autoInit] { return autoInit->GetValue(); })) {
            driver.ClickWindow([autoInit] { return autoInit; });
            ASSERT_TRUE(test::WaitUntil([autoInit] { return autoInit->GetValue(); }));
        }
        driver.ClickWindow([this] { return HomeWindow(CHomePanel::IDC_CONNECT); });
        const auto commands = [] { return g_sim->Commands(); };
        ASSERT_TRUE(test::WaitUntil([&] {
            const auto sent = commands();
            return Idle() && std::find(sent.begin(), sent.end(), "AT+COPS?") != sent.end();
        }));
        EXPECT_EQ(test::OnUi([&c] { return c.read(); }), c.subtype);
        if (!c.told.empty()) {
            EXPECT_TRUE(driver.WaitForMessage(c.told.front()));
        }
        EXPECT_EQ(driver.Messages(), c.told);
        ASSERT_NO_FATAL_FAILURE(Disconnect());
    }
    ASSERT_NO_FATAL_FAILURE(Connect());  // leaves the automatic initialisation off
}

// The display's own commands as they reach it (Undo takes the newest text off, Cut copies, Paste adds nothing,
// Clear all, Select all, Font) and its right-click menu ("C&opy" grey without a selection). Neither touches
// the data log.
TEST_F(TerminalCore, TheDisplaysOwnCommandsAndItsMenu)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::filesystem::path file = g_logDir / kLastLogName;
    DisplayCommand(CTestView2::ID_TERMINAL_CLEAR_ALL);
    ASSERT_EQ(driver.ViewText(), "");
    for (const char* text : {"first\r\n", "second\r\n"}) {
        const std::string before = driver.ViewText();
        g_sim->InjectRaw(text);
        ASSERT_NO_FATAL_FAILURE(WaitShown(text, before));
    }
    ASSERT_EQ(driver.ViewText(), "first\r\nsecond\r\n");
    const std::string logged = ReadAll(file);
    ASSERT_EQ(logged.substr(logged.size() - 15), "first\r\nsecond\r\n");

    DisplayCommand(CTestView2::ID_TERMINAL_UNDO);
    EXPECT_EQ(driver.ViewText(), "first\r\n");
    EXPECT_EQ(test::OnUi([] { return g_pDisplayView->DisplayCtrl()->GetText().utf8_string(); }), "first\r\n");
    DisplayCommand(CTestView2::ID_TERMINAL_UNDO);
    DisplayCommand(CTestView2::ID_TERMINAL_UNDO);  // nothing left to take off
    EXPECT_EQ(driver.ViewText(), "");
    g_sim->InjectRaw("again\r\n");
    ASSERT_NO_FATAL_FAILURE(WaitShown("again\r\n", ""));
    EXPECT_EQ(test::OnUi([] { return g_pDisplayView->DisplayCtrl()->GetText().utf8_string(); }), "again\r\n");

    SetClipboard("before");
    DisplayCommand(CTestView2::ID_TERMINAL_SELECT_ALL);
    DisplayCommand(CTestView2::ID_TERMINAL_CUT);
    EXPECT_EQ(Clipboard(), "again\n");
    DisplayCommand(CTestView2::ID_TERMINAL_PASTE);
    EXPECT_EQ(driver.ViewText(), "again\r\n") << "the read-only display changed";
    EXPECT_EQ(test::OnUi([] { return g_pDisplayView->DisplayCtrl()->GetText().utf8_string(); }), "again\r\n");

    (void)test::ShownModal();  // the native dialogs are watched from here on
    DisplayCommand(CTestView2::ID_TERMINAL_FONT);
    wxDialog* font = test::WaitForModal();
    ASSERT_NE(font, nullptr);
    // The toolkit's own font dialog: the keys go where the pointer is, onto the dialog where it really is.
    ASSERT_TRUE(test::WaitUntil([font] { return !NativeRect(font).IsEmpty(); }));
    const wxRect rect = test::OnUi([font] { return NativeRect(font); });
    ASSERT_TRUE(test::MovePointerTo(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([font] { return test::ShownModal() != font; })) << "Escape left the font dialog open";

    // The right-click menu: without a selection "C&opy" is grey; its items are chosen by their letters.
    MenuRecorder menus;
    wxStyledTextCtrl* display = test::OnUi([] { return g_pDisplayView->DisplayCtrl(); });
    const wxPoint inside = test::OnUi([display] { return display->GetScreenRect().GetPosition() + wxPoint(40, 40); });
    const auto rightClick = [&] {
        ASSERT_TRUE(test::MovePointerTo(inside));
        const std::size_t opened = test::OnUi([] { return test::UiProbe().MenusOpened(); });
        test::OnUi([] {
            test::Simulator().MouseDown(wxMOUSE_BTN_RIGHT);
            test::Simulator().MouseUp(wxMOUSE_BTN_RIGHT);
            return true;
        });
        ASSERT_TRUE(test::WaitUntil([opened] { return test::UiProbe().MenusOpened() > opened; })) << "no menu";
    };
    // An item is clicked as a user clicks it, where the toolkit shows it.
    const auto choose = [&](const std::string& label) {
        wxRect item;
        ASSERT_TRUE(test::WaitUntil([&] {
            item = menus.ItemRect(label);
            return !item.IsEmpty();
        })) << label;
        const std::size_t closed = test::OnUi([] { return test::UiProbe().MenusClosed(); });
        // The hand comes from another item: a menu that opened under the pointer takes a release as the end of
        // the click that opened it until the pointer went from one item to another.
        const std::string other = label == "Select &All" ? "C&lear all" : "Select &All";
        const wxRect from = test::OnUi([&] { return menus.ItemRect(other); });
        ASSERT_FALSE(from.IsEmpty());
        ASSERT_TRUE(test::MovePointerTo(from.GetPosition() + wxPoint(from.width / 2, from.height / 2)));
        ASSERT_TRUE(test::ClickAt(item.GetPosition() + wxPoint(item.width / 2, item.height / 2)));
        ASSERT_TRUE(test::WaitUntil([closed] { return test::UiProbe().MenusClosed() > closed; }));
        ASSERT_TRUE(test::WaitForInputHandled());
    };
    ASSERT_TRUE(test::ClickAt(inside));  // the click takes the selection away
    ASSERT_TRUE(test::WaitUntil([display] { return display->GetSelectionStart() == display->GetSelectionEnd(); }));
    ASSERT_NO_FATAL_FAILURE(rightClick());
    ASSERT_NO_FATAL_FAILURE(choose("Select &All"));
    EXPECT_TRUE(test::WaitUntil([display] {
        return display->GetSelectionStart() == 0 && display->GetSelectionEnd() == display->GetLength();
    }));
    // The terminal's own keys with that selection: Ctrl+C copies it and sends nothing, Ctrl+V pastes nothing
    // and sends nothing; the Ctrl+Z after them is the only byte that reaches the module (which does not echo
    // it here, so the display keeps what it showed).
    ASSERT_TRUE(test::WaitUntil([display] { return wxWindow::FindFocus() == display; }));
    SetClipboard("before");
    const bool echo = g_sim->Echo();
    g_sim->SetEcho(false);
    g_sim->ClearRecords();
    ASSERT_TRUE(test::Key('C', wxMOD_CONTROL));
    EXPECT_TRUE(test::WaitUntil([] { return Clipboard() == "again\n"; })) << Clipboard();
    ASSERT_TRUE(test::Key('V', wxMOD_CONTROL));
    ASSERT_TRUE(test::Key('Z', wxMOD_CONTROL));
    ASSERT_TRUE(g_sim->WaitForReceived(1, std::chrono::seconds(30)));
    EXPECT_EQ(g_sim->Received(), "\x1a");
    g_sim->SetEcho(echo);
    EXPECT_EQ(driver.ViewText(), "again\r\n");
    EXPECT_EQ(test::OnUi([display] { return display->GetText().utf8_string(); }), "again\r\n");
    SetClipboard("before");
    ASSERT_NO_FATAL_FAILURE(rightClick());
    ASSERT_NO_FATAL_FAILURE(choose("C&opy"));
    EXPECT_EQ(Clipboard(), "again\n");
    ASSERT_NO_FATAL_FAILURE(rightClick());
    ASSERT_NO_FATAL_FAILURE(choose("C&lear all"));
    EXPECT_TRUE(test::WaitUntil([this] { return driver.ViewText().empty(); }));
    EXPECT_EQ(test::OnUi([display] { return display->GetLength(); }), 0);
    const std::vector<std::vector<std::string>> seen = menus.Menus();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"C&opy (grey)", "-", "C&lear all", "-", "Select &All"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"C&opy", "-", "C&lear all", "-", "Select &All"}));
    // The data log still holds every text the display showed.
    const std::string now = ReadAll(file);
    EXPECT_EQ(now.substr(0, logged.size()), logged);
    EXPECT_EQ(now.substr(logged.size()), "again\r\n");
}

// The send panel's hidden edit 1049 sends once on Enter; the RTS and DTR boxes: a box that becomes checked
// clears its line, one that becomes unchecked sets it again; with no port a click only leaves the box
// unchecked.
TEST_F(TerminalCore, SendPanelSpareEditAndItsLineBoxes)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Module(modemsim::HomeModuleProfile{});
    CSendPanel* panel = test::OnUi([] { return g_pMainFrame->SendPanel(); });
    ASSERT_TRUE(test::TypeInto(panel->CommandField(), "AT+CSQ"));
    auto* spare = static_cast<wxTextCtrl*>(test::OnUi([panel] { return panel->FindWindow(CSendPanel::IDC_COMMAND_SPARE); }));
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(test::OnUi([spare] { return spare->IsShown(); }));
    // Shown by the test, as nothing in the program shows it.
    test::OnUi([panel, spare] {
        spare->Show();
        panel->Layout();
        return true;
    });
    ASSERT_TRUE(test::WaitForLayout(panel));
    driver.ClickWindow([spare] { return spare; });
    ASSERT_TRUE(test::WaitUntil([spare] { return wxWindow::FindFocus() == spare; }));
    driver.Key(WXK_RETURN);
    ASSERT_TRUE(g_sim->WaitForCommands(1, 10s));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(g_sim->Commands(), std::vector<std::string>{"AT+CSQ"});
    test::OnUi([panel, spare] {
        spare->Hide();
        panel->Layout();
        return true;
    });

    const std::string device = g_sim->SlavePath();
    const struct {
        int id;
        int line;
    } boxes[] = {{CSendPanel::IDC_RTS, TIOCM_RTS}, {CSendPanel::IDC_DTR, TIOCM_DTR}};
    // Each box clicked on, then each clicked off (a second press on the same box at once would be a double
    // click, which the panel's boxes take as one click).
    for (int on : {1, 0}) {
        for (const auto& b : boxes) {
            SCOPED_TRACE(std::to_string(b.id) + (on ? " on" : " off"));
            auto* box =
                static_cast<controls::CIconButton*>(test::OnUi([panel, &b] { return panel->FindWindow(b.id); }));
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(test::OnUi([box] { return box->GetCheck(); }), 1 - on);
            ASSERT_EQ((modemsim::PtyModemLines(device) & b.line) != 0, on == 1) << "the line was not as the box says";
            driver.ClickWindow([box] { return box; });
            ASSERT_TRUE(test::WaitUntil([box, on] { return box->GetCheck() == on; }));
            EXPECT_TRUE(test::WaitUntil([&] { return ((modemsim::PtyModemLines(device) & b.line) != 0) == (on == 0); }))
                << (on ? "a checked box did not clear its line" : "an unchecked box did not set its line");
        }
    }

    ASSERT_NO_FATAL_FAILURE(Disconnect());
    const int lines = modemsim::PtyModemLines(device);
    for (const auto& b : boxes) {
        auto* box = static_cast<controls::CIconButton*>(test::OnUi([panel, &b] { return panel->FindWindow(b.id); }));
        driver.ClickWindow([box] { return box; });
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_TRUE(test::HoldsThroughout([box] { return box->GetCheck() == 0; }, 200ms)) << b.id;
    }
    EXPECT_EQ(modemsim::PtyModemLines(device), lines);
    EXPECT_TRUE(driver.Messages().empty());
    ASSERT_NO_FATAL_FAILURE(Connect());
}

// The favourites dialog, opened by a double click into the command field: Modify before a row was clicked asks
// for one; Add writes the command's section (twice the same command: two rows, one section); Delete removes
// the clicked row's section and moves the rows below up, so Modify without a new click changes the row that
// moved into its place and renames its section; a double click takes a row's command into the field.
TEST_F(TerminalCore, FavouritesAreAddedDeletedAndModifiedInTheirDialog)
{
    const std::filesystem::path ini = g_paramDir / "ModuleName_null.ini";
    std::filesystem::remove(ini);
    CSendPanel* panel = test::OnUi([] { return g_pMainFrame->SendPanel(); });
    wxTextCtrl* field = panel->CommandField();
    ASSERT_TRUE(test::MovePointerTo(test::OnUi([field] { return field->GetScreenRect().GetPosition() + wxPoint(10, 10); })));
    ASSERT_TRUE(test::DoubleClickHere());
    auto* dialog = test::WaitForModalOf<CAtCommandSelectDlg>();
    ASSERT_NE(dialog, nullptr);
    auto edit = [dialog](int id) { return test::OnUi([dialog, id] { return dialog->Edit(id); }); };
    auto button = [dialog](int id) { return test::OnUi([dialog, id] { return dialog->FindWindow(id); }); };
    auto rows = [dialog] {
        return test::OnUi([dialog] {
            std::vector<std::string> shown;
            auto* list = dialog->List();
            for (int row = 0; row < list->GetItemCount(); ++row)
                shown.push_back(list->GetItemText(row, 0).utf8_string() + "|" + list->GetItemText(row, 1).utf8_string() +
                                "|" + list->GetItemText(row, 2).utf8_string());
            return shown;
        });
    };
    auto fill = [&](const std::string& command, bool withEnter, const std::string& comment) {
        ASSERT_TRUE(test::TypeInto(static_cast<wxTextCtrl*>(edit(CAtCommandSelectDlg::IDC_COMMAND)), command));
        ASSERT_TRUE(test::TypeInto(static_cast<wxTextCtrl*>(edit(CAtCommandSelectDlg::IDC_COMMENT)), comment));
        auto* check = static_cast<wxCheckBox*>(edit(CAtCommandSelectDlg::IDC_WITH_ENTER));
        if (test::OnUi([check] { return check->GetValue(); }) != withEnter) {
            ASSERT_TRUE(test::Click(check));
            ASSERT_TRUE(test::WaitUntil([check, withEnter] { return check->GetValue() == withEnter; }));
        }
    };
    auto clickRow = [&](int row) {
        ASSERT_TRUE(test::ClickAt(test::OnUi([dialog, row] {
            wxRect rect;
            dialog->List()->GetItemRect(row, rect);
            return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
        })));
        ASSERT_TRUE(test::WaitUntil([dialog, row] { return dialog->m_nSelectedRow == row; }));
    };
    auto press = [&](int id) {
        ASSERT_TRUE(test::Click(button(id)));
        ASSERT_TRUE(test::WaitForInputHandled());
    };

    ASSERT_NO_FATAL_FAILURE(press(CAtCommandSelectDlg::IDC_MODIFY));
    ASSERT_TRUE(driver.WaitForMessage(CAtCommandSelectDlg::kSelectFirstText));
    EXPECT_TRUE(rows().empty());

    ASSERT_NO_FATAL_FAILURE(fill("AT+CSQ", true, "signal"));
    ASSERT_NO_FATAL_FAILURE(press(CAtCommandSelectDlg::IDC_ADD));
    ASSERT_NO_FATAL_FAILURE(press(CAtCommandSelectDlg::IDC_ADD));
    ASSERT_NO_FATAL_FAILURE(fill("ATI", false, "identity"));
    ASSERT_NO_FATAL_FAILURE(press(CAtCommandSelectDlg::IDC_ADD));
    ASSERT_TRUE(test::WaitUntil([&] { return rows().size() == 3; }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"AT+CSQ|1|signal", "AT+CSQ|1|signal", "ATI|0|identity"}));
    EXPECT_EQ(ReadAll(ini).find("[AT+CSQ]"), ReadAll(ini).rfind("[AT+CSQ]")) << "one section for the command";
    EXPECT_EQ(ReadProfileString(ini, "ATI", "comment", "-"), "identity");

    // Delete the second row: the command's section goes, the rows below move up.
    ASSERT_NO_FATAL_FAILURE(clickRow(1));
    ASSERT_NO_FATAL_FAILURE(press(CAtCommandSelectDlg::IDC_DELETE));
    ASSERT_TRUE(test::WaitUntil([&] { return rows().size() == 2; }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"AT+CSQ|1|signal", "ATI|0|identity"}));
    EXPECT_EQ(ReadAll(ini).find("[AT+CSQ]"), std::string::npos);
    // Modify without a new click: the row now in the deleted one's place (ATI) is renamed.
    ASSERT_NO_FATAL_FAILURE(fill("AT+CGMI", true, "maker"));
    ASSERT_NO_FATAL_FAILURE(press(CAtCommandSelectDlg::IDC_MODIFY));
    ASSERT_TRUE(test::WaitUntil([&] { return rows().back() == "AT+CGMI|1|maker"; }));
    EXPECT_EQ(rows().front(), "AT+CSQ|1|signal");
    EXPECT_EQ(ReadAll(ini).find("[ATI]"), std::string::npos);
    EXPECT_EQ(ReadProfileString(ini, "AT+CGMI", "carriage return", "-"), "1");
    EXPECT_EQ(ReadProfileString(ini, "AT+CGMI", "comment", "-"), "maker");

    // A double click on the row takes its command into the field.
    const wxPoint row1 = test::OnUi([dialog] {
        wxRect rect;
        dialog->List()->GetItemRect(1, rect);
        return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2));
    });
    ASSERT_TRUE(test::MovePointerTo(row1));
    ASSERT_TRUE(test::DoubleClickHere());
    ASSERT_TRUE(test::WaitUntil([] { return test::FindTopLevel<CAtCommandSelectDlg>() == nullptr; }));
    EXPECT_EQ(test::OnUi([field] { return field->GetValue().utf8_string(); }), "AT+CGMI");
    EXPECT_EQ(driver.Messages(), std::vector<std::string>{CAtCommandSelectDlg::kSelectFirstText});
}

// The outlook bar's inside colour comes from sysparam.ini (10, 20, 30 here, not the built-in 66, 92, 132) as the
// program starts: a bar made in the program's window afterwards is painted in it.
TEST_F(TerminalCore, AnOutlookBarTakesTheColourOfTheSettingsFileAtStart)
{
    const wxColour inside = test::OnUi([] {
        auto* bar = new controls::CGfxOutBarCtrl(wxTheApp->GetTopWindow(), wxID_ANY, wxPoint(0, 0), wxSize(120, 200));
        bar->SelectFolder(bar->AppendFolder("One", 0));
        wxBitmap shot(bar->GetClientSize());
        {
            wxMemoryDC dc(shot);
            bar->Render(dc);
        }
        const wxImage image = shot.ConvertToImage();
        const int x = bar->GetClientSize().x - 3, y = bar->BandRect(0).bottom + 3;
        bar->Destroy();
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    });
    EXPECT_EQ(inside, wxColour(10, 20, 30));
}

// System parameters set: the hidden controls hold their stored values, other than the defaults, and Save
// writes them back as they were; "Show maximized window when start" disables the width and height and enables
// them again; "..." opens the folder browser under its title, where CANCEL keeps the folder and OK takes the
// selected one.
TEST_F(TerminalCore, SystemParametersKeepTheirHiddenValuesAndFollowTheirBoxes)
{
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    driver.ClickTool(1);  // System parameters set
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
    CSysParamDlg* d = dialog();
    const auto shownAndValue = [d](int id) {
        return test::OnUi([d, id] {
            wxWindow* w = d->FindWindow(id);
            std::string value = "?";
            if (auto* box = dynamic_cast<wxCheckBox*>(w))
                value = box->GetValue() ? "1" : "0";
            else if (auto* text = dynamic_cast<wxTextCtrl*>(w))
                value = text->GetValue().utf8_string();
            else if (auto* picker = dynamic_cast<controls::CColorPickerButton*>(w))
                value = picker->GetColorText();
            return std::string(w && w->IsShown() ? "shown " : "hidden ") + value;
        });
    };
    const struct {
        int id;
        const char* seen;
    } hidden[] = {
        {CSysParamDlg::IDC_LEFTBAR_COLOUR, "hidden #0A141E"},
        {CSysParamDlg::IDC_SHOW_RECEIVED, "hidden 1"},
        {CSysParamDlg::IDC_SHOW_LEFTVIEW, "hidden 1"},
        {CSysParamDlg::IDC_OLD_MCU, "hidden 1"},
        {CSysParamDlg::IDC_PORTBUFFER, "hidden 4096"},
    };
    for (const auto& h : hidden)
        EXPECT_EQ(shownAndValue(h.id), h.seen) << h.id;

    // The maximised box and the size edits.
    const auto sizeEnabled = [d] {
        return test::OnUi([d] {
            return std::make_pair(d->FindWindow(CSysParamDlg::IDC_WIDTH)->IsEnabled(),
                                  d->FindWindow(CSysParamDlg::IDC_HEIGHT)->IsEnabled());
        });
    };
    EXPECT_EQ(sizeEnabled(), std::make_pair(true, true));
    for (bool maximised : {true, false}) {
        driver.ClickWindow([d] { return d->FindWindow(CSysParamDlg::IDC_MAXIMIZED); });
        ASSERT_TRUE(test::WaitUntil([&] { return d->Check(CSysParamDlg::IDC_MAXIMIZED)->GetValue() == maximised; }));
        EXPECT_EQ(sizeEnabled(), std::make_pair(!maximised, !maximised));
    }

    // "..." and the folder browser: CANCEL keeps the folder, OK takes the one selected.
    const std::string folder = test::OnUi([d] { return d->Edit(CSysParamDlg::IDC_LOGPATH)->GetValue().utf8_string(); });
    for (int id : {static_cast<int>(wxID_CANCEL), static_cast<int>(wxID_OK)}) {
        driver.ClickWindow([d] { return d->FindWindow(CSysParamDlg::IDC_BROWSE); });
        auto* browser = test::WaitForModalOf<CBrowseFolderDialog>();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(test::OnUi([browser] { return browser->GetTitle().utf8_string(); }), "Browse folder");
        EXPECT_TRUE(test::OnUi([browser] {
            for (wxWindow* child : browser->GetChildren())
                if (child->GetLabel() == "Please select the file path:")
                    return child->IsShown();
            return false;
        }));
        const std::string selected = test::OnUi([browser] { return browser->StatusText().utf8_string(); });
        EXPECT_FALSE(selected.empty());
        driver.ClickWindow([browser, id] { return browser->FindWindow(id); });
        ASSERT_TRUE(test::WaitUntil([] { return test::FindTopLevel<CBrowseFolderDialog>() == nullptr; }));
        EXPECT_EQ(test::OnUi([d] { return d->Edit(CSysParamDlg::IDC_LOGPATH)->GetValue().utf8_string(); }),
                  id == wxID_CANCEL ? folder : selected);
    }
    // The log stays where it was.
    ASSERT_TRUE(test::TypeInto(d->Edit(CSysParamDlg::IDC_LOGPATH), folder));

    // Save: the hidden values go back into the file as they were.
    driver.ClickWindow([d] { return d->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(driver.WaitForMessage(CSysParamDlg::kSavedText));
    const auto sysparam = g_paramDir / "sysparam.ini";
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } saved[] = {
        {"leftcontrolbar", "leftbarColor_r", "10"}, {"leftcontrolbar", "leftbarColor_g", "20"},
        {"leftcontrolbar", "leftbarColor_b", "30"}, {"commSRdata", "showreceivedata", "1"},
        {"startset", "showleftview", "1"},          {"function", "useoldmcu", "1"},
        {"commSRdata", "portbuffer", "4096"},       {"sysparam", "logpath", nullptr},
    };
    for (const auto& s : saved)
        EXPECT_EQ(ReadProfileString(sysparam, s.section, s.key, "-"), s.value ? s.value : folder) << s.key;
    driver.ClickWindow([d] { return d->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    const int rc = corv::test::RunProgramTests(argc, argv, 0, corv::g_app, [](const corv::test::ProgramFolders& folders) {
        corv::g_paramDir = folders.paramDir;
        corv::g_sim = corv::test::StoredModule(folders, corv::kPortNr);
        if (!corv::g_sim)
            return false;
        std::error_code ec;
        std::filesystem::copy_file(CORV_SHIPPED_APN_DB, folders.paramDir / "APN.db", ec);
        if (ec)
            return false;
        // Logging on, continuing the last file (whole lines), with a size limit far above what the tests show.
        corv::g_logDir = folders.userDir / "logs";
        std::filesystem::create_directories(corv::g_logDir, ec);
        {
            std::ofstream log(corv::g_logDir / corv::kLastLogName, std::ios::binary);
            const std::string line = "[2020-01-01 00:00:00:000_R:] a line of an earlier run\r\n";
            for (std::size_t n = 0; n < corv::kLogFill; n += line.size())
                log << line;
            if (!log.flush())
                return false;
        }
        std::ofstream(folders.paramDir / corv::kLastLogNameFile) << corv::kLastLogName;
        const auto sysparam = folders.paramDir / "sysparam.ini";
        bool written = true;
        for (auto [section, key, value] : std::initializer_list<std::tuple<const char*, const char*, std::string>>{
                 {"sysparam", "savelog", "1"},
                 {"sysparam", "logpath", corv::g_logDir.string()},
                 {"sysparam", "logfilesize_limited", "2000000000"},
                 {"leftcontrolbar", "leftbarColor_r", "10"},
                 {"leftcontrolbar", "leftbarColor_g", "20"},
                 {"leftcontrolbar", "leftbarColor_b", "30"},
                 {"commSRdata", "showreceivedata", "1"},
                 {"startset", "showleftview", "1"},
                 {"function", "useoldmcu", "1"},
                 {"commSRdata", "portbuffer", "4096"},
             })
            written = written && corv::WriteProfileString(sysparam, section, key, value).ok();
        return written;
    });
    corv::g_sim.reset();
    return rc;
}
