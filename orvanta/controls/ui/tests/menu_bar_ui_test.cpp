// The menu bar of the command-bar host under a virtual display, in a window of the test's own with two edits:
// where the keyboard focus goes when a popup opens, items chosen with the right button, what the frame hears
// of the menu while it is open, the keys the bar takes while it holds the focus, its popup items and buttons
// as they are drawn, and what the host does with a frame's own menu.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
#include "platform/wx/testing/window_test.h"

namespace corv::controls {
// A namespace of its own: the window tests of the controls are compiled together.
namespace menu_bar_ui_test {

using menu_bar_test::CentreOf;

enum : int {
    ID_OPEN = 101, ID_CHECKED, ID_GREY_TICK, ID_PLAIN, ID_EXIT,
    ID_COPY = 201, ID_PASTE,
    ID_ZOOM = 301,
};

const wxColour kOpenColour(200, 40, 40);
const wxColour kPlainColour(40, 40, 200);

// File: an item with an image and an accelerator, a separator, a checked item, a checked and disabled one, a
// plain one with an image; Edit; View.
MenuItem TestMenu()
{
    return MenuItem::Popup("", {
        MenuItem::Popup("&File", {MenuItem::Command(ID_OPEN, "&Open\tCtrl+O"), MenuItem::Separator(),
                                  MenuItem::Command(ID_CHECKED, "&Checked"),
                                  MenuItem::Command(ID_GREY_TICK, "&Grey tick"), MenuItem::Command(ID_PLAIN, "&Plain"),
                                  MenuItem::Command(ID_EXIT, "E&xit")}),
        MenuItem::Popup("&Edit", {MenuItem::Command(ID_COPY, "&Copy"), MenuItem::Command(ID_PASTE, "&Paste")}),
        MenuItem::Popup("&View", {MenuItem::Command(ID_ZOOM, "&Zoom")}),
    });
}

// Images of one colour each, 24 x 22, for Open and Plain.
wxImage SolidStrip()
{
    wxImage strip(48, 22);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 48; ++x) {
            const wxColour& c = x < 24 ? kOpenColour : kPlainColour;
            strip.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    return strip;
}

CommandBarResources Resources()
{
    CommandBarResources r;
    r.menu = TestMenu();
    r.toolbar = ToolbarResource{24, 25, {ID_OPEN}};
    r.toolbarStrip = SolidStrip().GetSubImage(wxRect(0, 0, 24, 22)).Size(wxSize(24, 25), wxPoint(0, 0), 0, 128, 0);
    r.menuImages = ToolbarResource{24, 22, {ID_OPEN, ID_PLAIN}};
    r.menuImagesStrip = SolidStrip();
    return r;
}

wxImage Rendered(wxWindow* window, const std::function<void(wxDC&)>& render)
{
    wxBitmap bitmap(window->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        render(dc);
    }
    return bitmap.ConvertToImage();
}

// A pixel as "r,g,b", so that a failure shows the colours.
std::string At(const wxImage& image, int x, int y)
{
    return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
           std::to_string(image.GetBlue(x, y));
}
std::string Rgb3(const wxColour& c)
{
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}

std::string Hex(unsigned flags)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", flags);
    return text;
}

class MenuBarTest : public menu_bar_test::BarWindowTest {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "menu bar", wxPoint(0, 0), wxSize(640, 420));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        text = new wxTextCtrl(frame, wxID_ANY, "first", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        second = new wxTextCtrl(frame, wxID_ANY, "second", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        line = new wxTextCtrl(frame, wxID_ANY, "");
        frame->GetSizer()->Add(text, 1, wxEXPAND);
        frame->GetSizer()->Add(second, 1, wxEXPAND);
        frame->GetSizer()->Add(line, 0, wxEXPAND);
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); });
        frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
            e.Enable(e.GetId() != ID_GREY_TICK);
            if (e.GetId() == ID_CHECKED || e.GetId() == ID_GREY_TICK)
                e.Check(true);
        });
        frame->Bind(EVT_MENUSELECT, [this](CMenuLoopEvent& e) {
            const std::string menu = !e.GetMenu() ? "none" : e.GetMenu() == &bar->GetMenu() ? "bar" : e.GetMenu()->text;
            notices.push_back(std::to_string(e.GetItem()) + " " + Hex(e.GetFlags()) + " " + menu);
        });
        frame->Bind(EVT_ENTERIDLE, [this](CMenuLoopEvent& e) {
            if (e.GetItem() == CMenuLoopEvent::kIdleInMenu && bar->IsTracking())
                ++idleNotices;
        });
        ASSERT_TRUE(host.Create(frame, Resources(), Rgb{205, 205, 205}, Rgb{205, 205, 205}, Rgb{205, 205, 205},
                                Rgb{100, 100, 100}, 45, 0xE800));
        bar = host.MenuBar();
        ASSERT_NE(bar, nullptr);
        bar->SetKeyboardCues(false);
        ShowWindow();
    }

    wxRect ButtonOnScreen(int index) { return BarWindowTest::ButtonOnScreen(bar, index); }
    CPopupMenuWindow* Popup() { return bar->Tracker().Popup(0); }
    bool OpenAt(int item)
    {
        return test::WaitUntil([&] { return bar->IsTracking() && bar->CurrentItem() == item && Popup(); });
    }
    // Moves the pointer over an item of the open popup and waits until the popup highlights it. The toolkit may
    // hold back the last move of a run until the popup's next frame, which nothing else brings: the hand moves
    // on by a pixel within the item, as a real one does, and that move hands the held one out.
    bool HoverItem(int index)
    {
        const wxRect item = Popup()->ItemScreenRect(index);
        for (int nudge = 0; nudge < 5; ++nudge) {
            MoveTo(CentreOf(item) + wxPoint(nudge, 0));
            if (test::WaitUntil([&] { return Popup() && Popup()->Highlighted() == index; }, std::chrono::seconds(3)))
                return true;
        }
        return false;
    }
    void FocusOn(wxTextCtrl* edit)
    {
        Click(CentreOf(edit->GetScreenRect()));
        ASSERT_TRUE(test::WaitUntil([&] { return edit->HasFocus(); }));
    }

    CCommandBarHost host;
    CMenuBar* bar = nullptr;
    wxTextCtrl* second = nullptr;
    wxTextCtrl* line = nullptr;  // a one-line field
    std::vector<int> chosen;
    std::vector<std::string> notices;
    int idleNotices = 0;
};

