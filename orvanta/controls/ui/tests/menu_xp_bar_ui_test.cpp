// The menu bar over a side-bar menu under a virtual display, in a window of the test's own that owns it:
// buttons made from the menu's entries, popups opened by a click and by access keys, Left, Right and Escape,
// the pointer sliding between buttons, items chosen with either mouse button and by their letters, and the
// notices of the menu loop the owner hears.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "orvanta/controls/menu_xp.h"
#include "orvanta/controls/ui/command_art.h"
#include "orvanta/controls/ui/green_back_wnd.h"
#include "orvanta/controls/ui/menu_xp_bar.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
#include "platform/wx/testing/window_test.h"

namespace corv::controls {
// A namespace of its own: the window tests of the controls are compiled together.
namespace menu_xp_bar_test {

using menu_bar_test::CentreOf;

enum : int {
    ID_OPEN = 101, ID_SAVE, ID_EXIT, ID_FIRST = 111,
    ID_ZOOM = 201,
    ID_COPY = 301, ID_CUT,
    ID_OPTIONS = 401,
    ID_TOOL_A = 501, ID_TOOL_B,
};

const Rgb kFileBlue{20, 60, 220};
const Rgb kToolsGreen{20, 170, 60};
const Rgb kOpenRed{220, 30, 30};

PixelRows SolidIcon(Rgb colour, int size = 16)
{
    PixelRows icon = PixelRows::Make(size, size, 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = icon.Pixel(x, y);
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = 255;
        }
    return icon;
}

// File (a record with an icon), View (a plain entry), Edit (a record without an icon), Tools (a record with
// an icon of another size).
std::unique_ptr<CMenuXP> TestMenu()
{
    auto root = std::make_unique<CMenuXP>();
    CMenuXP file;
    const ACCEL ctrlO{FVIRTKEY | FCONTROL, 'O', ID_OPEN};
    file.AppendItem(MenuItem::Command(ID_OPEN, "&Open"), &ctrlO, SolidIcon(kOpenRed));
    file.AppendItem(MenuItem::Command(ID_SAVE, "&Save"));
    file.AppendSeparator();
    CMenuXP recent;
    recent.AppendItem(MenuItem::Command(ID_FIRST, "&First"));
    file.AppendPopup("&Recent", std::move(recent));
    file.AppendItem(MenuItem::Command(ID_EXIT, "E&xit"));
    root->AppendPopup("&File", std::move(file), SolidIcon(kFileBlue));
    root->Menu().items.push_back(MenuItem::Popup("&View", {MenuItem::Command(ID_ZOOM, "&Zoom")}));
    CMenuXP edit;
    edit.AppendItem(MenuItem::Command(ID_COPY, "&Copy"));
    edit.AppendItem(MenuItem::Command(ID_CUT, "Cu&t"));
    root->AppendPopup("&Edit", std::move(edit));
    CMenuXP tools;
    tools.AppendItem(MenuItem::Command(ID_OPTIONS, "&Options"));
    root->AppendPopup("&Tools", std::move(tools), SolidIcon(kToolsGreen, 32));
    return root;
}

class MenuXPBarTest : public menu_bar_test::BarWindowTest {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "side-bar menu bar", wxPoint(0, 0), wxSize(640, 420));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        bar = new CMenuXPBar;
        ASSERT_TRUE(bar->CreateBar(frame));
        ASSERT_TRUE(bar->SetMenu(TestMenu()));
        frame->GetSizer()->Add(bar, 0);
        text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        frame->GetSizer()->Add(text, 1, wxEXPAND);

