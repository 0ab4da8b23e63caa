// Controls the program makes but shows in no window of its own, or that no part of it calls, under a virtual
// display in windows of the test's own: the splitter hiding and showing a column, the two statics, the data
// hint popup and the colour picker's text edit.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <array>

#include "orvanta/controls/ui/color_picker_button.h"
#include "orvanta/controls/ui/data_hint_dlg.h"
#include "orvanta/controls/ui/flat_splitter.h"
#include "orvanta/controls/ui/statics.h"
#include "orvanta/controls/ui/tests/menu_bar_test_window.h"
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

}  // namespace unseen_controls_test
}  // namespace corv::controls
