#include "platform/paths.h"
#include "platform/tests/env_guard.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

namespace corv {
namespace {

TEST(Paths, XdgFoldersFollowTheVariablesWithHomeFallbacks)
{
    struct Row {
        std::optional<std::string> config, data;
        const char* expectedConfig;
        const char* expectedData;
    } rows[] = {
        {"/x/conf", "/x/data", "/x/conf/Orvanta", "/x/data/Orvanta"},
        {std::nullopt, std::nullopt, "/home/u/.config/Orvanta", "/home/u/.local/share/Orvanta"},
        {"", "", "/home/u/.config/Orvanta", "/home/u/.local/share/Orvanta"},
        {"relative/conf", "rel", "/home/u/.config/Orvanta", "/home/u/.local/share/Orvanta"},  // ignored
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expectedConfig);
        test::EnvGuard env;
        env.Set("HOME", "/home/u");
        env.Set("XDG_CONFIG_HOME", r.config);
        env.Set("XDG_DATA_HOME", r.data);
        EXPECT_EQ(ConfigDir("Orvanta"), std::filesystem::path(r.expectedConfig));
        EXPECT_EQ(UserDataDir("Orvanta"), std::filesystem::path(r.expectedData));
    }
}

TEST(Paths, ExecutableAndWorkingFolders)
{
    auto exe = ExecutableDir();
    // The folder holds this very program, under the name it was started by.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::equivalent(exe / program_invocation_short_name, "/proc/self/exe", ec)) << exe;
    EXPECT_EQ(WorkingDir(), std::filesystem::current_path());
}

TEST(Paths, ProgramDataFallsBackWhenTheExecutableFolderIsReadOnly)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.Set("XDG_DATA_HOME", dir.Path().string());
    // Root may write anywhere, so the fallback can only be seen in a child without privileges.
    if (::geteuid() != 0) {
        auto d = ProgramDataDir("Orvanta");
        bool exeWritable = ::access(ExecutableDir().c_str(), W_OK) == 0;
        EXPECT_EQ(d, exeWritable ? ExecutableDir() : dir / "Orvanta");
        return;
    }
    EXPECT_EQ(ProgramDataDir("Orvanta"), ExecutableDir());
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setuid(65534) != 0)
            ::_exit(3);
        auto d = ProgramDataDir("Orvanta");
        // The build folder is root's and not writable for nobody; the data folder is created.
        ::_exit(d == dir / "Orvanta" && std::filesystem::is_directory(d) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace corv
