/*
 * Runs real programs such as sh, ls and head and checks their output, how they ended and which
 * errors come back. Most tests take a request from Captured, whose callbacks collect both streams,
 * and hand it to RunProcess, which blocks until the child has ended or was killed. The last test
 * drives ChildProcess in steps instead: Start, Pump while output is awaited, Kill, then Finish for
 * the exit state.
 */
#include "platform/process.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

// The callbacks keep a pointer to this object, so it must outlive the run and must not be moved
// meanwhile. Nothing clears the strings: a second run with the same object appends to them.
struct Captured {
    std::string out, err;
    ProcessSpec Request(std::vector<std::string> argv)
    {
        ProcessSpec request;
        request.argv = std::move(argv);
        request.onStdout = [this](std::string_view c) { out += c; };
        request.onStderr = [this](std::string_view c) { err += c; };
        request.timeout = 10s;
        return request;
    }
};

// True while the process exists and is not a zombie.
bool Alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The program name stands in parentheses and may itself hold blanks or parentheses, so the
    // last one is searched for. In "42 (sleep) S 1" it is at index 9 and the state letter at 11.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(Process, RunsArgvWithoutAShellAndReportsHowItEnded)
{
    // printf repeats its format for each argument, so three untouched arguments give three bars. A
    // child ended by a signal has exit code -1 and the signal's number.
    struct Row {
        std::vector<std::string> argv;
        const char* out;
        const char* err;
        int exitCode;
        int signal;
    } rows[] = {
        {{"printf", "%s|", "a b; echo x", "$HOME", "*"}, "a b; echo x|$HOME|*|", "", 0, 0},
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, "out\n", "err\n", 3, 0},
        {{"sh", "-c", "kill -TERM $$"}, "", "", -1, SIGTERM},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.argv.back());
        Captured c;
        auto exit = RunProcess(c.Request(r.argv));
        ASSERT_TRUE(exit) << exit.error().text;
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ(exit->exitCode, r.exitCode);
        EXPECT_EQ(exit->signal, r.signal);
        EXPECT_EQ(exit->Succeeded(), r.exitCode == 0 && r.signal == 0);
    }
}

