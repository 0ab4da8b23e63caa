// The menu bar's operations beyond its own menu, under a virtual display in a window of the test's own: a menu
// attached instead of loaded, a second menu whose popups open anywhere on the screen in the desktop's colours,
// and the frame's events the bar translates (Alt, activation, a change of the desktop's settings, F10, Alt
// with a letter).
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <vector>

#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
#include "platform/wx/testing/window_test.h"

namespace corv::controls {
namespace menu_bar_more_test {

using menu_bar_test::CentreOf;

enum : int { ID_NEW = 101, ID_QUIT, ID_ZOOM = 201, ID_RED = 301, ID_BLUE, ID_GREY, ID_SIZE = 401 };

MenuItem MainMenu()
{
    return MenuItem::Popup("", {MenuItem::Popup("&File", {MenuItem::Command(ID_NEW, "&New"),
                                                          MenuItem::Command(ID_QUIT, "&Quit")}),
                                MenuItem::Popup("&View", {MenuItem::Command(ID_ZOOM, "&Zoom")})});
}

MenuItem SecondMenu()
{
    return MenuItem::Popup("", {MenuItem::Popup("&Colours", {MenuItem::Command(ID_RED, "&Red"),
                                                             MenuItem::Command(ID_BLUE, "&Blue"),
                                                             MenuItem::Command(ID_GREY, "&Grey")}),
                                MenuItem::Popup("&Size", {MenuItem::Command(ID_SIZE, "&Large")})});
}

class MenuBarMoreTest : public menu_bar_test::BarWindowTest {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "menu bar", wxPoint(0, 0), wxSize(640, 420));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        bar = new CMenuBar;
        ASSERT_TRUE(bar->Create(frame));
        ASSERT_TRUE(bar->LoadMenuBar(MainMenu(), 1));
        bar->SetKeyboardCues(false);
        frame->GetSizer()->Add(bar, 0);
        text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        frame->GetSizer()->Add(text, 1, wxEXPAND);
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); });
        // Every command of the test is wired: its items show enabled.
        frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); });
        // The frame hands its events to the bar's translation first.
        const auto translate = [this](wxEvent& e) {
            if (!bar->TranslateFrameEvent(e))
                e.Skip();
        };
        frame->Bind(wxEVT_CHAR_HOOK, translate);
        text->Bind(wxEVT_KEY_UP, translate);
        frame->Bind(wxEVT_ACTIVATE, translate);
        frame->Bind(wxEVT_SYS_COLOUR_CHANGED, translate);
        // The desktop's underline setting as the bar reads it.
        bar->SetKeyboardCuesSource([this] { return cuesAlways; });
        ShowWindow();
    }

    wxRect ButtonOnScreen(int index) { return BarWindowTest::ButtonOnScreen(bar, index); }
    CPopupMenuWindow* Popup() { return bar->Tracker().Popup(0); }
    bool Closed() { return test::WaitUntil([&] { return !bar->IsTracking(); }); }

    CMenuBar* bar = nullptr;
    std::vector<int> chosen;
    bool cuesAlways = false;
};

TEST_F(MenuBarMoreTest, AnAttachedMenuGetsTheButtonsALoadedOneGetsAndIsTheMenuHandedOut)
{
    MenuItem attached = SecondMenu();
    EXPECT_FALSE(bar->AttachMenu(MenuItem::Popup("", {})));
    EXPECT_EQ(bar->GetItemCount(), 2);
    ASSERT_TRUE(bar->AttachMenu(attached));
    ASSERT_EQ(bar->GetItemCount(), 2);
    ASSERT_NE(bar->GetMenuHandle(), nullptr);
    EXPECT_EQ(bar->GetMenuHandle(), &bar->GetMenu());
    EXPECT_EQ(bar->GetMenuHandle()->items[0].text, "&Colours");
    frame->Layout();
    ASSERT_TRUE(test::WaitForLayout(bar));
    // Its buttons open its popups, and its commands reach the frame.
    Click(CentreOf(ButtonOnScreen(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsTracking() && Popup() && bar->CurrentItem() == 1; }));
    EXPECT_EQ(Popup()->Menu().items[0].id, ID_SIZE);
    Click(CentreOf(Popup()->ItemScreenRect(0)));
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_SIZE});
}

