// Controls the program makes but shows in no window of its own, or that no part of it calls, under a virtual
// display in windows of the test's own: the splitter hiding and showing a column, the two statics, the data
// hint popup, the colour picker's text edit and its pipette, and the icon popup menu: its images from the
// program's toolbars, its entries' states from update handlers, its default entry in bold and its texts cut to
// 127 characters.
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "orvanta/controls/ui/color_picker_button.h"
#include "orvanta/controls/ui/data_hint_dlg.h"
#include "orvanta/controls/ui/flat_splitter.h"
#include "orvanta/controls/ui/icon_menu.h"
#include "orvanta/controls/ui/statics.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
#include "orvanta/controls/ui/toolbar_resources.h"
#include "platform/wx/testing/window_test.h"

namespace corv::controls {
namespace unseen_controls_test {

using menu_bar_test::CentreOf;

class UnseenControlsTest : public menu_bar_test::BarWindowTest {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "unseen controls", wxPoint(0, 0), wxSize(900, 500));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 40));
        frame->GetSizer()->Add(text, 0, wxEXPAND);
    }
};

TEST_F(UnseenControlsTest, AHiddenColumnGivesItsWidthToTheOthersAndComesBackWhereItWas)
{
    auto* splitter = new CFlatSplitterWnd(frame);
    frame->GetSizer()->Add(splitter, 1, wxEXPAND);
    std::array<wxWindow*, 3> panes{};
    for (wxWindow*& pane : panes)
        pane = new wxPanel(splitter);
    splitter->SetColumnInfo(0, 107);
    splitter->SetColumnInfo(1, 440);
    splitter->SetPanes(panes[0], panes[1], panes[2]);
    ShowWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return panes[2]->IsShownOnScreen() && splitter->GetClientSize().x == 900; }));
    splitter->RecalcLayout();
    // 900 = 107 + 4 + 440 + 4 + 345.
    const std::array<int, 3> before{splitter->ColumnWidth(0), splitter->ColumnWidth(1), splitter->ColumnWidth(2)};
    ASSERT_EQ(before, (std::array<int, 3>{107, 440, 345}));
    const std::array<wxRect, 3> places{panes[0]->GetRect(), panes[1]->GetRect(), panes[2]->GetRect()};

    struct Case {
        int col;
        std::array<int, 3> widths;  // while the column is hidden
    };
    for (const Case& c : {Case{2, {107, 789, 0}}, Case{1, {107, 0, 789}}, Case{0, {0, 440, 456}}}) {
        SCOPED_TRACE(c.col);
        splitter->HideColumn(c.col);
        ASSERT_TRUE(test::WaitUntil([&] { return !panes[static_cast<std::size_t>(c.col)]->IsShownOnScreen(); }));
        EXPECT_EQ((std::array<int, 3>{splitter->ColumnWidth(0), splitter->ColumnWidth(1), splitter->ColumnWidth(2)}),
                  c.widths);
        // Hiding a second column while one is hidden changes nothing.
        splitter->HideColumn((c.col + 1) % 3);
        EXPECT_TRUE(panes[static_cast<std::size_t>((c.col + 1) % 3)]->IsShown());
        splitter->ShowColumn();
        ASSERT_TRUE(test::WaitUntil([&] { return panes[static_cast<std::size_t>(c.col)]->IsShownOnScreen(); }));
        for (std::size_t i = 0; i < panes.size(); ++i)
            EXPECT_EQ(panes[i]->GetRect(), places[i]) << "pane " << i;
    }
    // A column index past the last is refused; showing with nothing hidden changes nothing.
    splitter->HideColumn(3);
    splitter->ShowColumn();
    EXPECT_EQ((std::array<int, 3>{splitter->ColumnWidth(0), splitter->ColumnWidth(1), splitter->ColumnWidth(2)}), before);
}

