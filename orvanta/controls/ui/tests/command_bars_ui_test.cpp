// The command bars under a virtual display: the menu bar opened with a click and with Alt and a letter,
// the arrows moving between its popups and into submenus, items chosen with the mouse and with Enter, the
// toolbar's buttons, the icon button's popup, and a screenshot of an open side-bar popup with images.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "orvanta/controls/ui/command_art.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/flat_button.h"
#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
#include "platform/wx/testing/window_test.h"

using namespace std::chrono;

namespace corv::controls {
namespace {

using menu_bar_test::CentreOf;

enum : int {
    ID_OPEN = 101, ID_SAVE, ID_LOCKED, ID_EXIT, ID_FIRST = 111, ID_SECOND,
    ID_COPY = 201, ID_PASTE, ID_CHECK,
    ID_ZOOM = 301,
    ID_UNWIRED = 999,  // no handler anywhere: shows disabled
};

MenuItem TestMenu()
{
    return MenuItem::Popup("", {
        MenuItem::Popup("&File", {MenuItem::Command(ID_OPEN, "&Open\tCtrl+O"), MenuItem::Command(ID_SAVE, "&Save"),
                                  MenuItem::Separator(),
                                  MenuItem::Popup("&Recent", {MenuItem::Command(ID_FIRST, "&First"),
                                                              MenuItem::Command(ID_SECOND, "S&econd")}),
                                  MenuItem::Command(ID_UNWIRED, "&Locked"), MenuItem::Command(ID_EXIT, "E&xit")}),
        MenuItem::Popup("&Edit", {MenuItem::Command(ID_COPY, "&Copy"), MenuItem::Command(ID_PASTE, "&Paste"),
                                  MenuItem::Command(ID_CHECK, "C&heck me")}),
        MenuItem::Popup("&View", {MenuItem::Command(ID_ZOOM, "&Zoom")}),
    });
}

CommandBarResources TestResources()
{
    CommandBarResources r;
    r.menu = TestMenu();
    r.toolbar = ToolbarResource{24, 25, {ID_OPEN, ID_SAVE, 0, ID_COPY, ID_UNWIRED}};
    r.toolbarStrip = MakeCommandStrip({{wxColour(40, 120, 200), "O"}, {wxColour(200, 60, 40), "S"},
                                       {wxColour(40, 160, 60), "C"}, {wxColour(120, 80, 160), "?"}},
                                      24, 25);
    r.menuImages = ToolbarResource{24, 22, {ID_OPEN, ID_SAVE, ID_COPY, ID_PASTE, ID_UNWIRED}};
    r.menuImagesStrip = MakeCommandStrip({{wxColour(40, 120, 200), "O"}, {wxColour(200, 60, 40), "S"},
                                          {wxColour(40, 160, 60), "C"}, {wxColour(200, 150, 0), "P"},
                                          {wxColour(120, 80, 160), "?"}},
                                         24, 22);
    r.commandString = [](int id) { return id == ID_OPEN ? std::string("Open a file\nOpen") : std::string(); };
    return r;
}

class CommandBarsTest : public menu_bar_test::BarWindowTest {
protected:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        frame = new wxFrame(nullptr, wxID_ANY, "command bars", wxPoint(0, 0), wxSize(640, 420));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        frame->GetSizer()->Add(text, 1, wxEXPAND);
        for (int id : {ID_OPEN, ID_SAVE, ID_EXIT, ID_FIRST, ID_SECOND, ID_COPY, ID_PASTE, ID_CHECK, ID_ZOOM}) {
            frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); }, id);
            frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
        }
        frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Check(true); }, ID_CHECK);
        ASSERT_TRUE(host.Create(frame, TestResources(), Rgb{205, 205, 205}, Rgb{205, 205, 205}, Rgb{205, 205, 205},
                                Rgb{100, 100, 100}, 45, 0xE800));
        bar = host.MenuBar();
        tools = host.ToolBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(tools, nullptr);
        ShowWindow();
    }

    wxRect ButtonOnScreen(int index) { return BarWindowTest::ButtonOnScreen(bar, index); }
    CPopupMenuWindow* Popup(int level) { return bar->Tracker().Popup(level); }
    bool OpenAt(int item) { return test::WaitUntil([&] { return bar->IsTracking() && bar->CurrentItem() == item; }); }

    CCommandBarHost host;
    CMenuBar* bar = nullptr;
    CImageToolBar* tools = nullptr;
    std::vector<int> chosen;
    test::InputProbe probe;
};

