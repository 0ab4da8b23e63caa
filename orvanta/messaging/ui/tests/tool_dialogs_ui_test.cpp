// The 8-bit conversion dialog in both of its modes, run modally as the SMS page runs it and driven by clicks and
// keys: mode 0 appends its result to the page; mode 1, which the page opens only from its hidden "HEX string"
// input mode, converts alike but offers no Append, only the button of its hidden second row. The tests run on a
// thread of their own while the application's event loop runs the dialog.
#include "orvanta/messaging/ui/tool_dialogs.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace corv {
namespace {

class HexStringDialogTest : public ::testing::Test {
protected:
    void TearDown() override { test::CloseOwnModalLeftOpen(dialog != nullptr, closed); }

    void Open(int mode)
    {
        closed = false;
        ASSERT_TRUE(RunOnUi([this, mode] {
            CHexStringTransDlg dlg(nullptr, mode, [this](const std::string& text, bool replace) {
                std::lock_guard lock(m_mutex);
                m_appended.push_back(replace ? "replace:" + text : text);
            });
            dialog = &dlg;
            dlg.ShowModal();
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
    }
    wxWindow* Control(int id)
    {
        return test::OnUi([this, id] { return dialog->FindWindow(id); });
    }
    struct Look {
        bool shown;
        bool enabled;
        std::string label;
        bool operator==(const Look&) const = default;
    };
    Look LookOf(int id)
    {
        wxWindow* w = Control(id);
        return test::OnUi([w] { return Look{w->IsShown(), w->IsEnabled(), w->GetLabel().utf8_string()}; });
    }
    // Types the text into the source, clicks "Trans↓" and waits for the result.
    void Convert(const std::string& text, const std::string& hex)
    {
        auto* source = dynamic_cast<wxTextCtrl*>(Control(CHexStringTransDlg::IDC_SOURCE));
        auto* result = dynamic_cast<wxTextCtrl*>(Control(CHexStringTransDlg::IDC_RESULT));
        ASSERT_TRUE(source && result);
        ASSERT_TRUE(test::TypeInto(source, text));
        ASSERT_TRUE(test::Click(Control(CHexStringTransDlg::IDC_TRANS)));
        ASSERT_TRUE(test::WaitUntil([result, &hex] { return result->GetValue().utf8_string() == hex; }))
            << test::OnUi([result] { return result->GetValue().utf8_string(); });
    }
    std::vector<std::string> Appended()
    {
        std::lock_guard lock(m_mutex);
        return m_appended;
    }

    CHexStringTransDlg* dialog = nullptr;
    std::atomic<bool> closed{false};
    std::mutex m_mutex;
    std::vector<std::string> m_appended;
};

TEST_F(HexStringDialogTest, ModeZeroAppendsItsResultToTheSmsPage)
{
    Open(0);
    EXPECT_EQ(LookOf(CHexStringTransDlg::IDC_APPEND), (Look{true, true, "Append"}));
    EXPECT_FALSE(LookOf(CHexStringTransDlg::IDC_SECOND_APPEND).enabled);
    Convert("AB", "41 42 ");
    ASSERT_TRUE(test::Click(Control(CHexStringTransDlg::IDC_APPEND)));
    ASSERT_TRUE(test::WaitUntil([this] { return !Appended().empty(); }));
    EXPECT_EQ(Appended(), std::vector<std::string>{"41 42 "});
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

// Mode 1: Append is disabled, the hidden row's Append is the one enabled, and the row stays hidden; a click on
// the disabled Append puts nothing into the page. The conversion works as in mode 0.
TEST_F(HexStringDialogTest, ModeOneOffersOnlyTheHiddenRowsButton)
{
    Open(1);
    EXPECT_EQ(LookOf(CHexStringTransDlg::IDC_APPEND), (Look{true, false, "Append"}));
    EXPECT_EQ(LookOf(CHexStringTransDlg::IDC_SECOND_APPEND), (Look{false, true, "Append"}));
    EXPECT_EQ(LookOf(CHexStringTransDlg::IDC_SECOND_TRANS), (Look{false, false, "Trans↓"}));
    EXPECT_EQ(LookOf(CHexStringTransDlg::IDC_SECOND_RESULT), (Look{false, false, ""}));
    Convert("Hi!", "48 69 21 ");
    ASSERT_TRUE(test::Click(Control(CHexStringTransDlg::IDC_APPEND)));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(Appended().empty());
    // Shown on the screen, the second row is still nowhere to be seen.
    EXPECT_FALSE(test::OnUi(
        [this] { return dialog->FindWindow(CHexStringTransDlg::IDC_SECOND_APPEND)->IsShownOnScreen(); }));
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_TRUE(Appended().empty());
}

}  // namespace
}  // namespace corv
