// Runs a vendor's console program for an engine and watches what it prints.
//
// The program is started from an argument vector (no shell: paths with blanks, quotes, ';' or "$(...)"
// reach it as they are) in a process group of its own. Its standard output and error are read as they
// come and handed to the call's rules in chunks; the rules turn them into status texts and progress and
// decide pass or fail from keywords. The call's time-out counts from the start or from the last milestone
// its rules mark, also while the program prints nothing. When the call ends, however it ends, the program
// and anything it started are ended and reaped: only our own child and its group, never other processes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrow/engines/common/engine_model.h"

namespace corv::kestrow {

// The program's output so far, lower-cased, for keyword tests. Consuming a keyword cuts the text to what
// follows it, so each occurrence counts once and earlier output is not searched again.
class CRunnerText {
public:
    void Append(std::string_view chunk);
    bool Contains(std::string_view keyword) const;
    bool Consume(std::string_view keyword);
    // Where the keyword next occurs at or after `from`, or npos.
    std::size_t Find(std::string_view keyword, std::size_t from = 0) const;
    // Drops the text before `pos` (all of it when pos is past the end).
    void EraseTo(std::size_t pos);
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

enum class RunVerdict { Continue, Pass, Fail };

class CVendorRun {
public:
    CRunnerText text;
    // Restarts the call's time-out.
    void Milestone() { m_milestone = std::chrono::steady_clock::now(); }
    std::chrono::steady_clock::time_point LastMilestone() const { return m_milestone; }
    // How the program ended, set before onEnd runs: its exit status when it exited, else -1 (a signal).
    int exitCode = -1;

private:
    std::chrono::steady_clock::time_point m_milestone = std::chrono::steady_clock::now();
};

struct VendorProgramCall {
    std::vector<std::string> argv;  // argv[0]: the program's path
    std::filesystem::path workingDir;
    std::size_t readSize = 4095;    // chunks handed to the rules hold at most readSize - 1 bytes
    std::chrono::milliseconds timeout{300000};
    std::string startFailText;      // "FAIL, DL_FLS_FILE_IN_EXE, Create process fail!", then path and reason
    std::string timeoutText;        // "FAIL, DL_FLS_FILE_IN_EXE, Timeout!"
    // Each chunk as read (raw bytes), already appended to run.text. A verdict other than Continue ends
    // the call; a Fail leaves its text in the engine's statusText.
    std::function<RunVerdict(CVendorRun& run, std::string_view chunk)> onChunk;
    // The output ended (the program is gone) without a verdict; no rule means fail.
    std::function<RunVerdict(CVendorRun& run)> onEnd;
    // After a pass, how long the program may take to end by itself before it is ended.
    std::chrono::milliseconds exitGrace{0};
};

// Whether the program at this path can be started: false with the path and the reason (missing, not a regular
// file, not executable) when it cannot.
bool Vendor_Program_Startable(const std::string& program, std::string* reason);

// True on pass; false with the failure text in engine.statusText. A program that cannot be started gives the
// call's start failure text followed by the program's path and the reason.
bool Run_Vendor_Program(CEngineCommon& engine, const VendorProgramCall& call);

// Sends "prefix + line" as status text and as log line for each non-empty line of the text, 20 ms apart.
void Send_Status_Lines(const CEngineCommon& engine, const std::string& prefix, const std::string& text);

// Ends the programs of that name (compared without regard to case) that this program's runner started and
// that still run; processes that others started are never touched. True when the request went out.
bool Kill_Process_By_Name(const std::string& exeName);

}  // namespace corv::kestrow
