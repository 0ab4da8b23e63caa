// A window program whose event handlers, timers and queued calls throw: each exception is shown in a box with
// its text and written to the program's log, and after the box is closed the window still answers clicks. The
// toolkit's log shows its messages in the program's own box.
#include <gtest/gtest.h>

#include <wx/apptrait.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/wx/message_box.h"
#include "platform/wx/reporting_app.h"
#include "platform/wx/testing/window_test.h"

namespace corv {
namespace {

using namespace std::chrono_literals;
using test::OnUi;
using test::WaitUntil;

// Guards g_log, which the app appends to when an exception escapes and the test bodies read
// through Logged().
std::mutex g_logMutex;
std::vector<std::string> g_log;

// Returns a copy taken under the lock, so a test can compare it at leisure while the app may add
// further lines.
std::vector<std::string> Logged()
{
    std::lock_guard lock(g_logMutex);
    return g_log;
}

// One button for each way an exception can leave the program's code, and a harmless "Count" button
// that shows whether events are still handled afterwards.
class ThrowingFrame : public wxFrame {
public:
    ThrowingFrame() : wxFrame(nullptr, wxID_ANY, "Throwing", wxDefaultPosition, wxSize(420, 260))
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        throwing = new wxButton(this, wxID_ANY, "Throw");
        number = new wxButton(this, wxID_ANY, "Throw a number");
        queued = new wxButton(this, wxID_ANY, "Throw later");
        timed = new wxButton(this, wxID_ANY, "Throw on the timer");
        counter = new wxButton(this, wxID_ANY, "Count");
        for (wxButton* b : {throwing, number, queued, timed, counter})
            sizer->Add(b, 0, wxALL | wxEXPAND, 4);
        SetSizer(sizer);
        throwing->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw std::runtime_error("the handler's own fault"); });
        // An int is no std::exception and has no what(), so the shown text has to be made from the
        // value: "error number 7".
        number->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw 7; });
        queued->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The click handler has already returned when this throws: the exception leaves a
            // pending call run by the event loop, not a button's handler.
            CallAfter([] { throw std::runtime_error("the queued call's fault"); });
        });
        // A single shot: a repeating timer would throw again and break the test's count of exactly
        // one new log line.
        timed->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_timer.StartOnce(10); });
        // A wxTimer given no owner sends its events to itself, so the handler is bound on the
        // timer, not on the frame.
        m_timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { throw std::logic_error("the timer's fault"); });
        counter->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++counted; });
    }
    ~ThrowingFrame() override { m_timer.Stop(); }

    wxButton* throwing;
    wxButton* number;
    wxButton* queued;
    wxButton* timed;
    wxButton* counter;
    // Atomic because the user-interface thread raises it while the test's thread polls it.
    std::atomic<int> counted{0};

private:
    wxTimer m_timer;
};

ThrowingFrame* g_frame = nullptr;

class TestedApp : public ReportingApp {
public:
    bool OnInit() override
    {
        test::PrepareAppForTests(*this);
        SetAppName("throwing");
        g_frame = new ThrowingFrame;
        g_frame->Show();
        SetTopWindow(g_frame);
        return true;
    }
    // Takes the place of the plain event loop: the tests run beside the loop, so they can wait for
    // a box that the loop is showing.
    int OnRun() override { return test::RunTestsBesideLoop(*this); }

protected:
    // Keeps the text in memory, where the test can count the entries and compare the last one with
    // the box's message.
    void LogEscapedException(const std::string& text) override
    {
        std::lock_guard lock(g_logMutex);
        g_log.push_back(text);
    }
};

struct Case {
    const char* name;
    // A pointer to member, so that the cases can be listed before a frame exists; the test applies
    // it to g_frame when it clicks.
    wxButton* ThrowingFrame::*button;
    std::string what;
};

class ReportingAppTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReportingAppTest, AnEscapedExceptionIsShownAndLoggedAndTheWindowGoesOn)
{
    const Case& c = GetParam();
    ASSERT_TRUE(WaitUntil([] { return g_frame && g_frame->IsShownOnScreen(); }));
    // g_log lives as long as the process and keeps the lines of earlier cases, so only the growth
    // counts: with two lines before the click, there must be three after it.
    const std::size_t logged = Logged().size();
    ASSERT_TRUE(test::Click([&] { return static_cast<wxWindow*>(g_frame->*c.button); }));
    ASSERT_NE(test::WaitForModal(), nullptr) << "no box for the exception";
    // The expected text comes from the app's own function, so this compares the box and the log
    // with it and does not pin its wording.
    const std::string expected = ReportingApp::EscapedText(c.what);
    EXPECT_EQ(test::ModalMessage(), expected);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    // The box is modal and keeps clicks from the frame, so it must be gone before "Count" is
    // pressed.
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; }));
    const auto log = Logged();
    // Exactly one more: a fault logged twice fails too. The assertion also stops the test before
    // back() could be called on an empty list.
    ASSERT_EQ(log.size(), logged + 1);
    EXPECT_EQ(log.back(), expected);

    // The program goes on: the window answers the next click.
    const int before = g_frame->counted.load();
    ASSERT_TRUE(test::Click([] { return static_cast<wxWindow*>(g_frame->counter); }));
    EXPECT_TRUE(WaitUntil([&] { return g_frame->counted.load() == before + 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Throwers, ReportingAppTest,
    ::testing::Values(Case{"Handler", &ThrowingFrame::throwing, "the handler's own fault"},
                      Case{"Number", &ThrowingFrame::number, "error number 7"},
                      Case{"QueuedCall", &ThrowingFrame::queued, "the queued call's fault"},
                      Case{"Timer", &ThrowingFrame::timed, "the timer's fault"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What the toolkit's log shows (a setting that could not be saved, named by a path far wider than the screen)
// comes in the program's own box: the whole text, each line within the box and the box within the work area;
// Return closes it.
TEST(ReportingAppLog, TheToolkitsLogBoxIsTheProgramsOwnBox)
{
    ASSERT_TRUE(WaitUntil([] { return g_frame && g_frame->IsShownOnScreen(); }));
    (void)test::ShownModal();  // counted from here on
    std::string path = "/home/user/.config/throwing";
    // Adds 790 characters without a blank (10 folders of 19 and 30 of 20), so the line cannot be
    // made to fit by breaking between words alone.
    for (int i = 0; i < 40; ++i)
        path += "/folder-not-there-" + std::to_string(i);
    const std::string text = "Could not save the settings: " + path + "/settings.ini: No such file or directory";
    wxLog* const boxes = OnUi([] { return wxTheApp->GetTraits()->CreateLogTarget(); });
    // SetActiveTarget hands back the former target without deleting it; it is kept to be put back
    // at the end.
    wxLog* const before = OnUi([boxes] { return wxLog::SetActiveTarget(boxes); });
    OnUi([&text] { wxLogError("%s", wxString::FromUTF8(text)); });  // shown once the loop is idle

    wxDialog* box = test::WaitForModal();
    ASSERT_NE(box, nullptr) << "no box for the log";
    // An expectation, not an assertion: the test goes on after a failure and still closes the box
    // and restores the log target.
    EXPECT_NE(dynamic_cast<CMessageBoxDialog*>(box), nullptr) << "the toolkit's own box";
    EXPECT_EQ(test::ModalMessage(), text);
    ASSERT_TRUE(WaitUntil([box] { return box->IsShownOnScreen(); }));
    // Windows are measured on the user-interface thread; the faults come back as plain strings and
    // are reported from the test's own thread.
    const std::vector<std::string> faults = OnUi([box] {
        std::vector<std::string> found;
        const wxRect rect = box->GetScreenRect();
        if (!wxDisplay(box).GetClientArea().Contains(rect))
            found.push_back("the box leaves the work area");
        for (wxWindow* child : box->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                for (const wxString& line : wxSplit(label->GetLabelText(), '\n', '\0'))
                    if (label->GetTextExtent(line).x > label->GetSize().x || !rect.Contains(label->GetScreenRect()))
                        found.push_back("cut: " + line.utf8_string());
        return found;
    });
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    // The former target goes back first: deleting the active one would leave the toolkit's log
    // pointing at a freed object.
    OnUi([before, boxes] {
        wxLog::SetActiveTarget(before);
        delete boxes;
    });
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv, new corv::TestedApp);
}
