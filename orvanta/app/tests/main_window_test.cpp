// The main window of each module family under the display of the test run: its panes and columns, every page
// chosen from the page bar, refusals while a context is active, the title bar's ring blink and status text
// from a worker, the splitter's bar rules and the edits of the status bar.
#include "orvanta/app/main_frame.h"
#include "orvanta/app/outbar_view.h"
#include "orvanta/app/page_host.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/databases/ui/atcommand_panel.h"
#include "orvanta/app/tests/frame_test_state.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/app/tests/page_bar_clicks.h"
#include "orvanta/controls/ui/color_edit.h"
#include "orvanta/controls/ui/digit_edit.h"
#include "orvanta/controls/ui/flat_splitter.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/page_sets.h"
#include "platform/tests/env_guard.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <thread>

namespace corv {
namespace {

struct FrameFixture : ::testing::Test, test::FrameTestState {
    wxUIActionSimulator& sim = test::Simulator();

    void Open(int family)
    {
        OpenFrame(Context(family));
        test::WaitForInputHandled();
    }
    void TearDown() override { CloseFrame(); }

    // Clicks the page bar item with the mouse, through the display server, and waits until the toolkit has laid
    // out what the click showed.
    void ClickPageBarItem(int index)
    {
        test::ClickPageBarItem(frame, index);
        ASSERT_TRUE(test::WaitForLayout(frame));
    }

    // Moves the mouse to (x, 100) of the splitter and presses, moves or releases the left button there.
    void MouseOnSplitter(wxEventType type, int x)
    {
        const wxPoint at = CallOnUi([this, x] { return frame->Splitter()->ClientToScreen(wxPoint(x, 100)); }).value_or(wxPoint());
        CallOnUi([this, at] { return sim.MouseMove(at); });
        ASSERT_TRUE(test::WaitForPointerAt(at));
        if (type == wxEVT_LEFT_DOWN)
            CallOnUi([this] { return sim.MouseDown(); });
        else if (type == wxEVT_LEFT_UP)
            CallOnUi([this] { return sim.MouseUp(); });
        // The press or release, seen by the server as the pointer's buttons, and handed out here.
        ASSERT_TRUE(test::WaitUntil([type] { return wxGetMouseState().LeftIsDown() == (type != wxEVT_LEFT_UP); }));
        CallOnUi([] { return wxTheApp->Yield(true); });  // hands out what the server made of it (no dialog opens here)
    }

