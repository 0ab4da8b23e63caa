// Helpers of the program's GUI tests: pumping the event loop from the test thread, screenshots into
// $CORV_TEST_OUTPUT and message boxes answered without a user.
#pragma once

#include "orvanta/app/user_prompt.h"
#include "platform/paths.h"
#include "platform/wx/tests/wx_test_main.h"
#include "platform/wx/testing/input_probe.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace corv::test {

// The folders of one run of a program's GUI test. The test binary lives in a folder of its own in the build
// tree, so the program's param folder beside it is the test's and never the one of the program built next to
// it; what a killed run left there is cleared first. Per-user files go to a fresh temporary folder.
struct ProgramFolders {
    std::filesystem::path userDir;   // XDG_CONFIG_HOME and XDG_DATA_HOME of this run
    std::filesystem::path paramDir;  // the program's param folder, empty

    ~ProgramFolders()
    {
        std::error_code ec;
        if (!userDir.empty())
            std::filesystem::remove_all(userDir, ec);
        if (!paramDir.empty())
            std::filesystem::remove_all(paramDir, ec);
    }
};

// Empty on failure, with the reason on standard error.
inline std::unique_ptr<ProgramFolders> UseOwnProgramFolders(std::string_view program)
{
    auto folders = std::make_unique<ProgramFolders>();
    std::string user = (std::filesystem::temp_directory_path() / "corv-gui-XXXXXX").string();
    if (!::mkdtemp(user.data())) {
        std::perror("mkdtemp");
        return nullptr;
    }
    folders->userDir = user;
    ::setenv("XDG_CONFIG_HOME", user.c_str(), 1);
    ::setenv("XDG_DATA_HOME", user.c_str(), 1);
    const std::filesystem::path dataDir = ProgramDataDir(program);
    if (dataDir != ExecutableDir() && dataDir != UserDataDir(program)) {
        std::fprintf(stderr, "unexpected program folder %s\n", dataDir.c_str());
        return nullptr;
    }
    folders->paramDir = dataDir / "param";
    std::error_code ec;
    std::filesystem::remove_all(folders->paramDir, ec);
    std::filesystem::create_directories(folders->paramDir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", folders->paramDir.c_str(), ec.message().c_str());
        return nullptr;
    }
    return folders;
}


// Lets the UI thread map, lay out and paint what it was asked to.
inline void PumpUi(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        CallOnUi([] { wxTheApp->Yield(true); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits, from the test's thread, until `done` holds on the UI thread; false after the time-out.
template <class Pred>
bool WaitOnUi(Pred done, std::chrono::seconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!CallOnUi(done).value_or(false)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Waits until the input sent through `sim` so far has been handled (a press sent before a button saw the
// pointer come in is lost; a click's effect shows only once it was handled). A lone Ctrl press and release
// behind the input, seen by the display server down and then up, marks its end. One more call on the UI
// thread follows: the event loop hands out the events queued ahead of it first. (A pass of the event loop
// made from here would run a modal dialog the input opened, and wait for it to close.)
inline bool SettleInput(wxUIActionSimulator& sim)
{
    CallOnUi([&] { return sim.KeyDown(WXK_CONTROL); });
    if (!WaitOnUi([] { return ServerHasCtrlDown(); }))
        return false;
    CallOnUi([&] { return sim.KeyUp(WXK_CONTROL); });
    if (!WaitOnUi([] { return !ServerHasCtrlDown(); }))
        return false;
    return CallOnUi([] { return true; }).has_value();
}

// Waits until the pointer sent to `screen` has been handled: the display server has it there, and one more
// call on the UI thread runs after the events the server made of the move were handed out.
inline bool SettlePointerAt(const wxPoint& screen)
{
    if (!WaitOnUi([screen] { return ServerHasPointerAt(screen); }))
        return false;
    return CallOnUi([] { return true; }).has_value();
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

// Keeps every message box text and answers with a fixed button.
class RecordingPrompt : public UserPrompt {
public:
    int answer = wxOK;
    int MessageBox(const std::string& text, long) override
    {
        std::lock_guard lock(m_lock);
        m_texts.push_back(text);
        return answer;
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_texts.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
};

// The first top-level window of type T, or null.
template <class T>
T* FindTopLevel()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(window))
            return found;
    return nullptr;
}

}  // namespace corv::test