TEST_F(CommandBarsTest, ClickOpensThePopupAndChoosingAnItemFiresItsCommand)
{
    EXPECT_EQ(bar->GetItemCount(), 3);
    Click(CentreOf(ButtonOnScreen(0)));
    ASSERT_TRUE(OpenAt(0));
    CPopupMenuWindow* popup = Popup(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Highlighted(), -1);  // opened by the mouse: nothing highlighted yet
    // The popup lies below its button and starts at its left edge.
    EXPECT_EQ(popup->GetScreenRect().GetLeft(), ButtonOnScreen(0).GetLeft());
    EXPECT_GT(popup->GetScreenRect().GetTop(), ButtonOnScreen(0).GetTop());
    // The item without a handler is disabled: clicking it chooses nothing and the popup stays.
    EXPECT_TRUE(popup->Menu().items[4].disabled);
    EXPECT_FALSE(popup->Menu().items[0].disabled);
    ClickHandled(CentreOf(popup->ItemScreenRect(4)));
    EXPECT_TRUE(bar->IsTracking());
    EXPECT_TRUE(chosen.empty());

    sim.MouseMove(CentreOf(popup->ItemScreenRect(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return popup->Highlighted() == 1; }));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_SAVE});
    EXPECT_FALSE(bar->IsTracking());
}

TEST_F(CommandBarsTest, AltLetterOpensAndArrowsMoveBetweenMenusAndIntoSubmenus)
{
    EXPECT_FALSE(bar->ShowsAccel());
    Key('e', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(1));
    EXPECT_TRUE(bar->ShowsAccel());
    EXPECT_EQ(Popup(0)->Highlighted(), 0);  // opened by the keyboard: the first item is selected
    // The check mark comes from the frame's update handler.
    EXPECT_TRUE(Popup(0)->Menu().items[2].checked);

    Key(WXK_RIGHT);
    ASSERT_TRUE(OpenAt(2));
    Key(WXK_RIGHT);  // past the last menu: the first
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_LEFT);  // before the first: the last
    ASSERT_TRUE(OpenAt(2));
    Key(WXK_RIGHT);
    ASSERT_TRUE(OpenAt(0));

    // Down skips the separator; Right on an item with a submenu opens it instead of the next menu.
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    ASSERT_TRUE(test::WaitUntil([&] { return Popup(0) && Popup(0)->Highlighted() == 3; }));
    Key(WXK_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->Tracker().Depth() == 2; }));
    EXPECT_EQ(bar->CurrentItem(), 0);
    EXPECT_EQ(Popup(1)->Highlighted(), 0);
    Key(WXK_LEFT);  // back to the outer popup
    ASSERT_TRUE(test::WaitUntil([&] { return bar->Tracker().Depth() == 1; }));
    Key(WXK_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->Tracker().Depth() == 2; }));
    Key(WXK_DOWN);
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_SECOND});
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_FALSE(bar->ShowsAccel());  // hidden again when the menu closed

    // An item's access key inside the popup chooses it.
    Key('f', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(0));
    Key('x');
    ASSERT_TRUE(test::WaitUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.back(), ID_EXIT);
}

// The frame's events offered to the host: Alt held shows the menu bar's underlines, Alt with a letter opens
// its item; a host without bars takes every event.
TEST_F(CommandBarsTest, TheHostHandsTheFramesEventsToTheMenuBarsTranslation)
{
    const auto offer = [this](wxEvent& e) {
        if (!host.TranslateFrameEvent(e))
            e.Skip();
    };
    frame->Bind(wxEVT_CHAR_HOOK, offer);
    text->Bind(wxEVT_KEY_UP, offer);
    bar->SetKeyboardCues(false);
    ASSERT_FALSE(bar->ShowsAccel());
    sim.KeyDown(WXK_ALT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->ShowsAccel(); }));
    sim.KeyUp(WXK_ALT);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->ShowsAccel(); }));
    Key('e', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(1));
    Key(WXK_ESCAPE);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking() && text->HasFocus(); }));

    CCommandBarHost empty;
    wxKeyEvent key(wxEVT_KEY_DOWN);
    EXPECT_TRUE(empty.TranslateFrameEvent(key));
}

