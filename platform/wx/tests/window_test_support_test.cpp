// The window-test helpers against a small window of their own, from the test's thread as most window tests
// use them: a click counts once, typed text and keys arrive, a timer's change is waited for, and modal
// dialogs (our own and the toolkit's native message box) close by their keys and buttons with the result a
// user's key gives.
#include "platform/wx/question.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace corv::test {
namespace {

struct Window {
    Window()
    {
        OnUi([this] {
            frame = new wxFrame(nullptr, wxID_ANY, "helpers", wxPoint(0, 0), wxSize(400, 300));
            button = new wxButton(frame, wxID_ANY, "Press");
            edit = new wxTextCtrl(frame, wxID_ANY, "old text", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(button, 0, wxALL, 10);
            sizer->Add(edit, 0, wxALL | wxEXPAND, 10);
            frame->SetSizer(sizer);
            edit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ++entered; });
            frame->Show();
        });
        EXPECT_TRUE(WaitUntil([this] { return frame->IsShownOnScreen(); }));
    }
    ~Window()
    {
        OnUi([this] { frame->Destroy(); });
    }
    // Binds what the button does when the test clicks it; nothing is called here.
    void WhenPressed(std::function<void()> action)
    {
        OnUi([this, action] { button->Bind(wxEVT_BUTTON, [action](wxCommandEvent&) { action(); }); });
    }

    wxFrame* frame = nullptr;
    wxButton* button = nullptr;
    wxTextCtrl* edit = nullptr;
    std::atomic<int> entered{0};
};

TEST(WindowTestSupport, ClickTypeAndKeysArriveOnce)
{
    Window w;
    std::atomic<int> presses{0};
    w.WhenPressed([&] { ++presses; });

    ASSERT_TRUE(Click(w.button));
    EXPECT_EQ(presses.load(), 1);

    ASSERT_TRUE(TypeInto(w.edit, "new value 42"));
    EXPECT_EQ(OnUi([&] { return w.edit->GetValue().utf8_string(); }), "new value 42");
    ASSERT_TRUE(Key(WXK_RETURN));
    EXPECT_EQ(w.entered.load(), 1);
    ASSERT_TRUE(TypeInto(w.edit, ""));
    EXPECT_TRUE(OnUi([&] { return w.edit->IsEmpty(); }));
}

TEST(WindowTestSupport, WaitSeesATimersChangeAndGivesUpAtItsLimit)
{
    std::atomic<bool> fired{false};
    OnUi([&] {
        auto* timer = new wxTimer;
        timer->Bind(wxEVT_TIMER, [&fired, timer](wxTimerEvent&) {
            fired = true;
            wxTheApp->CallAfter([timer] { delete timer; });
        });
        timer->StartOnce(50);
    });
    EXPECT_TRUE(WaitUntil([&] { return fired.load(); }));
    EXPECT_FALSE(WaitUntil([] { return false; }, 100ms));
}

TEST(WindowTestSupport, AConditionThatRunsTheEventLoopIsNotAskedFromInsideItself)
{
    // As a condition that waits on the UI thread for something of its own; the loop's idle turns it runs would
    // ask the open waits again.
    int depth = 0;
    int deepest = 0;
    int asked = 0;
    EXPECT_TRUE(WaitUntil([&] {
        deepest = std::max(deepest, ++depth);
        wxTheApp->Yield(true);
        --depth;
        return ++asked >= 3;
    }));
    EXPECT_EQ(deepest, 1);
}

// A dialog of our own with an OK and a Cancel button.
class OwnDialog : public wxDialog {
public:
    OwnDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "own", wxDefaultPosition, wxSize(300, 200))
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxTextCtrl(this, wxID_ANY, "field"), 0, wxALL | wxEXPAND, 10);
        sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL, 10);
        SetSizer(sizer);
    }
};

TEST(WindowTestSupport, ModalDialogsCloseByTheirOwnKeysAndButtons)
{
    Window w;
    std::atomic<int> result{0};
    std::atomic<bool> native{false};
    w.WhenPressed([&] {
        if (native) {
            result = wxMessageBox("Overwrite the file?", "question", wxYES_NO, w.frame);
        } else {
            OwnDialog dialog(w.frame);
            result = dialog.ShowModal();
        }
    });

    struct Case {
        bool native;
        int key;     // 0: the button below
        int button;
        int result;
    };
    const Case cases[] = {
        {false, WXK_ESCAPE, 0, wxID_CANCEL},
        {false, 0, wxID_OK, wxID_OK},
        {false, WXK_RETURN, 0, wxID_OK},
        {true, WXK_ESCAPE, 0, wxCANCEL},  // Esc leaves the box, answering neither
        {true, WXK_RETURN, 0, wxYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.native ? "native " : "own ") << c.key << " " << c.button);
        native = c.native;
        result = 0;
        ASSERT_TRUE(Click(w.button));
        wxDialog* shown = WaitForModal();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown == ShownModalOf<OwnDialog>(), !c.native);
        ASSERT_TRUE(c.key ? CloseModalByKey(c.key) : CloseModalByButton(c.button));
        ASSERT_TRUE(WaitUntil([&] { return result.load() != 0; }));
        EXPECT_EQ(result.load(), c.result);
        EXPECT_EQ(ShownModal(), nullptr);
    }
}

