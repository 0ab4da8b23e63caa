#include "orvanta/core/ui/test_view2.h"

#include "orvanta/controls/ui/data_hint_dlg.h"

#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "orvanta/core/data_log.h"
#include "orvanta/core/display_text.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace corv {
namespace {

// `count` times the character, then CR LF.
std::string LineOf(std::size_t count, char c)
{
    std::string line(count, c);
    line.append("\r\n");
    return line;
}

std::string ControlText(wxStyledTextCtrl* ctrl)
{
    const wxCharBuffer raw = ctrl->GetTextRaw();
    return std::string(raw.data(), raw.length());
}

// The foreground colour of every byte of the control.
std::vector<wxColour> ControlColours(wxStyledTextCtrl* ctrl)
{
    std::vector<wxColour> colours;
    for (int pos = 0; pos < ctrl->GetLength(); ++pos)
        colours.push_back(ctrl->StyleGetForeground(ctrl->GetStyleAt(pos)));
    return colours;
}

class DataViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "data view", wxPoint(0, 0), wxSize(640, 480));
        view = new CTestView2(frame);
        frame->Show();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        test::WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
    }

    wxFrame* frame = nullptr;
    CTestView2* view = nullptr;
};

TEST_F(DataViewWindowTest, TextsFromManyThreadsArriveWholeAndInEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            char line[32];
            for (int n = 0; n < kEach; ++n) {
                const int len = std::snprintf(line, sizeof line, "T%d %d\r\n", t, n);
                DisplayText(DISPLAY_RECEIVED, std::string_view(line, static_cast<std::size_t>(len)));
            }
        });
    DisplayText(DISPLAY_NOTE, "/* from the UI thread */");
    ASSERT_TRUE(test::WaitUntil([&] { return view->Model().MessageCount() == kThreads * kEach + 1; }));
    for (auto& w : workers)
        w.join();
    // The control shows what the model holds once the last batch reached it.
    EXPECT_TRUE(test::WaitUntil([&] { return ControlText(view->DisplayCtrl()) == view->Model().Text(); }));

    const std::string text = ControlText(view->DisplayCtrl());
    EXPECT_EQ(text, view->Model().Text());
    std::istringstream lines(text);
    std::string line;
    int next[kThreads] = {};
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != 'T')
            continue;
        int t = 0, n = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "T%d %d\r", &t, &n), 2) << line;
        EXPECT_EQ(n, next[t]) << "thread " << t;
        next[t] = n + 1;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kEach);
}

TEST_F(DataViewWindowTest, HexAndBackRestoresEveryByteAndColour)
{
    DataViewSettings settings;
    settings.showtime = 1;
    settings.showCRLF = 1;
    view->SetSettings(settings);
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    view->DisplayText(DISPLAY_NOTE, "/* Connect */");
    view->DisplayText(DISPLAY_SENT, "AT+CSQ\r\n");
    view->DisplayText(DISPLAY_RECEIVED, "\r\n+CSQ: 23,0\r\n\r\nOK\r\n");
    view->DisplayText(DISPLAY_RECEIVED, everyByte);
    view->DisplayText(DISPLAY_SENT, "\r\nATI\r\n");
    view->FlushDisplay();
    wxStyledTextCtrl* ctrl = view->DisplayCtrl();
    const std::string textBefore = ControlText(ctrl);
    const std::vector<wxColour> coloursBefore = ControlColours(ctrl);
    EXPECT_EQ(textBefore, view->Model().Text());
    EXPECT_EQ(coloursBefore.front(), wxColour(255, 0, 0));
    EXPECT_NE(std::find(coloursBefore.begin(), coloursBefore.end(), wxColour(0, 0, 255)), coloursBefore.end());

    EXPECT_EQ(view->ConvertToHex(), 1);
    EXPECT_EQ(view->m_bHexView, 1);
    const std::string hex = ControlText(ctrl);
    EXPECT_EQ(hex, view->Model().Text());
    EXPECT_NE(hex.find("0d 0a \r\n/* Connect */\r\n"), std::string::npos);
    EXPECT_NE(hex.find("fd fe ff "), std::string::npos);

    // Text arriving while the view shows hex is shown as hex; switching back shows it as text would have.
    view->DisplayText(DISPLAY_RECEIVED, "\r\nOK\r\n");
    view->FlushDisplay();
    EXPECT_TRUE(ControlText(ctrl).ends_with("4f 4b 0d 0a \r\n"));

    EXPECT_EQ(view->ConvertToText(), 1);
    EXPECT_EQ(view->m_bHexView, 0);
    const std::string after = ControlText(ctrl);
    ASSERT_GT(after.size(), textBefore.size());
    EXPECT_EQ(after.substr(0, textBefore.size()), textBefore);
    EXPECT_TRUE(after.ends_with("OK<CR><LF>\r\n"));
    const std::vector<wxColour> coloursAfter = ControlColours(ctrl);
    EXPECT_TRUE(std::equal(coloursBefore.begin(), coloursBefore.end(), coloursAfter.begin()));

    if (std::getenv("CORV_TEST_OUTPUT")) {
        EXPECT_TRUE(test::SaveScreenshot(frame, test::TestOutputDir() / "data_view.png"));
    }
}