// The bar gives the focus back to the window it took it from only while it holds it: once the user went into
// another edit, a menu opened and an item chosen leave the focus where the user put it.
TEST_F(MenuBarTest, AMenuGivesTheFocusBackOnlyWhileTheBarHoldsIt)
{
    struct Case {
        const char* what;
        bool escapeFirst;   // Escape in a popup: the bar holds the focus, keeping the first edit
        bool intoSecond;    // then a click into the second edit
        bool reopenByDown;  // the menu opened by Down on the bar (else by a click on its button)
        bool backToFirst;   // where the focus is once an item was chosen
    } cases[] = {
        {"Escape, a click into the second edit, a menu opened by a click", true, true, false, false},
        {"Escape, the menu opened again by Down while the bar holds the focus", true, false, true, true},
        {"Escape, the menu opened again by a click while the bar holds the focus", true, false, false, true},
        {"no Escape, a menu opened by a click from the second edit", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FocusOn(text);
        if (c.escapeFirst) {
            Key('v', wxMOD_ALT);
            ASSERT_TRUE(OpenAt(2));
            Key(WXK_ESCAPE);
            ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking() && bar->HasFocus(); }));
        }
        if (c.intoSecond)
            FocusOn(second);
        if (c.reopenByDown) {
            Key(WXK_DOWN);
            ASSERT_TRUE(OpenAt(2));
        } else {
            Click(CentreOf(ButtonOnScreen(1)));
            ASSERT_TRUE(OpenAt(1));
        }
        const std::size_t before = chosen.size();
        Click(CentreOf(Popup()->ItemScreenRect(0)));
        ASSERT_TRUE(test::WaitUntil([&] { return chosen.size() == before + 1 && !bar->IsTracking(); }));
        ASSERT_TRUE(test::WaitForInputHandled());
        wxTextCtrl* expected = c.backToFirst ? text : second;
        EXPECT_TRUE(test::WaitUntil([&] { return expected->HasFocus(); }))
            << "the focus is on " << (text->HasFocus() ? "the first edit" : second->HasFocus() ? "the second edit"
                                      : bar->HasFocus()  ? "the bar" : "something else");
        EXPECT_EQ(bar->HotItem(), -1);
    }
}

