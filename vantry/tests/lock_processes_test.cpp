// Two PCs (two processes with their own names) race for the Sentry lock: exactly one may take it. The other either
// finds it taken or loses the update and fails at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "vantry/settings.h"
#include "vantry/slot.h"
#include "vantry/tests/test_db.h"

namespace vantry {
namespace {

// Runs in the child: waits for the start signal, then connects in mode 1 and keeps the lock if it got it.
[[noreturn]] void Contend(const std::string& path, const char* pcName, int startFd)
{
    SetSettings(testing::SqliteSettings());
    corv::FakeClock clock;
    SetVantryClock(&clock);
    VANTRY_SLOT& slot = *VantrySlot(1);
    slot.strServer = "localhost";
    slot.strDatabase = path;
    slot.strPcName = pcName;
    char c;
    while (read(startFd, &c, 1) < 0) {
    }
    _exit(VantryConnect(slot, kModeLocked) ? 0 : 1);
}

// The child's exit code, or -1 when it did not end within the time-out (it is then killed).
int WaitFor(pid_t pid, std::chrono::seconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SentryLockProcesses, OnlyOneOfTwoConcurrentPcsTakesTheLock)
{
    testing::TestDatabase db;
    const char* names[2] = {"PC_A", "PC_B"};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        db.Exec("update Sentry set OP_Enable = 'YES', OP_User = ''");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            pids[i] = fork();
            ASSERT_GE(pids[i], 0);
            if (pids[i] == 0) {
                close(start[1]);
                Contend(db.Path(), names[i], start[0]);
            }
        }
        close(start[0]);
        close(start[1]);  // both children see the end of the pipe at once
        int results[2] = {WaitFor(pids[0], std::chrono::seconds(60)), WaitFor(pids[1], std::chrono::seconds(60))};
        ASSERT_NE(results[0], -1);
        ASSERT_NE(results[1], -1);
        ASSERT_EQ((results[0] == 0) + (results[1] == 0), 1) << results[0] << " " << results[1];
        const char* winner = results[0] == 0 ? names[0] : names[1];
        EXPECT_EQ(db.Value("select OP_Enable || '/' || OP_User from Sentry"), std::string("NO/") + winner);
    }
}

}  // namespace
}  // namespace vantry
