#include "orvanta/databases/script_run.h"

#include "orvanta/core/rx_buffers_sink.h"

#include <mutex>

namespace corv {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kReplyPoll{1};
constexpr milliseconds kPausePoll{10};

bool Running(const RunningFlag& running) { return running.load() == 1; }

// Sends the row and collects what arrives until its delay has passed or the run is stopped. What came in
// up to the moment the collection ends counts, the last poll's arrivals included. A port that is gone or
// failed takes nothing: `portError` says why and nothing is collected.
std::string SendAndCollect(const ScriptLink& link, Clock& clock, const RunningFlag& running, const ScriptRow& row,
                           std::string& portError)
{
    std::unique_lock transaction(link.channel->TransactionLock());
    link.buffers->ClearRxText();
    // The delay counts from just before the send, so it can never start after the reply came.
    const auto start = clock.Now();
    // A hex line that does not convert sends nothing; the collection still runs.
    const Status sent =
        link.engine->SendScriptCommand(row.command, row.hex ? SendMode::Hex : SendMode::Text, row.enter);
    // No port, or one that failed: the kinds the send gives for the port itself, not for the line.
    if (!sent && (sent.error().kind == ErrorKind::NotFound || sent.error().kind == ErrorKind::System)) {
        const std::string lost = link.portLoss ? link.portLoss() : std::string();
        portError = lost.empty() ? sent.error().text : lost;
        return {};
    }
    const milliseconds delay{RowDelayMs(row.delay)};
    std::string reply;
    while (Running(running)) {
        reply += link.buffers->TakeRxText();
        if (clock.Now() - start > delay)
            break;
        clock.SleepFor(kReplyPoll);
    }
    reply += link.buffers->TakeRxText();
    return reply;
}

void WaitWhileRunning(Clock& clock, const RunningFlag& running, milliseconds pause)
{
    const auto start = clock.Now();
    while (Running(running) && clock.Now() - start <= pause)
        clock.SleepFor(kPausePoll);
}

}  // namespace

std::string ScriptStatusText(int cycle, int cycles)
{
    std::string text = "(";
    text += std::to_string(cycle);
    text += '/';
    text += std::to_string(cycles);
    text += ")in testing ...";
    return text;
}

std::string ScriptSendFailedText(int row, const std::string& reason)
{
    return "The command of row " + std::to_string(row) + " could not be sent: " + reason;
}

std::vector<std::string> ScriptEndMessages(const ScriptRunResult& result)
{
    switch (result.end) {
    case ScriptEnd::PortFailed:
        return {ScriptSendFailedText(result.failedRow, result.portError), kScriptStoppedText};
    case ScriptEnd::Finished:
        return {kScriptFinishedText};
    case ScriptEnd::Stopped:
        return {kScriptStoppedText};
    case ScriptEnd::ExpectedMissing:
        return {kScriptFailText, kScriptStoppedText};
    }
    return {};
}

ScriptRunResult RunScript(const ScriptLink& link, const RunningFlag& running, CycleSettings settings,
                          const ScriptRunHooks& hooks)
{
    Clock& clock = link.clock ? *link.clock : SystemClock();
    const auto status = [&](const std::string& text) {
        if (hooks.status)
            hooks.status(text);
    };
    const auto mark = [&](int row, bool on) {
        if (hooks.markRow)
            hooks.markRow(row, on);
    };
    ScriptRunResult result;
    result.end = ScriptEnd::Stopped;
    for (int cycle = 1;; ++cycle) {
        if (!Running(running))
            break;
        if (cycle > settings.cycles) {
            result.end = ScriptEnd::Finished;
            break;
        }
        status(ScriptStatusText(cycle, settings.cycles));
        for (int n = 1; n <= kStoredScriptRows && Running(running); ++n) {
            std::optional<ScriptRow> row = hooks.readRow ? hooks.readRow(n) : std::nullopt;
            if (!row) {
                status("");
                return result;
            }
            if (!row->chosen)
                continue;
            mark(n, true);
            std::string portError;
            const std::string reply = SendAndCollect(link, clock, running, *row, portError);
            mark(n, false);
            if (!portError.empty()) {
                result.end = ScriptEnd::PortFailed;
                result.failedRow = n;
                result.portError = std::move(portError);
                status("");
                return result;
            }
            if (!ReplyHasExpectedText(reply, row->compare)) {
                result.end = ScriptEnd::ExpectedMissing;
                result.failedRow = n;
                status("");
                return result;
            }
        }
        WaitWhileRunning(clock, running, milliseconds(settings.pauseMs));
    }
    status("");
    return result;
}

}  // namespace corv
