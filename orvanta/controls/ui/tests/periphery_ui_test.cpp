/*
 * Drives the masked edit, tab control, grid, flat combo box and outlook bar with simulated mouse
 * and keyboard input inside a real window, and checks what they show and report. A fixture builds
 * a hidden frame with a panel and a spare text field; controls are added to the panel, then
 * ShowFrame brings the window up and input can begin. Input takes effect through the event loop,
 * so the tests mostly poll for the expected state before taking the next step. Several tests also
 * save a picture of the control when an output folder is set in the environment.
 */
#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "orvanta/controls/masked_edit_logic.h"
#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/controls/ui/grid_wnd.h"
#include "orvanta/controls/ui/masked_edit.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/controls/ui/popup_menu.h"
#include "platform/wx/testing/window_test.h"

using namespace std::chrono;

namespace corv::controls {
namespace {

// The simulated pointer works in screen coordinates while the controls report client ones, so
// positions pass through here. The conversion uses the window's place at the time of the call.
wxPoint ScreenAt(wxWindow* w, int x, int y) { return w->ClientToScreen(wxPoint(x, y)); }
wxPoint Centre(wxWindow* w) { return ScreenAt(w, w->GetClientSize().x / 2, w->GetClientSize().y / 2); }

// The control painted by its own paint code into a bitmap, saved into the test output folder.
void SaveRendered(const char* name, wxWindow* w, const std::function<void(wxDC&)>& render)
{
    // Pictures are optional: with the variable unset the function returns before painting
    // anything, so the test's own checks do not depend on it.
    const char* out = std::getenv("CORV_TEST_OUTPUT");
    if (!out)
        return;
    std::filesystem::create_directories(out);
    wxBitmap shot(w->GetClientSize());
    {
        // The inner block ends the memory DC's life before the save. While a bitmap is selected
        // into a DC it is not free for other use, and its contents may not be complete.
        wxMemoryDC dc(shot);
        render(dc);
    }
    // wxWidgets can write PNG only once its handler is registered. Looking it up first avoids
    // registering a second one when several pictures are saved in one run; wxImage owns the
    // handler after AddHandler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(shot.SaveFile(wxString(out) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
}

// A native control has no paint code of ours: its window is copied from the screen.
void SaveFromScreen(const char* name, wxWindow* w)
{
    const char* out = std::getenv("CORV_TEST_OUTPUT");
    if (!out)
        return;
    std::filesystem::create_directories(out);
    // The screen rectangle includes the window's borders, so the bitmap is sized from it and not
    // from the client area as in SaveRendered.
    const wxRect rect = w->GetScreenRect();
    wxBitmap shot(rect.width, rect.height);
    {
        wxMemoryDC mem(shot);
        wxScreenDC screen;
        // This copies whatever pixels the screen holds at that place, so the control has to be
        // shown and uncovered when the function is called.
        mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(shot.SaveFile(wxString(out) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
}

// Shared base for the tests. Child controls belong to the frame through the panel, so tests create
// them with plain new and never delete them; destroying the frame in TearDown takes them along.
class PeripheryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame stays hidden here so that a test can finish building its controls before
        // ShowFrame. Its fixed place and size let tests use fixed offsets such as (500, 380).
        frame = new wxFrame(nullptr, wxID_ANY, "periphery", wxPoint(0, 0), wxSize(520, 400));
        panel = new wxPanel(frame);
        other = new wxTextCtrl(panel, wxID_ANY, "other", wxPoint(300, 330), wxSize(150, 28));
    }
    void ShowFrame()
    {
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
        // Parks the pointer to the right of and below the controls, which all end before x = 500.
        // A pointer left over a control by an earlier test would otherwise start this one with
        // hover effects.
        ASSERT_TRUE(test::MovePointerTo(ScreenAt(frame, 500, 380)));
    }
    void TearDown() override
    {
        // A case stopped with a button held must not hand the next one a button the display server has down.
        test::ReleaseMouseButtons();
        frame->Destroy();
        // Destroy on a top-level window is deferred until the event loop is idle. Waiting until
        // the frame has left the global list keeps it from taking focus or input in the next test.
        test::WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
    }
    // Press, Release and ClickHere act where the pointer already is, so move it first. Press and
    // Release are separate so that a test can look at the control while the button is held, or
    // move the pointer in between.
    static bool Press(wxMouseButton button = wxMOUSE_BTN_LEFT)
    {
        return test::Send([button](wxUIActionSimulator& sim) { sim.MouseDown(button); });
    }
    static bool Release(wxMouseButton button = wxMOUSE_BTN_LEFT)
    {
        return test::Send([button](wxUIActionSimulator& sim) { sim.MouseUp(button); });
    }
    static bool ClickHere(wxMouseButton button = wxMOUSE_BTN_LEFT)
    {
        return test::Send([button](wxUIActionSimulator& sim) { sim.MouseClick(button); });
    }
    // All repeats go out in one Send, so the caller checks the state after the last key and not
    // after each one.
    static bool Keys(int keycode, int times)
    {
        return test::Send([=](wxUIActionSimulator& sim) {
            for (int i = 0; i < times; ++i)
                sim.Char(keycode);
        });
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxTextCtrl* other = nullptr;
};

TEST_F(PeripheryTest, MaskedEditOverwritesTheDateAndReportsEnterAndEscape)
{
    auto* edit = new CMaskedEdit(panel, wxID_ANY, "2024-01-31", wxPoint(10, 10), wxSize(160, 28));
    edit->SetMask(kMaskDate);
    std::vector<int> reported;
    // The key event is a command event, which climbs from the edit to its parent. Binding on the
    // panel therefore tests what an owning window would receive.
    panel->Bind(EVT_MASKEDIT_KEY, [&](wxCommandEvent& e) { reported.push_back(e.GetInt()); });
    ShowFrame();
    edit->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return edit->HasFocus(); }));
    // Overwriting starts at the caret, so it is put before the first digit of the year.
    edit->SetInsertionPoint(0);

