// The sortable list, the numeric edit with its spin button, the hex and phone fields and the shaded progress
// bar on a virtual display, driven by simulated clicks, keys and pastes.
#pragma GCC diagnostic ignored "-Wrestrict"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/controls/ui/rich_edits.h"
#include "orvanta/controls/ui/shaded_progress_bar.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <chrono>

using namespace std::chrono;

namespace corv::controls {
namespace {

// Checks four groups of controls from the outside: input goes in through the simulator or the
// controls' own setters, and the result is read back through their getters. The fixture builds a
// new frame holding one of each control for every test and takes it down afterwards. Simulated
// input is handled some time after it is sent, so the tests poll with WaitUntil before they
// compare. Results of direct calls are compared at once. Focus builds on ClickAt and Paste builds
// on Focus, so a change to the click offset reaches all the keyboard tests.
class ListEditWindow : public ::testing::Test {
protected:
    // The frame owns the panel and the panel owns the controls, so the pointers kept here are only
    // valid until TearDown. If an ASSERT fails here, GoogleTest skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "lists", wxPoint(0, 0), wxSize(640, 480));
        auto* panel = new wxPanel(frame);
        list = new CFlatSortListCtrl(panel, 1300, wxDefaultPosition, wxSize(600, 200));
        list->InsertColumn(0, "IMEI", wxLIST_FORMAT_LEFT, 200);
        list->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, 200);
        list->SetColumnCount(2);
        num = new CNumEdit(panel, 1301, wxDefaultPosition, wxSize(120, -1));
        spin = new CNumSpinCtrl(panel, 1302, wxDefaultPosition, wxSize(-1, 80));
        hex = new CHexRichEdit(panel, 1303, wxString(), wxDefaultPosition, wxSize(200, -1));
        phone = new CPhoneNumberRichEdit(panel, 1304, wxString(), wxDefaultPosition, wxSize(200, -1));
        bar = new CShadedProgressBar(panel, 1305, wxDefaultPosition, wxSize(300, 20));
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(list, 0, wxALL, 4);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(num, 0, wxALL, 4);
        row->Add(spin, 0, wxALL, 4);
        row->Add(hex, 0, wxALL, 4);
        row->Add(phone, 0, wxALL, 4);
        column->Add(row);
        column->Add(bar, 0, wxALL, 4);
        panel->SetSizer(column);
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        // Destroy() only queues a top-level window for deletion, and the frame leaves
        // wxTopLevelWindows when it is really deleted. Waiting for that keeps an old window from
        // lying under the next test's clicks.
        test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
    }
    void ClickAt(wxPoint screen)
    {
        sim.MouseMove(screen);
        // The move is handled before the button goes down, so the control under the pointer
        // already knows of it when the click comes.
        test::WaitForInputHandled();
        sim.MouseClick();
        test::WaitForInputHandled();
    }
    void Focus(wxWindow* w)
    {
        // The point lies just inside the top left corner, so the click may move the insertion
        // point. Tests that need to type at the end send WXK_END afterwards.
        ClickAt(w->GetScreenRect().GetPosition() + wxPoint(6, 6));
        w->SetFocus();  // no window manager moves the keyboard focus into an entry
        ASSERT_TRUE(test::WaitUntil([&] { return w->HasFocus(); }));
    }
    std::vector<std::string> Column(int c)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list->GetItemCount(); ++r)
            out.push_back(list->GetItemText(r, c).ToStdString());
        return out;
    }
    void Paste(wxTextCtrl* field, const char* text)
    {
        {
            // The locker's block must end before Ctrl+V is sent, because the field has to open the
            // clipboard itself. The clipboard takes ownership of the data object.
            wxClipboardLocker lock;
            wxTheClipboard->SetData(new wxTextDataObject(text));
        }
        Focus(field);
        sim.Char('v', wxMOD_CONTROL);
        test::WaitForInputHandled();
    }

    wxFrame* frame = nullptr;
    CFlatSortListCtrl* list = nullptr;
    CNumEdit* num = nullptr;
    CNumSpinCtrl* spin = nullptr;
    CHexRichEdit* hex = nullptr;
    CPhoneNumberRichEdit* phone = nullptr;
    CShadedProgressBar* bar = nullptr;
    wxUIActionSimulator& sim = test::Simulator();
};

