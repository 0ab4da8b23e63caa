// The APN authority-code dialog under a virtual display, run modally as an opener would run it and driven the
// way a user drives it: the code typed or pasted into its field, OK clicked, Enter or Esc pressed. The tests
// run on a thread of their own while the application's event loop runs the dialog.
#include "orvanta/databases/ui/apn_authority_dlg.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

#include <atomic>
#include <string>

namespace corv {
namespace {

class ApnAuthorityDialogTest : public ::testing::Test {
protected:
    void TearDown() override { test::CloseOwnModalLeftOpen(dialog != nullptr, closed); }

    void Open()
    {
        closed = false;
        ASSERT_TRUE(RunOnUi([this] {
            CApnAuthorityDlg dlg(nullptr);
            dialog = &dlg;
            result = dlg.ShowModal();
            kept = dlg.Code();
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
        edit = test::OnUi([this] { return dialog->CodeEdit(); });
    }
    std::string Text() { return test::OnUi([this] { return edit->GetValue().utf8_string(); }); }
    void ClickOk()
    {
        ASSERT_TRUE(test::Click([this] { return dialog ? dialog->Button(wxID_OK) : nullptr; }));
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    }

    CApnAuthorityDlg* dialog = nullptr;
    wxTextCtrl* edit = nullptr;
    std::atomic<bool> closed{false};
    int result = 0;
    std::string kept;
};

TEST_F(ApnAuthorityDialogTest, TakesFifteenCharactersTypedAndKeepsThemOnOk)
{
    Open();
    EXPECT_TRUE(test::OnUi([this] { return edit->HasFlag(wxTE_PASSWORD); })) << "the code shows masked";
    EXPECT_EQ(test::OnUi([this] { return dialog->FindWindow(CApnAuthorityDlg::IDC_AUTHORITY_CODE); }),
              static_cast<wxWindow*>(edit));
    // Seventeen keys: the field holds the first fifteen.
    ASSERT_TRUE(test::ClickAndType(edit, "A1b2C3d4E5f6G7h8I"));
    ASSERT_TRUE(test::WaitUntil([this] { return edit->GetValue().length() >= 15; })) << Text();
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(Text(), "A1b2C3d4E5f6G7h");
    ClickOk();
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(kept, "A1b2C3d4E5f6G7h");
}

// A pasted code obeys the same limit, and Enter takes it as OK does.
TEST_F(ApnAuthorityDialogTest, APastedCodeIsCutToFifteenAndEnterKeepsIt)
{
    Open();
    ASSERT_TRUE(test::OnUi([] {
        if (!wxTheClipboard->Open())
            return false;
        const bool set = wxTheClipboard->SetData(new wxTextDataObject("123456789012345678901"));
        wxTheClipboard->Close();
        return set;
    }));
    ASSERT_TRUE(test::Click(edit));
    ASSERT_TRUE(test::WaitUntil([this] { return wxWindow::FindFocus() == edit; }));
    ASSERT_TRUE(test::Key('v', wxMOD_CONTROL));
    ASSERT_TRUE(test::WaitUntil([this] { return edit->GetValue().length() == 15; })) << Text();
    EXPECT_EQ(Text(), "123456789012345");
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(kept, "123456789012345");
}

// Esc and Cancel keep nothing of what was typed.
TEST_F(ApnAuthorityDialogTest, EscAndCancelKeepNothing)
{
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "Cancel");
        Open();
        ASSERT_TRUE(test::TypeInto(edit, "123456789012345"));
        ASSERT_TRUE(test::WaitUntil([this] { return edit->GetValue().length() == 15; }));
        if (byKey)
            ASSERT_TRUE(test::Key(WXK_ESCAPE));
        else
            ASSERT_TRUE(test::Click([this] { return dialog ? dialog->Button(wxID_CANCEL) : nullptr; }));
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(kept, "");
    }
}

}  // namespace
}  // namespace corv
