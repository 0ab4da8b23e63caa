// The start guide as a user meets it: its picture buttons clicked and its keys pressed through the input
// simulator, and what the screen shows on every page compared with the pictures the page should show. The
// expected screen is put together here from the guide's pictures after its own table of pages, not from the
// dialog's choices.
#include "orvanta/app/start_art.h"
#include "orvanta/app/start_dlg.h"
#include "orvanta/controls/ui/icon_button.h"
#include "platform/wx/testing/window_manager.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace corv {
namespace {

// The pictures a page shows, by mode, family and page.
int ExpectedPagePicture(bool startMode, int family, int page)
{
    const bool gsm = family == 0;
    if (startMode) {
        const int pictures[] = {322, 332, gsm ? 320 : 338, gsm ? 318 : 346, 317, 319};
        return pictures[page];
    }
    const int pictures[] = {322, gsm ? 320 : 338, 318, 317, 319};
    return pictures[page];
}

int ExpectedFamilyPicture(int button, int chosen)
{
    const int chosenPictures[] = {334, 335, 369};
    const int otherPictures[] = {333, 336, 370};
    return button == chosen ? chosenPictures[button] : otherPictures[button];
}

struct Shown {
    bool pre = false, next = false, start = false, families = false;
};

// Lays a picture over the image at a place; pixels of the key colour (when given) let the image show through.
void Overlay(wxImage& onto, int picture, wxPoint at, bool keyed)
{
    const wxImage image = StartPicture(picture).ConvertToImage();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (keyed && r == kFamilyKey.Red() && g == kFamilyKey.Green() && b == kFamilyKey.Blue())
                continue;
            onto.SetRGB(at.x + x, at.y + y, r, g, b);
        }
}

// The whole window as it should look: the page's picture, the family buttons where they stand on it, and the
// navigation buttons at their places in the window.
wxImage ExpectedScreen(int page, const Shown& shown, int family, bool startMode)
{
    wxImage screen = StartPicture(ExpectedPagePicture(startMode, family, page)).ConvertToImage();
    if (shown.families)
        for (int i = 0; i < 3; ++i)
            Overlay(screen, ExpectedFamilyPicture(i, family), wxPoint(90 + i * 185, 175), true);
    if (shown.pre)
        Overlay(screen, PIC_PRE, wxPoint(460, 360), false);
    if (shown.next)
        Overlay(screen, PIC_NEXT, wxPoint(570, 360), false);
    if (shown.start)
        Overlay(screen, PIC_START, wxPoint(570, 360), false);
    return screen;
}

// The places of the buttons a page shows, in the window.
std::vector<wxRect> ButtonPlaces(const Shown& shown)
{
    std::vector<wxRect> places;
    if (shown.families)
        for (int i = 0; i < 3; ++i)
            places.emplace_back(90 + i * 185, 175, 150, 110);
    if (shown.pre)
        places.emplace_back(460, 360, 77, 32);
    if (shown.next)
        places.emplace_back(570, 360, 78, 33);
    if (shown.start)
        places.emplace_back(570, 360, 77, 32);
    return places;
}

// The share of the pixels in the area that two images have alike (to a step of the colour channels).
double MatchingShare(const wxImage& a, const wxImage& b, const wxRect& area)
{
    if (a.GetSize() != b.GetSize() || area.IsEmpty())
        return 0;
    long same = 0;
    for (int y = area.y; y < area.GetBottom() + 1; ++y)
        for (int x = area.x; x < area.GetRight() + 1; ++x)
            if (std::abs(a.GetRed(x, y) - b.GetRed(x, y)) <= 2 && std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) <= 2 &&
                std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) <= 2)
                ++same;
    return double(same) / double(area.width * area.height);
}

// The worst share over the whole window and over each button's place, so that a fault in one button's few
// pixels (its transparent corners) is not lost in the window's many.
double WorstShare(const wxImage& seen, const wxImage& expected, const Shown& shown)
{
    double worst = MatchingShare(seen, expected, wxRect(expected.GetSize()));
    for (const wxRect& place : ButtonPlaces(shown))
        worst = std::min(worst, MatchingShare(seen, expected, place));
    return worst;
}

CStartDlg* Dialog() { return test::FindTopLevel<CStartDlg>(); }

