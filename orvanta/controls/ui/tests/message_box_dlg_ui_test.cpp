// The plain OK and Cancel dialog under a virtual display, run modally on the UI thread and ended as a user
// ends it: by its buttons and by its keys.
#include "orvanta/controls/ui/message_box_dlg.h"

#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/control.h>

#include <atomic>

namespace corv::controls {
namespace {

// Runs the dialog's modal loop inside a UI-thread task while the test body drives it from outside.
// Open() starts that task and returns once the dialog is the active modal window; the test then
// inspects it or ends it. The task publishes the dialog's address, its result and its end through
// the fixture's members, which TearDown also reads.
class MessageboxDialog : public ::testing::Test {
protected:
    // The caption test finishes with its dialog still open, so closing it falls to this step.
    void TearDown() override { test::CloseOwnModalLeftOpen(dialog != nullptr, closed); }
    void Open()
    {
        // Cleared before each run; otherwise the previous row's true would end the next wait
        // early.
        closed = false;
        ASSERT_TRUE(RunOnUi([this] {
            CMyMessageboxDlg dlg(nullptr);
            dialog = &dlg;
            result = dlg.ShowModal();
            dialog = nullptr;
            // Set last, so a test that sees true also finds the result stored.
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
    }

    wxUIActionSimulator& sim = test::Simulator();  // made before any dialog opens
    CMyMessageboxDlg* dialog = nullptr;
    std::atomic<bool> closed{false};
    std::atomic<int> result{-2};
};

TEST_F(MessageboxDialog, ShowsItsCaptionAndBothButtonsWhole)
{
    Open();
    EXPECT_EQ(*CallOnUi([this] { return dialog->GetTitle().utf8_string(); }), "Dialog");
    for (int id : {wxID_OK, wxID_CANCEL}) {
        const auto [label, inside] = *CallOnUi([this, id] {
            wxWindow* button = dialog->FindWindow(id);
            // A child's rectangle is relative to its parent's client area, hence the origin at (0,
            // 0).
            const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
            return std::pair{wxControl::RemoveMnemonics(button->GetLabel()).utf8_string(), client.Contains(button->GetRect())};
        });
        EXPECT_EQ(label, id == wxID_OK ? "OK" : "Cancel");
        EXPECT_TRUE(inside) << label;
    }
}

TEST_F(MessageboxDialog, EndsWithTheAnswerOfTheButtonOrKeyUsed)
{
    struct Row {
        const char* how;
        int button;  // clicked, or 0 for a key
        int key;
        int expected;
    } rows[] = {
        {"OK clicked", wxID_OK, 0, wxID_OK},
        {"Cancel clicked", wxID_CANCEL, 0, wxID_CANCEL},
        {"Return", 0, WXK_RETURN, wxID_OK},
        {"Escape", 0, WXK_ESCAPE, wxID_CANCEL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        Open();
        if (row.button != 0)
            ASSERT_TRUE(test::CloseModalByButton(row.button));
        else
            ASSERT_TRUE(test::CloseModalByKey(row.key));
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
        // Neighbouring rows expect different ids, so a result left from the previous row would
        // fail here.
        EXPECT_EQ(result.load(), row.expected);
    }
}

}  // namespace
}  // namespace corv::controls
