// Pieces of the controls that no window of the program uses, under a virtual display in a window of the
// test's own: the icon button's menu notice, hover tracking, flat focus and address, and the setters no page
// calls on it and on the other buttons and bars; the hover bitmap button's size, focus rectangle, caption
// font, shadow and disabled look; the skinned page's drag and fit; the bitmap skin button's shape, size,
// disabled look and cancelled press; Space on the skin and flat buttons; the side-bar menu's columns and
// measuring font; the grid's status text.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvanta/controls/menu_xp.h"
#include "orvanta/controls/ui/bitmap_skin_button.h"
#include "orvanta/controls/ui/flat_button.h"
#include "orvanta/controls/ui/grid_wnd.h"
#include "orvanta/controls/ui/hover_bitmap_button.h"
#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/menu_xp_bar.h"
#include "orvanta/controls/ui/shaded_progress_bar.h"
#include "orvanta/controls/ui/toolbar_image_list.h"
#include "orvanta/controls/ui/skin_art.h"
#include "orvanta/controls/ui/skin_dialog.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_test.h"

namespace corv::controls {
// A namespace of its own: the window tests of the controls are compiled together.
namespace control_pieces_test {

using menu_bar_test::CentreOf;

wxDEFINE_EVENT(EVT_TEST_MENU_NOTICE, CMenuNotifyEvent);

enum : int { ID_ALPHA = 601, ID_BETA, ID_GAMMA, ID_A = 701, ID_B, ID_C, ID_D, ID_E, ID_F };

wxImage Rendered(wxWindow* window, const std::function<void(wxDC&)>& render)
{
    wxBitmap bitmap(window->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        render(dc);
    }
    return bitmap.ConvertToImage();
}

bool Is(const wxImage& image, int x, int y, const wxColour& c)
{
    return image.GetRed(x, y) == c.Red() && image.GetGreen(x, y) == c.Green() && image.GetBlue(x, y) == c.Blue();
}

// Pixels of the image in the rectangle that are not the colour.
int Others(const wxImage& image, const wxRect& r, const wxColour& c)
{
    int count = 0;
    for (int y = r.y; y <= r.GetBottom(); ++y)
        for (int x = r.x; x <= r.GetRight(); ++x)
            count += !Is(image, x, y, c);
    return count;
}

// Pixels of the image that are (near) the colour.
int Near(const wxImage& image, const wxColour& c, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += std::abs(image.GetRed(x, y) - c.Red()) + std::abs(image.GetGreen(x, y) - c.Green()) +
                         std::abs(image.GetBlue(x, y) - c.Blue()) <=
                     tolerance;
    return count;
}

wxBitmap Solid(int w, int h, const wxColour& c)
{
    wxBitmap bitmap(w, h);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(c));
    dc.Clear();
    return bitmap;
}

class ControlPiecesTest : public menu_bar_test::BarWindowTest {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "control pieces", wxPoint(0, 0), wxSize(640, 420));
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(*wxWHITE);
        text = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(400, 340), wxSize(200, 30));
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); });
    }
    void Show()
    {
        ShowWindow();
        MoveTo(frame->GetScreenPosition() + wxPoint(620, 400));
    }
    // Made inside a window on screen, a control gets its place at the toolkit's next frame.
    void Placed(wxWindow* w) { ASSERT_TRUE(test::WaitForLayout(w)); }

    wxPanel* panel = nullptr;
    std::vector<int> chosen;
};

// Before the popup opens, the window named for the notice gets the submenu and the value, and may change the
// items; either mouse button chooses an item; without a window nothing is told.
TEST_F(ControlPiecesTest, IconButtonMenuNoticeAndEitherMouseButton)
{
    auto* button = new CIconButton(panel, wxID_ANY, "Menu", wxPoint(10, 10), wxSize(120, 36));
    button->SetMenu(MenuItem::Popup("", {MenuItem::Popup("x", {MenuItem::Command(ID_ALPHA, "&Alpha"),
                                                                MenuItem::Command(ID_BETA, "&Beta"),
                                                                MenuItem::Command(ID_GAMMA, "&Gamma")})}),
                    frame);
    std::vector<long> values;
    frame->Bind(EVT_TEST_MENU_NOTICE, [&](CMenuNotifyEvent& e) {
        values.push_back(e.GetValue());
        EXPECT_FALSE(button->MenuTracker().IsOpen()) << "told after the popup opened";
        e.GetMenu()->items[0].text = "&Alpha, adjusted";
        e.GetMenu()->items[1].disabled = true;
    });
    EXPECT_EQ(button->SetMenuNotify(frame, EVT_TEST_MENU_NOTICE, 77), IBR_OK);
    Show();
    Placed(button);
    CPopupMenuWindow* popup = nullptr;
    const auto open = [&] {
        Click(CentreOf(button->GetScreenRect()));
        ASSERT_TRUE(test::WaitUntil([&] { return button->MenuTracker().IsOpen() && button->IsMenuShown(); }));
        popup = button->MenuTracker().Popup(0);
        ASSERT_TRUE(test::WaitUntil([&] { return popup->IsShownOnScreen(); }));
    };
    open();
    EXPECT_EQ(values, std::vector<long>{77});
    EXPECT_EQ(popup->Menu().items[0].text, "&Alpha, adjusted");
    // The disabled item chooses nothing; the right button chooses an enabled one.
    MoveTo(CentreOf(popup->ItemScreenRect(1)));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    MoveTo(CentreOf(popup->ItemScreenRect(2)));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{ID_GAMMA});
    EXPECT_FALSE(button->IsMenuShown());

    button->SetMenuNotify(nullptr, EVT_TEST_MENU_NOTICE, 5);
    open();
    Click(CentreOf(popup->ItemScreenRect(0)));
    ASSERT_TRUE(test::WaitUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.back(), ID_ALPHA);
    EXPECT_EQ(values.size(), 1u);
}