class StartGuideWindow : public ::testing::Test {
protected:
    void Open(int family, bool startMode)
    {
        m_startMode = startMode;
        ASSERT_TRUE(RunOnUi([this, family, startMode] {
            CStartDlg dialog(nullptr, family, startMode);
            m_result = dialog.ShowModal();
            m_family = dialog.Family();
            m_closed = true;
        }));
        m_open = true;
        ASSERT_TRUE(test::WaitForOwnModalActive([] { return static_cast<wxDialog*>(Dialog()); }));
    }
    void TearDown() override { test::CloseOwnModalLeftOpen(m_open, m_closed); }

    void Press(int id)
    {
        ASSERT_TRUE(test::Click([id] { return Dialog() ? Dialog()->FindWindow(id) : nullptr; }));
    }
    int Page() { return test::OnUi([] { return Dialog()->Guide().Page(); }); }
    bool ShownNow(int id)
    {
        return test::OnUi([id] { return Dialog()->FindWindow(id)->IsShown(); });
    }
    Shown ShownButtons()
    {
        return {ShownNow(CStartDlg::IDC_PRE), ShownNow(CStartDlg::IDC_NEXT), ShownNow(CStartDlg::IDC_START),
                ShownNow(CStartDlg::IDC_FAMILY0) && ShownNow(CStartDlg::IDC_FAMILY1) &&
                    ShownNow(CStartDlg::IDC_FAMILY2)};
    }
    wxPoint ScreenAt(wxPoint client)
    {
        return test::OnUi([client] { return Dialog()->ClientToScreen(client); });
    }

    // Waits until the window shows what the page should show, with the pointer on the page's text where no
    // button is; on failure both pictures are kept for a look.
    void ExpectScreen(int page, const Shown& shown, int family, const std::string& name)
    {
        ASSERT_TRUE(test::MovePointerTo(ScreenAt(wxPoint(20, 140))));
        const wxImage expected = ExpectedScreen(page, shown, family, m_startMode);
        wxImage seen;
        double share = 0;
        test::WaitUntil(
            [&] {
                seen = test::ScreenArea(Dialog()->GetScreenRect());
                share = WorstShare(seen, expected, shown);
                return share > 0.999;
            });
        if (share <= 0.999) {
            const auto dir = test::TestOutputDir();
            wxImage::AddHandler(new wxPNGHandler);
            seen.SaveFile((dir / ("start_guide_" + name + "_seen.png")).string(), wxBITMAP_TYPE_PNG);
            expected.SaveFile((dir / ("start_guide_" + name + "_expected.png")).string(), wxBITMAP_TYPE_PNG);
        }
        EXPECT_GT(share, 0.999) << name << ": page " << page;
    }

    // Every shown control lies inside the window, and no two of them cover each other.
    void ExpectNothingClipped()
    {
        const auto faults = test::OnUi([] {
            std::vector<std::string> found;
            const wxRect client(Dialog()->GetClientSize());
            std::vector<wxWindow*> shown;
            for (wxWindow* child : Dialog()->GetChildren())
                if (child->IsShown())
                    shown.push_back(child);
            auto name = [](wxWindow* w) {
                return (w->GetLabel().empty() ? w->GetName() : w->GetLabel()).ToStdString();
            };
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (!client.Contains(shown[i]->GetRect()))
                    found.push_back(name(shown[i]) + " outside the window");
                for (std::size_t j = 0; j < i; ++j)
                    if (shown[j]->GetRect().Intersects(shown[i]->GetRect()))
                        found.push_back(name(shown[i]) + " covers " + name(shown[j]));
            }
            return found;
        });
        EXPECT_TRUE(faults.empty()) << faults.front();
    }

    bool m_startMode = true;
    bool m_open = false;
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_result{-2};
    std::atomic<int> m_family{-1};
};

