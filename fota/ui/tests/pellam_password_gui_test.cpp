// Pellam's access-word prompt, which the program holds but never opens, opened in a window of the test's own
// and answered with keys and clicks: a wrong entry empties the edit and keeps the prompt, the access word typed
// in any case closes it with OK, Cancel leaves it and the next showing starts empty; with no access word set
// (no secrets file, an empty value, a secrets file that may not be used) the prompt says why and takes nothing.
#include "fota/ui/password_dlg.h"
#include "fota/ui/tests/plain_temp_dir.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace corv::fota {
namespace {

namespace fs = std::filesystem;
using corv::test::Click;
using corv::test::OnUi;
using corv::test::WaitUntil;

class PellamPasswordPrompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        secrets = dir.Path() / "pellam" / "secrets.ini";
        fs::create_directories(secrets.parent_path());
        frame = OnUi([] {
            auto* f = new wxFrame(nullptr, wxID_ANY, "Pellam password test");
            f->Show();
            return f;
        });
        dialog = OnUi([this] {
            auto* d = new CPasswordDlg;
            return d->Create(frame) ? d : nullptr;
        });
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        corv::test::CloseOwnModalLeftOpen(open, closed);
        OnUi([this] { frame->Destroy(); });
        WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
    }

    void WriteSecrets(const std::string& text)
    {
        std::ofstream(secrets, std::ios::trunc) << text;
        ::chmod(secrets.c_str(), 0600);
    }

    // Shows the prompt modally on the UI thread, as a handler of the program would, and waits until it has
    // the keyboard.
    void Open()
    {
        open = true;
        closed = false;
        ASSERT_TRUE(RunOnUi([this] {
            result = dialog->ShowModal();
            closed = true;
        }));
        ASSERT_TRUE(corv::test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
    }
    // Clicks into the edit and types the entry.
    void TypeEntry(const std::string& entry)
    {
        ASSERT_TRUE(Click(dialog->Edit()));
        ASSERT_TRUE(WaitUntil([this] { return dialog->Edit()->HasFocus(); }));
        ASSERT_TRUE(corv::test::Type(entry));
        ASSERT_TRUE(WaitUntil([&] { return dialog->Edit()->GetValue().utf8_string() == entry; }));
    }
    // The prompt after a refused entry: still open, its edit empty.
    void ExpectKeptOpenAndEmpty()
    {
        EXPECT_TRUE(WaitUntil([this] { return dialog->Edit()->IsEmpty(); })) << "the entry stays";
        EXPECT_FALSE(closed.load()) << "the prompt closed";
        EXPECT_TRUE(OnUi([this] { return dialog->IsModal() && dialog->IsShownOnScreen(); }));
    }
    void ExpectClosedWith(int id)
    {
        ASSERT_TRUE(WaitUntil([this] { return closed.load(); })) << "the prompt stays";
        open = false;
        EXPECT_EQ(result.load(), id);
    }
    std::string Reason() { return OnUi([this] { return dialog->ReasonText()->GetLabel().utf8_string(); }); }

    test::PlainTempDir dir{"pellam-password"};
    fs::path secrets;
    wxFrame* frame = nullptr;
    CPasswordDlg* dialog = nullptr;
    bool open = false;
    std::atomic<bool> closed{false};
    std::atomic<int> result{0};
};

TEST_F(PellamPasswordPrompt, AWrongEntryKeepsItOpenAndEmptyTheAccessWordInAnyCaseClosesIt)
{
    WriteSecrets("[Passwords]\nAccess=PELLAM42\n");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(OnUi([this] { return dialog->GetTitle() == "Password" && dialog->Edit()->GetId() == 1005; }));
    EXPECT_TRUE(OnUi([this] { return dialog->Edit()->HasFlag(wxTE_PASSWORD); })) << "the entry shows in clear";
    EXPECT_EQ(Reason(), "");
    for (const char* wrong : {"wrong1", "pellam4", "pellam421", " pellam42"}) {
        SCOPED_TRACE(wrong);
        ASSERT_NO_FATAL_FAILURE(TypeEntry(wrong));
        ASSERT_TRUE(corv::test::Key(WXK_RETURN));
        ExpectKeptOpenAndEmpty();
    }
    // A wrong entry by the OK button, then the word typed in lower case.
    ASSERT_NO_FATAL_FAILURE(TypeEntry("nope"));
    ASSERT_TRUE(Click([this] { return dialog->FindWindow(wxID_OK); }));
    ExpectKeptOpenAndEmpty();
    ASSERT_NO_FATAL_FAILURE(TypeEntry("pellam42"));
    corv::test::KeyWithoutMark(WXK_RETURN);
    ExpectClosedWith(wxID_OK);

    // Mixed case, by the OK button.
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(TypeEntry("PeLLaM42"));
    ASSERT_TRUE(Click([this] { return dialog->FindWindow(wxID_OK); }));
    ExpectClosedWith(wxID_OK);
}

TEST_F(PellamPasswordPrompt, CancelLeavesItAndTheNextShowingStartsEmpty)
{
    WriteSecrets("[Passwords]\nAccess=PELLAM42\n");
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(TypeEntry("pellam42"));
    ASSERT_TRUE(Click([this] { return dialog->FindWindow(wxID_CANCEL); }));
    ExpectClosedWith(wxID_CANCEL);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(OnUi([this] { return dialog->Edit()->IsEmpty(); })) << "the last entry is still there";
    ASSERT_TRUE(corv::test::CloseModalByKey(WXK_ESCAPE));
    ExpectClosedWith(wxID_CANCEL);
}

// Without an access word nothing passes, an empty entry included, and the prompt names where the word goes.
TEST_F(PellamPasswordPrompt, WithNoAccessWordSetItSaysWhyAndTakesNothing)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string reason;
    };
    const std::string missing = "No access word is set: [Passwords] Access in " + secrets.string();
    const Case cases[] = {
        {"no secrets file", [] {}, missing},
        {"another section only", [this] { WriteSecrets("[Other]\nAccess=PELLAM42\n"); }, missing},
        {"an empty value", [this] { WriteSecrets("[Passwords]\nAccess=\n"); }, missing},
        {"a folder in the file's place",
         [this] { fs::create_directory(secrets); },
         secrets.string() + " is not a plain file; secrets not used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(secrets, ec);
        c.setUp();
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(Reason(), c.reason);
        if (&c == &cases[0])
            corv::test::SaveScreenshot(dialog, corv::test::TestOutputDir() / "pellam_password_no_word.png");
        // The reason reads whole in the prompt.
        EXPECT_TRUE(OnUi([this] {
            return dialog->GetClientRect().Contains(dialog->ReasonText()->GetRect()) &&
                   dialog->ReasonText()->GetSize().x >= dialog->ReasonText()->GetBestSize().x;
        }));
        for (const char* entry : {"", "pellam42"}) {
            if (*entry) {
                ASSERT_NO_FATAL_FAILURE(TypeEntry(entry));
            }
            ASSERT_TRUE(Click([this] { return dialog->FindWindow(wxID_OK); }));
            ExpectKeptOpenAndEmpty();
        }
        ASSERT_TRUE(corv::test::CloseModalByKey(WXK_ESCAPE));
        ExpectClosedWith(wxID_CANCEL);
    }
}

}  // namespace
}  // namespace corv::fota