TEST_F(CommandBarsTest, EscapeLeavesTheButtonHotWithTheFocusOnTheBar)
{
    Key('v', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(2));
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));
    EXPECT_EQ(bar->HotItem(), 2);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->HasFocus(); }));
    Key(WXK_DOWN);  // reopens it from the keyboard
    ASSERT_TRUE(OpenAt(2));
    EXPECT_EQ(Popup(0)->Highlighted(), 0);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking() && bar->HasFocus(); }));
    Key(WXK_ESCAPE);  // gives the focus back
    ASSERT_TRUE(test::WaitUntil([&] { return text->HasFocus(); }));
    EXPECT_EQ(bar->HotItem(), -1);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(CommandBarsTest, MouseSlidesBetweenPopupsAndTheOpenButtonClosesItsPopup)
{
    Click(CentreOf(ButtonOnScreen(0)));
    ASSERT_TRUE(OpenAt(0));
    sim.MouseMove(CentreOf(ButtonOnScreen(1)));
    ASSERT_TRUE(OpenAt(1));
    sim.MouseMove(CentreOf(ButtonOnScreen(2)));
    ASSERT_TRUE(OpenAt(2));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));
    // A click elsewhere closes an open popup without choosing.
    Click(CentreOf(ButtonOnScreen(1)));
    ASSERT_TRUE(OpenAt(1));
    Click(CentreOf(text->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(CommandBarsTest, ToolbarButtonsFireTheirCommandsAndUnhandledOnesAreDisabled)
{
    ASSERT_EQ(tools->GetButtonCount(), 5);
    EXPECT_EQ(tools->GetButtonSize(), wxSize(32, 32));
    ASSERT_TRUE(test::WaitUntil([&] { return tools->IsButtonEnabled(0); }));
    EXPECT_FALSE(tools->IsButtonEnabled(4));
    EXPECT_EQ(tools->GetToolTipOf(0), "Open");
    const auto onScreen = [&](int i) {
        wxRect r = tools->GetButtonRect(i);
        r.SetPosition(tools->ClientToScreen(r.GetPosition()));
        return CentreOf(r);
    };
    ClickHandled(onScreen(4));
    EXPECT_TRUE(chosen.empty());
    Click(onScreen(3));
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_COPY});
    EXPECT_EQ(tools->HotButton(), 3);
}

TEST_F(CommandBarsTest, IconButtonShowsItsMenuAsOurPopup)
{
    auto* button = new CIconButton(frame, wxID_ANY, "Menu", wxPoint(300, 200), wxSize(100, 30));
    button->SetMenu(MenuItem::Popup("", {MenuItem::Popup("x", {MenuItem::Command(ID_ZOOM, "&Zoom"),
                                                                MenuItem::Command(ID_PASTE, "&Paste")})}),
                    frame, &bar->Images(), bar->ImageCommands());
    ASSERT_TRUE(test::WaitUntil([&] { return button->IsShownOnScreen(); }));
    // A button made inside a frame already on screen gets its place at the toolkit's next frame: a click
    // before that lands on the frame.
    ASSERT_TRUE(test::WaitForLayout(button));
    Click(CentreOf(button->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return button->IsMenuShown() && button->MenuTracker().IsOpen(); }));
    CPopupMenuWindow* popup = button->MenuTracker().Popup(0);
    EXPECT_GE(popup->GetScreenRect().GetTop(), button->GetScreenRect().GetBottom());
    Click(CentreOf(popup->ItemScreenRect(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_PASTE});
    EXPECT_FALSE(button->IsMenuShown());
}

TEST_F(CommandBarsTest, ScreenshotOfAnOpenSideBarPopupWithImages)
{
    bar->SetPopupLook(MenuLook::Xp, "Corvane", 24);
    ASSERT_TRUE(test::WaitUntil([&] { return tools->IsButtonEnabled(0); }));
    Key('f', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->Tracker().Depth() == 2; }));
    // Both popups painted before the screen is read.
    ASSERT_TRUE(test::WaitUntil([&] { return probe.Paints(Popup(0)) > 0 && probe.Paints(Popup(1)) > 0; }));
    CPopupMenuWindow* popup = Popup(0);
    const wxRect area = frame->GetScreenRect().Union(popup->GetScreenRect()).Union(Popup(1)->GetScreenRect());
    wxBitmap shot(area.width, area.height);
    {
        wxMemoryDC mem(shot);
        wxScreenDC screen;
        mem.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    // The side bar's bottom row is its start colour.
    const wxImage image = shot.ConvertToImage();
    const wxPoint barBottom = popup->GetScreenRect().GetBottomLeft() - area.GetPosition() + wxPoint(3, -3);
    EXPECT_LT(image.GetRed(barBottom.x, barBottom.y), 10);
    EXPECT_LT(image.GetGreen(barBottom.x, barBottom.y), 10);
    EXPECT_GT(image.GetBlue(barBottom.x, barBottom.y), 180);
    EXPECT_TRUE(shot.SaveFile((test::TestOutputDir() / "command_bars_popup.png").string(), wxBITMAP_TYPE_PNG));
}

