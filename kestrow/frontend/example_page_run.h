// What a run of the single-port page keeps for itself: when it started, the last percent it showed and its
// log file.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace corv::kestrow {

struct ExampleDisplay;

class ExampleRun {
public:
    ExampleRun(ExampleDisplay& display, const std::function<std::time_t()>& now,
               const std::function<void(const std::string&)>& messageBox,
               const std::function<void(const std::string&)>& messageBoxLater)
        : m_display(display), m_now(now), m_messageBox(messageBox), m_messageBoxLater(messageBoxLater)
    {
    }
    ~ExampleRun() { CloseLog(); }
    ExampleRun(const ExampleRun&) = delete;
    ExampleRun& operator=(const ExampleRun&) = delete;

    std::string m_strLogFile;  // set by the view
    int m_nLogState = 0;       // 0 closed, 1 open, -1 refused

    void Begin();
    std::string ElapsedText() const;
    // A box waits for the operator during the run: the elapsed seconds hold until it is closed. Holds nest.
    void HoldElapsed();
    void ReleaseElapsed();
    // The progress bar from `pos` within `max`, counted again from 0 %.
    void SetProgress(int pos, int max);
    void ResetProgress();
    void OnProgressPercent(int percent);
    void WriteLogLine(const std::string& text);
    // A note of the program's start: written at once when the log opens, else kept for the first log line;
    // a log that cannot be opened is told with that line, not at start.
    void WriteStartNote(const std::string& text);
    // A line written now: into the open log, else the log is opened for it and closed again. Nothing when the
    // log was refused.
    void WriteNote(const std::string& text);
    void CloseLog();

private:
    ExampleDisplay& m_display;
    const std::function<std::time_t()>& m_now;
    const std::function<void(const std::string&)>& m_messageBox;
    const std::function<void(const std::string&)>& m_messageBoxLater;
    std::time_t m_tStart = 0;
    int m_nHolds = 0;              // boxes waiting now
    std::time_t m_tHeldSince = 0;  // when the first of them came
    std::time_t m_tHeld = 0;       // seconds the run's boxes waited before
    int m_nLastPercent = 0;
    std::FILE* m_fileLog = nullptr;
    std::vector<std::string> m_pendingLines;  // formatted start notes not yet written
    bool m_writeFailureTold = false;          // the operator knows the log loses its lines
    int m_nOpenError = 0;                     // why the log did not open
    // `quiet`: a failed write tells nothing (lines written outside a run).
    bool OpenLog(bool quiet = false);
    void WriteFormatted(const std::string& line, bool quiet = false);
};

}  // namespace corv::kestrow