TEST_F(MenuBarMoreTest, ASecondMenusPopupOpensAtAScreenPointByPositionOrTextInTheDesktopColours)
{
    EXPECT_FALSE(bar->TrackSecondPopup(0, wxPoint(200, 200)));  // no second menu yet
    ASSERT_TRUE(bar->LoadSecondMenu(SecondMenu()));
    EXPECT_FALSE(bar->TrackSecondPopup(2, wxPoint(200, 200)));
    EXPECT_FALSE(bar->TrackSecondPopup("Nothing", wxPoint(200, 200)));
    EXPECT_FALSE(bar->IsTracking());

    // By text, access marks or not: its items are the second menu's, its corner at the point.
    const wxPoint at = frame->GetScreenRect().GetPosition() + wxPoint(150, 120);
    ASSERT_TRUE(bar->TrackSecondPopup("Colours", at));
    ASSERT_TRUE(test::WaitUntil([&] { return Popup() && Popup()->IsShownOnScreen(); }));
    EXPECT_TRUE(bar->IsTrackingSecond());
    EXPECT_EQ(Popup()->GetScreenPosition(), at);
    ASSERT_EQ(Popup()->Menu().items.size(), 3u);
    EXPECT_EQ(Popup()->Menu().items[1].id, ID_BLUE);

    // Drawn in the desktop's menu colours: the highlighted item in its selection colour, a checked item with a
    // tick at its left and an unchecked one without.
    Popup()->Menu().items[0].checked = true;
    MoveTo(CentreOf(Popup()->ItemScreenRect(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return Popup()->Highlighted() == 1; }));
    const wxSize size = Popup()->GetClientSize();
    wxBitmap shot(size);
    {
        wxMemoryDC dc(shot);
        Popup()->Render(dc);
    }
    const wxImage image = shot.ConvertToImage();
    const auto colourAt = [&](wxPoint p) { return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)); };
    const wxRect blue = Popup()->ItemRect(1);
    EXPECT_EQ(colourAt(wxPoint(blue.GetRight() - 3, blue.y + 2)), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    const wxColour menu = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    const auto marksIn = [&](const wxRect& item) {
        int marks = 0;
        for (int y = item.y; y <= item.GetBottom(); ++y)
            for (int x = item.x; x < item.x + item.height; ++x)
                marks += colourAt(wxPoint(x, y)) != menu;
        return marks;
    };
    EXPECT_GT(marksIn(Popup()->ItemRect(0)), 10);
    EXPECT_EQ(marksIn(Popup()->ItemRect(2)), 0);

    // A chosen item's command goes to the frame.
    Click(CentreOf(Popup()->ItemScreenRect(2)));
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_GREY});
    EXPECT_FALSE(bar->IsTrackingSecond());

    // By position; a click beside it closes it without a command.
    ASSERT_TRUE(bar->TrackSecondPopup(1, at));
    ASSERT_TRUE(test::WaitUntil([&] { return Popup() && Popup()->IsShownOnScreen(); }));
    EXPECT_EQ(Popup()->Menu().items[0].id, ID_SIZE);
    Click(at + wxPoint(300, 150));
    ASSERT_TRUE(Closed());
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(MenuBarMoreTest, AltShowsTheUnderlinesWhileHeldF10AndAltWithALetterOpenItems)
{
    ASSERT_FALSE(bar->ShowsAccel());
    sim.KeyDown(WXK_ALT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->ShowsAccel(); }));
    sim.KeyUp(WXK_ALT);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->ShowsAccel(); }));

    Key('v', wxMOD_ALT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsTracking() && Popup() && bar->CurrentItem() == 1; }));
    EXPECT_TRUE(bar->ShowsAccel());
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));

    // F10 opens the first item by keyboard: its first entry is selected.
    Key(WXK_F10);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsTracking() && Popup() && bar->CurrentItem() == 0; }));
    ASSERT_TRUE(test::WaitUntil([&] { return Popup()->Highlighted() == 0; }));
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_NEW});
}

TEST_F(MenuBarMoreTest, AnotherWindowActiveGreysTheButtonsAndASettingsChangeRereadsTheUnderlineSetting)
{
    ASSERT_TRUE(bar->IsActive());
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(700, 0), wxSize(200, 150));
    auto* edit = new wxTextCtrl(other, wxID_ANY);
    edit->SetFocus();
    other->Show();
    other->Raise();
    ASSERT_TRUE(test::WaitUntil([&] { return other->IsShownOnScreen(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsActive(); }));
    // The buttons' texts in the grey text colour: their darkest pixel is that colour, smoothed edges aside.
    const auto darkest = [&] {
        wxBitmap bitmap(bar->GetClientSize());
        {
            wxMemoryDC dc(bitmap);
            bar->Render(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        int least = 3 * 255;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                least = std::min(least, image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y));
        return least;
    };
    const auto sum = [](const wxColour& c) { return c.Red() + c.Green() + c.Blue(); };
    EXPECT_NEAR(darkest(), sum(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)), 60);
    // Without a window manager a click activates no window: the test brings the window back as one would.
    frame->Raise();
    text->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsActive(); }));
    EXPECT_NEAR(darkest(), sum(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUTEXT)), 60);
    other->Destroy();

    // The desktop now asks for underlines always: a settings change shows them, and Alt released keeps them.
    cuesAlways = true;
    wxSysColourChangedEvent changed;
    changed.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(changed);
    EXPECT_TRUE(bar->ShowsAccel());
    sim.KeyDown(WXK_ALT);
    sim.KeyUp(WXK_ALT);
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(bar->ShowsAccel());
}

}  // namespace menu_bar_more_test
}  // namespace corv::controls
