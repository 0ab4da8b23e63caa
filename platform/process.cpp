#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

extern char** environ;

namespace corv {
namespace {

// How often a silent child's time-out and the stop flag are looked at.
constexpr std::chrono::milliseconds kSlice{20};

}  // namespace

Result<ChildProcess> ChildProcess::Start(ProcessSpec request)
{
    if (request.argv.empty() || request.argv[0].empty())
        return Error::Make(ErrorKind::InvalidArgument, "no program to start");

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return Error::FromErrno("pipe", errno);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(out[0]);
        ::close(out[1]);
        return Error::FromErrno("pipe", e);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Nothing else of ours goes along: a port, socket or file the program inherited would stay open as
    // long as it runs (a script being written by another thread could not even be started: ETXTBSY).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!request.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group (pgid = pid), default signal handling, nothing blocked: the child starts clean
    // whatever this process did with its signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (auto& a : request.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        std::string what = "start " + request.argv[0];
        if (!request.workingDir.empty())
            what += " in " + request.workingDir.string();
        return Error::FromErrno(what, rc);
    }

    ChildProcess child;
    child.m_pid = pid;
    child.m_out = out[0];
    child.m_err = err[0];
    if (request.timeout != kInfinite)
        child.m_deadline = std::chrono::steady_clock::now() + request.timeout;
    child.m_request = std::move(request);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        if (m_pid > 0 && !m_reaped) {
            Kill();
            ReapBlocking();
        }
        CloseFds();
        m_request = std::move(other.m_request);
        m_pid = std::exchange(other.m_pid, -1);
        m_out = std::exchange(other.m_out, -1);
        m_err = std::exchange(other.m_err, -1);
        m_reaped = std::exchange(other.m_reaped, false);
        m_status = other.m_status;
        m_deadline = other.m_deadline;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        Kill();
        ReapBlocking();
    }
    CloseFds();
}

void ChildProcess::CloseFds()
{
    if (m_out >= 0)
        ::close(m_out);
    if (m_err >= 0)
        ::close(m_err);
    m_out = m_err = -1;
}

void ChildProcess::Kill()
{
    // Never after the child was reaped: its pid, and so the group id, may belong to someone else by then.
    if (m_pid > 0 && !m_reaped)
        ::kill(-m_pid, SIGKILL);
}

bool ChildProcess::ReapNoHang()
{
    if (m_reaped)
        return true;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_status = status;
        m_reaped = true;
    }
    return m_reaped;
}

void ChildProcess::ReapBlocking()
{
    while (!m_reaped) {
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, 0);
        if (r == m_pid) {
            m_status = status;
            m_reaped = true;
        } else if (r < 0 && errno != EINTR) {
            m_reaped = true;  // not our child any more (reaped elsewhere); nothing left to wait for
        }
    }
}

void ChildProcess::Drain(int& fd, const OutputHandler& handler, bool untilEof)
{
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (handler)
                handler(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (!untilEof)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        ::close(fd);  // end of file, or an error that ends the stream
        fd = -1;
        return;
    }
}

Result<bool> ChildProcess::Pump(std::chrono::milliseconds wait)
{
    if (m_out < 0 && m_err < 0) {
        // The child closed its output but may still run.
        if (!ReapNoHang())
            std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(5)));
        return ReapNoHang();
    }

    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    int rc = ::poll(fds, 2, static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 1 << 30)));
    if (rc < 0 && errno != EINTR)
        return Error::FromErrno("poll child output", errno);
    if (rc > 0) {
        if (fds[0].revents)
            Drain(m_out, m_request.onStdout, false);
        if (fds[1].revents)
            Drain(m_err, m_request.onStderr, false);
    }
    if (ReapNoHang()) {
        // Whatever the child wrote is in the pipes now; a grandchild that still holds them open does not
        // keep us waiting.
        for (int* fd : {&m_out, &m_err}) {
            if (*fd < 0)
                continue;
            ::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) | O_NONBLOCK);
            Drain(*fd, fd == &m_out ? m_request.onStdout : m_request.onStderr, true);
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        return true;
    }
    return false;
}

Result<ProcessExit> ChildProcess::Finish()
{
    for (;;) {
        if (m_request.stop && m_request.stop->load()) {
            Kill();
            ReapBlocking();
            CloseFds();
            return Error::Make(ErrorKind::Cancelled, m_request.argv[0] + " stopped");
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= m_deadline) {
            Kill();
            ReapBlocking();
            CloseFds();
            return Error::Make(ErrorKind::TimedOut, m_request.argv[0] + " did not finish in time");
        }
        auto slice = std::min<std::chrono::steady_clock::duration>(kSlice, m_deadline - now);
        auto done = Pump(std::chrono::ceil<std::chrono::milliseconds>(slice));
        if (!done) {
            Kill();
            ReapBlocking();
            CloseFds();
            return done.error();
        }
        if (*done)
            break;
    }
    ProcessExit exit;
    if (WIFEXITED(m_status))
        exit.exitCode = WEXITSTATUS(m_status);
    else if (WIFSIGNALED(m_status))
        exit.signal = WTERMSIG(m_status);
    return exit;
}

Result<ProcessExit> RunProcess(ProcessSpec request)
{
    auto child = ChildProcess::Start(std::move(request));
    if (!child)
        return child.error();
    return child->Finish();
}

}  // namespace corv
