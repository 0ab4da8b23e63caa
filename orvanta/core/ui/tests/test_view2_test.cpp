#include "orvanta/core/ui/test_view2.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stc/stc.h>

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

template <class Pred>
bool PumpUntil(Pred done, milliseconds timeout = 5000ms)
{
    const auto deadline = steady_clock::now() + timeout;
    while (!done()) {
        if (steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    return true;
}

void Pump(milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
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
        Pump(50ms);
    }
    void TearDown() override
    {
        frame->Destroy();
        Pump(20ms);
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
    ASSERT_TRUE(PumpUntil([&] { return view->Model().MessageCount() == kThreads * kEach + 1; }));
    for (auto& w : workers)
        w.join();
    Pump(20ms);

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

    if (const char* out = std::getenv("CORV_TEST_OUTPUT")) {
        fs::create_directories(out);
        Pump(100ms);
        const wxRect rect = frame->GetScreenRect();
        wxBitmap shot(rect.width, rect.height);
        wxMemoryDC mem(shot);
        wxScreenDC screen;
        mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        mem.SelectObject(wxNullBitmap);
        wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(shot.SaveFile(wxString(out) + "/data_view.png", wxBITMAP_TYPE_PNG));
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
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ControlText(view->DisplayCtrl()), "ATD*99#\r\n");
}

TEST_F(DataViewWindowTest, SendPanelTakesTheBottom160PixelsWhileShown)
{
    wxWindow* panel = new wxPanel(view);
    view->SetSendPanel(panel);
    Pump(20ms);
    const wxSize client = view->GetClientSize();
    ASSERT_GT(client.y, CTestView2::kSendPanelHeight);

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

    view->DisplayText(DISPLAY_SENT, "AT\r\n");
    view->DisplayText(DISPLAY_RECEIVED, std::string("\r\nOK\r\n\0tail", 11));
    view->DisplayText(DISPLAY_NOTE, "");
    view->FlushDisplay();
    const std::string shown = ControlText(view->DisplayCtrl());
    ASSERT_FALSE(log.DataLogPath().empty());
    std::ifstream in(log.DataLogPath(), std::ios::binary);
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_EQ(logged.str(), shown);
    EXPECT_EQ(shown.find("tail"), std::string::npos);

    ASSERT_TRUE(view->SaveToFile((root / "saved.txt").string()).ok());
    std::ifstream saved(root / "saved.txt", std::ios::binary);
    std::stringstream savedText;
    savedText << saved.rdbuf();
    EXPECT_EQ(savedText.str(), shown);
    EXPECT_FALSE(view->SaveToFile((root / "no-such-folder" / "x.txt").string()).ok());
    view->SetDataLog(nullptr);
    fs::remove_all(root);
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
    ASSERT_TRUE(PumpUntil([&] { return calls > 100; }));
    delete frame;
    EXPECT_EQ(g_pDisplayView, nullptr);
    const int before = calls;
    ASSERT_TRUE(PumpUntil([&] { return calls > before + 100; }));
    stop = true;
    worker.join();
    Pump(20ms);
}

}  // namespace
}  // namespace corv
