/*
 * Runs an external program for the tests and collects its standard output under a time limit, and
 * looks programs up in PATH. RunProgram starts the child with its output on a pipe, reads until
 * the pipe closes or time runs out, and then reaps the child. Both phases share one deadline.
 */
#include "orvanta/dataconn/tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace corv::test {

// argv must hold at least the program name, as args[0] is what gets started. Failure to start is
// reported by started staying unset.
ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    ProgramResult result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copy of the write end, or read would never see the end of the
    // output.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return result;
    }
    result.started = true;

    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd pfd{out[0], POLLIN, 0};
        int ready = poll(&pfd, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout of poll goes back to the top, where the deadline check ends the loop.
        if (ready <= 0)
            continue;
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, std::size_t(got));
    }
    close(out[0]);

    // The child may close its output and still linger: wait for it within the same deadline.
    int status = 0;
    for (;;) {
        // After a kill the wait may block, since the child is bound to end. Otherwise it looks
        // every 5 ms so that the deadline still counts.
        pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                kill(pid, SIGKILL);
            } else {
                usleep(5000);
            }
        }
    }
    // A child ended by a signal has no exit code, so the field keeps its initial value.
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool ProgramAvailable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry means the current directory.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace corv::test