TEST_F(UnseenControlsTest, TheStaticsShowTheirTextsTheHighlightBlueOnBeigeTheOtherInItsOwnFont)
{
    auto* highlight = new CHighlightStatic(frame, wxID_ANY, "Highlighted");
    auto* transparent = new CTransparentStatic(frame, wxID_ANY, "A rather long text of the transparent static");
    frame->GetSizer()->Add(highlight);
    frame->GetSizer()->Add(transparent);
    ShowWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return highlight->IsShownOnScreen() && transparent->IsShownOnScreen(); }));
    EXPECT_EQ(highlight->GetForegroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(highlight->GetBackgroundColour(), wxColour(236, 233, 216));
    EXPECT_EQ(transparent->GetFont().GetWeight(), wxFONTWEIGHT_MEDIUM);
    EXPECT_EQ(transparent->GetFont().GetFamily(), wxFONTFAMILY_SWISS);
    // A shorter text takes the place of the long one.
    transparent->SetLabel("Short");
    EXPECT_EQ(transparent->GetLabel(), "Short");
    frame->Layout();
    ASSERT_TRUE(test::WaitForLayout(transparent));
    EXPECT_LT(transparent->GetSize().x, transparent->GetTextExtent("A rather long text").x);
}

TEST_F(UnseenControlsTest, TheDataHintMadeHiddenIsFilledShownAndStaysOpenOnEnterAndEscape)
{
    ShowWindow();
    auto* hint = new CDataHintDlg(frame);
    EXPECT_FALSE(hint->IsShown());  // made hidden, as its owner makes it
    EXPECT_TRUE(hint->m_rcHint.IsEmpty());
    hint->m_rcHint = wxRect(0, 0, 300, 60);
    hint->m_strAt = "AT+CSQ";
    hint->m_strFunction = "Signal quality";
    hint->Move(frame->GetScreenPosition() + wxPoint(100, 100));
    hint->Show();
    ASSERT_TRUE(test::WaitUntil([&] { return hint->IsShownOnScreen(); }));
    hint->SetFocus();
    test::WaitUntil([&] { return hint->HasFocus() || wxWindow::FindFocus() == hint; }, std::chrono::milliseconds(2000));
    Key(WXK_RETURN);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(hint->IsShown());
    // Hiding is a plain hide.
    hint->Hide();
    EXPECT_FALSE(hint->IsShown());
    hint->Destroy();
}

TEST_F(UnseenControlsTest, AColourPickedShowsItsTextInTheEditGivenToThePicker)
{
    auto* picker = new CColorPickerButton(frame, 1234, wxDefaultPosition, wxSize(60, 24));
    auto* edit = new wxTextCtrl(frame, wxID_ANY, "");
    frame->GetSizer()->Add(picker);
    frame->GetSizer()->Add(edit);
    ShowWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return picker->IsShownOnScreen(); }));
    EXPECT_EQ(picker->EditWindow(), nullptr);
    picker->SetEditWindow(edit);
    ASSERT_EQ(picker->EditWindow(), edit);

    // Open the palette and pick the second grey cell (232).
    Click(CentreOf(picker->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return picker->PaletteOpen() && picker->Palette()->IsShownOnScreen(); }));
    const wxPoint cell = picker->Palette()->ClientToScreen(wxPoint(4, 14));
    MoveTo(cell);
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return !picker->PaletteOpen(); }));
    EXPECT_EQ(picker->GetColor(), (Rgb{232, 232, 232}));
    EXPECT_EQ(edit->GetValue(), "#E8E8E8");

    // Once the edit is gone, a pick still works and reaches nothing else.
    picker->SetEditWindow(nullptr);
    Click(CentreOf(picker->GetScreenRect()));
    ASSERT_TRUE(test::WaitUntil([&] { return picker->PaletteOpen() && picker->Palette()->IsShownOnScreen(); }));
    MoveTo(picker->Palette()->ClientToScreen(wxPoint(4, 114)));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return !picker->PaletteOpen(); }));
    EXPECT_EQ(picker->GetColor(), (Rgb{0, 0, 0}));
    EXPECT_EQ(edit->GetValue(), "#E8E8E8");
}