// The programs' question box: Escape and the close button give the answer that changes nothing, No, or
// Cancel where the box offers it; that answer is also the default, which Return takes.
TEST(Question, EscapeAndTheCloseButtonGiveTheAnswerThatChangesNothing)
{
    Window w;
    std::atomic<int> result{0};
    std::atomic<long> style{wxYES_NO};
    w.WhenPressed([&] { result = AskQuestion(w.frame, "Replace it?", "question", style); });

    enum class Way { Escape, Return, CloseButton, Button };
    struct Case {
        long style;
        Way way;
        int button;
        int answer;
    };
    const Case cases[] = {
        {wxYES_NO, Way::Escape, 0, wxNO},
        {wxYES_NO, Way::CloseButton, 0, wxNO},
        {wxYES_NO, Way::Return, 0, wxNO},
        {wxYES_NO | wxNO_DEFAULT, Way::Return, 0, wxNO},
        {wxYES_NO, Way::Button, wxID_YES, wxYES},
        {wxYES_NO, Way::Button, wxID_NO, wxNO},
        {wxYES_NO | wxCANCEL, Way::Escape, 0, wxCANCEL},
        {wxYES_NO | wxCANCEL, Way::CloseButton, 0, wxCANCEL},
        {wxYES_NO | wxCANCEL, Way::Button, wxID_NO, wxNO},
        {wxYES_NO | wxCANCEL, Way::Return, 0, wxCANCEL},
        {wxYES_NO | wxCANCEL, Way::Button, wxID_YES, wxYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.style << " " << static_cast<int>(c.way) << " " << c.button);
        style = c.style;
        result = 0;
        ASSERT_TRUE(Click(w.button));
        ASSERT_NE(WaitForModal(), nullptr);
        EXPECT_EQ(ModalMessage(), "Replace it?");
        switch (c.way) {
        case Way::Escape: ASSERT_TRUE(CloseModalByKey(WXK_ESCAPE)); break;
        case Way::Return: ASSERT_TRUE(CloseModalByKey(WXK_RETURN)); break;
        case Way::Button: ASSERT_TRUE(CloseModalByButton(c.button)); break;
        case Way::CloseButton:
            // What the window manager's close button sends.
            OnUi([] { ShownModal()->Close(); });
            break;
        }
        ASSERT_TRUE(WaitUntil([&] { return result.load() != 0; }));
        EXPECT_EQ(result.load(), c.answer);
        EXPECT_EQ(ShownModal(), nullptr);
    }
}

TEST(WindowTestSupport, ScreenshotComesAfterARepaint)
{
    Window w;
    const auto png = TestOutputDir() / "window_test_support.png";
    std::filesystem::remove(png);
    ASSERT_TRUE(SaveScreenshot(w.frame, png));
    EXPECT_TRUE(std::filesystem::exists(png));
}

// Run only as the child of the test below: fails while a modal dialog it opened is still open.
TEST(LeftOpen, FailsWithAModalDialogOpen)
{
    if (!std::getenv("CORV_TEST_LEAVE_DIALOG_OPEN"))
        GTEST_SKIP() << "run by WindowTestSupport.AFailedTestWithADialogLeftOpenEndsTheProgram";
    Window w;
    w.WhenPressed([] {
        auto* dialog = new OwnDialog(nullptr);
        dialog->ShowModal();
    });
    ASSERT_TRUE(Click(w.button));
    ASSERT_NE(WaitForModal(), nullptr);
    ADD_FAILURE() << "failed on purpose with the dialog open";
}

// A test that fails with a modal dialog still open (its own wait for the dialog may have given up before the
// dialog came): the program ends once the results are written, failed, and does not wait for the dialog.
TEST(WindowTestSupport, AFailedTestWithADialogLeftOpenEndsTheProgram)
{
    const std::string output = (std::filesystem::temp_directory_path() /
                                ("corv-left-open-" + std::to_string(::getpid()) + ".txt")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> environment = {"CORV_TEST_LEAVE_DIALOG_OPEN=1"};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LeftOpen.*";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Waits for the child's end, far longer than it needs; a child still running then is waiting for the dialog.
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(watch, 0) << std::strerror(errno);
    pollfd end{watch, POLLIN, 0};
    while (::poll(&end, 1, 60000) < 0 && errno == EINTR) {
    }
    ::close(watch);
    int status = 0;
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(output);
    ASSERT_NE(ended, 0) << "the program still waited for the dialog a failed test left open:\n" << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_NE(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("failed on purpose"), std::string::npos) << text;
}

}  // namespace
}  // namespace corv::test

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