TEST_F(ListEditWindow, HeaderClicksSortRowsWithTheirDataAndRowOperationsCheckTheIndex)
{
    const char* imeis[] = {"861234567890123", "9", "100000000000000000", "10"};
    for (const char* imei : imeis)
        list->AddItem({imei, std::string("n") + imei});
    // Marks the row holding "9", so that after the sort the test can tell whether item data moved
    // with its row.
    ASSERT_TRUE(list->SetItemData(1, 99));
    // The header sits above the first row.
    wxRect first;
    list->GetItemRect(0, first);
    const wxPoint header = list->ClientToScreen(wxPoint(40, first.y - 8));
    // The second click lands elsewhere on the same column's header, so it is no double click.
    const wxPoint headerAgain = list->ClientToScreen(wxPoint(140, first.y - 8));
    ClickAt(header);
    ASSERT_TRUE(test::WaitUntil([&] { return list->SortColumn() == 0; }));
    // The order is by size of number: 1, 2, 15 and 18 digits. Sorting as plain text would give
    // "10", "100000000000000000", "861234567890123", "9".
    EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "10", "861234567890123", "100000000000000000"}));
    EXPECT_EQ(Column(1)[0], "n9");  // the other columns move with their row
    EXPECT_EQ(list->GetItemData(0), 99u);
    ClickAt(headerAgain);
    ASSERT_TRUE(test::WaitUntil([&] { return !list->SortAscending(); }));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"100000000000000000", "861234567890123", "10", "9"}));

    // Four rows have the indexes 0 to 3, so 4 is the first one past the end. Column 5 is refused
    // in the same way, as the list has two.
    EXPECT_FALSE(list->SetItemData(4, 1));
    EXPECT_EQ(list->GetItemData(-1), 0u);
    EXPECT_EQ(list->GetItemTexts(-1), nullptr);
    EXPECT_FALSE(list->DeleteItem(7));
    EXPECT_FALSE(list->SetItemText(0, 5, "x"));
    ASSERT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->RowCount(), 3);
    EXPECT_EQ((*list->GetItemTexts(0))[0], "861234567890123");
}

TEST_F(ListEditWindow, NumericEditRefusesTypedAndPastedTextAndSpinSteps)
{
    spin->SetBuddy(num);
    spin->SetRange(0, 10);
    spin->SetPos(5);
    spin->SetDelta(1);
    EXPECT_EQ(num->GetValue(), "5");
    std::vector<std::string> warnings;
    num->SetRangeWarnings(true);
    num->SetWarningSink([&](const std::string& text) { warnings.push_back(text); });

    Focus(num);
    sim.Char(WXK_END);
    sim.Char(' ');
    sim.Char('1');  // 51: out of range, the 5 comes back
    // The space must bring no warning of its own: the count expected after the paste is two, one
    // for 51 and one for "abc".
    ASSERT_TRUE(test::WaitUntil([&] { return !warnings.empty(); }));
    EXPECT_EQ(num->GetValue(), "5");
    EXPECT_EQ(warnings.back(), "Given value is out of range.\n");

    Paste(num, "abc");  // a paste is checked like typing
    ASSERT_TRUE(test::WaitUntil([&] { return warnings.size() == 2; }));
    EXPECT_EQ(warnings.back(), "Characters must be a number.\n");
    EXPECT_EQ(num->GetValue(), "5");
    EXPECT_EQ(num->GetNumber(), 5.0f);

    // The spin arrows step the value and stop at the range.
    const wxRect r = spin->GetScreenRect();
    // Five clicks take 5 to 10 and the other two must change nothing. The Down key then gives 9,
    // which it would not if the position had run on past the range.
    for (int i = 0; i < 7; ++i)
        ClickAt(r.GetPosition() + wxPoint(r.width / 2, 6));
    ASSERT_TRUE(test::WaitUntil([&] { return num->GetValue() == "10"; })) << num->GetValue();
    // Down by the keyboard: the arrow key on the focused spin button.
    spin->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return spin->HasFocus(); }));
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(test::WaitUntil([&] { return num->GetValue() == "9"; })) << num->GetValue();
}

