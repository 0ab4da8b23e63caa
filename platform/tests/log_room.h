// A log that appends lines, meeting a file with only a few bytes of room: under the process's file-size limit
// (ulimit -f) and on a full file system (a small memory file system of the process's own, own_disk.h). Each log
// is written with 1 byte, 10 bytes and one byte less than the line left: the line that does not fit is lost
// whole, so the file keeps exactly the bytes it had, and once there is room again the next line goes in whole
// behind them, on a line of its own. What the program tells of the failure is compared too.
//
// The limit and the mount namespace are the whole process's: a test program of its own sets them around the
// writes (its main() calls the programs' write-signal setup and makes the disk before its first thread), or a
// test runs the check in a child process of its own with RunInChild.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/tests/own_disk.h"
#include "platform/tests/temp_dir.h"
#include "platform/write_signals.h"

namespace corv::test {

inline constexpr std::size_t kRoomPage = 4096;  // the memory file system hands out room a page at a time
inline constexpr const char* kRoomDiskSize = "size=256k";

// One of a program's logs, written the way the program writes it.
class RoomLog {
public:
    virtual ~RoomLog() = default;
    virtual std::filesystem::path File() const = 0;
    // Adds one line (for a report, one report) with the text.
    virtual void Write(const std::string& text) = 0;
    // What the program told of lost lines so far (boxes, reasons it gave back), in order.
    virtual std::vector<std::string> Told() const = 0;
};

struct RoomWriter {
    const char* name;
    std::function<std::unique_ptr<RoomLog>(const std::filesystem::path& dir)> make;
    // What is told once two lines were lost for `reason` (the system's text for the error).
    std::function<std::vector<std::string>(const std::filesystem::path& file, const char* reason)> told;
    // How a text's characters stand in the file; unset, as they are.
    std::function<std::string(const std::string& text)> encoded;
};

// The rooms left: 1 byte, 10 bytes, and one byte less than the line needs (`whole` is the line's length).
inline std::vector<std::pair<const char*, std::size_t>> Rooms(std::size_t whole)
{
    return {{"1 byte", 1}, {"10 bytes", 10}, {"the line less 1", whole - 1}};
}

// How many bytes one Write of `text` adds to an empty file, measured in `scratch` with all the room there is.
inline std::size_t WholeLine(const RoomWriter& writer, const std::string& text, const std::filesystem::path& scratch)
{
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    auto log = writer.make(scratch);
    log->Write(text);
    const std::size_t size = ReadFile(log->File()).size();
    log.reset();
    std::filesystem::remove_all(scratch);
    return size;
}

// The old lines a log holds before the failure: `size` bytes of whole lines.
inline std::string OldLines(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "2026-12-17_23:59:" + std::to_string(i % 60) + " <--> an earlier line of this log\r\n";
    text.resize(size - 1);
    return text + "\n";
}

inline void SetFileSizeLimit(rlim_t limit)
{
    rlimit r{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &r), 0);
    r.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0) << std::strerror(errno);
}