// First start: every page of the guide in turn, the family chosen on the choice page carried into the pages
// after it, the hover chime of the first two family buttons, Enter ignored, and Start ending the guide.
TEST_F(StartGuideWindow, StartUpGuideShowsItsPagesAndTakesTheFamilyChosen)
{
    Open(0, true);
    ExpectScreen(0, {false, true, false, false}, 0, "page0");
    ExpectNothingClipped();

    Press(CStartDlg::IDC_NEXT);
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 1; }));
    // At first start the first family shows as chosen.
    ExpectScreen(1, {true, true, false, true}, 0, "choice_first_start");
    ExpectNothingClipped();

    // The pointer over a family button: the first two chime (no sound device here: nothing fails), the third
    // stays silent.
    for (int button = 0; button < 3; ++button) {
        ASSERT_TRUE(test::MovePointerTo(ScreenAt(wxPoint(90 + button * 185 + 75, 230))));
        ASSERT_TRUE(test::WaitUntil([button] { return Dialog()->FamilyButton(button)->IsHovered(); }));
        EXPECT_EQ(test::OnUi([button] { return Dialog()->FamilyButton(button)->SoundsStarted(0); }),
                  button < 2 ? 1u : 0u)
            << button;
    }

    Press(CStartDlg::IDC_FAMILY2);
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Family() == 2; }));
    ExpectScreen(1, {true, true, false, true}, 2, "choice_family2");
    // Choosing the chosen family again changes nothing.
    Press(CStartDlg::IDC_FAMILY2);
    ASSERT_TRUE(test::WaitForInputHandled());
    ExpectScreen(1, {true, true, false, true}, 2, "choice_family2_again");

    // Enter does not end the guide, nor turn the page.
    ASSERT_TRUE(test::Key(WXK_RETURN));
    EXPECT_FALSE(m_closed);
    EXPECT_EQ(Page(), 1);

    for (int page = 2; page <= 5; ++page) {
        Press(CStartDlg::IDC_NEXT);
        ASSERT_TRUE(test::WaitUntil([page] { return Dialog()->Guide().Page() == page; }));
        const bool last = page == 5;
        EXPECT_EQ(ShownButtons().families, false);
        ExpectScreen(page, {true, !last, last, false}, 2, "page" + std::to_string(page));
        ExpectNothingClipped();
    }

    // "pre" goes back a page and "next" comes again.
    Press(CStartDlg::IDC_PRE);
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 4; }));
    ExpectScreen(4, {true, true, false, false}, 2, "back_to_page4");
    Press(CStartDlg::IDC_NEXT);
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 5; }));

    Press(CStartDlg::IDC_START);
    ASSERT_TRUE(test::WaitUntil([this] { return m_closed.load(); }));
    EXPECT_EQ(m_result, wxID_OK);
    EXPECT_EQ(m_family, 2);
}

// Esc ends the guide on any page, and the family it holds then stands: the stored one when the user chose
// none, else the one clicked.
TEST_F(StartGuideWindow, EscEndsTheGuideKeepingTheFamily)
{
    struct Case {
        int preset;
        int clicked;  // -1: no family clicked
        int kept;
    };
    for (const Case c : {Case{0, -1, 0}, Case{1, -1, 1}, Case{0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", clicked " << c.clicked);
        m_closed = false;
        Open(c.preset, true);
        if (c.clicked >= 0) {
            Press(CStartDlg::IDC_NEXT);
            ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 1; }));
            Press(CStartDlg::IDC_FAMILY0 + c.clicked);
            ASSERT_TRUE(test::WaitUntil([&c] { return Dialog()->Family() == c.clicked; }));
        } else {
            EXPECT_EQ(test::OnUi([] { return Dialog()->FamilyPicture(0); }), ExpectedFamilyPicture(0, c.preset));
        }
        ASSERT_TRUE(test::Key(WXK_ESCAPE));
        ASSERT_TRUE(test::WaitUntil([this] { return m_closed.load(); }));
        EXPECT_EQ(m_result, wxID_CANCEL);
        EXPECT_EQ(m_family, c.kept);
        m_open = false;
    }
}

// The Guidance command's guide: five pages, no family buttons on any, the pages of the current family, and
// Start on the last page.
TEST_F(StartGuideWindow, GuidanceShowsFivePagesWithoutTheChoice)
{
    for (int family : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "family " << family);
        m_closed = false;
        Open(family, false);
        for (int page = 0; page <= 4; ++page) {
            if (page > 0) {
                Press(CStartDlg::IDC_NEXT);
                ASSERT_TRUE(test::WaitUntil([page] { return Dialog()->Guide().Page() == page; }));
            }
            const bool last = page == 4;
            EXPECT_FALSE(ShownButtons().families);
            ExpectScreen(page, {page > 0, !last, last, false}, family,
                         "guidance" + std::to_string(family) + "_page" + std::to_string(page));
        }
        Press(CStartDlg::IDC_START);
        ASSERT_TRUE(test::WaitUntil([this] { return m_closed.load(); }));
        EXPECT_EQ(m_result, wxID_OK);
        EXPECT_EQ(m_family, family);
        m_open = false;
    }
}