    ASSERT_TRUE(test::Type("1999"));
    // The four digits replace positions 0 to 3. The caret then skips the separator at position 4
    // and lands on 5, the first digit of the month.
    ASSERT_TRUE(test::WaitUntil([&] { return edit->GetValue() == "1999-01-31" && edit->GetInsertionPoint() == 5; }))
        << edit->GetValue() << " caret " << edit->GetInsertionPoint();

    ASSERT_TRUE(test::Key(WXK_BACK));  // steps back over the separator, deletes nothing
    ASSERT_TRUE(test::WaitUntil([&] { return edit->GetInsertionPoint() == 3; }));
    // The caret is at 3, on the last digit of 1999. After Delete, the 8 fills that same position,
    // giving 1998, and the caret again jumps past the separator to 5. The refused x must leave
    // both text and caret as they are.
    ASSERT_TRUE(test::Key(WXK_DELETE));
    ASSERT_TRUE(test::Type("8x"));  // the letter is refused
    ASSERT_TRUE(test::WaitUntil([&] { return edit->GetValue() == "1998-01-31"; })) << edit->GetValue();
    EXPECT_EQ(edit->GetInsertionPoint(), 5);

    ASSERT_TRUE(test::Key(WXK_RETURN));
    // Waiting for Enter's report before sending Escape keeps the order of the two reports certain
    // for the comparison below.
    ASSERT_TRUE(test::WaitUntil([&] { return reported.size() == 1; }));
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([&] { return reported.size() == 2; }));
    EXPECT_EQ(reported, (std::vector<int>{kMaskedKeyEnter, kMaskedKeyEscape}));
    SaveFromScreen("masked_edit", edit);

    // As an in-place editor, Escape hides it and tells nobody.
    edit->SetInPlace(true);
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([&] { return !edit->IsShown(); }));
    // Escape also ends the in-place mode, so it has to be set again before the edit is next used
    // that way. The count stays at 2, from the earlier Enter and Escape.
    EXPECT_FALSE(edit->IsInPlace());
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(PeripheryTest, MaskedEditOutsideTheFormatsOnlyFilters)
{
    auto* edit = new CMaskedEdit(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(160, 28));
    edit->SetMask(kMaskLetters);
    ShowFrame();
    edit->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return edit->HasFocus(); }));
    // With the letters mask the digits are dropped one by one as they are typed, so a1b2c leaves
    // abc.
    ASSERT_TRUE(test::Type("a1b2c"));
    ASSERT_TRUE(test::WaitUntil([&] { return edit->GetValue() == "abc"; })) << edit->GetValue();
    // With the caret after the a, an x gives axbc, four characters. Overwriting, as with the date
    // mask, would have given axc.
    edit->SetInsertionPoint(1);
    ASSERT_TRUE(test::Type("x"));  // inserted, not overwriting
    ASSERT_TRUE(test::WaitUntil([&] { return edit->GetValue() == "axbc"; })) << edit->GetValue();
}