// Room left on the file system of `dir`.
inline std::uint64_t FreeBytes(const std::filesystem::path& dir)
{
    struct statvfs st {};
    return ::statvfs(dir.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize : 0;
}

// Takes every byte of room the file system of `filler` has left into that file.
inline void FillDisk(const std::filesystem::path& filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(kRoomPage, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    ASSERT_EQ(FreeBytes(filler.parent_path()), 0u);
}

// A way for a log to run out of room: where its folder lies (and a scratch folder with all the room there is),
// how many old bytes it holds for `room` bytes to be left, how the room is then taken and given back, and the
// reason the system names.
struct Outage {
    std::filesystem::path dir;
    std::filesystem::path scratch;
    std::function<std::size_t(std::size_t room)> oldSize;
    std::function<void(std::size_t oldSize, std::size_t room)> takeRoom;
    std::function<void()> giveRoom;
    const char* reason;
};

// Under the process's file-size limit, in `dir`: the log holds 700 old bytes and the limit leaves `room`.
inline Outage FileSizeLimit(const std::filesystem::path& dir)
{
    Outage limit;
    limit.dir = dir / "limit";
    limit.scratch = dir / "scratch";
    limit.oldSize = [](std::size_t) { return std::size_t{700}; };
    limit.takeRoom = [](std::size_t oldSize, std::size_t room) { SetFileSizeLimit(oldSize + room); };
    limit.giveRoom = [] { SetFileSizeLimit(RLIM_INFINITY); };
    limit.reason = "File too large";
    return limit;
}

// On the small file system mounted at `disk`, full: the log's last page has `room` bytes free, and the disk has no
// other. `scratch` lies elsewhere.
inline Outage FullDisk(const std::filesystem::path& disk, const std::filesystem::path& scratch)
{
    Outage full;
    full.dir = disk / "logs";
    full.scratch = scratch;
    full.oldSize = [](std::size_t room) { return 2 * kRoomPage - room; };
    full.takeRoom = [disk](std::size_t, std::size_t) { FillDisk(disk / "filler"); };
    full.giveRoom = [disk] { std::filesystem::remove(disk / "filler"); };
    full.reason = "No space left on device";
    return full;
}

// Each room: the first line does not fit, nor does the second (longer) one; the file keeps its bytes and the
// failure is told as the writer tells it. Once there is room again the first line goes in whole, starting where
// the old bytes end, and nothing more is told.
inline void CheckLogLosesWholeLines(const Outage& outage, const RoomWriter& writer)
{
    const std::string first = "FAIL, Write Flash Failed";
    const std::string second = "FAIL, Write Flash Failed, the module stopped answering";
    const auto encoded = [&](const std::string& text) { return writer.encoded ? writer.encoded(text) : text; };
    const std::size_t whole = WholeLine(writer, first, outage.scratch);
    ASSERT_GT(whole, 10u);
    ASSERT_LT(whole, kRoomPage);
    for (const auto& [roomName, room] : Rooms(whole)) {
        SCOPED_TRACE(roomName);
        std::filesystem::remove_all(outage.dir);
        std::filesystem::create_directories(outage.dir);
        auto log = writer.make(outage.dir);
        const std::string old = OldLines(outage.oldSize(room));
        std::filesystem::create_directories(log->File().parent_path());
        WriteFile(log->File(), old);
        ASSERT_NO_FATAL_FAILURE(outage.takeRoom(old.size(), room));
        log->Write(first);
        log->Write(second);
        ASSERT_NO_FATAL_FAILURE(outage.giveRoom());
        EXPECT_EQ(ReadFile(log->File()), old);
        const std::vector<std::string> told = writer.told(log->File(), outage.reason);
        EXPECT_EQ(log->Told(), told);

        log->Write(first);
        const std::string after = ReadFile(log->File());
        ASSERT_EQ(after.size(), old.size() + whole);
        EXPECT_EQ(after.substr(0, old.size()), old);
        const std::string line = after.substr(old.size());
        EXPECT_NE(line.find(encoded(first)), std::string::npos);
        EXPECT_TRUE(line.ends_with(encoded("\n")));
        EXPECT_EQ(log->Told(), told);
    }
}

inline void CheckEachLogLosesWholeLines(const Outage& outage, std::span<const RoomWriter> writers)
{
    for (const RoomWriter& writer : writers) {
        SCOPED_TRACE(writer.name);
        CheckLogLosesWholeLines(outage, writer);
    }
}

// Runs `check` in a child process of this one, which starts as the programs do, with their write-signal setup:
// the file-size limit and a mount namespace it sets stay the child's, and the child has one thread whatever the
// test program runs beside. Its failures are printed as they happen and fail the test through its exit; a
// check that cannot run (the reason in `skip`) skips the test.
inline void RunInChild(const std::function<void(std::string& skip)>& check)
{
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0) << std::strerror(errno);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        ::close(pipe[0]);
        KeepWriteSignalsFromEndingTheProgram();
        std::string skip;
        check(skip);
        for (std::size_t done = 0; done < skip.size();) {
            const ssize_t n = ::write(pipe[1], skip.data() + done, skip.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(pipe[1]);
    std::string skip;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        skip.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    ASSERT_EQ(waited, pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
    if (!skip.empty())
        GTEST_SKIP() << skip;
}

// The writers under the file-size limit, in a child process of their own, in folders under `dir`.
inline void CheckUnderFileSizeLimitInChild(const std::filesystem::path& dir, std::span<const RoomWriter> writers)
{
    RunInChild([&](std::string&) { CheckEachLogLosesWholeLines(FileSizeLimit(dir), writers); });
}

// The writers on a full file system of a child process's own (scratch folders under `dir`); skipped with the
// reason where the system allows the child none.
inline void CheckOnFullDiskInChild(const std::filesystem::path& dir, std::span<const RoomWriter> writers)
{
    RunInChild([&](std::string& skip) {
        const std::filesystem::path disk = MakeOwnDisk("corv-full-log-disk", kRoomDiskSize, &skip);
        if (disk.empty()) {
            skip = "no file system of this test's own: " + skip;
            return;
        }
        skip.clear();
        CheckEachLogLosesWholeLines(FullDisk(disk, dir / "scratch"), writers);
        std::filesystem::remove_all(disk / "logs");
        RemoveOwnDisk(disk);
    });
}

}  // namespace corv::test
