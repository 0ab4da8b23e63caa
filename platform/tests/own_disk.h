// A small disk of a test process's own: a memory file system mounted in a mount namespace of the process, gone
// with it. A test fills it to see what a program does when the disk is full. The namespace is the whole
// process's: make the disk before the process's first thread.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace corv::test {

// Mounts a memory file system with the mount option `size` ("size=64k") on a fresh folder "<name>-XXXXXX" under the
// temp folder and returns that folder; empty, with the reason in `why`, when the system allows none.
inline std::filesystem::path MakeOwnDisk(const std::string& name, const char* size, std::string* why)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        *why = std::string("unshare: ") + std::strerror(errno);
        return {};
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("private mounts: ") + std::strerror(errno);
        return {};
    }
    std::string dir = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(dir.data())) {
        *why = std::string("mkdtemp: ") + std::strerror(errno);
        return {};
    }
    if (::mount(name.c_str(), dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size) != 0) {
        *why = std::string("mount tmpfs: ") + std::strerror(errno);
        ::rmdir(dir.c_str());
        return {};
    }
    return dir;
}

// Unmounts the disk and removes its folder.
inline void RemoveOwnDisk(const std::filesystem::path& disk)
{
    if (disk.empty())
        return;
    ::umount2(disk.c_str(), MNT_DETACH);
    ::rmdir(disk.c_str());
}

}  // namespace corv::test
