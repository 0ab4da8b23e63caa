#include "kestrow/engines/common/vendor_runner.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrow/engines/common/sys_utils.h"
#include "platform/process.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSlice{20};

// Programs our runners have running, so a page can end them by name without touching anyone else's.
struct RunningProgram {
    std::string name;  // lower-cased file name of argv[0]
    std::atomic<bool> killRequested{false};
};

std::mutex g_runningMutex;
std::list<std::shared_ptr<RunningProgram>> g_running;

class RunningEntry {
public:
    explicit RunningEntry(const std::string& program)
        : m_entry(std::make_shared<RunningProgram>())
    {
        m_entry->name = To_Lower(std::filesystem::path(program).filename().string());
        std::lock_guard lock(g_runningMutex);
        g_running.push_back(m_entry);
    }
    ~RunningEntry()
    {
        std::lock_guard lock(g_runningMutex);
        g_running.remove(m_entry);
    }
    bool KillRequested() const { return m_entry->killRequested.load(); }

private:
    std::shared_ptr<RunningProgram> m_entry;
};

}  // namespace

void CRunnerText::Append(std::string_view chunk)
{
    // Only the new part is lower-cased: output that runs to megabytes is not rescanned per chunk.
    m_text += To_Lower(chunk);
}

bool CRunnerText::Contains(std::string_view keyword) const
{
    return m_text.find(To_Lower(keyword)) != std::string::npos;
}

bool CRunnerText::Consume(std::string_view keyword)
{
    std::string key = To_Lower(keyword);
    auto at = m_text.find(key);
    if (at == std::string::npos)
        return false;
    m_text.erase(0, at + key.size());
    return true;
}

std::size_t CRunnerText::Find(std::string_view keyword, std::size_t from) const
{
    return m_text.find(To_Lower(keyword), from);
}

void CRunnerText::EraseTo(std::size_t pos)
{
    m_text.erase(0, std::min(pos, m_text.size()));
}

bool Vendor_Program_Startable(const std::string& program, std::string* reason)
{
    if (program.empty()) {
        *reason = "no program named";
        return false;
    }
    // A bare name is looked up in PATH when it starts; only a path can be looked at beforehand.
    if (program.find('/') == std::string::npos)
        return true;
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) {
        *reason = program + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = program + ": not a regular file";
        return false;
    }
    if (::access(program.c_str(), X_OK) != 0) {
        *reason = program + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Run_Vendor_Program(CEngineCommon& engine, const VendorProgramCall& call)
{
    CVendorRun run;
    RunVerdict verdict = RunVerdict::Continue;
    std::size_t piece = call.readSize > 1 ? call.readSize - 1 : 1;
    auto feed = [&](std::string_view chunk) {
        while (!chunk.empty() && verdict == RunVerdict::Continue) {
            std::string_view part = chunk.substr(0, piece);
            chunk.remove_prefix(part.size());
            run.text.Append(part);
            if (call.onChunk)
                verdict = call.onChunk(run, part);
        }
    };

    ProcessSpec command;
    command.argv = call.argv;
    command.workingDir = call.workingDir;
    // Standard output and error share one stream, as the program's console would show them.
    command.onStdout = feed;
    command.onStderr = feed;
    // A program that cannot be started is named with the reason, after the call's own text.
    if (std::string reason; !Vendor_Program_Startable(call.argv.empty() ? std::string() : call.argv[0], &reason)) {
        engine.statusText = call.startFailText + " " + reason;
        return false;
    }
    auto started = ChildProcess::Start(std::move(command));
    if (!started) {
        engine.statusText = call.startFailText + " " + started.error().text;
        return false;
    }
    ChildProcess child = std::move(*started);
    RunningEntry entry(call.argv.empty() ? std::string() : call.argv[0]);

    bool ended = false;
    while (verdict == RunVerdict::Continue) {
        if (entry.KillRequested())
            child.Kill();
        if (engine.Stop_Requested()) {
            engine.statusText = "Operation has been stopped!";
            return false;  // the child's destructor ends its group and reaps it
        }
        auto done = child.Pump(kSlice);
        if (!done || *done) {
            ended = true;
            break;
        }
        if (Clock::now() - run.LastMilestone() >= call.timeout) {
            engine.statusText = call.timeoutText;
            return false;  // the child's destructor ends its group and reaps it
        }
    }
    if (verdict == RunVerdict::Continue && ended) {
        // The output is drained and the program is gone: reaping it gives its status at once.
        if (auto exit = child.Finish(); exit && exit->signal == 0)
            run.exitCode = exit->exitCode;
        verdict = call.onEnd ? call.onEnd(run) : RunVerdict::Fail;
    }
    if (verdict == RunVerdict::Pass && !ended) {
        const auto graceEnd = Clock::now() + call.exitGrace;
        while (Clock::now() < graceEnd) {
            auto done = child.Pump(kSlice);
            if (!done || *done)
                break;
        }
    }
    return verdict == RunVerdict::Pass;
}

void Send_Status_Lines(const CEngineCommon& engine, const std::string& prefix, const std::string& text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            std::string line = prefix + text.substr(start, end - start);
            engine.Send_Status(line);
            engine.Send_Log(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        start = end + 1;
    }
}

bool Kill_Process_By_Name(const std::string& exeName)
{
    std::string name = To_Lower(std::filesystem::path(exeName).filename().string());
    std::lock_guard lock(g_runningMutex);
    for (auto& program : g_running)
        if (program->name == name)
            program->killRequested.store(true);
    return true;
}

}  // namespace corv::kestrow