// A flat button tracks the pointer always, or, with hover tracking off, only while its window is active;
// its focus rectangle is drawn only when asked for; a web address opens in the desktop's browser, anything
// else not at all.
TEST_F(ControlPiecesTest, IconButtonHoverTrackingFlatFocusAndAddress)
{
    const wxColour face(0, 160, 0), focusFace(0, 0, 200);
    auto* button = new CIconButton(panel, wxID_ANY, "", wxPoint(10, 60), wxSize(120, 36));
    button->SetColor(ICLR_BACK_NORMAL, face);
    button->SetColor(ICLR_BACK_FOCUS, focusFace);
    Show();
    Placed(button);

    // The focus rectangle of a flat button: 3 pixels in, only with the flag.
    button->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return button->HasFocus(); }));
    const wxRect focusRow(3, 3, 120 - 6, 1);
    EXPECT_EQ(Others(Rendered(button, [&](wxDC& dc) { button->Render(dc); }), focusRow, focusFace), 0);
    button->SetDrawFlatFocus(true);
    EXPECT_GT(Others(Rendered(button, [&](wxDC& dc) { button->Render(dc); }), focusRow, focusFace), 10);
    text->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return text->HasFocus(); }));

    // Another window active: the button hovers only while it tracks always.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(700, 0), wxSize(200, 150));
    auto* edit = new wxTextCtrl(other, wxID_ANY);
    other->Show();
    other->Raise();
    edit->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return other->IsActive() && !frame->IsActive(); }));
    for (const bool always : {false, true}) {
        SCOPED_TRACE(always ? "tracking always" : "tracking while active");
        EXPECT_EQ(button->SetHoverTracking(always), IBR_OK);
        MoveTo(CentreOf(button->GetScreenRect()));
        EXPECT_EQ(button->IsHovered(), always);
        MoveTo(CentreOf(text->GetScreenRect()));
        ASSERT_TRUE(test::WaitUntil([&] { return !button->IsHovered(); }));
    }
    other->Destroy();
    frame->Raise();
    text->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsActive(); }));
    button->SetHoverTracking(false);
    MoveTo(CentreOf(button->GetScreenRect()));
    EXPECT_TRUE(button->IsHovered());

    // The address: the desktop's opener (xdg-open, found on the path) gets it as its argument.
    test::TempDir dir;
    const std::filesystem::path opened = dir.Path() / "opened.txt";
    const std::filesystem::path opener = dir.Path() / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.Path().string() + ":" + path).c_str(), 1);
    const auto readOpened = [&] {
        std::ifstream in(opened);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    for (const char* address : {"file:///etc/passwd", "https://www.example.com/corvane"}) {
        EXPECT_EQ(button->SetURL(address), IBR_OK);
        Click(CentreOf(button->GetScreenRect()));
        ASSERT_TRUE(test::WaitForInputHandled());
    }
    const bool came = test::WaitUntil([&] { return !readOpened().empty(); });
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(came);
    EXPECT_EQ(readOpened(), "https://www.example.com/corvane\n");
}

