// The digit-only edit on a virtual display: whatever way text reaches it (typed, pasted by key, the selection
// pasted by a middle click, a value the program sets), it holds digits only; digits that arrive those ways are
// taken.
#include "orvanta/controls/ui/digit_edit.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace corv {
namespace {

class DigitEditWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "digits", wxPoint(0, 0), wxSize(480, 200));
        auto* panel = new wxPanel(frame);
        digits = new CDigitEdit(panel, 1040, "4321", wxDefaultPosition, wxSize(200, -1));
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(digits, 0, wxALL, 8);
        panel->SetSizer(column);
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
        ASSERT_TRUE(test::WaitForLayout(frame));
    }
    void TearDown() override
    {
        {
            wxClipboardLocker lock;
            wxTheClipboard->Clear();
        }
        frame->Destroy();
        test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
    }
    void Focus(wxWindow* w)
    {
        ASSERT_TRUE(test::Click(w));
        w->SetFocus();  // no window manager moves the keyboard focus into an entry
        ASSERT_TRUE(test::WaitUntil([&] { return w->HasFocus(); }));
    }
    static void SetClipboard(const char* text, bool primary)
    {
        wxTheClipboard->UsePrimarySelection(primary);
        {
            wxClipboardLocker lock;
            wxTheClipboard->SetData(new wxTextDataObject(text));
        }
        wxTheClipboard->UsePrimarySelection(false);
    }
    // The selection pasted with the middle button at the end of the field's text.
    void MiddleClickPaste(const char* text)
    {
        SetClipboard(text, true);
        ASSERT_TRUE(test::MovePointerTo(test::ScreenPoint(digits, wxPoint(digits->GetClientSize().x / 2, digits->GetClientSize().y / 2))));
        ASSERT_TRUE(test::Send([](wxUIActionSimulator& s) { s.MouseClick(wxMOUSE_BTN_MIDDLE); }));
        ASSERT_TRUE(test::WaitForInputHandled());
    }
    wxFrame* frame = nullptr;
    CDigitEdit* digits = nullptr;
};

TEST_F(DigitEditWindow, TypedLettersAndKeyPastesGetNoFurtherThanTheKeys)
{
    Focus(digits);
    ASSERT_TRUE(test::Key(WXK_END));
    ASSERT_TRUE(test::Type("5a!"));
    ASSERT_TRUE(test::WaitUntil([&] { return digits->GetValue() == "43215"; })) << digits->GetValue();
    SetClipboard("-1", false);
    ASSERT_TRUE(test::Key('V', wxMOD_CONTROL));
    ASSERT_TRUE(test::Type("6"));
    ASSERT_TRUE(test::WaitUntil([&] { return digits->GetValue() == "432156"; })) << digits->GetValue();
}

TEST_F(DigitEditWindow, TheSelectionPastedByTheMiddleButtonIsTakenOnlyWhenItIsDigits)
{
    struct Row {
        const char* pasted;
        const char* held;
    } rows[] = {
        {"abc", "4321"},
        {"-1", "4321"},
        {"80 80", "4321"},
        {"7", "43217"},
    };
    for (const Row& row : rows) {
        MiddleClickPaste(row.pasted);
        // A refused text may show for a moment: wait until the field holds digits again.
        ASSERT_TRUE(test::WaitUntil([&] { return digits->GetValue() == row.held; }))
            << row.pasted << " gave " << digits->GetValue();
    }
}

TEST_F(DigitEditWindow, AValueTheProgramSetsIsKeptOnlyWhenItIsDigits)
{
    digits->ChangeValue("6004");
    EXPECT_EQ(digits->GetValue(), "6004");
    digits->ChangeValue("60x4");
    EXPECT_EQ(digits->GetValue(), "6004");
    digits->SetValue("");
    EXPECT_EQ(digits->GetValue(), "");
}

}  // namespace
}  // namespace corv
