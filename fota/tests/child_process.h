// Runs a check in a forked child, for what must not happen in the test process itself: dropping root
// (so file modes count) or lowering the file-size limit. The child's answer is its exit code.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/write_signals.h"

#include <csignal>
#include <cstdio>
#include <functional>

namespace corv::fota::testing {

struct ChildOptions {
    bool dropRoot = false;         // become uid/gid 65534 when running as root
    long fileSizeLimit = -1;       // RLIMIT_FSIZE in bytes; writes past it fail with EFBIG
    long memoryAbove = -1;         // RLIMIT_AS this many bytes above the child's size at its start
};

// The process's virtual size in bytes, from /proc/self/statm.
inline long VirtualSize()
{
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * ::sysconf(_SC_PAGESIZE);
}

// The child's exit code, or -1 when it did not exit normally.
inline int RunInChild(const ChildOptions& options, const std::function<int()>& check)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (options.dropRoot && ::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(120);
        }
        if (options.fileSizeLimit >= 0) {
            // The signal of a write past the limit as the programs leave it: ignored, by their own call.
            corv::KeepWriteSignalsFromEndingTheProgram();
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(121);
        }
        if (options.memoryAbove >= 0) {
            const auto bytes = static_cast<rlim_t>(VirtualSize() + options.memoryAbove);
            rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(122);
        }
        ::_exit(check());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace corv::fota::testing