        // The owner: records the notices and commands, and hands Alt with a letter to the bar.
        const auto note = [this](const char* what) {
            return [this, what](CMenuLoopEvent& e) {
                std::string line = what;
                if (e.GetEventType() == EVT_INITMENUPOPUP)
                    line += " " + std::to_string(e.GetItem());
                if (e.GetEventType() == EVT_MENUSELECT)
                    line += e.GetFlags() == CMenuLoopEvent::kMenuClosed && !e.GetMenu()
                                ? std::string(" closed")
                                : " " + std::to_string(e.GetItem()) + " " + std::to_string(e.GetFlags());
                notices.push_back(line);
                if (e.GetEventType() == EVT_INITMENUPOPUP && onInit)
                    onInit(*e.GetMenu());
            };
        };
        frame->Bind(EVT_ENTERMENULOOP, note("enter"));
        frame->Bind(EVT_EXITMENULOOP, note("exit"));
        frame->Bind(EVT_INITMENUPOPUP, note("init"));
        frame->Bind(EVT_MENUSELECT, note("select"));
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); });
        frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            const int code = e.GetKeyCode();
            if (e.AltDown() && code >= 'A' && code <= 'Z') {
                accessKeys.push_back(bar->OpenMenuByAccessKey(static_cast<char>(code)));
                return;
            }
            e.Skip();
        });

        ShowWindow();
    }

    wxRect ButtonOnScreen(int index) { return BarWindowTest::ButtonOnScreen(bar, index); }
    CPopupMenuWindow* Popup(int level) { return bar->Tracker().Popup(level); }
    bool OpenAt(int item)
    {
        return test::WaitUntil([&] { return bar->IsTracking() && bar->CurrentItem() == item && Popup(0); });
    }
    bool Closed() { return test::WaitUntil([&] { return !bar->IsTracking() && !notices.empty() && notices.back() == "exit"; }); }
    std::vector<std::string> Notices(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }
    static std::string Select(int item, unsigned flags) { return "select " + std::to_string(item) + " " + std::to_string(flags); }

    CMenuXPBar* bar = nullptr;
    std::vector<std::string> notices;
    std::vector<int> chosen;
    std::vector<bool> accessKeys;
    std::function<void(MenuItem&)> onInit;
};

TEST_F(MenuXPBarTest, ButtonsTakeTheEntriesTextsAndIcons)
{
    ASSERT_EQ(bar->GetItemCount(), 4);
    struct Row {
        const char* text;
        int image;
    } rows[] = {{"&File", 0}, {"&View", 0}, {"&Edit", -1}, {"&Tools", 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(bar->GetButtonText(i), rows[i].text);
        EXPECT_EQ(bar->GetButtonImage(i), rows[i].image);
        EXPECT_EQ(bar->GetCommand(i), i);
        EXPECT_TRUE(bar->IsButtonEnabled(i));
    }
    // The buttons sit side by side, each as wide as its own text and image.
    EXPECT_EQ(bar->GetButtonRect(1).GetLeft(), bar->GetButtonRect(0).GetRight() + 1);

    wxBitmap shot(bar->GetClientSize());
    {
        wxMemoryDC dc(shot);
        bar->Render(dc);
    }
    const wxImage image = shot.ConvertToImage();
    const auto colourAt = [&](int button) {
        const wxRect r = bar->GetButtonRect(button);
        const wxPoint p(r.x + 4 + 8, r.y + r.height / 2);
        return Rgb{image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)};
    };
    EXPECT_EQ(colourAt(0), kFileBlue);
    EXPECT_EQ(colourAt(1), kFileBlue);  // the plain entry shows the image of the button before it
    EXPECT_EQ(colourAt(3), kToolsGreen);  // scaled to the bar's 16 pixels
}

