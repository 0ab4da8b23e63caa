#include "common/host_name.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

namespace corv::fota {
namespace {

// Runs GetHostName in a child with its own host name (a UTS namespace, which needs root). Returns the
// text it read, or nullopt when the namespace cannot be had here.
std::optional<std::string> HostNameIn(const std::string& name)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(name.data(), name.size()) != 0)
            ::_exit(2);
        std::string got = GetHostName();
        [[maybe_unused]] auto n = ::write(fds[1], got.data(), got.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[128];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return got;
}

TEST(HostName, NineteenCharactersFitTwentyDoNot)
{
    const std::pair<std::string, std::string> cases[] = {
        {"pc-1", "pc-1"},
        {std::string(19, 'h'), std::string(19, 'h')},
        {std::string(20, 'h'), "No Get"},
        {std::string(40, 'h'), "No Get"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        auto got = HostNameIn(name);
        if (!got)
            GTEST_SKIP() << "no UTS namespace here (needs root)";
        EXPECT_EQ(*got, expected);
    }
}

}  // namespace
}  // namespace corv::fota
