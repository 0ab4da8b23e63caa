// A run of the script page on a worker thread: for every cycle, each chosen row of rows 1 to 20 is sent,
// whatever the module answers during the row's delay is collected and checked for the expected line, and
// the pause follows the cycle (the last one too). Each row is one transaction on the AT channel, so the job
// queue's commands wait and never take the row's reply. The run ends when its own running flag drops
// (Stop), when an expected line is missing, or after the last cycle.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "orvanta/databases/script_file.h"
#include "platform/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corv {

class SharedRxBuffers;

struct ScriptLink {
    AtChannel* channel = nullptr;  // its transaction lock is held for each row
    SendEngine* engine = nullptr;
    SharedRxBuffers* buffers = nullptr;
    Clock* clock = nullptr;        // the system clock when null
    // Why the port was lost, when it was; a row the port did not take names it. Empty: the send's own error.
    std::function<std::string()> portLoss;
};

struct ScriptRunHooks {
    // Row 1..20 as the page shows it now; rows are read afresh for every row of every cycle. Nothing when
    // the page is gone (the run then ends as stopped).
    std::function<std::optional<ScriptRow>(int row)> readRow;
    // The row being run (button text red) and its end.
    std::function<void(int row, bool running)> markRow;
    // The caption strip's status text: "(c/n)in testing ..." and, at the end, empty.
    std::function<void(const std::string& status)> status;
};

// PortFailed: a row could not be sent because the port is gone or failed; the run ends there, as a stop.
enum class ScriptEnd { Finished, Stopped, ExpectedMissing, PortFailed };

struct ScriptRunResult {
    ScriptEnd end = ScriptEnd::Finished;
    int failedRow = 0;      // the row whose expected line was missing, or that could not be sent
    std::string portError;  // PortFailed: why
};

inline constexpr const char* kScriptFinishedText = "Test finished!";
inline constexpr const char* kScriptStoppedText = "Test stopped!";
inline constexpr const char* kScriptFailText = "Fail to execute the command!";
// "The command of row %d could not be sent: %s"
std::string ScriptSendFailedText(int row, const std::string& reason);
// "(c/n)in testing ..."
std::string ScriptStatusText(int cycle, int cycles);

// The messages a run ends with, in order.
std::vector<std::string> ScriptEndMessages(const ScriptRunResult& result);

ScriptRunResult RunScript(const ScriptLink& link, const RunningFlag& running, CycleSettings settings,
                          const ScriptRunHooks& hooks);

}  // namespace corv
