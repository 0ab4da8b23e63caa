// The program's param folder on a small file system of its own that fills up: for the tests of the saves that a
// full disk refuses.
#pragma once

#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corv::test {

// The program's param folder on a small file system of the window thread's own (a memory file system in a
// mount namespace of that thread, gone with it), filled up; unmounted again at the end.
class FullParamDisk {
public:
    explicit FullParamDisk(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        m_error = OnUi([this] { return MountOnUi(); });
    }
    ~FullParamDisk()
    {
        if (m_mounted)
            OnUi([this] { return ::umount2(m_folder.c_str(), MNT_DETACH) == 0; });
    }
    const std::string& error() const { return m_error; }
    // A file on the small disk with the bytes given, written before the disk is filled. UI thread's view.
    std::string Read(const std::string& name) const
    {
        return OnUi([this, name] {
            std::ifstream in(m_folder / name, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        });
    }
    bool Put(const std::string& name, const std::string& bytes) const
    {
        return OnUi([this, name, bytes] {
            std::ofstream out(m_folder / name, std::ios::binary);
            return static_cast<bool>(out << bytes << std::flush);
        });
    }
    bool Fill() const
    {
        return OnUi([this] {
            std::ofstream filler(m_folder / "filler", std::ios::binary | std::ios::app);
            const std::string block(1024, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
            struct statvfs st {};
            return ::statvfs(m_folder.c_str(), &st) == 0 && st.f_bavail == 0;
        });
    }

private:
    std::string MountOnUi()
    {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mount private: ") + std::strerror(errno);
        if (::mount("corv-full-param", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return std::string("mount tmpfs: ") + std::strerror(errno);
        m_mounted = true;
        return {};
    }

    std::filesystem::path m_folder;
    std::string m_error;
    bool m_mounted = false;
};

}  // namespace corv::test
