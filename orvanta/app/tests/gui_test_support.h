// What the program's window tests add to the shared window-test support: folders of their own for a run of the
// program, and message boxes answered without a user.
#pragma once

#include "orvanta/app/user_prompt.h"
#include "platform/paths.h"
#include "platform/wx/testing/window_test.h"

#include <wx/defs.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

namespace corv::test {

// The folders of one run of a program's GUI test. The test program runs from a copy of itself in a temporary
// folder of its own, so the program's param folder beside it, and whatever the run puts there, are the run's
// and never touch the build tree; the copy's folder goes when the run ends. Per-user files go to a fresh
// temporary folder, and so do the files the program writes into its working folder (its logs): the run works
// in a folder inside it.
struct ProgramFolders {
    std::filesystem::path userDir;   // XDG_CONFIG_HOME and XDG_DATA_HOME of this run
    std::filesystem::path paramDir;  // the program's param folder, empty
    std::filesystem::path startDir;  // the working folder the run was started in

    ~ProgramFolders()
    {
        std::error_code ec;
        if (!startDir.empty())
            std::filesystem::current_path(startDir, ec);
        if (!userDir.empty())
            std::filesystem::remove_all(userDir, ec);
        RemoveCopyOfProgram();
    }
};

// Empty on failure, with the reason on standard error.
inline std::unique_ptr<ProgramFolders> UseOwnProgramFolders(std::string_view program)
{
    if (RunFromCopyOfProgram().empty())
        return nullptr;
    auto folders = std::make_unique<ProgramFolders>();
    std::string user = (std::filesystem::temp_directory_path() / "corv-gui-XXXXXX").string();
    if (!::mkdtemp(user.data())) {
        std::perror("mkdtemp");
        return nullptr;
    }
    folders->userDir = user;
    ::setenv("XDG_CONFIG_HOME", user.c_str(), 1);
    ::setenv("XDG_DATA_HOME", user.c_str(), 1);
    std::error_code ec;
    folders->startDir = std::filesystem::current_path(ec);
    const std::filesystem::path work = folders->userDir / "work";
    std::filesystem::create_directories(work, ec);
    if (!ec)
        std::filesystem::current_path(work, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", work.c_str(), ec.message().c_str());
        return nullptr;
    }
    const std::filesystem::path dataDir = ProgramDataDir(program);
    if (dataDir != ExecutableDir() && dataDir != UserDataDir(program)) {
        std::fprintf(stderr, "unexpected program folder %s\n", dataDir.c_str());
        return nullptr;
    }
    folders->paramDir = dataDir / "param";
    std::filesystem::create_directories(folders->paramDir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", folders->paramDir.c_str(), ec.message().c_str());
        return nullptr;
    }
    return folders;
}


// Keeps every message box text and answers with a fixed button, or, while `shown` is set, shows the program's
// own box and gives the answer the test chose in it.
class RecordingPrompt : public UserPrompt {
public:
    int answer = wxOK;
    std::atomic<bool> shown{false};
    int MessageBox(const std::string& text, long style) override
    {
        {
            std::lock_guard lock(m_lock);
            m_texts.push_back(text);
        }
        return shown ? WxUserPrompt().MessageBox(text, style) : answer;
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

}  // namespace corv::test
