// The main window of each module family under the display of the test run: its panes and columns, every page
// chosen from the page bar, refusals while a context is active, the title bar's ring blink and status text
// from a worker, the splitter's bar rules and the edits of the status bar.
#include "orvanta/app/main_frame.h"
#include "orvanta/app/outbar_view.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/stand_in_pages.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/controls/ui/color_edit.h"
#include "orvanta/controls/ui/digit_edit.h"
#include "orvanta/controls/ui/flat_splitter.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/page_sets.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/tests/wx_test_main.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <regex>
#include <thread>

namespace corv {
namespace {

struct FrameFixture : ::testing::Test {
    test::TempDir dir;
    SysParamSettings settings;
    AppFlags flags;
    test::RecordingPrompt prompt;
    int widthChanged = 0;
    CMainFrame* frame = nullptr;

    void Open(int family)
    {
        settings.nwidth = 1150;
        settings.nheight = 780;
        MainFrameContext context;
        context.family = family;
        context.sysParam = &settings;
        context.paramDir = dir.Path();
        context.flags = &flags;
        context.prompt = &prompt;
        context.midViewWidthChanged = &widthChanged;
        context.googleMapPage = dir.Path() / "corvane_google.html";
        context.baiduMapPage = dir.Path() / "corvane_baidu.html";
        frame = *CallOnUi([&] {
            auto* f = new CMainFrame(context);
            f->PlaceFromSettings(settings);
            f->Show();
            return f;
        });
        test::PumpUi();
    }
    void TearDown() override
    {
        if (frame)
            CallOnUi([f = frame] { f->CallAfter([f] { f->Destroy(); }); });
        test::PumpUi(3);
    }

    // Presses and releases the mouse on the page bar item, as a click does; an item below the bar's end is
    // first brought into view with clicks on the bar's down button.
    void ClickPageBarItem(int index)
    {
        CallOnUi([this, index] {
            controls::CGfxOutBarCtrl* bar = frame->PageBar()->Bar();
            auto click = [bar](wxPoint at) {
                for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
                    wxMouseEvent event(type);
                    event.SetPosition(at);
                    event.SetLeftDown(type == wxEVT_LEFT_DOWN);
                    event.SetEventObject(bar);
                    bar->GetEventHandler()->ProcessEvent(event);
                }
            };
            auto centre = [](const controls::Rect& r) { return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
            const int inside = bar->BandRect(0).bottom;
            while (bar->FirstItem() > index || bar->IconRect(index).top < inside) {
                const int first = bar->FirstItem();
                click(centre(bar->UpButtonRect()));
                if (bar->FirstItem() == first)
                    break;
            }
            while (bar->IconRect(index).bottom > bar->ClientRect().bottom) {
                const int first = bar->FirstItem();
                click(centre(bar->DownButtonRect()));
                if (bar->FirstItem() == first)
                    break;
            }
            click(centre(bar->IconRect(index)));
        });
    }