// A one-line field that gets the focus back from the bar (Alt and a letter, Escape in the popup, Escape on the
// bar) has the caret and the selection it had: the next keys typed go where they would have gone.
TEST_F(MenuBarTest, AOneLineFieldGetsBackItsCaretAndSelection)
{
    struct Case {
        const char* what;
        long from, to;  // the selection before; equal: the caret there
        const char* after;  // the field's text once "88" was typed
    } cases[] = {
        {"the caret at the end", 11, 11, "1234567897788"},
        {"the caret after the third digit", 3, 3, "1238845678977"},
        {"the fourth to sixth digits selected", 3, 6, "1238878977"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FocusOn(line);
        ASSERT_TRUE(test::WaitForInputHandled());
        line->ChangeValue("12345678977");
        line->SetSelection(c.from, c.to);
        ASSERT_TRUE(test::WaitForInputHandled());
        Key('v', wxMOD_ALT);
        ASSERT_TRUE(OpenAt(2));
        Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking() && bar->HasFocus(); }));
        Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([&] { return line->HasFocus(); }));
        Key('8');
        Key('8');
        EXPECT_TRUE(test::WaitUntil([&] { return line->GetValue() == c.after; })) << line->GetValue();
    }
}

TEST_F(MenuBarTest, EitherMouseButtonChoosesAPopupItem)
{
    for (const auto button : {wxMOUSE_BTN_RIGHT, wxMOUSE_BTN_LEFT}) {
        SCOPED_TRACE(button == wxMOUSE_BTN_RIGHT ? "right button" : "left button");
        Click(CentreOf(ButtonOnScreen(1)));
        ASSERT_TRUE(OpenAt(1));
        ASSERT_TRUE(HoverItem(1));
        const std::size_t before = chosen.size();
        sim.MouseClick(button);
        ASSERT_TRUE(test::WaitUntil([&] { return chosen.size() == before + 1; }));
        EXPECT_EQ(chosen.back(), ID_PASTE);
        EXPECT_FALSE(bar->IsTracking());
    }
}

// The frame hears of a popup opening (its position, a popup item highlighted by the mouse), of each item
// highlighted in it, of the menu closing (not while one popup gives way to the next) and of the loop going
// idle while a popup is open.
TEST_F(MenuBarTest, TheFrameHearsOfThePopupsTheirItemsAndTheMenuClosing)
{
    Click(CentreOf(ButtonOnScreen(0)));
    ASSERT_TRUE(OpenAt(0));
    ASSERT_TRUE(test::WaitUntil([&] { return idleNotices > 0; }))
        << "tracking " << bar->IsTracking() << ", notices " << notices.size();
    ASSERT_TRUE(HoverItem(2));
    ASSERT_TRUE(HoverItem(3));
    // Right: the next popup opens by the keyboard, its first item highlighted; the first one's closing is not
    // told.
    Key(WXK_RIGHT);
    ASSERT_TRUE(OpenAt(1));
    ASSERT_TRUE(test::WaitUntil([&] { return Popup()->Highlighted() == 0; }));
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "0 8090 bar",
                           "102 0088 &File",         // checked
                           "103 008b &File",         // checked, greyed and disabled
                           "1 8090 bar",
                           "201 0080 &Edit",
                           "1 ffff bar",
                       }));
    // A chosen item closes the menu too.
    notices.clear();
    Click(CentreOf(ButtonOnScreen(2)));
    ASSERT_TRUE(OpenAt(2));
    Click(CentreOf(Popup()->ItemScreenRect(0)));
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(notices, (std::vector<std::string>{"2 8090 bar", "301 0080 &View", "2 ffff bar"}));
}

// While the bar holds the focus (Escape in a popup), a letter opens the item of that access key, Enter and Up
// open the hot item's popup, and a click elsewhere takes the focus with the hot button and the underlines.
TEST_F(MenuBarTest, TheBarsKeysWhileItHoldsTheFocus)
{
    const auto escapeToTheBar = [&](int item) {
        Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking() && bar->HasFocus(); }));
        EXPECT_EQ(bar->HotItem(), item);
        EXPECT_TRUE(bar->ShowsAccel());
    };
    Key('f', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(0));
    escapeToTheBar(0);
    Key('e');  // a letter alone
    ASSERT_TRUE(OpenAt(1));
    EXPECT_EQ(Popup()->Highlighted(), 0);
    escapeToTheBar(1);
    Key(WXK_RETURN);
    ASSERT_TRUE(OpenAt(1));
    escapeToTheBar(1);
    Key(WXK_UP);
    ASSERT_TRUE(OpenAt(1));
    escapeToTheBar(1);
    Key('q');  // no item has it: nothing opens, the bar keeps the focus
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_TRUE(bar->HasFocus());

    FocusOn(second);
    EXPECT_TRUE(test::WaitUntil([&] { return bar->HotItem() == -1 && !bar->ShowsAccel(); }));
    EXPECT_TRUE(chosen.empty());
}

