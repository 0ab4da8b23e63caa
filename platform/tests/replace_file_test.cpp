// Whole-file saves: a failed write keeps the old file, the old file's mode stays, what is not a regular file is
// refused at once, a symbolic link keeps pointing at the replaced file.
#include "platform/replace_file.h"
#include "platform/profile.h"
#include "platform/tests/save_cases.h"
#include "platform/write_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corv {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Folder {
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path = fs::temp_directory_path() / ("corv-replace-" + std::to_string(::getpid()));
};

TEST(ReplaceFileWhole, NewAndExistingFilesKeepTheirModeAndNoTemporaryStays)
{
    Folder f;
    const fs::path file = f.path / "log.txt";
    ASSERT_TRUE(ReplaceFileWhole(file, "first", 0600).ok());
    EXPECT_EQ(Read(file), "first");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileWhole(file, "second, longer").ok());
    EXPECT_EQ(Read(file), "second, longer");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Through a link the file it names is replaced and the link stays.
    const fs::path link = f.path / "link.txt";
    fs::create_symlink(file, link);
    ASSERT_TRUE(ReplaceFileWhole(link, "third").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), "third");
    EXPECT_EQ(std::distance(fs::directory_iterator(f.path), fs::directory_iterator()), 2);

    // A link to a file still to be made stays a link; the file is made where it points, under the umask.
    const fs::path later = f.path / "later.txt";
    const fs::path laterLink = f.path / "later-link.txt";
    fs::create_symlink("later.txt", laterLink);
    const mode_t old = ::umask(027);
    const bool saved = ReplaceFileWhole(laterLink, "fourth", 0666).ok();
    ::umask(old);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(fs::is_symlink(laterLink));
    EXPECT_EQ(Read(later), "fourth");
    ASSERT_EQ(::stat(later.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ReplaceFileWhole, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    Folder f;
    const fs::path file = f.path / "log.txt";
    const std::string old(690, 'o');
    std::ofstream(file, std::ios::binary) << old;
    // A disk that is full after 4 096 bytes, as a file-size limit makes it.
    // The signal of a write past the limit as every window program leaves it, by the programs' own call.
    KeepWriteSignalsFromEndingTheProgram();
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status s = ReplaceFileWhole(file, std::string(100000, 'n'));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().text.find("was not saved"), std::string::npos) << s.error().text;
    EXPECT_NE(s.error().text.find("the old file is kept"), std::string::npos) << s.error().text;
    EXPECT_EQ(Read(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(f.path), fs::directory_iterator()), 1) << "no temporary stays";
}

TEST(ReplaceFileWhole, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    Folder f;
    struct Case {
        const char* name;
        fs::path path;
        const char* told;
    };
    ASSERT_EQ(::mkfifo((f.path / "fifo").c_str(), 0600), 0);
    fs::create_directories(f.path / "folder");
    const Case cases[] = {
        {"FIFO", f.path / "fifo", "is a FIFO, not a regular file"},
        {"folder", f.path / "folder", "is a folder, not a regular file"},
        {"device", "/dev/null", "is a device, not a regular file"},
        {"missing folder", f.path / "none" / "log.txt", "was not saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status s = ReplaceFileWhole(c.path, "text");
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().text.find(c.told), std::string::npos) << s.error().text;
    }
    EXPECT_TRUE(fs::is_fifo(f.path / "fifo"));
}

TEST(ReplaceFileWhole, EverySaverSavesLikeEveryFile)
{
    Folder f;
    const std::string content(3000, 'n');
    const test::SaverUnderTest savers[] = {
        {"whole bytes", [&](const fs::path& file) { return ReplaceFileWhole(file, content); }},
        {"bytes written in pieces",
         [&](const fs::path& file) {
             return ReplaceFileWith(file, [&](int fd) -> Status {
                 for (std::size_t at = 0; at < content.size(); at += 100)
                     if (Status s = WriteAllTo(fd, std::string_view(content).substr(at, 100), file); !s)
                         return s;
                 return {};
             });
         }},
        {"a named temporary where no unnamed file can be made",
         [&](const fs::path& file) {
             return save_detail::ReplaceFileWithNamedTemporary(
                 file, [&](int fd) { return WriteAllTo(fd, content, file); });
         }},
        {"settings file", [](const fs::path& file) { return WriteProfileString(file, "SET", "Save_All_Log", "1"); }},
    };
    for (const auto& saver : savers) {
        const fs::path folder = f.path / saver.name;
        fs::create_directories(folder);
        test::ExpectSavesLikeEveryFile(saver, folder);
    }
}

TEST(ReplaceFileWhole, AKilledSaveUnderANamedTemporaryIsRemovedByTheNextSaveOnly)
{
    // A save that cannot use an unnamed file, killed after its temporary took a name: the name carries a mark
    // the next save of the same file recognises. The same name with another mark is a user's and stays.
    Folder f;
    const fs::path file = f.path / "board.Zo";
    ASSERT_TRUE(ReplaceFileWhole(file, "old").ok());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        (void)save_detail::ReplaceFileWithNamedTemporary(file, [&](int fd) -> Status {
            (void)::write(fd, "new, cut", 8);
            (void)::write(ready[1], "x", 1);
            ::pause();
            return {};
        });
        std::_Exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    std::set<std::string> names = test::FolderNames(f.path);
    ASSERT_EQ(names.size(), 2u);
    names.erase("board.Zo");
    const std::string left = *names.begin();
    ASSERT_EQ(left.rfind(".board.Zo.corv-save-", 0), 0u) << left;
    // The user's copy of that file under a name of the same shape with one digit of its mark changed.
    std::string lookalike = left;
    lookalike.back() = lookalike.back() == '0' ? '1' : '0';
    fs::copy_file(f.path / left, f.path / lookalike);
    // A save of another file in the folder leaves it; the next save of this file removes it.
    ASSERT_TRUE(ReplaceFileWhole(f.path / "other.Zo", "other").ok());
    EXPECT_TRUE(fs::exists(f.path / left));
    ASSERT_TRUE(ReplaceFileWhole(file, "new").ok());
    EXPECT_EQ(test::FolderNames(f.path), (std::set<std::string>{"board.Zo", "other.Zo", lookalike}));
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Read(f.path / lookalike), "new, cut");
}

}  // namespace
}  // namespace corv