// The hover bitmap button: the window takes the normal bitmap's size; the focus rectangle at its margins only
// when asked for; the caption's face, size and italic; the shadow in its colour; a disabled caption embossed
// or in its normal colour.
TEST_F(ControlPiecesTest, HoverButtonSizeFocusFontShadowAndDisabledCaption)
{
    const wxColour face(250, 250, 250), normal(0, 0, 230), shadow(230, 0, 0);
    auto* hover = new CHoverBitmapButton(panel, wxID_ANY, "Next", wxPoint(10, 110), wxSize(90, 60));
    EXPECT_EQ(hover->FitToBitmap(), 0);  // no bitmap yet
    const wxBitmap picture = Solid(100, 48, face);
    ASSERT_EQ(hover->SetBitmaps(&picture), 1);
    EXPECT_EQ(hover->FitToBitmap(), 1);
    EXPECT_EQ(hover->GetSize(), wxSize(100, 48));
    EXPECT_EQ(hover->GetPosition(), wxPoint(10, 110));
    Show();
    Placed(hover);

    const auto render = [&] { return Rendered(hover, [&](wxDC& dc) { hover->Render(dc); }); };
    Click(CentreOf(hover->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return hover->HasFocus(); }));
    MoveTo(CentreOf(text->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return !hover->IsHovered(); }));
    EXPECT_EQ(Others(render(), wxRect(0, 0, 100, 48), face), 0);  // no caption, no focus rectangle yet
    EXPECT_EQ(hover->SetDrawFocus(true), 1);
    EXPECT_EQ(hover->SetFocusMargins(6, 5), 1);
    const wxImage focused = render();
    EXPECT_GT(Others(focused, wxRect(6, 5, 100 - 12, 1), face), 10);  // the top of the rectangle
    EXPECT_EQ(Others(focused, wxRect(0, 4, 100, 1), face), 0);          // nothing above it
    EXPECT_EQ(Others(focused, wxRect(0, 0, 5, 48), face), 0);           // nor left of it
    hover->SetDrawFocus(false);

    // The caption's font.
    hover->SetDrawCaption(true)->SetTextColors(normal, normal, normal);
    hover->SetFontName("DejaVu Serif")->SetFontSize(8)->SetItalic(true);
    EXPECT_EQ(hover->CaptionFont().GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(hover->CaptionFont().GetPointSize(), 8);
    EXPECT_EQ(hover->CaptionFont().GetStyle(), wxFONTSTYLE_ITALIC);
    const int small = Near(render(), normal);
    hover->SetFontSize(20)->SetItalic(false);
    EXPECT_EQ(hover->CaptionFont().GetStyle(), wxFONTSTYLE_NORMAL);
    const int large = Near(render(), normal);
    EXPECT_GT(large, 2 * small) << "the larger size draws no larger caption";

    // The shadow in its own colour, beside the caption.
    EXPECT_EQ(Near(render(), shadow), 0);
    hover->SetShadow(true, 3, 2)->SetShadowColor(shadow);
    EXPECT_GT(Near(render(), shadow), 20);

    // Disabled: embossed (highlight, then shadow colour), or in the normal colour when embossing is off.
    hover->Enable(false);
    EXPECT_LT(Near(render(), normal), 5);
    EXPECT_GT(Near(render(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 60), 20);
    hover->SetEmbossDisabled(false);
    EXPECT_GT(Near(render(), normal), 20);
}

// A skinned page fits itself to its bitmap, centred, keeping its place; with dragging on, a press on its
// background and a move carry the whole window along, also a press made soon after another one (which the
// toolkit reports as a double click only).
TEST_F(ControlPiecesTest, SkinPageFitsItsBitmapAndDragsItsWindow)
{
    auto* page = new CSkinDialog(panel);
    page->SetSize(150, 150, 200, 120);
    ASSERT_EQ(page->SetBitmapHandle(MakeSkinArt(SkinArt::Skin, 64)), 0);
    EXPECT_EQ(page->FitToBitmap(), 0);
    EXPECT_EQ(page->LayoutMode(), 1);
    EXPECT_EQ(page->GetClientSize(), wxSize(64, 64));
    EXPECT_EQ(page->GetPosition(), wxPoint(150, 150));
    page->SetSize(150, 150, 200, 120);
    Show();
    Placed(page);

    for (const bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "dragging on" : "dragging off");
        EXPECT_EQ(page->EnableDrag(drag), 0);
        const wxPoint before = frame->GetPosition();
        const wxPoint start = page->ClientToScreen(wxPoint(10, 100));
        MoveTo(start);
        sim.MouseDown();
        ASSERT_TRUE(test::WaitUntil([] { return wxGetMouseState().LeftIsDown(); }));
        MoveTo(start + wxPoint(15, 10));
        MoveTo(start + wxPoint(30, 20));
        sim.MouseUp();
        ASSERT_TRUE(test::WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(frame->GetPosition(), drag ? before + wxPoint(30, 20) : before);
        frame->Move(0, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return frame->GetScreenPosition() == wxPoint(0, 0); }));
    }
}

// A solid bitmap; with `hole`, that rectangle in `holeColour`.
wxBitmap SolidWithHole(const wxSize& size, const wxColour& colour, const wxRect& hole = wxRect(),
                       const wxColour& holeColour = *wxWHITE)
{
    wxImage image(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const wxColour& c = hole.Contains(x, y) ? holeColour : colour;
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    return wxBitmap(image);
}

// The pixels of the screen in the window's client area, as the screen shows them now.
wxImage OnScreen(wxWindow* window)
{
    return test::ScreenArea(wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()));
}