TEST_F(PeripheryTest, TabClickShowsItsPageAndTellsIt)
{
    auto* tabs = new CPageTabCtrl(panel, wxID_ANY, wxPoint(10, 10), wxSize(360, 240));
    std::vector<wxPanel*> pages;
    // Starts at -1, which is no page's index, so the later wait for 1 can be met only by an event
    // that arrived.
    int selectedEvents = -1;
    const char* titles[] = {"General", "Network", "Messages"};
    for (const char* title : titles) {
        // The title is captured by value because a factory that runs after its loop step would
        // find the loop variable gone. The vectors and counters live for the whole test and are
        // captured by reference.
        ASSERT_TRUE(tabs->AddPage(title, [&, title](wxWindow* parent) {
            auto* page = new wxPanel(parent, wxID_ANY);
            new wxStaticText(page, wxID_ANY, wxString("Page ") + title, wxPoint(10, 10));
            page->Bind(EVT_TAB_PAGE_SELECTED, [&](wxCommandEvent& e) { selectedEvents = e.GetInt(); });
            pages.push_back(page);
            return page;
        }));
    }
    tabs->CreatePages();
    ShowFrame();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[0]->IsShown());
    EXPECT_FALSE(pages[1]->IsShown());
    EXPECT_EQ(tabs->GetCurrentPage(), pages[0]);
    // Every page sits below the tabs.
    EXPECT_EQ(pages[2]->GetPosition().y, tabs->Tabs()[0].bottom + 1);

    const Rect t = tabs->Tabs()[1];
    ASSERT_TRUE(test::ClickAt(ScreenAt(tabs, (t.left + t.right) / 2, (t.top + t.bottom) / 2)));
    ASSERT_TRUE(test::WaitUntil([&] { return pages[1]->IsShown() && !pages[0]->IsShown(); }));
    // The event goes to the page itself and carries the page's index, here 1 for Network.
    ASSERT_TRUE(test::WaitUntil([&] { return selectedEvents == 1; }));
    EXPECT_EQ(tabs->GetCurrentPage(), pages[1]);
    SaveRendered("page_tab_ctrl", tabs, [&](wxDC& dc) { tabs->Render(dc); });

    // The return value is the index that was current before the call: 1 after the click, then 2
    // when page 2 is chosen again. An index outside 0 to 2 gives -1.
    EXPECT_EQ(tabs->SetCurrentPage(2), 1);
    EXPECT_TRUE(pages[2]->IsShown());
    EXPECT_FALSE(pages[1]->IsShown());
    EXPECT_EQ(tabs->SetCurrentPage(2), 2);
    EXPECT_EQ(tabs->SetCurrentPage(3), -1);
    EXPECT_EQ(tabs->SetCurrentPage(-1), -1);

    // Laying out shows page 0, whatever page is current.
    tabs->LayoutPages();
    EXPECT_TRUE(pages[0]->IsShown());
    EXPECT_FALSE(pages[2]->IsShown());
}