    void MouseOnSplitter(wxEventType type, int x)
    {
        CallOnUi([this, type, x] {
            CFlatSplitterWnd* splitter = frame->Splitter();
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, 100));
            event.SetLeftDown(type != wxEVT_LEFT_UP);
            event.SetEventObject(splitter);
            splitter->GetEventHandler()->ProcessEvent(event);
        });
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
    EXPECT_EQ(Pane(4), "");
    CallOnUi([this] { frame->OnClockTimer(); });
    EXPECT_TRUE(std::regex_match(Pane(4), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << Pane(4);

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
    EXPECT_TRUE(CallOnUi([this, png] { return test::SaveScreenshot(frame, png); }).value_or(false));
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
    CallOnUi([this] { frame->PageHost()->Page(PageKind::TcpUdp)->ApnEdit()->ChangeValue("my.apn"); });
    ClickPageBarItem(0);
    ClickPageBarItem(3);
    EXPECT_EQ(apn(), "my.apn");

    // An index the family does not have changes nothing.
    CallOnUi([this] { frame->PageHost()->OnShowPage(0, 8); });
    EXPECT_EQ(CallOnUi([this] { return frame->PageHost()->CurrentPage(); }).value_or(-1), 3);
}

TEST_F(FrameFixture, TitleBarRingsOnRingLinesAndTakesStatusTextFromAWorker)
{
    Open(1);
    CPageTitleBar* bar = *CallOnUi([] { return g_pPageTitleBar; });
    ASSERT_NE(bar, nullptr);
    CallOnUi([this] { frame->PageHost()->BroadcastLine("+CMGR: \"STRING\""); });
    EXPECT_FALSE(CallOnUi([bar] { return bar->Ringing(); }).value_or(true));
    CallOnUi([this] { frame->PageHost()->BroadcastLine("RING"); });
    EXPECT_TRUE(CallOnUi([bar] { return bar->Ringing(); }).value_or(false));
    EXPECT_TRUE(CallOnUi([] { return g_pVoiceCallPage->m_bIncoming; }).value_or(false));
    CallOnUi([this] { frame->PageHost()->BroadcastLine("NO CARRIER"); });
    EXPECT_FALSE(CallOnUi([bar] { return bar->Ringing(); }).value_or(true));

    std::thread worker([bar] {
        bar->SetStatusText("(3/20)in testing ...");
        bar->SetSignalFromCsq(1, 15);
    });
    worker.join();
    test::PumpUi(3);
    EXPECT_EQ(CallOnUi([bar] { return bar->StatusText(); }).value_or(""), "(3/20)in testing ...");
    EXPECT_EQ(CallOnUi([bar] { return bar->SignalLevel(); }).value_or(-1), 5);
}

TEST_F(FrameFixture, SplitterBarsFollowTheirRules)
{
    Open(0);
    auto middle = [this] { return CallOnUi([this] { return frame->Splitter()->ColumnWidth(1); }).value_or(-1); };
    MouseOnSplitter(wxEVT_LEFT_DOWN, 108);  // the bar beside the page bar
    EXPECT_FALSE(CallOnUi([this] { return frame->Splitter()->IsDragging(); }).value_or(true));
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

TEST_F(FrameFixture, WidthMessageComesOnlyWhenTheMiddleWidthChanged)
{
    Open(0);
    CallOnUi([this] { frame->OnWidthCheckTimer(); });
    EXPECT_TRUE(prompt.Texts().empty());
    widthChanged = 1;
    settings.width_midview = 520;
    CallOnUi([this] { frame->OnWidthCheckTimer(); });
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"The width of the middle view is unsuitable,please restart this program !"});
    EXPECT_EQ(LoadSysParam(dir.Path()).width_midview, 520);
}

TEST_F(FrameFixture, LogFieldOpensTheLogFileOnADoubleClick)
{
    Open(0);
    std::vector<std::string> opened;
    CallOnUi([this, &opened] {
        CColorEdit* field = frame->LogField();
        field->SetOpener([&opened](const std::string& path) { opened.push_back(path); });
        for (const char* text : {" Log file: /tmp/logs/a.txt", "no label", " Log file: "}) {
            field->ChangeValue(text);
            wxMouseEvent event(wxEVT_LEFT_DCLICK);
            event.SetEventObject(field);
            field->GetEventHandler()->ProcessEvent(event);
        }
    });
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/logs/a.txt"});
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
        {WXK_TAB, false, false, false},    {WXK_RETURN, false, false, false}, {WXK_HOME, false, false, false},
        {WXK_END, false, false, false},    {'V', false, true, false},     {'5', false, true, false},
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

int main(int argc, char** argv)
{
    wxInitAllImageHandlers();
    wxSetAssertHandler(corv::test::FailOnWxAssert);
    return corv::test::RunTestsUnderWx(argc, argv, new corv::test::GtestApp);
}