    std::string Pane(int i)
    {
        return CallOnUi([this, i] { return frame->GetStatusBar()->GetStatusText(i).ToStdString(); }).value_or("?");
    }
};

class MainWindowPerFamily : public FrameFixture, public ::testing::WithParamInterface<int> {};

TEST_P(MainWindowPerFamily, ShowsItsPanesAndColumnsAndEveryPageCanBeChosen)
{
    const int family = GetParam();
    Open(family);
    ASSERT_EQ(CallOnUi([this] { return frame->GetStatusBar()->GetFieldsCount(); }).value_or(0), 5);
    EXPECT_EQ(Pane(0), family == 0 ? "Orvanta_GSM" : "Orvanta_UMTS/HSPA");
    EXPECT_EQ(Pane(3), " DSR[0] CTS[0] RI[0] DCD[0]");
    // The clock pane is written by the frame's one-second timer.
    const std::regex clock(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    EXPECT_TRUE(test::WaitUntil([&] { return std::regex_match(Pane(4), clock); })) << Pane(4);

    const auto widths = *CallOnUi([this] {
        CFlatSplitterWnd* s = frame->Splitter();
        return std::array<int, 4>{s->ColumnWidth(0), s->ColumnWidth(1), s->ColumnWidth(2), s->GetClientSize().x};
    });
    EXPECT_EQ(widths[0], 107);
    EXPECT_EQ(widths[1], 440);
    EXPECT_EQ(widths[2], widths[3] - 107 - 440 - 8);

    const auto set = PageSet(family);
    ASSERT_EQ(CallOnUi([this] { return frame->PageBar()->Bar()->GetItemCount(); }).value_or(0),
              static_cast<int>(set.size()));
    // Every page from the last to the first, so that each click is a real switch.
    for (int index = static_cast<int>(set.size()) - 1; index >= 0; --index) {
        SCOPED_TRACE(set[static_cast<std::size_t>(index)].caption);
        ClickPageBarItem(index);
        EXPECT_TRUE(test::WaitUntil([this, index] {
            return CallOnUi([this] { return frame->PageHost()->CurrentPage(); }).value_or(-1) == index;
        }));
        const auto shown = *CallOnUi([this] {
            CTestView1* host = frame->PageHost();
            return std::make_tuple(host->CurrentPage(), host->ShownPage() ? int(host->ShownPage()->Kind()) : -1,
                                   host->TitleBar()->Title(), host->Picture()->IsShown());
        });
        EXPECT_EQ(std::get<0>(shown), index);
        EXPECT_EQ(std::get<1>(shown), int(set[static_cast<std::size_t>(index)].page));
        EXPECT_EQ(std::get<2>(shown), set[static_cast<std::size_t>(index)].caption);
        EXPECT_EQ(std::get<3>(shown), index == 0);
    }
    EXPECT_TRUE(prompt.Texts().empty());

    const auto png = test::TestOutputDir() / ("orvanta_main_window_family" + std::to_string(family) + ".png");
    EXPECT_TRUE(CallOnUi([this, png] { return test::SaveWindowImage(frame, png); }).value_or(false));
}

INSTANTIATE_TEST_SUITE_P(Families, MainWindowPerFamily, ::testing::Values(0, 1, 2));

TEST_F(FrameFixture, PageRequestsAreRefusedWhileAContextIsActive)
{
    Open(0);
    ClickPageBarItem(4);
    flags.m_bPppOnline = 1;
    ClickPageBarItem(0);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Please switch view after disconnecting PPP dial!"});
    flags.m_bPppOnline = 0;
    flags.m_bBusy = 1;
    ClickPageBarItem(0);
    EXPECT_EQ(prompt.Texts().size(), 1u);  // a running task drops the request without a word
    EXPECT_EQ(CallOnUi([this] { return frame->PageHost()->CurrentPage(); }).value_or(-1), 4);
    flags.m_bBusy = 0;

    // The TCP/UDP page's APN: the default fills the empty edit, a text the user typed stays.
    ClickPageBarItem(3);
    auto apn = [this] {
        return CallOnUi([this] {
                   return frame->PageHost()->Page(PageKind::TcpUdp)->ApnEdit()->GetValue().ToStdString();
               }).value_or("?");
    };
    EXPECT_EQ(apn(), "CMNET");
    ASSERT_TRUE(test::TypeInto(*CallOnUi([this] { return frame->PageHost()->Page(PageKind::TcpUdp)->ApnEdit(); }), "my.apn"));
    ClickPageBarItem(0);
    ClickPageBarItem(3);
    EXPECT_EQ(apn(), "my.apn");

    // A click on the page bar beside its items changes nothing.
    ASSERT_TRUE(test::ClickAt(test::OnUi([this] {
        controls::CGfxOutBarCtrl* bar = frame->PageBar()->Bar();
        const controls::Rect icon = bar->IconRect(bar->FirstItem());
        return bar->ClientToScreen(wxPoint(bar->ClientRect().left + 3, (icon.top + icon.bottom) / 2));
    })));
    EXPECT_EQ(CallOnUi([this] { return frame->PageHost()->CurrentPage(); }).value_or(-1), 3);
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const wxColour& c)
{
    auto channel = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

double Contrast(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The title, the status text and the blinking notice are legible on the strip's background, measured on the
// pixels the strip really painted: the strongest contrast within each text's area against the background
// beside it, row by row.
TEST_F(FrameFixture, TitleBarTextsStandOutFromTheirBackground)
{
    Open(1);
    CPageTitleBar* bar = *CallOnUi([] { return g_pPageTitleBar; });
    ASSERT_NE(bar, nullptr);
    CallOnUi([bar] { bar->SetStatusText("(3/20)in testing ..."); });
    CallOnUi([this] { frame->PageHost()->BroadcastLine("RING"); });
    ASSERT_TRUE(test::WaitUntil([bar] { return CallOnUi([bar] { return bar->CallBlinkVisible(); }).value_or(false); }));
    const auto image = *CallOnUi([bar] {
        bar->Refresh();
        bar->Update();
        const wxRect rect = bar->GetScreenRect();
        wxBitmap bitmap(std::min(rect.width, 600), rect.height);
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, bitmap.GetWidth(), rect.height, &screen, rect.x, rect.y);
        memory.SelectObject(wxNullBitmap);
        return std::make_pair(bitmap.ConvertToImage(), bar->CallBlinkVisible());
    });
    ASSERT_TRUE(image.second) << "the notice went dark before the picture was taken";
    const wxImage& img = image.first;
    struct Area {
        const char* name;
        int x0, x1, backgroundX;
    } areas[] = {{"title", 11, 110, 4}, {"status", 151, 300, 146}, {"incoming call notice", 240, 360, 372}};
    for (const Area& a : areas) {
        SCOPED_TRACE(a.name);
        double best = 1.0;
        for (int y = 3; y < std::min(img.GetHeight(), 24); ++y) {
            const wxColour back(img.GetRed(a.backgroundX, y), img.GetGreen(a.backgroundX, y),
                                img.GetBlue(a.backgroundX, y));
            for (int x = a.x0; x < a.x1 && x < img.GetWidth(); ++x)
                best = std::max(best, Contrast(wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)), back));
        }
        EXPECT_GE(best, 4.5);
    }
    CallOnUi([this] { frame->PageHost()->BroadcastLine("NO CARRIER"); });
}

TEST_F(FrameFixture, SplitterBarsFollowTheirRules)
{
    Open(0);
    auto middle = [this] { return CallOnUi([this] { return frame->Splitter()->ColumnWidth(1); }).value_or(-1); };
    MouseOnSplitter(wxEVT_LEFT_DOWN, 108);  // the bar beside the page bar
    EXPECT_FALSE(CallOnUi([this] { return frame->Splitter()->IsDragging(); }).value_or(true));
    MouseOnSplitter(wxEVT_LEFT_UP, 108);
    MouseOnSplitter(wxEVT_LEFT_DOWN, 107 + 4 + 440 + 1);
    EXPECT_TRUE(CallOnUi([this] { return frame->Splitter()->IsDragging(); }).value_or(false));
    MouseOnSplitter(wxEVT_MOTION, 700);
    EXPECT_EQ(middle(), 700 - 107 - 4);
    MouseOnSplitter(wxEVT_MOTION, 500);  // left of its configured place: snaps back
    EXPECT_EQ(middle(), 440);
    MouseOnSplitter(wxEVT_LEFT_UP, 500);
    EXPECT_EQ(middle(), 440);
    EXPECT_FALSE(CallOnUi([this] { return frame->Splitter()->IsDragging(); }).value_or(true));
}

// The width check runs once from the frame's timer, about 2 s after the frame was made.
TEST_F(FrameFixture, WidthMessageComesOnlyWhenTheMiddleWidthChanged)
{
    Open(0);
    ASSERT_TRUE(test::WaitUntil([this] { return CallOnUi([this] { return frame->WidthCheckDone(); }).value_or(false); }));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(FrameFixture, WidthMessageAfterTheMiddleWidthChanged)
{
    widthChanged = 1;
    settings.width_midview = 520;
    Open(0);
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"The width of the middle view is unsuitable,please restart this program !"});
    EXPECT_EQ(LoadSysParam(dir.Path()).width_midview, 520);
    // Once per run: the clock keeps ticking, the message does not come again.
    const std::string first = Pane(4);
    ASSERT_TRUE(test::WaitUntil([&] { return Pane(4) != first; }));
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

// A middle column too narrow for the AT Command page: the page asks for a wider one, which is stored and
// announced once; at the next start with that width the page's search field fits at its natural width and
// nothing is said.
TEST_F(FrameFixture, AtCommandPageWidensANarrowMiddleColumnForTheNextStart)
{
    settings.width_midview = 200;
    Open(0);
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"The width of the middle view is unsuitable,please restart this program !"});
    EXPECT_EQ(widthChanged, 1);
    const int stored = LoadSysParam(dir.Path()).width_midview;
    EXPECT_GT(stored, 200);