// The mask gives the skin button its shape: where the mask is white, or beyond the mask's own size (the button
// drawn stretched over more), the parent's colour shows and a press clicks nothing; on the mask's dark pixels
// the bitmap shows and a press clicks. Drawn at natural size the button takes the mask's size; disabled
// without a disabled bitmap it shows the normal one under an embossed caption.
TEST_F(ControlPiecesTest, BitmapSkinButtonTakesPressesOnlyInsideItsMask)
{
    const wxColour parent(30, 140, 60), red(200, 0, 0);
    panel->SetBackgroundColour(parent);
    auto* skin = new CBitmapSkinButton(panel, wxID_ANY, "", BSB_PUSH, false, wxPoint(10, 240), wxSize(80, 40));
    const wxSize maskSize(60, 30);
    const wxBitmap face = SolidWithHole(maskSize, red);
    // White (outside) in the left third of the mask.
    const wxBitmap mask = SolidWithHole(maskSize, *wxBLACK, wxRect(0, 0, 20, 30));
    ASSERT_EQ(skin->LoadBitmaps(face, face, wxNullBitmap, wxNullBitmap, wxNullBitmap, mask, BSB_DRAW_STRETCH, false, 0),
              0);
    int clicks = 0;
    skin->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    Show();
    Placed(skin);
    struct Case {
        const char* where;
        wxPoint at;  // in the button
        bool clicks;
    } cases[] = {
        {"on the mask's white part", {10, 15}, false},
        {"beyond the mask's width", {70, 15}, false},
        {"beyond the mask's height", {40, 35}, false},
        {"on the mask's dark part", {40, 15}, true},
    };
    wxImage shown;
    ASSERT_TRUE(test::WaitUntil([&] {
        shown = OnScreen(skin);
        return Is(shown, 40, 15, red);
    })) << "the button's bitmap is not shown";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_TRUE(Is(shown, c.at.x, c.at.y, c.clicks ? red : parent));
        EXPECT_EQ(skin->InShape(c.at), c.clicks);
        const int before = clicks;
        ClickHandled(skin->ClientToScreen(c.at));
        ASSERT_TRUE(test::WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(clicks - before, c.clicks ? 1 : 0);
        EXPECT_FALSE(skin->IsTracking());
    }

    // Drawn at its natural size, the button takes the mask's size.
    skin->LoadBitmaps(face, face, wxNullBitmap, wxNullBitmap, wxNullBitmap, mask, BSB_DRAW_NATURAL, false, 0);
    EXPECT_EQ(skin->GetSize(), maskSize);
    EXPECT_EQ(skin->GetPosition(), wxPoint(10, 240));

    // Disabled without a bitmap of its own: the normal bitmap unchanged under an embossed caption (the
    // highlight colour, and the grey one a pixel left and up).
    const wxBitmap wide = Solid(120, 40, red);
    skin->SetLabel("WWWW");
    skin->LoadBitmaps(wide, wide, wxNullBitmap, wxNullBitmap, wxNullBitmap, wxNullBitmap, BSB_DRAW_NATURAL, false,
                      0);
    skin->SetSize(120, 40);
    skin->Enable(false);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    ASSERT_TRUE(test::WaitUntil([&] {
        shown = OnScreen(skin);
        return shown.GetWidth() == 120 && Near(shown, grey, 30) > 20;
    })) << "no grey caption";
    EXPECT_GT(Near(shown, light, 30), 20) << "no highlight under the caption";
    EXPECT_EQ(Others(shown, wxRect(0, 0, 120, 8), red), 0) << "the normal bitmap is changed";
    EXPECT_GT(Near(shown, red, 0), 120 * 40 / 2);
    EXPECT_EQ(Near(shown, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 30), 0)
        << "the caption in its normal colour";
}