// A grid of 40 rows and 8 columns under one header row and one header column; it records what the base asks
// of it.
class TestGrid : public CGridWnd {
public:
    std::vector<std::pair<int, int>> activated, contextClicks, headerClicks, resized;
    // Stays -1 until a row header is painted. Tests compare it with the model's first row to know
    // that a scroll has reached the screen and not just the model.
    int topRowDrawn = -1;  // the scrolling row drawn right under the header row

protected:
    int GetFixedRowCount() const override { return 1; }
    int GetFixedColCount() const override { return 1; }
    int GetRowCount() const override { return 40; }
    int GetColCount() const override { return 8; }
    int GetDefRowHeight() const override { return 22; }
    int GetDefColWidth() const override { return 70; }
    void DrawCornerCell(wxDC& dc, int, int, const wxRect& r, bool) override { Box(dc, r, wxColour(200, 200, 200), ""); }
    void DrawColHeader(wxDC& dc, int, int col, const wxRect& r, bool selected) override
    {
        Box(dc, r, selected ? wxColour(150, 150, 220) : wxColour(220, 220, 220), wxString::Format("C%d", col));
    }
    void DrawRowHeader(wxDC& dc, int row, int, const wxRect& r, bool selected) override
    {
        Box(dc, r, selected ? wxColour(150, 150, 220) : wxColour(220, 220, 220), wxString::Format("R%d", row));
        // The fixed row's height is also the y of the first scrolling row, so the row header drawn
        // at exactly that y names the row now at the top.
        if (r.y == Model().RowHeight(0, true))
            topRowDrawn = row;
    }
    void DrawCell(wxDC& dc, int row, int col, const wxRect& r, bool selected) override
    {
        Box(dc, r, selected ? wxColour(51, 153, 255) : *wxWHITE, wxString::Format("%d,%d", row, col));
    }
    void OnRowInserting(int) override {}
    void OnColInserting(int) override {}
    void OnCellActivate(int row, int col) override { activated.emplace_back(row, col); }
    void OnCellContextClick(int row, int col) override { contextClicks.emplace_back(row, col); }
    void OnHeaderDblClick(int row, int col) override { headerClicks.emplace_back(row, col); }
    void OnColResized(int col, int width) override { resized.emplace_back(col, width); }

private:
    static void Box(wxDC& dc, const wxRect& r, const wxColour& fill, const wxString& text)
    {
        dc.SetPen(wxPen(wxColour(160, 160, 160)));
        dc.SetBrush(wxBrush(fill));
        dc.DrawRectangle(r);
        dc.DrawText(text, r.x + 3, r.y + 3);
    }
};

