// What every save of a file a user names or owns must do, as one table of cases run against each program's own
// save: a regular file replaced with its mode kept, a read-only file and anything that is not a regular file refused
// with the file named and the bytes kept, a link written through (also to a file not yet there), a full disk and a
// kill in the middle leaving the old file whole and no file under a name a user would take, and a user's files
// that merely look like temporaries kept byte for byte.
#pragma once

#include <gtest/gtest.h>

#include "platform/result.h"
#include "platform/write_signals.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corv::test {

struct SaverUnderTest {
    const char* name;
    // The program's own save of its content to `file`; the error is what the user is told.
    std::function<Status(const std::filesystem::path& file)> save;
    // False for a save that only makes a missing file and leaves an existing one as it is.
    bool replaces = true;
    // Bytes the file holds before a save: what the program itself could have written there.
    std::string old = "old bytes that no save writes\n";
};

inline std::string SavedBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::set<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs `save` in a child process with a file-size limit of `limit` bytes (the program's own handling of the
// limit's signal in place), or killed with SIGKILL after `killAfterMicroseconds` when that is not negative.
// Gives the child's exit: 0 for a save that succeeded, 1 for one refused with `file` named, 2 otherwise, -1 for a
// child that was killed.
inline int SaveInChild(const SaverUnderTest& saver, const std::filesystem::path& file, rlim_t limit,
                       long killAfterMicroseconds = -1)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return 3;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        KeepWriteSignalsFromEndingTheProgram();
        rlimit small {limit, limit};
        if (limit != RLIM_INFINITY)
            ::setrlimit(RLIMIT_FSIZE, &small);
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        int code = 2;
        do {
            const Status s = saver.save(file);
            code = s.ok() ? 0 : s.error().text.find(file.filename().string()) != std::string::npos ? 1 : 2;
        } while (killAfterMicroseconds >= 0);
        std::_Exit(code);
    }
    ::close(ready[1]);
    char byte = 0;
    (void)::read(ready[0], &byte, 1);
    ::close(ready[0]);
    if (killAfterMicroseconds >= 0) {
        ::usleep(static_cast<useconds_t>(killAfterMicroseconds));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The table. `folder` is an empty folder of the test's own; each case works in a folder of its own below it.
inline void ExpectSavesLikeEveryFile(const SaverUnderTest& saver, const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    SCOPED_TRACE(saver.name);
    int round = 0;
    auto fresh = [&](const char* what) {
        const fs::path dir = folder / (std::to_string(++round) + "-" + what);
        fs::create_directories(dir);
        return dir;
    };
    auto put = [&](const fs::path& file, unsigned mode) {
        std::ofstream(file, std::ios::binary) << saver.old;
        ::chmod(file.c_str(), mode);
    };
    auto modeOf = [](const fs::path& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mode & 07777;
    };

    {
        SCOPED_TRACE("regular file");
        const fs::path dir = fresh("regular");
        const fs::path file = dir / "saved.dat";
        put(file, 0640);
        const Status s = saver.save(file);
        ASSERT_TRUE(s.ok()) << s.error().text;
        if (saver.replaces) {
            EXPECT_NE(SavedBytes(file), saver.old);
        } else {
            EXPECT_EQ(SavedBytes(file), saver.old);
        }
        EXPECT_EQ(modeOf(file), 0640u);
        EXPECT_EQ(FolderNames(dir), std::set<std::string>{"saved.dat"});
    }
    {
        SCOPED_TRACE("read-only file");
        const fs::path dir = fresh("read-only");
        const fs::path file = dir / "saved.dat";
        put(file, 0444);
        const Status s = saver.save(file);
        if (saver.replaces) {
            ASSERT_FALSE(s.ok());
            EXPECT_NE(s.error().text.find(file.string()), std::string::npos) << s.error().text;
            EXPECT_NE(s.error().text.find("read-only"), std::string::npos) << s.error().text;
        }
        EXPECT_EQ(SavedBytes(file), saver.old);
        EXPECT_EQ(modeOf(file), 0444u);
        EXPECT_EQ(FolderNames(dir), std::set<std::string>{"saved.dat"});
    }
    {
        SCOPED_TRACE("link");
        const fs::path dir = fresh("link");
        fs::create_directories(dir / "real");
        put(dir / "real" / "saved.dat", 0600);
        fs::create_symlink("real/saved.dat", dir / "link.dat");
        const Status s = saver.save(dir / "link.dat");
        ASSERT_TRUE(s.ok()) << s.error().text;
        EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
        EXPECT_EQ(fs::read_symlink(dir / "link.dat"), "real/saved.dat");
        if (saver.replaces) {
            EXPECT_NE(SavedBytes(dir / "real" / "saved.dat"), saver.old);
        }
        EXPECT_EQ(modeOf(dir / "real" / "saved.dat"), 0600u);
        EXPECT_EQ(FolderNames(dir / "real"), std::set<std::string>{"saved.dat"});
        EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"link.dat", "real"}));
    }
    {
        SCOPED_TRACE("link to a file not yet there");
        const fs::path dir = fresh("dangling");
        fs::create_directories(dir / "real");
        fs::create_symlink("real/later.dat", dir / "link.dat");
        const Status s = saver.save(dir / "link.dat");
        ASSERT_TRUE(s.ok()) << s.error().text;
        EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
        EXPECT_TRUE(fs::is_regular_file(dir / "real" / "later.dat"));
        EXPECT_EQ(FolderNames(dir / "real"), std::set<std::string>{"later.dat"});
    }
    for (const char* kind : {"folder", "FIFO"}) {
        SCOPED_TRACE(kind);
        const fs::path dir = fresh(kind);
        const fs::path file = dir / "saved.dat";
        if (std::string(kind) == "folder")
            fs::create_directories(file / "inside");
        else
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        const Status s = saver.save(file);
        if (saver.replaces) {
            ASSERT_FALSE(s.ok());
            EXPECT_NE(s.error().text.find(file.string()), std::string::npos) << s.error().text;
        }
        EXPECT_EQ(std::string(kind) == "folder", fs::is_directory(file));
        EXPECT_EQ(std::string(kind) == "FIFO", fs::is_fifo(file));
        EXPECT_EQ(FolderNames(dir), std::set<std::string>{"saved.dat"});
    }
    {
        // A disk that is full after a few bytes, as the process's file-size limit makes it.
        SCOPED_TRACE("full disk");
        const fs::path dir = fresh("full");
        const fs::path file = dir / "saved.dat";
        const fs::path missing = dir / "new.dat";
        put(file, 0640);
        if (saver.replaces) {
            EXPECT_EQ(SaveInChild(saver, file, 4), 1);
            EXPECT_EQ(SavedBytes(file), saver.old);
            EXPECT_EQ(modeOf(file), 0640u);
        }
        EXPECT_EQ(SaveInChild(saver, missing, 4), 1);
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_EQ(FolderNames(dir), std::set<std::string>{"saved.dat"});
    }
    {
        // Killed at moments spread over a save: the file is the old one or the new one, whole, and anything else
        // a kill left is gone after the next save.
        SCOPED_TRACE("killed in the middle");
        const fs::path dir = fresh("killed");
        const fs::path file = dir / "saved.dat";
        put(file, 0640);
        if (saver.replaces)
            put(dir / "whole.dat", 0640);
        ASSERT_TRUE(saver.save(dir / "whole.dat").ok());
        const std::string whole = SavedBytes(dir / "whole.dat");
        fs::remove(dir / "whole.dat");
        for (long delay : {0L, 50L, 150L, 300L, 600L, 1000L, 2000L, 4000L}) {
            SCOPED_TRACE(delay);
            if (!saver.replaces)
                fs::remove(file);
            EXPECT_EQ(SaveInChild(saver, file, RLIM_INFINITY, delay), -1);
            if (fs::exists(file)) {
                const std::string now = SavedBytes(file);
                EXPECT_TRUE(now == saver.old || now == whole) << now.size() << " bytes";
            }
        }
        ASSERT_TRUE(saver.save(file).ok());
        EXPECT_EQ(FolderNames(dir), std::set<std::string>{"saved.dat"});
    }
    for (std::size_t length : {200u, 255u}) {
        // A name as long as a folder entry may hold: saved, and what a kill left under it gone after the next save.
        SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
        const fs::path dir = fresh("long");
        const std::string leaf = std::string(length - 4, 'n') + ".dat";
        const fs::path file = dir / leaf;
        put(file, 0640);
        const Status s = saver.save(file);
        ASSERT_TRUE(s.ok()) << s.error().text;
        if (saver.replaces) {
            EXPECT_NE(SavedBytes(file), saver.old);
        }
        for (long delay : {0L, 300L, 1000L, 4000L}) {
            if (!saver.replaces)
                fs::remove(file);
            EXPECT_EQ(SaveInChild(saver, file, RLIM_INFINITY, delay), -1);
        }
        if (!saver.replaces)
            fs::remove(file);
        ASSERT_TRUE(saver.save(file).ok());
        EXPECT_EQ(FolderNames(dir), std::set<std::string>{leaf});
    }
    if (::geteuid() == 0) {
        // Saved by root, a user's file stays the user's, with the group that may write it.
        SCOPED_TRACE("another user's file");
        const fs::path dir = fresh("owner");
        const fs::path file = dir / "saved.dat";
        put(file, 0664);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        const Status s = saver.save(file);
        ASSERT_TRUE(s.ok()) << s.error().text;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(modeOf(file), 0664u);
    }
    {
        // An extended attribute (an access list is one) stays with the file, where the file system holds them.
        SCOPED_TRACE("extended attribute");
        const fs::path dir = fresh("attribute");
        const fs::path file = dir / "saved.dat";
        put(file, 0640);
        const std::string value = "kept by the save";
        if (::setxattr(file.c_str(), "user.corv.note", value.data(), value.size(), 0) == 0) {
            ASSERT_TRUE(saver.save(file).ok());
            char got[64] {};
            const ssize_t n = ::getxattr(file.c_str(), "user.corv.note", got, sizeof got);
            EXPECT_EQ(n < 0 ? std::string() : std::string(got, static_cast<std::size_t>(n)), value);
        }
    }
    {
        SCOPED_TRACE("a user's files named like temporaries");
        const fs::path dir = fresh("lookalikes");
        const fs::path file = dir / "saved.dat";
        struct stat st {};
        const std::string mine = "the user's own bytes";
        std::set<std::string> names = {
            ".saved.dat.corv-save-0123456789abcdef-0123456789abcdef0123456789abcdef",
            ".saved.dat.abc123",
            ".saved.dat.XXXXXX",
            "saved.dat.tmp-" + std::to_string(::getpid()) + "-0",
            "saved.dat.part",
        };
        for (const std::string& name : names)
            std::ofstream(dir / name, std::ios::binary) << mine;
        // Named after its own inode, as a temporary of an older way of saving was.
        std::ofstream(dir / "inode", std::ios::binary) << mine;
        ASSERT_EQ(::stat((dir / "inode").c_str(), &st), 0);
        const std::string byInode = ".saved.dat.trelvik-save-" + std::to_string(st.st_ino);
        fs::rename(dir / "inode", dir / byInode);
        names.insert(byInode);
        for (int save = 0; save < 3; ++save) {
            if (!saver.replaces)
                fs::remove(file);
            const Status s = saver.save(file);
            ASSERT_TRUE(s.ok()) << s.error().text;
        }
        names.insert("saved.dat");
        EXPECT_EQ(FolderNames(dir), names);
        for (const std::string& name : names) {
            if (name != "saved.dat") {
                EXPECT_EQ(SavedBytes(dir / name), mine) << name;
            }
        }
    }
}

}  // namespace corv::test