// The popup's items as the bar draws them: the light strip, the face, the separator's two lines, the
// highlighted item's frame and fill, the check frame and tick (grey for a checked and disabled item), the
// image beside an item (its hot form when highlighted, moved by a pixel) and the text's indent. Then the
// bar's own buttons: hot and pressed.
TEST_F(MenuBarTest, PopupItemsAndButtonsAreDrawnAsTheBarDrawsThem)
{
    const wxColour strip(219, 216, 209), face(249, 248, 247), selected(177, 185, 207);
    const wxColour btnFace = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour greyFrame(std::max(btnFace.Red() - 0x20, 0), std::max(btnFace.Green() - 0x20, 0),
                             std::max(btnFace.Blue() - 0x20, 0));
    const auto hot = [](unsigned char c) {
        return static_cast<unsigned char>(255.0 * std::pow(c / 255.0, 1.4));
    };
    const wxColour plainHot(hot(kPlainColour.Red()), hot(kPlainColour.Green()), hot(kPlainColour.Blue()));

    Click(CentreOf(ButtonOnScreen(0)));
    ASSERT_TRUE(OpenAt(0));
    ASSERT_TRUE(HoverItem(4));
    const wxImage popup = Rendered(Popup(), [&](wxDC& dc) { Popup()->Render(dc); });
    const wxRect open = Popup()->ItemRect(0), separator = Popup()->ItemRect(1), checked = Popup()->ItemRect(2),
                 greyTick = Popup()->ItemRect(3), plain = Popup()->ItemRect(4);
    const int middle = separator.y + separator.height / 2;
    const int openImageTop = open.y + (open.height - 22) / 2;
    const int plainImageTop = plain.y + (plain.height - 22) / 2 + 1;
    // Lines are sampled away from their ends, which the drawing rounds off.
    struct Row {
        const char* what;
        wxPoint at;
        wxColour colour;
    } rows[] = {
        {"the strip of an item", {open.x + 1, open.y + 1}, strip},
        {"the face of an item", {open.x + 26, open.y + 1}, face},
        {"the image of an item, 2 pixels in", {open.x + 2, openImageTop}, kOpenColour},
        {"left of the image", {open.x + 1, openImageTop}, strip},
        {"the image's last column", {open.x + 17, openImageTop + 14}, kOpenColour},
        {"right of the image", {open.x + 18, openImageTop}, strip},
        {"below the image", {open.x + 2, openImageTop + 15}, strip},
        {"the separator's strip", {separator.x + 5, middle - 1}, strip},
        {"the separator's upper line", {separator.x + 40, middle - 1}, wxColour(198, 198, 198)},
        {"left of the separator's lines", {separator.x + 24, middle - 1}, face},
        {"the separator's lower line", {separator.x + 40, middle}, *wxWHITE},
        {"the separator's face", {separator.x + 40, separator.y}, face},
        {"the check frame", {checked.x + 3, checked.y + checked.height / 2}, wxColour(24, 81, 132)},
        {"the tick's first stroke", {checked.x + 6, checked.y + 9}, wxColour(33, 162, 33)},
        {"the tick's last stroke", {checked.x + 12, checked.y + 7}, wxColour(33, 162, 33)},
        {"inside the tick's square", {checked.x + 9, checked.y + 6}, strip},
        {"the grey check frame", {greyTick.x + 3, greyTick.y + greyTick.height / 2}, greyFrame},
        {"the grey tick", {greyTick.x + 6, greyTick.y + 9}, wxColour(206, 203, 189)},
        {"the highlighted item's frame", {plain.x, plain.y + plain.height / 2}, *wxBLACK},
        {"the highlighted item's frame, right", {plain.GetRight(), plain.y + plain.height / 2}, *wxBLACK},
        {"the highlighted item's fill over the strip", {plain.x + 1, plain.y + 1}, selected},
        {"the highlighted item's image, hot and moved", {plain.x + 3, plainImageTop}, plainHot},
        {"left of the moved image", {plain.x + 2, plainImageTop}, selected},
    };
    for (const Row& row : rows)
        EXPECT_EQ(At(popup, row.at.x, row.at.y), Rgb3(row.colour)) << row.what;

    // The text starts 28 pixels in: the first pixel much darker than the face in the rows of Exit, an item
    // without image or check.
    const wxRect exit = Popup()->ItemRect(5);
    int ink = -1;
    for (int x = exit.x + 2; x < exit.x + 60 && ink < 0; ++x)
        for (int y = exit.y + 2; y < exit.GetBottom() - 1 && ink < 0; ++y)
            if (popup.GetRed(x, y) + popup.GetGreen(x, y) + popup.GetBlue(x, y) < 3 * 249 - 150)
                ink = x - exit.x;
    EXPECT_GE(ink, 28);
    EXPECT_LE(ink, 30);

    // The bar's pressed button: black on its left, top and right, open at the bottom.
    const wxRect pressed = bar->GetButtonRect(0);
    const wxImage open0 = Rendered(bar, [&](wxDC& dc) { bar->Render(dc); });
    EXPECT_EQ(At(open0, pressed.x, pressed.y + 3), Rgb3(*wxBLACK));
    EXPECT_EQ(At(open0, pressed.x + 3, pressed.y), Rgb3(*wxBLACK));
    EXPECT_EQ(At(open0, pressed.GetRight(), pressed.y + 3), Rgb3(*wxBLACK));
    EXPECT_EQ(At(open0, pressed.x + 2, pressed.GetBottom()), Rgb3(face));
    EXPECT_EQ(At(open0, pressed.x + 2, pressed.y + 2), Rgb3(face));
    Key(WXK_ESCAPE);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking() && text->HasFocus(); }));

    // The hot button under the pointer: a black frame round the face.
    MoveTo(CentreOf(ButtonOnScreen(2)));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->HotItem() == 2; }));
    const wxRect hotButton = bar->GetButtonRect(2);
    const wxImage hover = Rendered(bar, [&](wxDC& dc) { bar->Render(dc); });
    EXPECT_EQ(At(hover, hotButton.x, hotButton.y + 3), Rgb3(*wxBLACK));
    EXPECT_EQ(At(hover, hotButton.x + 3, hotButton.GetBottom()), Rgb3(*wxBLACK));
    EXPECT_EQ(At(hover, hotButton.x + 2, hotButton.y + 2), Rgb3(face));
    EXPECT_NE(At(hover, bar->GetButtonRect(1).x + 2, bar->GetButtonRect(1).y + 2), Rgb3(face));
}

