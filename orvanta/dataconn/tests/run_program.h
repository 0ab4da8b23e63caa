// Runs a reference program (md5sum, tshark) for the tests: argv only, no shell, and a deadline after which
// the child is killed, so a hung peer fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace corv::test {

struct ProgramResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    std::string output;  // standard output; standard error is discarded
};

ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// True when the program is found on PATH.
bool ProgramAvailable(const std::string& name);

}  // namespace corv::test