// The guide paged without a mouse: Tab brings the focus to a picture button, Space and Enter press it.
TEST_F(StartGuideWindow, KeyboardPagesTheGuide)
{
    Open(1, false);
    const auto focused = [] {
        return test::OnUi([] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus ? focus->GetId() : wxID_NONE;
        });
    };
    ASSERT_TRUE(test::MovePointerTo(ScreenAt(wxPoint(20, 140))));
    for (int i = 0; i < 4 && focused() != CStartDlg::IDC_NEXT; ++i)
        ASSERT_TRUE(test::Key(WXK_TAB));
    ASSERT_EQ(focused(), CStartDlg::IDC_NEXT);

    ASSERT_TRUE(test::Key(WXK_SPACE));
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 1; }));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 2; }));
    ExpectScreen(2, {true, true, false, false}, 1, "keyboard_page2");

    // Back with "pre": the focus moves to it from the keyboard as well.
    for (int i = 0; i < 4 && focused() != CStartDlg::IDC_PRE; ++i)
        ASSERT_TRUE(test::Key(WXK_TAB));
    ASSERT_EQ(focused(), CStartDlg::IDC_PRE);
    ASSERT_TRUE(test::Key(WXK_SPACE));
    ASSERT_TRUE(test::WaitUntil([] { return Dialog()->Guide().Page() == 1; }));
    EXPECT_FALSE(m_closed);

    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return m_closed.load(); }));
    EXPECT_EQ(m_result, wxID_CANCEL);
    m_open = false;
}

// Last of the guide's window tests: a window manager that has ended leaves the display, now and then, where a new
// window without a manager is never made active, so no test of this display follows it.
// Under a desktop's window manager, which places a new dialog over the middle of the screen or of its main
// window, the guide of the Guidance command still stands at the top left corner.
TEST_F(StartGuideWindow, GuidanceStandsAtTheTopLeftCornerUnderAWindowManager)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.Running());
    wxFrame* main = test::OnUi([] {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Orvanta", wxPoint(200, 150), wxSize(900, 700));
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        return frame;
    });
    ASSERT_TRUE(test::WaitUntil([main] { return main->IsShownOnScreen(); }));
    ASSERT_TRUE(RunOnUi([this] {
        CStartDlg dialog(nullptr, 1, false);
        m_result = dialog.ShowModal();
        m_closed = true;
    }));
    m_open = true;
    ASSERT_TRUE(test::WaitUntil([] { return Dialog() && Dialog()->IsShownOnScreen(); }));
    EXPECT_TRUE(test::WaitUntil([] { return test::ServerPosition(Dialog()) == wxPoint(0, 0); }))
        << "the guide stands at " << test::OnUi([] { return test::ServerPosition(Dialog()).x; }) << ","
        << test::OnUi([] { return test::ServerPosition(Dialog()).y; });
    // Paged to its end and started with clicks, where it stands. On a busy machine the toolkit, just after the
    // window manager placed the guide, may not take a click at all (nothing of it reaches the guide): a user
    // sees the page stay and clicks again, as here, with the hand coming from the guide's text each time.
    for (int attempt = 0; attempt < 12 && Page() < 4; ++attempt) {
        const int before = Page();
        ASSERT_TRUE(test::MovePointerTo(ScreenAt(wxPoint(20, 140))));
        Press(CStartDlg::IDC_NEXT);
        test::WaitUntil([before] { return Dialog()->Guide().Page() > before; }, std::chrono::seconds(3));
    }
    ASSERT_EQ(Page(), 4);
    Press(CStartDlg::IDC_START);
    ASSERT_TRUE(test::WaitUntil([this] { return m_closed.load(); }));
    EXPECT_EQ(m_result, wxID_OK);
    m_open = false;
    test::OnUi([main] {
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        return true;
    });
}

}  // namespace
}  // namespace corv
