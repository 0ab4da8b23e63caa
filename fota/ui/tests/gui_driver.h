// Drives the tools' windows the way a user does, from the test thread while the UI thread runs the event
// loop: the pointer and the keys go through wxUIActionSimulator on the UI thread, and the test waits for the
// windows' state to change rather than for time to pass.
#pragma once

#include "platform/wx/tests/wx_test_main.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/generic/msgdlgg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace corv::fota::test {


// Polls the condition on the UI thread until it holds; false when it did not within the limit (a limit far
// above what any step needs, so a busy machine only makes the test slower).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (CallOnUi(done).value_or(false))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The modal dialog shown last, or null.
inline wxDialog* TopModal()
{
    wxDialog* top = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            top = dialog;
    return top;
}

// Runs simulated input on the UI thread and waits until it has gone through, or until it opened a modal
// dialog (whose loop then runs inside the input's handling): the simulator processes events while it works,
// so input queued behind it would otherwise be mixed into it.
inline void Act(std::function<void(wxUIActionSimulator&)> input)
{
    wxDialog* modalBefore = CallOnUi([] { return TopModal(); }).value_or(nullptr);
    auto done = std::make_shared<std::atomic<bool>>(false);
    RunOnUi([input = std::move(input), done] {
        wxUIActionSimulator sim;
        input(sim);
        done->store(true);
    });
    WaitUntil([&] { return done->load() || TopModal() != modalBefore; });
}

inline wxPoint CentreOf(wxWindow* window)
{
    const wxRect rect = window->GetScreenRect();
    return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
}

// Moves the pointer onto the window (once it is on screen) and clicks it.
inline void Click(const std::function<wxWindow*()>& find)
{
    ASSERT_TRUE(WaitUntil([&] {
        wxWindow* w = find();
        return w && w->IsShownOnScreen() && w->IsEnabled();
    })) << "nothing to click";
    Act([find](wxUIActionSimulator& sim) {
        if (wxWindow* w = find()) {
            sim.MouseMove(CentreOf(w));
            sim.MouseClick();
        }
    });
}

// Clicks into an edit, erases what it holds and types the text.
inline void TypeInto(const std::function<wxTextCtrl*()>& find, const std::string& text)
{
    Click([find] { return static_cast<wxWindow*>(find()); });
    ASSERT_TRUE(WaitUntil([&] { return find() && wxWindow::FindFocus() == find(); }));
    const std::size_t held = CallOnUi([&] { return find()->GetValue().length(); }).value_or(0);
    Act([held](wxUIActionSimulator& sim) {
        sim.Char(WXK_END);
        for (std::size_t i = 0; i < held; ++i)
            sim.Char(WXK_BACK);
    });
    ASSERT_TRUE(WaitUntil([&] { return find()->IsEmpty(); })) << "erasing";
    Act([text](wxUIActionSimulator& sim) { sim.Text(text.c_str()); });
    ASSERT_TRUE(WaitUntil([&] { return find()->GetValue().utf8_string() == text; }))
        << "typed " << CallOnUi([&] { return find()->GetValue().utf8_string(); }).value_or("") << " for " << text;
}

// The shown modal dialog of type T, or null.
template <class T>
T* ShownDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown() && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Waits for a message box, returns its text and presses its button.
inline std::string AnswerMessageBox(wxWindowID button = wxID_OK)
{
    std::string text;
    wxDialog* answered = nullptr;
    if (!WaitUntil([&] {
            auto* box = ShownDialog<wxGenericMessageDialog>();
            if (box)
                text = box->GetMessage().utf8_string();
            answered = box;
            return box != nullptr;
        }))
        return "(no message box)";
    Click([button, answered]() -> wxWindow* {
        return ShownDialog<wxGenericMessageDialog>() == answered ? answered->FindWindow(button) : nullptr;
    });
    // Gone once it is no longer shown (another box may follow at once).
    WaitUntil([answered] {
        for (wxWindow* window : wxTopLevelWindows)
            if (window == answered && answered->IsShown())
                return false;
        return true;
    });
    return text;
}

inline std::filesystem::path TestOutputDir()
{
    const char* outDir = std::getenv("CORV_TEST_OUTPUT");
    std::filesystem::path dir = outDir && *outDir ? outDir : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(dir);
    return dir;
}

// Copies the window's area of the screen into a PNG file; UI thread.
inline bool SaveScreenshot(wxWindow* window, const std::filesystem::path& png)
{
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.GetSize());
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(png.string(), wxBITMAP_TYPE_PNG);
}

// Has the window repainted, then copies it from the screen when a timer has given the toolkit's frame clock
// its turns (the toolkit draws on its own schedule, not when asked); from the test thread.
inline bool ScreenshotAfterPaint(wxWindow* window, const std::filesystem::path& png)
{
    auto saved = std::make_shared<std::atomic<int>>(0);
    RunOnUi([window, png, saved] {
        window->Refresh();
        auto* timer = new wxTimer;
        timer->Bind(wxEVT_TIMER, [timer, window, png, saved](wxTimerEvent&) {
            saved->store(SaveScreenshot(window, png) ? 1 : 2);
            wxTheApp->CallAfter([timer] { delete timer; });
        });
        timer->StartOnce(300);
    });
    WaitUntil([&] { return saved->load() != 0; });
    return saved->load() == 1;
}

// A folder for one test whose path holds only characters typed without Shift.
class PlainTempDir {
public:
    explicit PlainTempDir(const std::string& stem)
    {
        m_path = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~PlainTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace corv::fota::test