TEST(Process, StartsInTheWorkingFolderAndReportsStartFailures)
{
    test::TempDir dir;
    Captured c;
    auto request = c.Request({"pwd"});
    request.workingDir = dir.Path();
    ASSERT_TRUE(RunProcess(request));
    EXPECT_EQ(c.out, dir.Path().string() + "\n");

    // A program that cannot be started is an error of RunProcess with the errno value, not an exit
    // code such as a shell's 127.
    auto missing = RunProcess(c.Request({"/nonexistent/program"}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::System);
    EXPECT_EQ(missing.error().code, ENOENT);

    // Only the folder differs from the request that worked above, so the failure must come from
    // it.
    request.workingDir = dir / "gone";
    auto badDir = RunProcess(request);
    ASSERT_FALSE(badDir);
    EXPECT_NE(badDir.error().text.find("gone"), std::string::npos) << badDir.error().text;

    EXPECT_EQ(RunProcess(ProcessSpec{}).error().kind, ErrorKind::InvalidArgument);
}

// A descriptor this process holds without close-on-exec (a port, a socket, a file another thread is
// writing) does not go along into the program: only its three standard streams are open there.
TEST(Process, TheProgramInheritsOnlyItsStandardStreams)
{
    test::TempDir dir;
    // Held at a number of its own, apart from the one ls opens to read the folder.
    const int file = ::open((dir / "being-written").c_str(), O_WRONLY | O_CREAT, 0700);
    ASSERT_GE(file, 0);
    // F_DUPFD takes the lowest free number from 200 up and leaves close-on-exec off, which is the
    // kind of descriptor that would pass into a child.
    const int held = ::fcntl(file, F_DUPFD, 200);
    ::close(file);
    ASSERT_GE(held, 200);
    Captured c;
    auto exit = RunProcess(c.Request({"ls", "/proc/self/fd"}));
    ::close(held);
    ASSERT_TRUE(exit) << exit.error().text;
    // ls itself opens one descriptor to read the folder; it is the only one past the standard three.
    std::vector<int> open;
    std::istringstream list(c.out);
    for (int fd; list >> fd;)
        open.push_back(fd);
    std::sort(open.begin(), open.end());
    // Has to stop the test when it fails, since the next line reads three elements.
    ASSERT_GE(open.size(), 3u) << c.out;
    EXPECT_EQ(std::vector<int>(open.begin(), open.begin() + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_LE(open.size(), 4u) << c.out;
    EXPECT_EQ(std::count(open.begin(), open.end(), held), 0) << "descriptor " << held << " leaked: " << c.out;
}

TEST(Process, KeepsEveryByteOfLargeOutput)
{
    std::size_t bytes = 0, chunks = 0;
    ProcessSpec request;
    // Far more than a pipe holds by default, so head can finish only if its output is read while
    // it runs.
    request.argv = {"head", "-c", "3000000", "/dev/zero"};
    request.onStdout = [&](std::string_view c) {
        bytes += c.size();
        ++chunks;
    };
    request.timeout = 10s;
    ASSERT_TRUE(RunProcess(request));
    EXPECT_EQ(bytes, 3000000u);
    EXPECT_GT(chunks, 1u) << "output arrives in pieces, not at the end";
}

TEST(Process, TimeOutAndStopKillTheSilentChildAndItsGroup)
{
    for (bool useStop : {false, true}) {
        SCOPED_TRACE(useStop ? "stop flag" : "time-out");
        Captured c;
        std::atomic<bool> stop{false};
        // The shell starts a grandchild in the same group and waits silently.
        auto request = c.Request({"sh", "-c", "sleep 30 & echo $!; wait"});
        // The stop round keeps the 10 s time-out from Request, so the flag set after 300 ms acts
        // long before it.
        if (useStop)
            request.stop = &stop;
        else
            request.timeout = 300ms;
        // RunProcess blocks this thread, so another one has to set the flag. It is started in both
        // rounds, which lets the join below be unconditional and come before any assertion can
        // leave the test.
        std::thread stopper([&] {
            if (useStop) {
                std::this_thread::sleep_for(300ms);
                stop = true;
            }
        });
        auto exit = RunProcess(request);
        stopper.join();
        ASSERT_FALSE(exit);
        EXPECT_EQ(exit.error().kind, useStop ? ErrorKind::Cancelled : ErrorKind::TimedOut);
        ASSERT_FALSE(c.out.empty());
        // The shell printed this id before it began to wait, so it is captured although the run
        // ends in an error.
        pid_t grandchild = std::stoi(c.out);
        // The grandchild is not this process's own child and cannot be waited for, so it is polled
        // for about a second, far less than its 30 s sleep.
        for (int i = 0; i < 100 && Alive(grandchild); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(Alive(grandchild));
    }
}

TEST(Process, PumpDeliversOutputWhileTheChildRuns)
{
    Captured c;
    // exec turns the shell into the sleep, so Kill reaches the sleeping process itself.
    auto child = ChildProcess::Start(c.Request({"sh", "-c", "echo first; exec sleep 30"}));
    ASSERT_TRUE(child);
    bool finished = false;
    // Leaves at the first output, or after 250 rounds of up to 20 ms, about 5 s.
    for (int i = 0; i < 250 && c.out.empty(); ++i) {
        auto done = child->Pump(20ms);
        ASSERT_TRUE(done);
        finished = *done;
    }
    EXPECT_EQ(c.out, "first\n");
    EXPECT_FALSE(finished);
    // Without the kill the child would sleep on, and Finish could not report SIGKILL.
    child->Kill();
    auto exit = child->Finish();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signal, SIGKILL);
}

}  // namespace
}  // namespace corv