    CloseFrame();
    prompt.Clear();
    widthChanged = 0;
    settings.width_midview = stored;
    Open(0);
    ASSERT_TRUE(test::WaitUntil([this] { return CallOnUi([this] { return frame->WidthCheckDone(); }).value_or(false); }));
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(widthChanged, 0);
    const auto fits = CallOnUi([this] {
        auto* page = dynamic_cast<CAtCommandPage*>(frame->PageHost()->Page(PageKind::AtCommand));
        const wxTextCtrl* search = page->Panel()->Search();
        return search->GetScreenPosition().x + search->GetBestSize().x <= page->GetScreenRect().GetRight();
    });
    EXPECT_TRUE(fits.value_or(false)) << "the search field does not fit the widened column";
}

TEST_F(FrameFixture, LogFieldOpensTheLogFileOnADoubleClick)
{
    Open(0);
    std::vector<std::string> opened;
    CallOnUi([this, &opened] {
        CColorEdit* field = frame->LogField();
        field->SetOpener([&opened](const std::string& path) { opened.push_back(path); });
    });
    for (const char* text : {" Log file: /tmp/logs/a.txt", "no label", " Log file: "}) {
        CallOnUi([this, text] { frame->LogField()->ChangeValue(text); });
        ASSERT_TRUE(test::DoubleClick(test::OnUi([this] { return static_cast<wxWindow*>(frame->LogField()); })));
        if (std::string_view(text).ends_with("a.txt")) {  // a label with a path: wait for it to open
            EXPECT_TRUE(test::WaitUntil([&] { return CallOnUi([&] { return !opened.empty(); }).value_or(false); }));
        }
    }
    EXPECT_EQ(*CallOnUi([&] { return opened; }), std::vector<std::string>{"/tmp/logs/a.txt"});
}