TEST_F(DataViewWindowTest, ConvertingAnEmptyDisplayReturnsZero)
{
    EXPECT_EQ(view->ConvertToHex(), 0);
    EXPECT_EQ(view->ConvertToText(), 0);
    EXPECT_EQ(view->DisplayCtrl()->GetLength(), 0);
}

TEST_F(DataViewWindowTest, AWorkerCanSwitchTheViewBackToText)
{
    view->DisplayText(DISPLAY_SENT, "ATD*99#\r\n");
    view->ConvertToHex();
    std::atomic<int> result{-1};
    std::thread worker([&] { result = view->ConvertToText(); });
    ASSERT_TRUE(test::WaitUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ControlText(view->DisplayCtrl()), "ATD*99#\r\n");
}

TEST_F(DataViewWindowTest, SendPanelTakesTheBottom160PixelsWhileShown)
{
    wxWindow* panel = new wxPanel(view);
    view->SetSendPanel(panel);
    // The view fills the shown frame once the frame's size has come.
    ASSERT_TRUE(test::WaitUntil([&] { return view->GetClientSize().y > CTestView2::kSendPanelHeight; }))
        << view->GetClientSize().y;
    const wxSize client = view->GetClientSize();

    view->ShowSendPanel(0);
    EXPECT_EQ(view->m_bPanelVisible, 0);
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(view->DisplayCtrl()->GetSize(), client);

    view->ShowSendPanel(1);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetRect(), wxRect(0, client.y - 160, client.x, 160));
    EXPECT_EQ(view->DisplayCtrl()->GetSize(), wxSize(client.x, client.y - 160));
}

TEST_F(DataViewWindowTest, LineCapKeepsControlAndModelTheSameText)
{
    view->SetLineCap(50);
    for (int n = 0; n < 400; ++n)
        view->DisplayText(DISPLAY_RECEIVED, "line " + std::to_string(n) + "\r\n");
    view->FlushDisplay();
    const std::string text = ControlText(view->DisplayCtrl());
    EXPECT_EQ(text, view->Model().Text());
    EXPECT_LE(view->Model().LineCount(), 50u);
    EXPECT_TRUE(text.ends_with("line 399\r\n"));
    EXPECT_TRUE(text.starts_with("line "));
    EXPECT_EQ(view->ConvertToHex(), 1);
    EXPECT_EQ(ControlText(view->DisplayCtrl()), view->Model().Text());
}

// Received data without a line end: the model keeps it within its byte cap, and the control breaks the line
// so that no control line outgrows its bound; the model (and with it the log and saved files) keeps the
// text unbroken, also when the oldest part goes and across a switch of form.
TEST_F(DataViewWindowTest, EndlessLineStaysBoundedAndWhole)
{
    constexpr std::size_t kCap = 256 * 1024;
    view->SetByteCap(kCap);
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += static_cast<char>('a' + i % 26);
    block += "\xC3\xA9";  // a two-byte character, never cut by a break
    for (int n = 0; n < 1000; ++n)
        view->DisplayText(DISPLAY_RECEIVED, block);
    view->FlushDisplay();
    const DisplayModel& model = view->Model();
    EXPECT_LE(model.ByteCount(), kCap + block.size());
    EXPECT_EQ(model.LineCount(), 0u);
    for (bool hex : {false, true, false}) {
        SCOPED_TRACE(hex ? "hex" : "text");
        if (hex)
            view->ConvertToHex();
        else if (view->m_bHexView)
            view->ConvertToText();
        const std::string shown = ControlText(view->DisplayCtrl());
        std::size_t longest = 0, column = 0;
        std::string unbroken;
        for (char c : shown) {
            if (c == '\n') {
                longest = std::max(longest, column);
                column = 0;
                continue;
            }
            ++column;
            unbroken.push_back(c);
        }
        longest = std::max(longest, column);
        EXPECT_LE(longest, CTestView2::kMaxControlLine);
        EXPECT_EQ(unbroken, model.Text());
        EXPECT_TRUE(wxString::FromUTF8(shown.data(), shown.size()).length() > 0) << "valid UTF-8 in the control";
    }
}