TEST_F(MenuXPBarTest, ClickOpensThePopupTheOwnerHearsTheLoopAndGetsTheCommand)
{
    Click(CentreOf(ButtonOnScreen(0)));
    ASSERT_TRUE(OpenAt(0));
    CPopupMenuWindow* popup = Popup(0);
    EXPECT_TRUE(bar->IsButtonPressed(0));
    EXPECT_EQ(CMenuXPBar::TrackingBar(), bar);
    EXPECT_EQ(popup->GetScreenRect().GetLeft(), ButtonOnScreen(0).GetLeft());
    EXPECT_GT(popup->GetScreenRect().GetTop(), ButtonOnScreen(0).GetBottom());
    EXPECT_EQ(notices, Notices({"enter", "init 0"}));
    EXPECT_EQ(popup->Highlighted(), -1);

    // The entry's own icon is drawn in its box, and its accelerator follows its text.
    EXPECT_EQ(popup->Menu().items[0].text, "&Open\tCtrl+O");
    wxBitmap shot(popup->GetClientSize());
    {
        wxMemoryDC dc(shot);
        popup->Render(dc);
    }
    const wxImage image = shot.ConvertToImage();
    const wxPoint box = CentreOf(wxRect(popup->ItemRect(0).GetPosition(), wxSize(popup->ItemRect(0).height, popup->ItemRect(0).height)));
    EXPECT_EQ((Rgb{image.GetRed(box.x, box.y), image.GetGreen(box.x, box.y), image.GetBlue(box.x, box.y)}), kOpenRed);

    sim.MouseMove(CentreOf(popup->ItemScreenRect(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return popup->Highlighted() == 1; }));
    EXPECT_EQ(notices.back(), Select(ID_SAVE, CMenuLoopEvent::kHilite));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_SAVE});
    EXPECT_EQ(notices, Notices({"enter", "init 0", Select(ID_SAVE, CMenuLoopEvent::kHilite).c_str(), "select closed", "exit"}));
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_FALSE(bar->IsButtonPressed(0));
    EXPECT_EQ(CMenuXPBar::TrackingBar(), nullptr);
}

TEST_F(MenuXPBarTest, AccessKeysOpenAndLeftRightWrapAndEscapeCloses)
{
    Key('e', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(2));
    EXPECT_TRUE(bar->IsButtonPressed(2));
    Key(WXK_RIGHT);
    ASSERT_TRUE(OpenAt(3));
    EXPECT_FALSE(bar->IsButtonPressed(2));
    EXPECT_TRUE(bar->IsButtonPressed(3));
    Key(WXK_RIGHT);  // past the last: the first
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_LEFT);  // before the first: the last
    ASSERT_TRUE(OpenAt(3));
    Key(WXK_ESCAPE);
    ASSERT_TRUE(Closed());
    EXPECT_FALSE(bar->IsButtonPressed(3));
    EXPECT_TRUE(text->HasFocus());  // the bar does not take the keyboard

    // The plain entry's access key comes from its menu text; a letter no entry has opens nothing.
    notices.clear();
    Key('v', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(1));
    EXPECT_EQ(Popup(0)->Menu().items[0].id, ID_ZOOM);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(Closed());
    Key('q', wxMOD_ALT);
    ASSERT_TRUE(test::WaitUntil([&] { return accessKeys.size() == 3; }));
    EXPECT_EQ(accessKeys, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_EQ(notices, Notices({"enter", "init 1", "select closed", "exit"}));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuXPBarTest, PointerSlidesBetweenPopupsAndTheOpenButtonClosesItsPopup)
{
    Click(CentreOf(ButtonOnScreen(0)));
    ASSERT_TRUE(OpenAt(0));
    sim.MouseMove(CentreOf(ButtonOnScreen(2)));
    ASSERT_TRUE(OpenAt(2));
    EXPECT_FALSE(bar->IsButtonPressed(0));
    sim.MouseMove(CentreOf(ButtonOnScreen(3)));
    ASSERT_TRUE(OpenAt(3));
    sim.MouseClick();  // on the open popup's own button
    ASSERT_TRUE(Closed());
    EXPECT_FALSE(bar->IsButtonPressed(3));
    // A click beside the bar closes the popup without a command.
    Click(CentreOf(ButtonOnScreen(1)));
    ASSERT_TRUE(OpenAt(1));
    Click(CentreOf(text->GetScreenRect()));
    ASSERT_TRUE(Closed());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuXPBarTest, SubmenusLettersTheRightButtonAndItemsTheOwnerChanges)
{
    // Enter opens a cascaded submenu; an item's letter there chooses it.
    Key('f', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_DOWN);  // over the separator to Recent
    ASSERT_TRUE(test::WaitUntil([&] { return Popup(0)->Highlighted() == 3; }));
    EXPECT_EQ(notices.back(), Select(3, CMenuLoopEvent::kHilite | CMenuLoopEvent::kPopup));
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->Tracker().Depth() == 2; }));
    // The submenu is announced with its place in File, then its first item is highlighted.
    EXPECT_EQ(std::vector<std::string>(notices.end() - 2, notices.end()),
              (std::vector<std::string>{"init 3", Select(ID_FIRST, CMenuLoopEvent::kHilite)}));
    Key('f');
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_FIRST});
    ASSERT_TRUE(Closed());

    // The owner checks and disables items as their popup is about to show; a disabled item chooses nothing,
    // and the right button chooses as the left one does.
    onInit = [](MenuItem& popup) {
        for (MenuItem& item : popup.items) {
            item.checked = item.id == ID_COPY;
            item.disabled = item.id == ID_CUT;
        }
    };
    Click(CentreOf(ButtonOnScreen(2)));
    ASSERT_TRUE(OpenAt(2));
    CPopupMenuWindow* popup = Popup(0);
    MoveTo(CentreOf(popup->ItemScreenRect(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return popup->Highlighted() == 1; }));
    EXPECT_EQ(notices.back(), Select(ID_CUT, CMenuLoopEvent::kHilite | CMenuLoopEvent::kGrayed | CMenuLoopEvent::kDisabled));
    // A right click on a disabled item changes nothing on the screen, so the popup makes no new frame; the
    // toolkit keeps back a move that came in the same read as the click until the window's next frame. A
    // user's hand takes longer than the program does to handle the click: the move goes once it has.
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::WaitForInputHandled());
    MoveTo(CentreOf(popup->ItemScreenRect(0)));
    ASSERT_TRUE(test::WaitUntil([&] { return popup->Highlighted() == 0; }));
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(notices.back(), Select(ID_COPY, CMenuLoopEvent::kHilite | CMenuLoopEvent::kChecked));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.back(), ID_COPY);
}

