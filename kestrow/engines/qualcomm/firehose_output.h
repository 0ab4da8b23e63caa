// What the two programs of an emergency download print, turned into status lines, progress and a verdict.
//
// The programmer loader and the Firehose loader run as child processes (firehose_flow.cpp); their output
// arrives in pieces cut wherever the pipe happened to be read. Lines are assembled whole across those
// pieces before they are shown or examined, and keywords are looked for in a rolling window over the
// output, so neither a progress line nor a keyword is lost when a read splits it. The window keeps only
// the end of the output that a keyword may still complete; a keyword once seen stays seen.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "kestrow/engines/common/vendor_runner.h"

namespace corv::kestrow {

enum class FirehoseStep { Firehose, Rawprogram, Patch, Reset };

// The fixed texts and limits of one step.
struct FirehoseStepTexts {
    const char* firstLine;      // "Download firehose file ......"
    const char* linePrefix;     // put before each output line shown; empty: only progress lines are shown
    const char* failText;       // "FAIL, DL_Firehose error!"
    const char* timeoutText;    // "FAIL, DL_Firehose, Time out!"
    const char* startFailText;  // "FAIL, DL_Firehose, Create process fail!"
    const char* waitText;       // "DL-Firehose, wait for %d seconds ......", or null
    std::vector<const char*> successKeywords;
    std::chrono::milliseconds limit;
    bool limitFromLastOutput;   // the limit counts from the last output, else from the start
};

const FirehoseStepTexts& Firehose_Step_Texts(FirehoseStep step);

// The percentage of a Firehose loader progress line ("{percent files transferred 50.00%}"), whatever its
// case. False for a line without the phrase or without a plain number from 0 to 100 before the '%'.
bool Parse_Firehose_Percent(std::string_view line, double* percent);

// Progress position (0 to 1000) of a Rawprogram percentage: 200 at 0 %, 800 at 100 %.
int Rawprogram_Position(double percent);

class CFirehoseOutput {
public:
    struct Report {
        std::string text;
        bool status = true;  // status and log line; false: log line only
        int position = -1;   // a progress position that goes with the line, or -1
    };

    explicit CFirehoseOutput(FirehoseStep step);

    // One piece of output as read. The whole lines it completes become reports; the verdict covers the
    // output so far: Fail once "error:" was printed, Pass once every success keyword was. With a verdict,
    // the line under way is reported as far as it came.
    RunVerdict Feed(std::string_view chunk, std::vector<Report>* reports);
    // The output has ended: a last line without its line end counts as whole.
    RunVerdict Finish(std::vector<Report>* reports);

    double HighestPercent() const { return m_highest; }

private:
    // Lines longer than this are cut: output without line ends must not grow without bound.
    static constexpr std::size_t kMaxLine = 4096;

    void TakeLine(std::string line, std::vector<Report>* reports);
    RunVerdict Scan(std::string_view chunk);

    FirehoseStep m_step;
    const FirehoseStepTexts& m_texts;
    std::string m_partial;
    std::string m_window;  // lower-cased end of the output
    std::vector<bool> m_seen;
    std::size_t m_longestKeyword = 0;
    bool m_failed = false;
    double m_highest = 0.0;
};

}  // namespace corv::kestrow