// A worker that never pauses: the user-interface thread still comes round to its timers, what waits for it
// stays bounded, and texts that had to go are counted in a note.
TEST_F(DataViewWindowTest, FloodingWorkerNeitherStallsTheWindowNorGrowsTheQueue)
{
    view->SetByteCap(1024 * 1024);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread worker([&] {
        std::string text = "+CSQ: 17,99 flood\r\n";
        text.append(200, 'x');
        text.append("\r\n");
        while (!stop) {
            DisplayText(DISPLAY_RECEIVED, text);
            ++sent;
        }
        DisplayText(DISPLAY_NOTE, "/* end of flood */");
    });
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    EXPECT_TRUE(test::WaitUntil([&] { return ticks >= 10 && sent > 50000; }, 60000ms))
        << "timer ticks " << ticks << ", texts sent " << sent;
    EXPECT_LE(view->Model().ByteCount(), 1024u * 1024u + 300u);
    timer.Stop();
    stop = true;
    worker.join();
    EXPECT_TRUE(test::WaitUntil([&] { return view->Model().Text().ends_with("/* end of flood */\r\n"); }, 30000ms));
}

// While the user-interface thread is busy elsewhere, a full queue drops its oldest texts and the display
// says how many.
TEST_F(DataViewWindowTest, FullQueueDropsTheOldestTextsWithANote)
{
    const std::size_t textSize = CTestView2::kQueueLimitBytes / 4;
    std::thread worker([&] {
        for (char c : {'a', 'b', 'c', 'd', 'e'})
            DisplayText(DISPLAY_RECEIVED, LineOf(textSize - 2, c));
    });
    worker.join();  // this thread is the user-interface thread: nothing was shown meanwhile
    ASSERT_TRUE(test::WaitUntil([&] { return view->Model().MessageCount() == 5; }));
    EXPECT_EQ(view->DroppedTexts(), 1u);
    const std::string text = view->Model().Text();
    EXPECT_EQ(text.find("aaaa"), std::string::npos) << "the oldest text went";
    EXPECT_TRUE(text.starts_with("\r\n/* 1 texts were not shown: the display could not keep up */\r\n")) << text.substr(0, 80);
    EXPECT_TRUE(text.ends_with(LineOf(textSize - 2, 'e')));
}

TEST_F(DataViewWindowTest, RenderedTextsGoToTheLogAsShownAndSaveWritesTheDisplay)
{
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/corv-dataview-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    DataLogFiles log(root, root / "logs");
    log.Settings().savelog = 1;
    view->SetDataLog(&log);
    DataViewSettings settings;
    settings.showtime = 1;
    view->SetSettings(settings);

    view->DisplayText(DISPLAY_SENT, std::string("AT\r\n\0tail", 9));
    view->DisplayText(DISPLAY_RECEIVED, std::string("\r\nOK\r\n\0kept", 11));
    view->DisplayText(DISPLAY_NOTE, "");
    view->FlushDisplay();
    const std::string shown = ControlText(view->DisplayCtrl());
    ASSERT_FALSE(log.DataLogPath().empty());
    std::ifstream in(log.DataLogPath(), std::ios::binary);
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_EQ(logged.str(), shown);
    EXPECT_EQ(shown.find("tail"), std::string::npos);  // a zero byte ends a sent text
    EXPECT_NE(shown.find("_R:]  kept"), std::string::npos) << shown;  // received data keeps it, as a blank

    ASSERT_TRUE(view->SaveToFile((root / "saved.txt").string()).ok());
    std::ifstream saved(root / "saved.txt", std::ios::binary);
    std::stringstream savedText;
    savedText << saved.rdbuf();
    EXPECT_EQ(savedText.str(), shown);
    EXPECT_FALSE(view->SaveToFile((root / "no-such-folder" / "x.txt").string()).ok());
    view->SetDataLog(nullptr);
    fs::remove_all(root);
}