TEST_F(PeripheryTest, GridSelectsScrollsUnderFixedHeadersAndResizesColumns)
{
    auto* grid = new TestGrid;
    ASSERT_TRUE(grid->Create(panel, wxID_ANY, wxPoint(10, 10), wxSize(400, 250)));
    ShowFrame();
    const GridModel& m = grid->Model();
    // The rectangle is read from the model at each call, so the point follows the present scroll
    // position. A point kept from before a scroll would name another cell.
    auto cellCentre = [&](int row, int col) {
        const Rect r = m.CellRect(row, col);
        return ScreenAt(grid, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // Waits for the first paint, with row 0 under the header, before any click is sent.
    ASSERT_TRUE(test::WaitUntil([&] { return grid->topRowDrawn == 0; }));

    ASSERT_TRUE(test::ClickAt(cellCentre(2, 1)));
    ASSERT_TRUE(test::WaitUntil([&] { return m.SelRow() == 2 && m.SelCol() == 1; }));
    ASSERT_TRUE(test::WaitUntil([&] { return grid->HasFocus(); }));

    // Down past the last shown row scrolls the body; the header row stays at the top.
    ASSERT_TRUE(Keys(WXK_DOWN, 12));
    ASSERT_TRUE(test::WaitUntil([&] { return m.SelRow() == 14; })) << m.SelRow();
    EXPECT_GT(m.FirstRow(), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return grid->topRowDrawn == m.FirstRow(); }));
    EXPECT_EQ(m.ColHeaderRect(0, 1).top, 0);
    EXPECT_EQ(m.RowHeaderRect(14, 0).left, 0);
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([&] { return grid->activated.size() == 1; }));
    EXPECT_EQ(grid->activated[0], std::make_pair(14, 1));

    // Right past the shown columns scrolls them; the header column stays at the left.
    ASSERT_TRUE(Keys(WXK_RIGHT, 6));
    ASSERT_TRUE(test::WaitUntil([&] { return m.SelCol() == 7; })) << m.SelCol();
    EXPECT_GT(m.FirstCol(), 0);
    EXPECT_TRUE(m.IsCellVisible(14, 7));
    SaveRendered("grid_wnd", grid, [&](wxDC& dc) { grid->RenderAll(dc); });

    // Dragging the right border of a column header resizes it. The grid takes a press for a drag where it last
    // saw the pointer on a border.
    const int col = m.FirstCol();
    const Rect header = m.ColHeaderRect(0, col);
    ASSERT_TRUE(test::MovePointerOnto(ScreenAt(grid, header.right - 5, 8)));
    ASSERT_TRUE(test::MovePointerOnto(ScreenAt(grid, header.right, 8)));  // the border: the first pixel after the header
    ASSERT_TRUE(Press());
    ASSERT_TRUE(test::WaitUntil([&] { return grid->IsDraggingCol(); }));
    // The drag is made in two moves, so the width is followed through an intermediate point before
    // the final one.
    ASSERT_TRUE(test::MovePointerTo(ScreenAt(grid, header.right + 10, 8)));
    ASSERT_TRUE(test::MovePointerTo(ScreenAt(grid, header.right + 29, 8)));
    ASSERT_TRUE(Release());
    ASSERT_TRUE(test::WaitUntil([&] { return grid->resized.size() == 1; }));
    // The new width runs from the header's left edge to the pointer's last x, both counted. With
    // the left edge at 70 and the release at 168 it would be 168 - 70 + 1 = 99. The owner's report
    // and the model must agree on it.
    EXPECT_EQ(grid->resized[0], std::make_pair(col, header.right + 29 - header.left + 1));
    EXPECT_EQ(m.ColWidth(col, false), header.right + 29 - header.left + 1);

    // A right click reports the selected cell and clears the selection.
    ASSERT_TRUE(test::MovePointerTo(cellCentre(m.FirstRow() + 1, m.FirstCol())));
    ASSERT_TRUE(ClickHere(wxMOUSE_BTN_RIGHT));
    ASSERT_TRUE(test::WaitUntil([&] { return grid->contextClicks.size() == 1; }));
    EXPECT_EQ(grid->contextClicks[0], std::make_pair(14, 7));
    EXPECT_EQ(m.SelRow(), -1);

    // A click low in the vertical bar's trough scrolls the body further down.
    const int before = m.FirstRow();
    const Rect cells = m.Cells();
    // The bar lies just right of the cells, so half its thickness past their right edge is its
    // middle. Six pixels above the cells' bottom is below the thumb while the body is near its
    // top.
    ASSERT_TRUE(test::ClickAt(ScreenAt(grid, cells.right + kGridBarThickness / 2, cells.bottom - 6)));
    ASSERT_TRUE(test::WaitUntil([&] { return m.FirstRow() > before; }));
    ASSERT_TRUE(test::WaitUntil([&] { return grid->topRowDrawn == m.FirstRow(); }));
}

TEST_F(PeripheryTest, FlatComboRisesSinksAndFlattens)
{
    wxArrayString choices;
    choices.Add("115200");
    choices.Add("9600");
    auto* combo = new CFlatComboBox(panel, wxID_ANY, "115200", wxPoint(10, 10), wxSize(180, 28), choices);
    ShowFrame();
    // Focus alone keeps the combo raised, so it is given to the other field first. The looks seen
    // next then come from the pointer.
    other->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return other->HasFocus(); }));
    EXPECT_EQ(combo->CurrentLook(), FlatLook::Normal);

    ASSERT_TRUE(test::MovePointerTo(ScreenAt(combo, 20, 14)));
    ASSERT_TRUE(test::WaitUntil([&] { return combo->CurrentLook() == FlatLook::Raised; }));
    EXPECT_TRUE(combo->PollRunning());
    SaveRendered("flat_combo_raised", combo, [&](wxDC& dc) { combo->Render(dc); });

    ASSERT_TRUE(test::MovePointerTo(ScreenAt(frame, 500, 380)));
    // Both parts matter: the look returns to normal and the poll stops by itself, so no timer goes
    // on running for a combo the pointer has left.
    ASSERT_TRUE(test::WaitUntil([&] { return combo->CurrentLook() == FlatLook::Normal && !combo->PollRunning(); }));

    // A press over the field sinks it once and stops the poll; the release raises it again.
    ASSERT_TRUE(test::MovePointerTo(ScreenAt(combo, 20, 14)));
    ASSERT_TRUE(test::WaitUntil([&] { return combo->CurrentLook() == FlatLook::Raised; }));
    ASSERT_TRUE(Press());
    ASSERT_TRUE(test::WaitUntil([&] { return combo->CurrentLook() == FlatLook::Pressed && !combo->PollRunning(); }));
    SaveRendered("flat_combo_pressed", combo, [&](wxDC& dc) { combo->Render(dc); });
    ASSERT_TRUE(Release());
    ASSERT_TRUE(test::WaitUntil([&] { return combo->CurrentLook() == FlatLook::Raised; }));

    // Focused (the press put the caret in the field): stays raised after the pointer leaves.
    ASSERT_TRUE(test::WaitUntil([&] { return combo->GetTextCtrl()->HasFocus(); }));
    ASSERT_TRUE(test::MovePointerTo(ScreenAt(frame, 500, 380)));
    EXPECT_EQ(combo->CurrentLook(), FlatLook::Raised);

    // Losing the focus draws only the plain border.
    ASSERT_TRUE(test::ClickAt(Centre(other)));
    ASSERT_TRUE(test::WaitUntil([&] { return other->HasFocus(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return combo->CurrentLook() == FlatLook::Normal && !combo->ButtonLookShown(); }));
}