TEST_F(CommandBarsTest, ClosingTheWindowWithAnOpenPopupTakesThePopupAlong)
{
    Key('f', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->Tracker().Depth() == 2; }));
    frame->Destroy();
    frame = nullptr;
    EXPECT_TRUE(test::WaitUntil([] { return CMenuTracker::Active() == nullptr; }));
    Key(WXK_DOWN);  // no filter is left behind to take it
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(CommandBarsTest, IconAndOrangeLooksMeasureTheirItems)
{
    MenuItem menu = MenuItem::Popup("", {MenuItem::Command(ID_ZOOM, "0123456789"), MenuItem::Separator(),
                                         MenuItem::Command(ID_OPEN, "&Open")});
    for (MenuLook look : {MenuLook::Orange, MenuLook::Icon}) {
        CMenuTracker tracker;
        PopupMenuStyle style;
        style.look = look;
        style.images = &bar->Images();
        style.imageCommands = bar->ImageCommands();
        int closed = 0;
        CMenuTracker::Hooks hooks;
        hooks.closed = [&](MenuCloseReason, int command) { closed = command; };
        tracker.Open(menu, frame, wxRect(ButtonOnScreen(2).GetPosition(), wxSize(10, 10)), style, false, hooks);
        CPopupMenuWindow* popup = tracker.Popup(0);
        ASSERT_NE(popup, nullptr);
        if (look == MenuLook::Orange) {
            EXPECT_EQ(popup->ItemRect(0).GetSize(), wxSize(70, 23));
        } else {
            EXPECT_EQ(popup->ItemRect(1).height, 6);   // an etched separator
            EXPECT_EQ(popup->ItemRect(2).height, 27);  // the 22-pixel image + 5
        }
        ASSERT_TRUE(test::WaitUntil([&] { return popup->IsShownOnScreen(); }));
        Click(CentreOf(popup->ItemScreenRect(2)));
        ASSERT_TRUE(test::WaitUntil([&] { return closed != 0; }));
        EXPECT_EQ(closed, ID_OPEN);
    }
}

TEST_F(CommandBarsTest, FlatToolbarFramesItsHotButtonAndTheFlatButtonClicks)
{
    auto* flat = new CFlatToolBarCtrl;
    ASSERT_TRUE(flat->CreateBar(frame));
    ASSERT_TRUE(flat->LoadTrueColorToolBar(ToolbarResource{24, 25, {ID_OPEN, ID_SAVE}}, TestResources().toolbarStrip,
                                           1, nullptr));
    flat->SetSize(wxRect(wxPoint(200, 200), flat->GetBestSize()));
    auto* button = new CMyFlatButton(frame, wxID_ANY, "&Flat", wxPoint(200, 260), wxSize(80, 26));
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    ASSERT_TRUE(test::WaitUntil([&] { return flat->IsShownOnScreen() && button->IsShownOnScreen(); }));
    // The bar and the button made inside a frame already on screen get their places at the toolkit's next frame:
    // a move before that lands on the frame, and the bar never sees the pointer come in.
    ASSERT_TRUE(test::WaitForLayout(flat));
    wxRect first = flat->GetButtonRect(0);
    ASSERT_TRUE(test::MovePointerOnto(flat->ClientToScreen(first.GetPosition() + wxPoint(10, 10))));
    ASSERT_TRUE(test::WaitUntil([&] { return flat->HotButton() == 0; }));
    wxBitmap bitmap(flat->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        flat->Render(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(wxColour(image.GetRed(first.x, first.y + 5), image.GetGreen(first.x, first.y + 5),
                       image.GetBlue(first.x, first.y + 5)),
              wxColour(49, 106, 197));
    EXPECT_EQ(wxColour(image.GetRed(first.x + 2, first.y + 2), image.GetGreen(first.x + 2, first.y + 2),
                       image.GetBlue(first.x + 2, first.y + 2)),
              wxColour(193, 210, 238));

    MoveTo(CentreOf(button->GetScreenRect()));
    sim.MouseDown();
    ASSERT_TRUE(test::WaitUntil([&] { return button->IsPressed(); }));
    sim.MouseUp();
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 1; }));
    button->Enable(false);
    sim.MouseClick();
    // The disabled button hears nothing to wait for: a lone Ctrl press and release behind the click, seen by
    // the display server, marks its end.
    sim.KeyDown(WXK_CONTROL);
    ASSERT_TRUE(test::WaitUntil([] { return test::ServerHasCtrlDown(); }));
    sim.KeyUp(WXK_CONTROL);
    ASSERT_TRUE(test::WaitUntil([] { return !test::ServerHasCtrlDown(); }));
    wxTheApp->Yield(true);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace corv::controls