// With the palette open the pointer reads the screen: over another window it previews the pixel under it and a
// release there picks that colour, and the parent hears the click; picking the colour the button already shows
// tells the parent nothing.
TEST_F(UnseenControlsTest, ThePipettePicksAColourOffAnotherWindowAndTheSameColourTellsNothing)
{
    const Rgb green{10, 200, 30};
    auto* picker = new CColorPickerButton(frame, 1234, wxDefaultPosition, wxSize(60, 24));
    frame->GetSizer()->Add(picker);
    // The handlers outlive the test's body until the frame goes, so what they count lives with them.
    auto clicks = std::make_shared<int>(0);
    frame->Bind(wxEVT_BUTTON, [clicks](wxCommandEvent& event) {
        if (event.GetId() == 1234)
            ++*clicks;
    });
    ShowWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return picker->IsShownOnScreen(); }));
    // A window of one solid colour well away from where the palette opens; owned by the frame, it goes with it.
    auto* swatch = new wxFrame(frame, wxID_ANY, "swatch", wxPoint(500, 300), wxSize(80, 80),
                               wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT);
    auto painted = std::make_shared<bool>(false);
    swatch->Bind(wxEVT_PAINT, [swatch, green, painted](wxPaintEvent&) {
        wxPaintDC dc(swatch);
        dc.SetBackground(wxBrush(wxColour(green.r, green.g, green.b)));
        dc.Clear();
        *painted = true;
    });
    swatch->Show();
    swatch->Raise();
    ASSERT_TRUE(test::WaitUntil([&] { return swatch->IsShownOnScreen() && *painted; }));
    const wxPoint onSwatch = CentreOf(swatch->GetScreenRect());
    // Painted is not yet on the screen: the test waits until the screen shows it.
    ASSERT_TRUE(test::WaitUntil([&] {
        const wxImage shown = test::ScreenArea(wxRect(onSwatch, wxSize(1, 1)));
        return Rgb{shown.GetRed(0, 0), shown.GetGreen(0, 0), shown.GetBlue(0, 0)} == green;
    }));

    // Pressed on the button, dragged onto the window: the preview takes its colour; released there, it is picked.
    MoveTo(CentreOf(picker->GetScreenRect()));
    sim.MouseDown();
    ASSERT_TRUE(test::WaitUntil([&] { return picker->PaletteOpen() && picker->Palette()->IsShownOnScreen(); }));
    ASSERT_FALSE(picker->Palette()->GetScreenRect().Contains(onSwatch));
    MoveTo(onSwatch);
    EXPECT_TRUE(test::WaitUntil([&] { return picker->Palette()->Tracker().Current() == green; }));
    sim.MouseUp();
    ASSERT_TRUE(test::WaitUntil([&] { return !picker->PaletteOpen(); }));
    EXPECT_EQ(picker->GetColor(), green);
    EXPECT_TRUE(test::WaitUntil([&] { return *clicks == 1; }));

    // Opened again and clicked on the same window: the colour shown is picked again, and the parent hears nothing.
    // The press goes well away from the first one, so that the two do not make a double click.
    ASSERT_TRUE(test::ClickAt(picker->GetScreenRect().GetPosition() + wxPoint(10, 12)));
    ASSERT_TRUE(test::WaitUntil([&] { return picker->PaletteOpen() && picker->Palette()->IsShownOnScreen(); }));
    ASSERT_TRUE(test::ClickAt(onSwatch));
    ASSERT_TRUE(test::WaitUntil([&] { return !picker->PaletteOpen(); }));
    EXPECT_EQ(picker->GetColor(), green);
    // A click posted on closing would come to the frame ahead of this call.
    auto flushed = std::make_shared<bool>(false);
    frame->CallAfter([flushed] { *flushed = true; });
    ASSERT_TRUE(test::WaitUntil([&] { return *flushed; }));
    EXPECT_EQ(*clicks, 1);
}

// A strip of images `width` x `height` side by side, each in its colour with its top-left pixel in the menu's
// transparent grey.
wxImage ColourStrip(int width, int height, const std::vector<wxColour>& colours)
{
    wxImage strip(width * static_cast<int>(colours.size()), height);
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool key = x == 0 && y == 0;
                const int at = static_cast<int>(i) * width + x;
                if (key)
                    strip.SetRGB(at, y, 192, 192, 192);
                else
                    strip.SetRGB(at, y, colours[i].Red(), colours[i].Green(), colours[i].Blue());
            }
    return strip;
}