// Alt with a letter typed in the flat combo box goes nowhere: the window's menu does not open and the field
// takes no letter; typed in another field of the same window, it opens the menu.
TEST_F(PeripheryTest, FlatComboKeepsAltKeysFromMenus)
{
    auto* menu = new wxMenu;
    menu->Append(wxID_OPEN, "&Open");
    auto* menus = new wxMenuBar;
    menus->Append(menu, "&File");
    frame->SetMenuBar(menus);
    int opened = 0;
    // The handler counts openings and skips the event so that normal handling goes on.
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        ++opened;
        e.Skip();
    });
    auto* combo = new CFlatComboBox(panel, wxID_ANY, "115200", wxPoint(10, 10), wxSize(180, 28));
    ShowFrame();
    // The same key is sent to two fields of one window. The second case shows that Alt+F does open
    // the menu here, without which the first case would prove nothing.
    struct Case {
        const char* where;
        wxTextCtrl* field;
        bool opens;
    } cases[] = {
        {"in the flat combo box", combo->GetTextCtrl(), false},
        {"in another field", other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NE(c.field, nullptr);
        ASSERT_TRUE(test::ClickAt(Centre(c.field)));
        ASSERT_TRUE(test::WaitUntil([&] { return c.field->HasFocus(); }));
        const wxString before = c.field->GetValue();
        const int openedBefore = opened;
        ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.Char('f', wxMOD_ALT); }));
        if (c.opens) {
            EXPECT_TRUE(test::WaitUntil([&] { return opened > openedBefore; }));
            // Closes the menu so that it does not hold the keyboard when the test ends.
            ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_ESCAPE); }));
            continue;
        }
        // A menu that opened would take the next key; the field gets it.
        ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.Char('x'); }));
        // The click may have put the caret anywhere in the text, so the check is on length and on
        // the letters present, not on the exact value. From 115200, six characters, it expects
        // seven, with an x and no f.
        ASSERT_TRUE(test::WaitUntil([&] { return c.field->GetValue().length() == before.length() + 1; }))
            << c.field->GetValue();
        EXPECT_NE(c.field->GetValue().Find('x'), wxNOT_FOUND);
        EXPECT_EQ(c.field->GetValue().Find('f'), wxNOT_FOUND);
        EXPECT_EQ(opened, openedBefore);
    }
}