// The port dialog of the first start lists the ports set through CORV_PORT_COM<N> as well as the machine's
// own; the user picks one with the keyboard and leaves with OK, which stores it.
TEST(SerialPortDialogAtStart, ListsThePortsOfTheEnvironmentAndTakesTheChosenOne)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    test::TempDir dir;
    test::EnvGuard env;
    env.Set("XDG_CONFIG_HOME", (dir / "config").string());
    env.Set("CORV_PORT_COM77", std::string(name));
    const std::string entry = "COM77 (" + std::string(name) + ")";

    std::atomic<int> result{-2};
    std::atomic<int> chosen{-1};
    ASSERT_TRUE(RunOnUi([&] {
        CommPortSettings current;
        current.port = -1;
        CSerialPortDlg dialog(nullptr, dir.Path());
        dialog.SetValues(current);
        result = dialog.ShowModal();
        chosen = dialog.Values().port;
    }));
    auto dialog = [] { return test::FindTopLevel<CSerialPortDlg>(); };
    auto combo = [&] { return dialog()->Combo(CSerialPortDlg::IDC_PORT); };
    ASSERT_TRUE(test::WaitForOwnModalActive([&] { return static_cast<wxDialog*>(dialog()); }));
    const auto items = CallOnUi([&] {
        std::vector<std::string> texts;
        for (const wxString& item : combo()->GetStrings())
            texts.push_back(item.ToStdString());
        return texts;
    }).value_or(std::vector<std::string>{});
    const auto at = std::find(items.begin(), items.end(), entry);
    ASSERT_NE(at, items.end()) << "no " << entry;

    // The list steps with the arrow keys while it has the focus: Home, then Down to the entry.
    CallOnUi([&] { combo()->SetFocus(); });
    ASSERT_TRUE(test::WaitUntil([&] {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == combo() || focus->GetParent() == combo());
    }));
    test::Key(WXK_HOME);
    for (auto i = items.begin(); i != at; ++i)
        test::Key(WXK_DOWN);
    ASSERT_TRUE(test::WaitUntil([&] { return combo()->GetSelection() == static_cast<int>(at - items.begin()); }))
        << "the arrow keys did not reach " << entry;
    ASSERT_TRUE(test::Click([&] { return dialog()->FindWindow(wxID_OK); }));
    ASSERT_TRUE(test::WaitUntil([&] { return result != -2; })) << "OK left the dialog open";
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(chosen, 77);
    EXPECT_EQ(LoadCommPortSettings(dir.Path()).port, 77);
    ::close(master);
    ::close(slave);
}

TEST(DigitEdit, KeysThatGetThrough)
{
    struct Row {
        int code;
        bool shift, ctrl;
        bool allowed;
    } rows[] = {
        {'5', false, false, true},  {'1', true, false, true},  // the key passes; the '!' it makes is refused later
        {WXK_NUMPAD7, false, false, true}, {WXK_BACK, false, false, true}, {WXK_DELETE, false, false, true},
        {WXK_LEFT, false, false, true},    {WXK_RIGHT, false, false, true}, {'A', false, false, false},
        {WXK_TAB, false, false, true},     {WXK_RETURN, false, false, false}, {WXK_HOME, false, false, true},
        {WXK_END, false, false, true},     {WXK_HOME, true, false, true},   {'A', false, true, true},
        {'C', false, true, true},          {'V', false, true, false},     {'5', false, true, false},
    };
    for (const Row& row : rows) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = row.code;
        event.SetShiftDown(row.shift);
        event.SetControlDown(row.ctrl);
        EXPECT_EQ(CDigitEdit::KeyAllowed(event), row.allowed) << row.code;
    }
}

}  // namespace
}  // namespace corv