// Tab brings the keyboard to each button; Space held shows it pushed and let go clicks it as a press of the
// mouse does: the check box toggles, the radio button checks, and the parent hears each click.
TEST_F(ControlPiecesTest, SkinAndFlatButtonsClickBySpace)
{
    const wxColour normal(0, 0, 200), pushed(200, 0, 0);
    const wxBitmap up = Solid(80, 30, normal), down = Solid(80, 30, pushed);
    const auto skin = [&](int kind, int y) {
        auto* b = new CBitmapSkinButton(panel, wxID_ANY, "", kind, kind == BSB_RADIO, wxPoint(10, y), wxSize(80, 30));
        b->LoadBitmaps(up, down, wxNullBitmap, wxNullBitmap, wxNullBitmap, wxNullBitmap, BSB_DRAW_STRETCH, false, 0);
        return b;
    };
    auto* push = skin(BSB_PUSH, 10);
    auto* check = skin(BSB_CHECKBOX, 50);
    auto* radio = skin(BSB_RADIO, 90);
    auto* flat = new CMyFlatButton(panel, wxID_ANY, "Flat", wxPoint(10, 130), wxSize(80, 30));
    std::vector<std::pair<wxObject*, int>> heard;  // the button and its check state when the parent heard it
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        auto* b = dynamic_cast<CBitmapSkinButton*>(e.GetEventObject());
        heard.emplace_back(e.GetEventObject(), b ? b->GetCheck() : -1);
    });
    Show();
    Placed(flat);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    // Whether the screen shows the button pushed: the pushed bitmap, or the flat button's sunken frame.
    const auto pushedLook = [&](wxWindow* w) {
        const wxImage shot = OnScreen(w);
        return w == flat ? Is(shot, 20, 0, shadow) : Is(shot, 20, 5, pushed);
    };
    enum Action { Space, Press };
    struct Case {
        const char* kind;
        wxWindow* button;
        int checks[3];  // after Space, Space, a press of the mouse (-1: no check state)
    } cases[] = {
        {"push button", push, {0, 0, 0}},
        {"check box", check, {1, 0, 1}},
        {"radio button", radio, {1, 1, 1}},
        {"flat button", flat, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Key(WXK_TAB);
        ASSERT_TRUE(test::WaitUntil([&] { return c.button->HasFocus(); }));
        int step = 0;
        for (const Action action : {Space, Space, Press}) {
            SCOPED_TRACE(step);
            const std::size_t before = heard.size();
            if (action == Space) {
                sim.KeyDown(WXK_SPACE);
                const bool shownPushed = test::WaitUntil([&] { return pushedLook(c.button); });
                const std::size_t heardWhileHeld = heard.size();
                sim.KeyUp(WXK_SPACE);
                ASSERT_TRUE(shownPushed) << "not shown pushed";
                EXPECT_EQ(heardWhileHeld, before) << "clicked before Space was let go";
            } else {
                Click(CentreOf(c.button->GetScreenRect()));
            }
            ASSERT_TRUE(test::WaitUntil([&] { return heard.size() > before; }));
            ASSERT_TRUE(test::WaitForInputHandled());
            ASSERT_EQ(heard.size(), before + 1);
            EXPECT_EQ(heard.back(), (std::pair<wxObject*, int>(c.button, c.checks[step])));
            EXPECT_TRUE(test::WaitUntil([&] { return pushedLook(c.button) == (c.checks[step] == 1); }));
            ++step;
        }
    }
}

// A skinned page with a transparent colour takes the bitmap's shape: with dragging on, a press where the
// bitmap is transparent moves nothing; a page that fills a top-level window of its own made to take a shape
// cuts that window, so a click there reaches the window beneath it.
TEST_F(ControlPiecesTest, SkinPageTakesTheShapeOfItsBitmap)
{
    const wxColour key(255, 0, 255);
    const wxBitmap art = SolidWithHole(wxSize(80, 80), wxColour(0, 90, 160), wxRect(0, 0, 40, 40), key);
    auto* page = new CSkinDialog(panel);
    page->SetSize(150, 150, 80, 80);
    ASSERT_EQ(page->SetBitmapHandle(art, key), 0);
    page->EnableDrag(true);
    Show();
    Placed(page);
    struct Case {
        const char* where;
        wxPoint at;
        bool moves;
    } cases[] = {
        {"a transparent pixel", {10, 10}, false},
        {"a pixel of the bitmap", {60, 60}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(page->InShape(c.at), c.moves);
        const wxPoint before = frame->GetPosition();
        const wxPoint start = page->ClientToScreen(c.at);
        MoveTo(start);
        sim.MouseDown();
        ASSERT_TRUE(test::WaitUntil([] { return wxGetMouseState().LeftIsDown(); }));
        MoveTo(start + wxPoint(15, 10));
        MoveTo(start + wxPoint(30, 20));
        sim.MouseUp();
        ASSERT_TRUE(test::WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(frame->GetPosition(), c.moves ? before + wxPoint(30, 20) : before);
        frame->Move(0, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return frame->GetScreenPosition() == wxPoint(0, 0); }));
    }

    // Windows of their own over the test's window, with a page at their top-left corner: only a page that
    // covers the whole of a window made to take a shape cuts it, and a page of nothing but the transparent
    // colour cuts it away whole; any other window keeps its rectangle, its other controls and presses.
    enum Receiver { OWN_PAGE, SIBLING, BENEATH };
    struct Press {
        wxPoint at;  // in the window
        Receiver receiver;
    };
    struct Window {
        const char* what;
        long style;
        wxSize page;
        wxBitmap art;
        std::vector<Press> presses;
    };
    const long shapedStyle = wxFRAME_SHAPED | wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT;
    const long plainStyle = wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT;
    const Window windows[] = {
        {"a page filling a window made to take a shape", shapedStyle, {80, 80}, art,
         {{{10, 10}, BENEATH}, {{60, 60}, OWN_PAGE}}},
        {"a page of nothing but the transparent colour", shapedStyle, {80, 80},
         SolidWithHole(wxSize(80, 80), key), {{{10, 10}, BENEATH}, {{60, 60}, BENEATH}}},
        {"a page filling a plain window", plainStyle, {80, 80}, art, {{{10, 10}, OWN_PAGE}, {{60, 60}, OWN_PAGE}}},
        {"a smaller page beside a button", shapedStyle, {40, 80},
         SolidWithHole(wxSize(40, 80), wxColour(0, 90, 160), wxRect(0, 0, 40, 40), key),
         {{{10, 10}, OWN_PAGE}, {{60, 20}, SIBLING}, {{60, 60}, SIBLING}}},
    };
    int ownPresses = 0, siblingClicks = 0, beneathPresses = 0;
    panel->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) { ++beneathPresses; e.Skip(); });
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        auto* own = new wxFrame(frame, wxID_ANY, "", wxPoint(300, 60), wxSize(80, 80), w.style);
        auto* page = new CSkinDialog(own);
        page->SetSize(0, 0, w.page.x, w.page.y);
        auto* sibling = new wxButton(own, wxID_ANY, "B", wxPoint(40, 0), wxSize(40, 80));
        sibling->Show(w.page.x < 80);
        EXPECT_EQ(page->SetBitmapHandle(w.art, key), 0);
        own->Show();
        ASSERT_TRUE(test::WaitUntil([&] { return own->IsShownOnScreen(); }));
        ASSERT_TRUE(test::WaitForLayout(page));
        EXPECT_EQ(page->GetSize(), w.page) << "the page was moved or sized";
        page->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) { ++ownPresses; e.Skip(); });
        sibling->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++siblingClicks; });
        for (const Press& p : w.presses) {
            SCOPED_TRACE(testing::Message() << "at " << p.at.x << "," << p.at.y);
            const int before[] = {ownPresses, siblingClicks, beneathPresses};
            const auto total = [&] { return ownPresses + siblingClicks + beneathPresses; };
            ClickHandled(own->ClientToScreen(p.at));
            ASSERT_TRUE(test::WaitUntil([&] { return total() > before[0] + before[1] + before[2]; }));
            ASSERT_TRUE(test::WaitForInputHandled());
            EXPECT_EQ(ownPresses - before[0], p.receiver == OWN_PAGE ? 1 : 0);
            EXPECT_EQ(siblingClicks - before[1], p.receiver == SIBLING ? 1 : 0);
            EXPECT_EQ(beneathPresses - before[2], p.receiver == BENEATH ? 1 : 0);
        }
        own->Destroy();
        ASSERT_TRUE(test::WaitUntil([&] { return !wxTopLevelWindows.Find(own); }));
    }
}