// Adds an outlook bar with six items in folder 0 and an empty second folder, and shows the window
// within SetUp. Each notice from the bar is recorded, and the answer field is what the bar gets
// back, so a test can play an owner who agrees or refuses.
class OutlookBarTest : public PeripheryTest {
protected:
    void SetUp() override
    {
        PeripheryTest::SetUp();
        images = std::make_unique<wxImageList>(32, 32, true);
        for (const char* art : {wxART_GO_HOME, wxART_NEW, wxART_TIP, wxART_HARDDISK, wxART_FIND, wxART_CDROM})
            images->Add(wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(32, 32)));
        bar = new CGfxOutBarCtrl(panel, wxID_ANY, wxPoint(10, 10), wxSize(140, 330));
        bar->SetIconList(images.get(), 2);
        bar->SetConfirmDelete(false);
        bar->SetNotifyHandler([this](int code, const OutBarEventInfo& info) {
            notices.push_back({code, info});
            return answer;
        });
        const int pages = bar->AppendFolder("Pages", 0);
        bar->AppendFolder("Tools", 0);
        const char* labels[] = {"Home", "SMS", "Voice", "TCP", "PPP", "Tessel"};
        for (int i = 0; i < 6; ++i)
            bar->InsertFolderItem(pages, -1, labels[i], i, static_cast<std::uint32_t>(i));
        bar->SelectFolder(pages);
        // Drops whatever the setup itself may have reported, so that the tests count from zero.
        notices.clear();
        ShowFrame();
    }
    // Reads the icon's place at each call, since a drag or a scroll changes which item sits where.
    wxPoint IconCentre(int item)
    {
        const Rect r = bar->IconRect(item);
        return ScreenAt(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Joins the current folder's labels in order, each followed by a space, so one string
    // comparison checks the whole order.
    std::string Labels()
    {
        std::string s;
        for (int i = 0; i < bar->GetItemCount(); ++i)
            s += bar->GetItemLabel(i).utf8_string() + " ";
        return s;
    }
    struct Notice {
        int code;
        OutBarEventInfo info;
    };
    // The bar is handed a bare pointer to this list. The fixture's members outlive TearDown, where
    // the frame and the bar go, so the list is still there for as long as the bar may draw with
    // it.
    std::unique_ptr<wxImageList> images;
    CGfxOutBarCtrl* bar = nullptr;
    std::vector<Notice> notices;
    long answer = 1;
};

TEST_F(OutlookBarTest, ClickSelectsAnItemAndBandsDoNotChangeTheFolder)
{
    ASSERT_TRUE(test::MovePointerTo(IconCentre(1)));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->HotItem() == 1; }));
    ASSERT_TRUE(ClickHere());
    ASSERT_TRUE(test::WaitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0].code, OUTBAR_ITEM_CLICKED);
    EXPECT_EQ(notices[0].info.nIndex, 1);
    EXPECT_EQ(bar->GetSelectedItem(), 1);
    SaveRendered("outlook_bar", bar, [&](wxDC& dc) { bar->Render(dc); });

    const Rect band = bar->BandRect(1);
    ASSERT_TRUE(test::ClickAt(ScreenAt(bar, 30, (band.top + band.bottom) / 2)));
    // A press on the second folder's band leaves folder 0 open and sends no notice; the count of 1
    // is from the item click above.
    EXPECT_EQ(bar->GetSelectedFolder(), 0);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(OutlookBarTest, DraggingAnItemMovesItWhenTheOwnerAgrees)
{
    // Runs one whole drag from item to item. It returns nothing because the ASSERT macros need a
    // void function; a failure inside ends the lambda, not the test.
    auto drag = [&](int from, int to) {
        ASSERT_TRUE(test::MovePointerTo(IconCentre(from)));
        ASSERT_TRUE(Press());
        // The capture shows that the bar has handled the press. Moving away earlier could leave
        // the drag without a starting item.
        ASSERT_TRUE(test::WaitUntil([&] { return bar->HasCapture(); }));
        const Rect r = bar->IconRect(from);
        ASSERT_TRUE(test::MovePointerTo(ScreenAt(bar, 3, r.bottom + 2)));  // off the items: the drag starts
        ASSERT_TRUE(test::WaitUntil([&] { return bar->IsDragging(); }));
        // Arrives just above the target's centre and then moves onto it, so the bar sees motion
        // over the target before the button goes up.
        ASSERT_TRUE(test::MovePointerTo(IconCentre(to) + wxPoint(0, -2)));
        ASSERT_TRUE(test::MovePointerTo(IconCentre(to)));
        ASSERT_TRUE(Release());
        ASSERT_TRUE(test::WaitUntil([&] { return !bar->HasCapture() && !bar->IsDragging(); }));
    };
    drag(0, 3);
    ASSERT_TRUE(test::WaitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0].code, OUTBAR_ITEM_DRAGGED);
    EXPECT_EQ(notices[0].info.nFolder, 0);
    EXPECT_EQ(notices[0].info.nItem, 0);
    // Home moves from 0 to just before TCP, the item it was dropped on at 3. Taking Home out
    // shifts the others down by one, so it ends at index 2.
    EXPECT_EQ(Labels(), "SMS Voice Home TCP PPP Tessel ");

    answer = 0;  // the owner refuses: nothing moves
    drag(0, 2);
    // The notice is sent even though the move is refused: the bar asks first and reorders only
    // after the answer.
    ASSERT_TRUE(test::WaitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(Labels(), "SMS Voice Home TCP PPP Tessel ");

    answer = 1;
    drag(1, 1);  // dropped on itself: nobody is told (the drag's end was handled: the capture is gone)
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(OutlookBarTest, RenamingAnItemInPlaceFromTheContextMenu)
{
    ASSERT_TRUE(test::MovePointerTo(IconCentre(2)));
    ASSERT_TRUE(ClickHere(wxMOUSE_BTN_RIGHT));
    ASSERT_TRUE(test::WaitUntil([&] { return CMenuTracker::Active() != nullptr; }));
    CPopupMenuWindow* popup = CMenuTracker::Active()->Popup(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(test::WaitUntil([&] { return popup->IsShownOnScreen(); }));
    // Small, Big, separator, Delete, Rename.
    const wxRect rename = popup->ItemScreenRect(4);
    ASSERT_TRUE(test::ClickAt(rename.GetPosition() + wxPoint(rename.width / 2, rename.height / 2)));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->LabelEditor() != nullptr; }));
    COutBarLabelEdit* editor = bar->LabelEditor();
    ASSERT_TRUE(test::WaitUntil([&] { return editor->HasFocus(); }));
    EXPECT_EQ(editor->GetValue(), "Voice");
    // The text typed replaces Voice and is not added to it, so the editor must open with the whole
    // label selected.
    ASSERT_TRUE(test::Type("fax"));
    ASSERT_TRUE(test::WaitUntil([&] { return editor->GetValue() == "fax"; })) << editor->GetValue();
    ASSERT_TRUE(test::Key(WXK_RETURN));
    // The editor closes and one notice arrives with the new text. The label changes here with the
    // owner's answer at 1.
    ASSERT_TRUE(test::WaitUntil([&] { return bar->LabelEditor() == nullptr && notices.size() == 1; }));
    EXPECT_EQ(notices[0].code, OUTBAR_ITEM_EDITED);
    EXPECT_EQ(notices[0].info.nIndex, 2);
    EXPECT_EQ(notices[0].info.pszText, "fax");
    EXPECT_EQ(bar->GetItemLabel(2), "fax");

    // Escape changes nothing and tells nobody.
    bar->BeginItemRename(1);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->LabelEditor() && bar->LabelEditor()->HasFocus(); }));
    ASSERT_TRUE(test::Type("zip"));
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->LabelEditor() == nullptr; }));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(bar->GetItemLabel(1), "SMS");
}