// Loading a toolbar takes its images in place of the old ones and maps its commands (separators skipped) to
// them; adding appends; a toolbar that is missing, has no image size, or (adding) differs in size or comes
// before any load is refused; one without a bitmap gives no images and maps nothing.
TEST_F(UnseenControlsTest, TheIconMenuTakesItsImagesFromTheProgramsToolbars)
{
    SetToolbarResource(9101, ToolbarResource{16, 15, {1, 0, 2, 3}},
                       ColourStrip(16, 15, {*wxRED, *wxGREEN, *wxBLUE}));
    SetToolbarResource(9102, ToolbarResource{16, 15, {4}}, ColourStrip(16, 15, {*wxCYAN}));
    SetToolbarResource(9103, ToolbarResource{24, 24, {5}}, ColourStrip(24, 24, {*wxBLACK}));
    SetToolbarResource(9104, ToolbarResource{16, 15, {6}}, wxImage());
    SetToolbarResource(9105, ToolbarResource{0, 15, {7}}, ColourStrip(16, 15, {*wxRED}));
    COutBarIconMenu menu;
    EXPECT_EQ(menu.ImageWidth(), 20);
    EXPECT_EQ(menu.ImageHeight(), 20);
    struct Case {
        const char* what;
        bool add;
        int id;
        bool ok;
        int count;  // images afterwards
        std::vector<std::pair<int, int>> images;  // command, image
    } cases[] = {
        {"added before any load", true, 9102, false, 0, {{4, -1}}},
        {"a toolbar that does not exist", false, 9999, false, 0, {}},
        {"a toolbar without an image size", false, 9105, false, 0, {{7, -1}}},
        {"loaded", false, 9101, true, 3, {{1, 0}, {2, 1}, {3, 2}, {0, -1}}},
        {"added", true, 9102, true, 4, {{1, 0}, {4, 3}}},
        {"added with another image size", true, 9103, false, 4, {{5, -1}}},
        {"added without a bitmap", true, 9104, true, 4, {{6, -1}, {4, 3}}},
        {"loaded without a bitmap", false, 9104, true, 0, {{1, -1}, {4, -1}, {6, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.add ? menu.AddToolbarImages(c.id) : menu.LoadToolbarImages(c.id), c.ok);
        EXPECT_EQ(menu.ImageCount(), c.count);
        for (const auto& [command, image] : c.images)
            EXPECT_EQ(menu.ImageOf(command), image) << "command " << command;
    }
    EXPECT_EQ(menu.ImageWidth(), 16);
    EXPECT_EQ(menu.ImageHeight(), 15);
    // The transparent grey shows the button face.
    ASSERT_TRUE(menu.LoadToolbarImages(9101));
    const wxImage first = menu.Image(0).ConvertToImage();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    EXPECT_EQ(wxColour(first.GetRed(0, 0), first.GetGreen(0, 0), first.GetBlue(0, 0)), face);
    EXPECT_EQ(wxColour(first.GetRed(5, 5), first.GetGreen(5, 5), first.GetBlue(5, 5)), *wxRED);
    for (int id : {9101, 9102, 9103, 9104, 9105})
        RemoveToolbarResource(id);
}

// The icon menu shown: its entries' enabled and checked states from the update handlers, submenus included
// (no handler: disabled); an entry's image in its box; the default entry in the bold font; a text longer than
// 127 characters shown cut; the highlight, the disabled entries and the submenu's title as drawn; the
// submenu chosen from by the pointer and by the keys.
TEST_F(UnseenControlsTest, TheIconMenuShowsItsEntriesStatesImagesBoldDefaultAndCutTexts)
{
    SetToolbarResource(9111, ToolbarResource{16, 15, {21}}, ColourStrip(16, 15, {*wxRED}));
    const std::string longText(200, 'W');
    MenuItem menu = MenuItem::Popup("", {
        MenuItem::Command(21, "Pictured"),
        MenuItem::Command(22, "Same text"),
        MenuItem::Command(23, "Same text"),
        MenuItem::Command(24, "Unhandled"),
        MenuItem::Popup("&Sub", {MenuItem::Command(25, "Checked"), MenuItem::Command(26, "Off")}),
        MenuItem::Command(27, longText),
    });
    menu.items[2].isDefault = true;
    wxEvtHandler target;  // handles every command but 24
    const auto update = [](wxUpdateUIEvent& e) {
        e.Enable(e.GetId() != 26);
        e.Check(e.GetId() == 25);
    };
    target.Bind(wxEVT_UPDATE_UI, update, 21, 23);
    target.Bind(wxEVT_UPDATE_UI, update, 25, 27);
    COutBarIconMenu icons;
    ASSERT_TRUE(icons.LoadToolbarImages(9111));
    icons.MakeOwnerDrawn(menu);
    icons.UpdateItemStates(menu, &target);
    struct State {
        const MenuItem* item;
        bool disabled, checked;
    } states[] = {
        {&menu.items[0], false, false}, {&menu.items[3], true, false}, {&menu.items[4].items[0], false, true},
        {&menu.items[4].items[1], true, false}, {&menu.items[5], false, false},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.item->text.substr(0, 20));
        EXPECT_EQ(s.item->disabled, s.disabled);
        EXPECT_EQ(s.item->checked, s.checked);
    }
    EXPECT_EQ(icons.BoldFont().GetNumericWeight(), 700);
    icons.SetBoldFont();
    EXPECT_EQ(icons.BoldFont().GetNumericWeight(), 700);
    EXPECT_EQ(icons.BoldFont().GetPointSize(), icons.MenuFont().GetPointSize());

    ShowWindow();
    CMenuTracker tracker;
    std::vector<int> chosen;
    const auto open = [&](bool byKeys) {
        CMenuTracker::Hooks hooks;
        hooks.closed = [&chosen](MenuCloseReason reason, int command) {
            if (reason == MenuCloseReason::Chosen)
                chosen.push_back(command);
        };
        tracker.Open(menu, frame, wxRect(frame->ClientToScreen(wxPoint(20, 60)), wxSize(1, 1)), icons.Style(), byKeys,
                     std::move(hooks));
        return test::WaitUntil([&] { return tracker.Popup(0) && tracker.Popup(0)->IsShownOnScreen(); });
    };
    ASSERT_TRUE(open(false));
    CPopupMenuWindow* popup = tracker.Popup(0);
    const auto render = [&popup] {
        wxBitmap shot(popup->GetClientSize());
        {
            wxMemoryDC dc(shot);
            popup->Render(dc);
        }
        return shot.ConvertToImage();
    };
    wxImage image = render();
    const auto count = [&image](const wxRect& r, const std::function<bool(int, int, int)>& is) {
        int n = 0;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x)
                n += is(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) ? 1 : 0;
        return n;
    };
    const auto red = [](int r, int g, int b) { return r == 255 && g == 0 && b == 0; };
    const auto ink = [](int r, int g, int b) { return r + g + b < 200; };
    const wxRect pictured = popup->ItemRect(0);
    EXPECT_GT(count(wxRect(pictured.x, pictured.y, pictured.height, pictured.height), red), 100)
        << "no image in the entry's box";
    EXPECT_EQ(count(popup->ItemRect(1), red), 0);
    EXPECT_GT(count(popup->ItemRect(2), ink), count(popup->ItemRect(1), ink) * 11 / 10)
        << "the default entry is not drawn bolder than the same text";
    // The long entry is as wide as its first 127 characters make it.
    wxScreenDC screen;
    screen.SetFont(icons.MenuFont());
    const int cut = screen.GetTextExtent(wxString(127, 'W')).x, whole = screen.GetTextExtent(wxString(200, 'W')).x;
    ASSERT_LT(cut + 100, whole);
    EXPECT_LT(popup->GetClientSize().x, cut + 100);
    EXPECT_GT(popup->GetClientSize().x, cut);

    // Entries drawn as they are, and as the pointer over them highlights them.
    const wxColour menuBack = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    ASSERT_NE(light, menuBack);
    const auto is = [&image](int x, int y, const wxColour& c) {
        return image.GetRed(x, y) == c.Red() && image.GetGreen(x, y) == c.Green() && image.GetBlue(x, y) == c.Blue();
    };
    const auto of = [](const wxColour& c) {
        return [c](int r, int g, int b) { return r == c.Red() && g == c.Green() && b == c.Blue(); };
    };
    const auto notOf = [](const wxColour& c) {
        return [c](int r, int g, int b) { return r != c.Red() || g != c.Green() || b != c.Blue(); };
    };
    // The box's edges: the left column, the top and the bottom row of the square at the entry's left.
    const auto boxEdges = [&](const wxRect& r, const wxColour& c) {
        return count(wxRect(r.x, r.y, 2, r.height + 1), notOf(c)) + count(wxRect(r.x, r.y, r.height + 1, 2), notOf(c)) +
               count(wxRect(r.x, r.GetBottom(), r.height + 1, 2), notOf(c));
    };
    struct Look {
        const char* what;
        int entry;
        bool lit;
        std::function<void(const wxRect&)> check;
    } looks[] = {
        {"a disabled entry: embossed, in the highlight colour one pixel off and in grey", 3, false,
         [&](const wxRect& r) {
             EXPECT_GT(count(r, of(grey)), 10);
             EXPECT_GT(count(r, of(light)), 5);
         }},
        {"the submenu's title: flat", 4, false,
         [&](const wxRect& r) {
             EXPECT_TRUE(is(r.x, r.y + r.height / 2, menuBack));
             EXPECT_TRUE(is(r.x + 5, r.y, menuBack));
             EXPECT_TRUE(is(r.GetRight(), r.y + r.height / 2, menuBack));
         }},
        {"an entry without an image: the highlight across the whole entry, no box framed", 1, true,
         [&](const wxRect& r) { EXPECT_EQ(boxEdges(r, highlight), 0); }},
        {"an entry with an image: its box raised", 0, true,
         [&](const wxRect& r) {
             EXPECT_TRUE(is(r.x + 1, r.y, light));
             EXPECT_TRUE(is(r.x + r.height - 1, r.y + r.height / 2, shadow));
             EXPECT_TRUE(is(r.x + r.height + 4, r.y + 1, highlight));
         }},
        {"a disabled entry: in the menu's colour on the highlight", 3, true,
         [&](const wxRect& r) {
             EXPECT_EQ(count(r, of(grey)), 0);
             EXPECT_GT(count(r, of(menuBack)), 10);
             EXPECT_TRUE(is(r.x, r.y, highlight));
         }},
        {"the submenu's title: pressed in", 4, true,
         [&](const wxRect& r) {
             EXPECT_TRUE(is(r.x, r.y + r.height / 2, shadow));
             EXPECT_TRUE(is(r.x + 5, r.y, shadow));
             EXPECT_TRUE(is(r.GetRight(), r.y + r.height / 2, light));
             EXPECT_TRUE(is(r.x + 5, r.GetBottom(), light));
         }},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.what);
        if (look.lit) {
            MoveTo(CentreOf(popup->ItemScreenRect(look.entry)));
            ASSERT_TRUE(test::WaitUntil([&] { return popup->Highlighted() == look.entry; }));
            image = render();
        }
        look.check(popup->ItemRect(look.entry));
    }

    // The submenu of the converted menu opens and its entry is chosen, by the pointer and by the keys.
    ASSERT_TRUE(test::WaitUntil([&] { return tracker.Depth() == 2 && tracker.Popup(1)->IsShownOnScreen(); }));
    ClickHandled(CentreOf(tracker.Popup(1)->ItemScreenRect(0)));
    ASSERT_TRUE(test::WaitUntil([&] { return !tracker.IsOpen(); }));
    EXPECT_EQ(chosen, std::vector<int>{25});
    ASSERT_TRUE(open(true));
    popup = tracker.Popup(0);
    for (int down = 0; down < 6 && popup->Highlighted() != 4; ++down) {
        const int was = popup->Highlighted();
        Key(WXK_DOWN);
        ASSERT_TRUE(test::WaitUntil([&] { return popup->Highlighted() != was; }));
    }
    ASSERT_EQ(popup->Highlighted(), 4);
    Key(WXK_RIGHT);
    ASSERT_TRUE(test::WaitUntil([&] { return tracker.Depth() == 2 && tracker.Popup(1)->Highlighted() == 0; }));
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return !tracker.IsOpen(); }));
    EXPECT_EQ(chosen, (std::vector<int>{25, 25}));
    RemoveToolbarResource(9111);
}

}  // namespace unseen_controls_test
}  // namespace corv::controls