// The host takes the frame's own menu away; a frame without one is left as it is; without a menu the host
// has no menu bar and fails, keeping the toolbar it made.
TEST(CommandBarHostTest, AFramesOwnMenuGoesAndWithoutAMenuTheHostFails)
{
    struct Case {
        const char* what;
        bool frameMenu;
        bool barMenu;
        bool created;
    } cases[] = {
        {"a frame with its own menu", true, true, true},
        {"a frame without one", false, true, true},
        {"no menu for the bar", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(400, 200));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        if (c.frameMenu) {
            auto* menus = new wxMenuBar;
            auto* file = new wxMenu;
            file->Append(ID_EXIT, "E&xit");
            menus->Append(file, "&File");
            frame->SetMenuBar(menus);
        }
        CommandBarResources resources = Resources();
        if (!c.barMenu)
            resources.menu.reset();
        CCommandBarHost host;
        EXPECT_EQ(host.CreateBars(frame, std::move(resources), MakeGradientBitmap(1, 45, Rgb{205, 205, 205},
                                                                                  Rgb{205, 205, 205}),
                                  MakeGradientBitmap(1, 45, Rgb{205, 205, 205}, Rgb{100, 100, 100}), 0xE800),
                  c.created);
        EXPECT_EQ(frame->GetMenuBar(), nullptr);
        EXPECT_EQ(host.MenuBar() != nullptr, c.barMenu);
        EXPECT_NE(host.ToolBar(), nullptr);
        frame->Destroy();
        test::WaitUntil([frame] { return !wxTopLevelWindows.Find(frame); });
    }
}

}  // namespace menu_bar_ui_test
}  // namespace corv::controls