TEST_F(OutlookBarTest, HoldingTheDownButtonScrollsUntilTheLastItemShows)
{
    EXPECT_EQ(bar->FirstItem(), 0);
    const Rect down = bar->DownButtonRect();
    ASSERT_TRUE(test::MovePointerTo(ScreenAt(bar, (down.left + down.right) / 2, (down.top + down.bottom) / 2)));
    ASSERT_TRUE(Press());
    // One press has to move the list by two items or more, which shows that holding repeats the
    // step. The longer limit leaves time for the repeats.
    ASSERT_TRUE(test::WaitUntil([&] { return bar->FirstItem() >= 2; }, 5000ms));
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->HasCapture(); }, 5000ms));  // the loop ends at the last item
    ASSERT_TRUE(Release());
    const Rect last = bar->ItemRect(5);
    // Kept after the release and compared for 400 ms, so a repeat that outlived the hold would
    // show up as a change.
    const int first = bar->FirstItem();
    EXPECT_GT(first, 0);
    EXPECT_LE(last.bottom, bar->ClientRect().bottom - 22);  // wholly above the second folder's band
    EXPECT_TRUE(test::HoldsThroughout([&] { return bar->FirstItem() == first; }, 400ms)) << "it scrolled on";
    SaveRendered("outlook_bar_scrolled", bar, [&](wxDC& dc) { bar->Render(dc); });
}

}  // namespace
}  // namespace corv::controls