// The view's Font command, as the frame routes it to the view: the selection, or the word at the caret, gets the
// chosen font and keeps its colours; Cut leaves the read-only display as it was.
TEST_F(DataViewWindowTest, FontCommandFormatsTheSelectionOrTheWordAtTheCaret)
{
    DisplayText(DISPLAY_RECEIVED, "+CSQ: 20,99\r\nOK\r\n");
    wxStyledTextCtrl* ctrl = view->DisplayCtrl();
    ASSERT_TRUE(test::WaitUntil([&] { return ControlText(ctrl).find("OK") != std::string::npos; }));
    const std::string before = ControlText(ctrl);
    const wxColour colour = ctrl->StyleGetForeground(ctrl->GetStyleAt(0));
    int asked = 0;
    view->SetFontChooser([&](const wxFont& current) -> std::optional<wxFont> {
        ++asked;
        EXPECT_TRUE(current.IsOk());
        wxFont bold = current;
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        return bold;
    });
    const auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        view->GetEventHandler()->ProcessEvent(event);
    };
    ctrl->SetSelection(0, 5);
    command(CTestView2::ID_FORMAT_FONT);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ctrl->StyleGetBold(ctrl->GetStyleAt(0)));
    EXPECT_TRUE(ctrl->StyleGetBold(ctrl->GetStyleAt(4)));
    EXPECT_FALSE(ctrl->StyleGetBold(ctrl->GetStyleAt(6)));
    EXPECT_EQ(ctrl->StyleGetForeground(ctrl->GetStyleAt(0)), colour);

    const int ok = static_cast<int>(before.find("OK"));
    ctrl->SetEmptySelection(ok + 1);
    command(CTestView2::ID_FORMAT_FONT);
    EXPECT_TRUE(ctrl->StyleGetBold(ctrl->GetStyleAt(ok)));
    EXPECT_TRUE(ctrl->StyleGetBold(ctrl->GetStyleAt(ok + 1)));

    ctrl->SetSelection(0, 5);
    command(CTestView2::ID_EDIT_CUT);
    command(CTestView2::ID_EDIT_PASTE);
    EXPECT_EQ(ControlText(ctrl), before);
}

// The display's hint popup is made with it, hidden, as the view's child; nothing shows it, and a press on the
// display hides it again.
TEST_F(DataViewWindowTest, TheHintPopupIsMadeHiddenAndAPressOnTheDisplayHidesIt)
{
    controls::CDataHintDlg* hint = test::OnUi([this] { return view->HintPopup(); });
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(test::OnUi([hint] { return hint->GetParent(); }), static_cast<wxWindow*>(view));
    EXPECT_FALSE(test::OnUi([hint] { return hint->IsShown(); }));
    // Shown away from the spot pressed, so the press lands on the display and not on the popup.
    test::OnUi([this, hint] {
        hint->Move(view->DisplayCtrl()->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
        hint->Show();
    });
    ASSERT_TRUE(test::WaitUntil([hint] { return hint->IsShown(); }));
    ASSERT_TRUE(test::Click([this] { return static_cast<wxWindow*>(view->DisplayCtrl()); }, wxPoint(8, 8)));
    EXPECT_TRUE(test::WaitUntil([hint] { return !hint->IsShown(); }));
}

// The view's popup menu is kept though nothing opens it: its entries carry the edit commands the view handles.
TEST(DataViewMenus, ThePopupMenuHoldsTheEditCommandsUnderTheirCaptions)
{
    const auto menu = CTestView2::LoadMenuResource(137);
    ASSERT_TRUE(menu.has_value());
    ASSERT_EQ(menu->items.size(), 1u);
    const controls::MenuItem& popup = menu->items[0];
    EXPECT_TRUE(popup.popup);
    const struct {
        int id;
        const char* text;
    } expected[] = {{32783, "Cu&t"}, {32784, "&Copy"}, {32785, "&Paste"}, {32786, "&Font..."}};
    ASSERT_EQ(popup.items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(popup.items[i].id, expected[i].id);
        EXPECT_EQ(popup.items[i].text, expected[i].text);
        EXPECT_FALSE(popup.items[i].separator || popup.items[i].popup || popup.items[i].disabled);
    }
    EXPECT_EQ(popup.items[0].id, CTestView2::ID_EDIT_CUT);
    EXPECT_EQ(popup.items[3].id, CTestView2::ID_FORMAT_FONT);
    for (int other : {0, 119, 136, 138})
        EXPECT_FALSE(CTestView2::LoadMenuResource(other).has_value()) << other;
}

TEST(DataViewLifetime, TextsAfterTheViewIsGoneAreDropped)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "gone");
    CTestView2* view = new CTestView2(frame);
    EXPECT_EQ(g_pDisplayView, view);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread worker([&] {
        while (!stop) {
            DisplayText(DISPLAY_RECEIVED, "late\r\n");
            ++calls;
        }
    });
    ASSERT_TRUE(test::WaitUntil([&] { return calls > 100; }));
    delete frame;
    EXPECT_EQ(g_pDisplayView, nullptr);
    const int before = calls;
    ASSERT_TRUE(test::WaitUntil([&] { return calls > before + 100; }));
    stop = true;
    worker.join();
    // What the worker queued is handed out before a call queued behind it; a text reaching the view that is
    // gone would crash there.
    bool handedOut = false;
    wxTheApp->CallAfter([&handedOut] { handedOut = true; });
    ASSERT_TRUE(test::WaitUntil([&] { return handedOut; }));
}

}  // namespace
}  // namespace corv