// Only keys are filtered: Ctrl+V puts the clipboard's text in as it is, whatever it holds.
TEST_F(ListEditWindow, HexAndPhoneFieldsTakeOnlyTheirCharactersFromTheKeyboard)
{
    hex->SetHexOnly(true);
    Focus(hex);
    sim.Text("1aG Fz");
    // G and z are dropped, while the space and the case of the letters are kept.
    ASSERT_TRUE(test::WaitUntil([&] { return hex->GetValue() == "1a F"; })) << hex->GetValue();
    Paste(hex, "zz");
    // The text is searched for instead of compared whole, since the paste goes in wherever the
    // click left the insertion point.
    EXPECT_TRUE(test::WaitUntil([&] { return hex->GetValue().Find("zz") != wxNOT_FOUND; })) << hex->GetValue();
    // The keypad types nothing in hex mode, its digits included (with Num Lock on, so they are digits).
    hex->ChangeValue("1a F");
    hex->SetInsertionPointEnd();
    sim.Char(WXK_NUMLOCK);
    for (int key : {WXK_NUMPAD5, WXK_NUMPAD0, WXK_NUMPAD_ADD})
        sim.Char(key);
    // Keys arrive in order, so once the "b" shows, the keypad keys before it have been handled and
    // left nothing behind.
    sim.Text("b");
    ASSERT_TRUE(test::WaitUntil([&] { return hex->GetValue() == "1a Fb"; })) << hex->GetValue();
    hex->ChangeValue("1a F");
    hex->SetHexOnly(false);
    Focus(hex);
    sim.Char(WXK_END);
    sim.Text("g");
    sim.Char(WXK_NUMPAD5);
    // Switches Num Lock back, as its state belongs to the display and would outlast this window.
    sim.Char(WXK_NUMLOCK);
    ASSERT_TRUE(test::WaitUntil([&] { return hex->GetValue() == "1a Fg5"; })) << hex->GetValue();

    Focus(phone);
    sim.Char('=', wxMOD_SHIFT);  // +
    sim.Text("49");
    sim.Char('3', wxMOD_SHIFT);  // #: refused
    sim.Text("a*");
    ASSERT_TRUE(test::WaitUntil([&] { return phone->GetValue() == "+49"; })) << phone->GetValue();
    Paste(phone, "12 #4");
    EXPECT_TRUE(test::WaitUntil([&] { return phone->GetValue().Find("12 #4") != wxNOT_FOUND; })) << phone->GetValue();
}

TEST_F(ListEditWindow, ProgressBarIsFullAtItsUpperBoundAndHonoursTheLowerOne)
{
    const int width = bar->GetClientSize().x;
    bar->SetRange(0, 100);
    EXPECT_EQ(bar->FilledWidth(), 0);
    bar->SetPos(100);
    EXPECT_EQ(bar->FilledWidth(), width);
    bar->SetRange(20, 100);
    // The position was 100, which still fits 20 to 100, so SetRange goes back to the lower bound
    // and does not merely clamp.
    EXPECT_EQ(bar->GetPos(), 20);
    EXPECT_EQ(bar->FilledWidth(), 0);
    bar->SetPos(60);
    // (60 - 20) / (100 - 20) is one half, so a width of 300 gives 150. Measured from zero it would
    // be 180.
    EXPECT_EQ(bar->FilledWidth(), width / 2);
}

}  // namespace
}  // namespace corv::controls
