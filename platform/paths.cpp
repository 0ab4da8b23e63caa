/*
 * Finds folders from the environment, the user database and /proc, with a fallback for each failed
 * lookup. ProgramDataDir alone creates a folder.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace corv {
namespace {

std::filesystem::path FromEnvOr(const char* name, const std::filesystem::path& fallback)
{
    // The XDG rules ignore a relative value.
    const char* v = std::getenv(name);
    // An empty value fails this test as well and gives the fallback.
    if (v && *v == '/')
        return v;
    return fallback;
}

}  // namespace

std::filesystem::path HomeDir()
{
    // Unlike the XDG variables, HOME is taken even when relative. The user database is asked only
    // when it is unset or empty.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::filesystem::path XdgConfigHome() { return FromEnvOr("XDG_CONFIG_HOME", HomeDir() / ".config"); }
std::filesystem::path XdgDataHome() { return FromEnvOr("XDG_DATA_HOME", HomeDir() / ".local" / "share"); }

std::filesystem::path ExecutableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return WorkingDir();
    return exe.parent_path();
}

std::filesystem::path ProgramDataDir(std::string_view program)
{
    auto exeDir = ExecutableDir();
    // Creating a file in a folder takes search permission as well as write permission, hence both
    // bits.
    if (::access(exeDir.c_str(), W_OK | X_OK) == 0)
        return exeDir;
    auto dir = UserDataDir(program);
    std::error_code ec;
    // The error code keeps a failure from throwing; the path is returned either way.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path ConfigDir(std::string_view program) { return XdgConfigHome() / std::string(program); }
std::filesystem::path UserDataDir(std::string_view program) { return XdgDataHome() / std::string(program); }

std::filesystem::path WorkingDir()
{
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : cwd;
}

}  // namespace corv