TEST_F(MenuXPBarTest, ANewMenuReplacesTheButtonsOfTheOldOneAndClosesItsPopup)
{
    EXPECT_FALSE(bar->SetMenu(nullptr));
    EXPECT_EQ(bar->GetButtonCount(), 4);
    Click(CentreOf(ButtonOnScreen(3)));
    ASSERT_TRUE(OpenAt(3));
    auto two = std::make_unique<CMenuXP>();
    CMenuXP alpha;
    alpha.AppendItem(MenuItem::Command(ID_OPTIONS, "&Options"));
    two->AppendPopup("&Alpha", std::move(alpha));
    two->AppendPopup("&Beta", CMenuXP(), SolidIcon(kToolsGreen));
    ASSERT_TRUE(bar->SetMenu(std::move(two)));
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_EQ(notices.back(), "exit");
    ASSERT_EQ(bar->GetItemCount(), 2);
    ASSERT_EQ(bar->GetButtonCount(), 2);
    EXPECT_EQ(bar->GetButtonText(0), "&Alpha");
    EXPECT_EQ(bar->GetButtonImage(1), 0);  // the old menu's icons are gone
    Key('a', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_DOWN);
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_OPTIONS});
}

TEST_F(MenuXPBarTest, ClosingTheWindowWithAnOpenPopupLeavesNoBarTracking)
{
    Key('t', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(3));
    frame->Destroy();
    frame = nullptr;
    EXPECT_TRUE(test::WaitUntil([] { return CMenuTracker::Active() == nullptr && CMenuXPBar::TrackingBar() == nullptr; }));
    Key(WXK_DOWN);  // no filter is left behind to take it
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(chosen.empty());
}

// The flat toolbar the menu bar is made of, and the green window beside it, in a window of their own.
class FlatToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "flat toolbar", wxPoint(0, 0), wxSize(400, 300));
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); });
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        test::WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
    }
    CFlatToolBarCtrl* NewBar(wxPoint at)
    {
        auto* bar = new CFlatToolBarCtrl;
        EXPECT_TRUE(bar->CreateBar(frame));
        bar->Move(at);
        return bar;
    }
    static wxImage Strip() { return MakeCommandStrip({{wxColour(40, 120, 200), "A"}, {wxColour(200, 60, 40), "B"}}, 24, 25); }
    static Rgb ColourAt(const wxImage& image, wxPoint p) { return Rgb{image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)}; }
    static wxImage Rendered(CImageToolBar* bar)
    {
        wxBitmap shot(bar->GetClientSize());
        {
            wxMemoryDC dc(shot);
            bar->Render(dc);
        }
        return shot.ConvertToImage();
    }

    wxFrame* frame = nullptr;
    std::vector<int> chosen;
    test::InputProbe probe;
};