// A press on the skin button under way is cancelled: the mouse is let go, the button shows released and the
// release that follows clicks nothing; the next press and release click.
TEST_F(ControlPiecesTest, BitmapSkinButtonCancelledPressClicksNothing)
{
    auto* skin = new CBitmapSkinButton(panel, wxID_ANY, "Skin", BSB_PUSH, false, wxPoint(10, 190), wxSize(80, 40));
    int clicks = 0;
    skin->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    Show();
    Placed(skin);
    MoveTo(CentreOf(skin->GetScreenRect()));
    sim.MouseDown();
    ASSERT_TRUE(test::WaitUntil([&] { return skin->IsTracking() && skin->HasCapture(); }));
    EXPECT_EQ(skin->CancelTracking(), 0);
    EXPECT_FALSE(skin->HasCapture());
    EXPECT_FALSE(skin->IsTracking());
    sim.MouseUp();
    ASSERT_TRUE(test::WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(skin->CancelTracking(), 0);  // nothing under way: nothing changes
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 1; }));
}

// Entries of a side-bar menu in columns: Break and BreakBar start a new column (the latter with a line between
// them) for the next entry only, the side bar's own column break ends at the first entry; the menu's font
// measures the entries.
TEST_F(ControlPiecesTest, SideBarMenuColumnsAndMeasuringFont)
{
    const auto menu = [](const MenuFont* font) {
        auto root = std::make_unique<CMenuXP>();
        CMenuXP file;
        file.AppendSideBar("Corvane", 20);
        file.AppendItem(MenuItem::Command(ID_A, "&A"));
        file.AppendItem(MenuItem::Command(ID_B, "&B"));
        file.Break();
        file.AppendItem(MenuItem::Command(ID_C, "&C"));
        file.AppendItem(MenuItem::Command(ID_D, "&D"));
        file.BreakBar();
        file.AppendItem(MenuItem::Command(ID_E, "&E"));
        file.Break();
        file.AppendSeparator();  // a separator takes no break, and clears it
        file.AppendItem(MenuItem::Command(ID_F, "&F"));
        root->AppendPopup("&File", std::move(file));
        if (font)
            root->SetMenuFont(*font);
        return root;
    };
    auto* bar = new CMenuXPBar;
    ASSERT_TRUE(bar->CreateBar(panel));
    bar->SetPosition(wxPoint(200, 10));
    ASSERT_TRUE(bar->SetMenu(menu(nullptr)));
    bar->SetSize(bar->GetBestSize());
    Show();
    Placed(bar);
    const auto open = [&]() -> CPopupMenuWindow* {
        wxRect button = bar->GetButtonRect(0);
        button.SetPosition(bar->ClientToScreen(button.GetPosition()));
        Click(CentreOf(button));
        if (!test::WaitUntil([&] { return bar->IsTracking() && bar->Tracker().Popup(0); }))
            return nullptr;
        return bar->Tracker().Popup(0);
    };
    CPopupMenuWindow* popup = open();
    ASSERT_NE(popup, nullptr);
    const auto r = [&](int i) { return popup->ItemRect(i); };
    const int top = r(0).y;
    // A and B: the first column; C and D: the second, from the top; E, the separator and F: the third, after
    // the line.
    EXPECT_EQ(r(1).x, r(0).x);
    EXPECT_EQ(r(1).y, r(0).GetBottom() + 1);
    EXPECT_EQ(r(2).x, r(0).GetRight() + 1);
    EXPECT_EQ(r(2).y, top);
    EXPECT_EQ(r(3).x, r(2).x);
    EXPECT_EQ(r(4).x, r(2).GetRight() + 1 + kColumnDividerWidth);
    EXPECT_EQ(r(4).y, top);
    EXPECT_EQ(r(5).x, r(4).x);
    EXPECT_EQ(r(6).x, r(4).x);
    EXPECT_EQ(r(6).y, r(5).GetBottom() + 1);
    const wxImage shot = Rendered(popup, [&](wxDC& dc) { popup->Render(dc); });
    const int line = r(2).GetRight() + 1 + kColumnDividerWidth / 2 - 1;
    EXPECT_TRUE(Is(shot, line, top + 5, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    EXPECT_TRUE(Is(shot, line + 1, top + 5, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    EXPECT_FALSE(Is(shot, r(2).x - 1, top + 5, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    const int plainHeight = r(0).height;
    const int plainWidth = r(0).width;
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));

    const MenuFont big{"DejaVu Sans", 40, 700, false};
    ASSERT_TRUE(bar->SetMenu(menu(&big)));
    popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_GT(popup->ItemRect(0).height, plainHeight + 10);
    EXPECT_GT(popup->ItemRect(0).width, plainWidth);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->IsTracking(); }));
}

// What the pages never ask of the buttons and bars: an icon with its grey copy, a cursor, a tooltip switched
// off and on, the default look's frame, a colour read back, the colours after the desktop's change, the click
// sound; the skin button's tooltip; the hover button's sounds; the progress bar's step; the image list's three lists.
TEST_F(ControlPiecesTest, SettersNoPageCalls)
{
    const wxColour face(0, 160, 0);
    auto* icon = new CIconButton(panel, wxID_ANY, "", wxPoint(10, 240), wxSize(60, 40));
    icon->SetColor(ICLR_BACK_NORMAL, face);
    icon->SetColor(ICLR_BACK_ACTIVE, face);
    auto* plain = new CIconButton(panel, wxID_ANY, "", wxPoint(80, 240), wxSize(60, 40));
    auto* byDefault = new CIconButton(panel, wxID_ANY, "", wxPoint(150, 240), wxSize(60, 40), false, true);
    auto* skin = new CBitmapSkinButton(panel, wxID_ANY, "Skin", BSB_PUSH, false, wxPoint(220, 240), wxSize(60, 40));
    auto* hover = new CHoverBitmapButton(panel, wxID_ANY, "", wxPoint(290, 240), wxSize(60, 40));
    const wxBitmap picture = Solid(60, 40, wxColour(250, 250, 250));
    hover->SetBitmaps(&picture);
    auto* progress = new CShadedProgressBar(panel, wxID_ANY, wxPoint(10, 300), wxSize(200, 18));
    Show();
    Placed(hover);

    // The icon's normal look is its grey copy: trunc(0.299 R + 0.587 G + 0.114 B) in each channel.
    ASSERT_EQ(icon->SetIcons(Solid(16, 16, wxColour(200, 40, 40)), IMG_GREY_COPY), IBR_OK);
    const wxImage shown = Rendered(icon, [&](wxDC& dc) { icon->Render(dc); });
    EXPECT_TRUE(Is(shown, 30, 20, wxColour(87, 87, 87)));
    EXPECT_TRUE(Is(shown, 3, 3, face));
    wxColour read;
    EXPECT_EQ(icon->GetColor(ICLR_BACK_NORMAL, &read), IBR_OK);
    EXPECT_EQ(read, face);
    EXPECT_EQ(icon->GetColor(6, &read), IBR_BADINDEX);
    EXPECT_EQ(icon->SetButtonCursor(wxCursor(wxCURSOR_HAND)), IBR_OK);
    EXPECT_TRUE(icon->GetCursor().IsOk());
    EXPECT_EQ(icon->SetButtonCursor(wxNullCursor), IBR_OK);
    EXPECT_FALSE(icon->GetCursor().IsOk());
    icon->SetTooltipText("Connect to the module");
    EXPECT_EQ(icon->GetToolTipText(), "Connect to the module");
    icon->EnableTooltip(false);
    EXPECT_EQ(icon->GetToolTip(), nullptr);
    icon->EnableTooltip(true);
    EXPECT_EQ(icon->GetToolTipText(), "Connect to the module");

    // A 3-D default button has a black frame inside its edge; a plain one does not.
    EXPECT_TRUE(byDefault->IsDefaultLook());
    EXPECT_FALSE(plain->IsDefaultLook());
    byDefault->SetFlat(false);
    plain->SetFlat(false);
    EXPECT_TRUE(Is(Rendered(byDefault, [&](wxDC& dc) { byDefault->Render(dc); }), 0, 20, *wxBLACK));
    EXPECT_FALSE(Is(Rendered(plain, [&](wxDC& dc) { plain->Render(dc); }), 0, 20, *wxBLACK));

    // The desktop's colours changed: the page's colours give way to the desktop's.
    wxSysColourChangedEvent changed;
    changed.SetEventObject(icon);
    icon->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(icon->GetColor(ICLR_BACK_NORMAL, &read), IBR_OK);
    EXPECT_EQ(read, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    // The skin button's tooltip: made once, its text replaced after.
    skin->SetTooltip("One");
    skin->SetTooltip("Two");
    EXPECT_EQ(skin->GetToolTipText(), "Two");

    // The hover button's sounds: the hover sound when the pointer comes, the click sound on a click.
    test::TempDir dir;
    const std::string sound = (dir.Path() / "chime.wav").string();
    {
        // A short sound file: 8 silent samples, 8 bits, one channel, 8000 per second.
        const unsigned char wave[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,
                                      0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a',
                                      8, 0, 0, 0, 128, 128, 128, 128, 128, 128, 128, 128};
        std::ofstream(sound, std::ios::binary).write(reinterpret_cast<const char*>(wave), sizeof wave);
    }
    EXPECT_EQ(hover->SetSound(sound, false), 1);
    MoveTo(CentreOf(hover->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return hover->IsHovered(); }));
    EXPECT_EQ(hover->SoundsStarted(0), 1u);
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return hover->HasFocus(); }));
    EXPECT_EQ(hover->SoundsStarted(1), 0u);  // none set for the click
    EXPECT_EQ(hover->SetSound(sound, true), 1);
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return hover->SoundsStarted(1) == 1; }));
    EXPECT_EQ(hover->SoundsStarted(0), 1u);

    // The icon button's click sound (the program sets hover sounds only).
    EXPECT_EQ(icon->SetSound(sound, true), IBR_OK);
    Click(CentreOf(icon->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return icon->SoundsStarted(1) == 1; }));
    EXPECT_EQ(icon->SoundsStarted(0), 0u);

    // The progress bar's step, added to its position.
    progress->SetRange(0, 100);
    progress->SetStep(15);
    progress->StepIt();
    progress->StepIt();
    EXPECT_EQ(progress->GetPos(), 30);

    // The image lists: normal, hot and disabled in true colour, the normal one alone in 16 colours.
    for (const int trueColour : {1, 0}) {
        SCOPED_TRACE(trueColour);
        CToolBarImageList images;
        ASSERT_TRUE(images.Create(24, 22, trueColour, 0));
        ASSERT_TRUE(images.AddBitmap(Solid(48, 22, wxColour(10, 200, 10)).ConvertToImage()));
        for (int list = 0; list < 3; ++list) {
            const bool exists = list == 0 || trueColour == 1;
            ASSERT_EQ(images.GetImageList(list) != nullptr, exists) << list;
            if (exists) {
                EXPECT_EQ(images.GetImageList(list)->size(), 2u);
            }
        }
        EXPECT_EQ(images.GetImageList(3), nullptr);
        EXPECT_EQ(images.GetImageList(-1), nullptr);
        // A disabled image in 16 colours is the shape twice, in the highlight colour a pixel right and down and
        // in the shadow colour in place, 16 x 15 pixels.
        if (trueColour == 0) {
            wxBitmap canvas(24, 24);
            {
                wxMemoryDC dc(canvas);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                EXPECT_TRUE(images.DrawImage(dc, 0, 0, CToolBarImageList::STATE_DISABLED, 1));
            }
            const wxImage drawn = canvas.ConvertToImage();
            EXPECT_TRUE(Is(drawn, 5, 5, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
            EXPECT_TRUE(Is(drawn, 16, 15, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
            EXPECT_TRUE(Is(drawn, 17, 16, *wxWHITE));
        }
    }
}

// The grid's status text goes to the first pane of the application's main window, and nowhere when that
// window has no status bar.
TEST_F(ControlPiecesTest, GridStatusTextGoesToTheMainWindowsFirstPane)
{
    frame->CreateStatusBar(2);
    frame->SetStatusText("kept", 1);
    wxWindow* const main = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(frame);
    CGridWnd::ShowStatusText("Row 3, column 2");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Row 3, column 2");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "kept");
    auto* bare = new wxFrame(nullptr, wxID_ANY, "no status bar");
    wxTheApp->SetTopWindow(bare);
    CGridWnd::ShowStatusText("elsewhere");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Row 3, column 2");
    wxTheApp->SetTopWindow(main);
    bare->Destroy();
}

}  // namespace control_pieces_test
}  // namespace corv::controls