TEST_F(FlatToolbarTest, LoadedFromItsDescriptionItsButtonsStayEnabledAndSendTheirCommands)
{
    CFlatToolBarCtrl unmade;
    EXPECT_FALSE(unmade.LoadToolBar(ToolbarResource{24, 25, {ID_TOOL_A}}, Strip()));  // no window yet
    CFlatToolBarCtrl* bar = NewBar(wxPoint(10, 10));
    EXPECT_FALSE(bar->LoadToolBar(ToolbarResource{24, 25, {ID_TOOL_A}}, wxImage()));  // no images
    ASSERT_TRUE(bar->LoadToolBar(ToolbarResource{24, 25, {ID_TOOL_A, 0, ID_TOOL_B}}, Strip()));
    bar->SetSize(bar->GetBestSize());
    ASSERT_EQ(bar->GetButtonCount(), 3);
    EXPECT_EQ(bar->GetButtonImage(0), 0);
    EXPECT_EQ(bar->GetButtonImage(2), 1);
    EXPECT_EQ(bar->GetButtonSize(), wxSize(32, 32));
    ASSERT_TRUE(test::WaitForLayout(bar));
    // Nobody handles the commands' updates, and the buttons are enabled all the same.
    const wxPoint second = bar->ClientToScreen(CentreOf(bar->GetButtonRect(2)));
    ASSERT_TRUE(test::MovePointerOnto(second));
    ASSERT_TRUE(test::Send([&](wxUIActionSimulator& sim) { sim.MouseClick(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_TOOL_B});
    EXPECT_TRUE(bar->IsButtonEnabled(0));
    EXPECT_TRUE(bar->IsButtonEnabled(2));
}

TEST_F(FlatToolbarTest, AHotButtonTakesTheHotFillEvenWhenChecked)
{
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_TOOL_A);
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); e.Check(true); }, ID_TOOL_B);
    CFlatToolBarCtrl* bar = NewBar(wxPoint(10, 10));
    const Rgb checkedFill{250, 220, 120};
    bar->m_crCheckedFill = wxColour(checkedFill.r, checkedFill.g, checkedFill.b);
    ASSERT_TRUE(bar->LoadTrueColorToolBar(ToolbarResource{24, 25, {ID_TOOL_A, ID_TOOL_B}}, Strip(), 1, nullptr));
    bar->SetSize(bar->GetBestSize());
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsButtonChecked(1); }));
    const wxRect checked = bar->GetButtonRect(1);
    const wxPoint frameAt(checked.x, checked.y + 5), fillAt(checked.x + 2, checked.y + 2);
    wxImage image = Rendered(bar);
    EXPECT_EQ(ColourAt(image, frameAt), (Rgb{49, 106, 197}));
    EXPECT_EQ(ColourAt(image, fillAt), checkedFill);
    ASSERT_TRUE(test::WaitForLayout(bar));
    ASSERT_TRUE(test::MovePointerOnto(bar->ClientToScreen(CentreOf(checked))));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->HotButton() == 1; }));
    image = Rendered(bar);
    EXPECT_EQ(ColourAt(image, frameAt), (Rgb{49, 106, 197}));
    EXPECT_EQ(ColourAt(image, fillAt), (Rgb{193, 210, 238}));
}

TEST_F(FlatToolbarTest, GreenWindowFillsItsBackgroundWithPureGreen)
{
    auto* green = new CGreenBackWnd(frame, wxID_ANY, wxPoint(20, 100), wxSize(60, 40));
    ASSERT_TRUE(test::WaitUntil([&] { return green->IsShownOnScreen() && probe.Paints(green) > 0; }));
    const wxImage shown = test::ScreenArea(green->GetScreenRect());
    ASSERT_TRUE(shown.IsOk());
    for (const wxPoint p : {wxPoint(0, 0), wxPoint(30, 20), wxPoint(59, 39)})
        EXPECT_EQ(ColourAt(shown, p), (Rgb{0, 255, 0})) << p.x << "," << p.y;
}

}  // namespace menu_xp_bar_test
}  // namespace corv::controls
