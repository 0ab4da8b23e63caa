// The diagnostic line log: "[Corvane]-[<local time>] :<message>" lines appended to "corvane_log.txt" in the
// working folder, which starts over once it has grown past 1 MiB. One lock serialises every line, so lines
// from several threads never interleave. A line goes in whole or not at all (one the disk or the file-size limit
// stops part way is cut off again), and whatever is not a regular file at the path, a FIFO above all, takes
// nothing without being waited on. A line that is lost tells nothing: the log is the program's own diagnostics.
#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

namespace corv {

inline constexpr long kDebugLogLimit = 1048576;

struct LogWriter {
    int mode = 0;                                    // 0 log file, 1 standard output, 2 standard error, else nothing
    std::time_t lastTime = 0;                        // time of the last line
    std::filesystem::path file = "corvane_log.txt";  // relative paths are taken from the working folder
};

// The program's one writer.
LogWriter* GetLogWriter();

// Formats the message (cut to 511 characters) and writes one line.
void LogMessage(LogWriter* writer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same line from a wide format (cut to 511 wide characters). Into the file it goes as UTF-16 (little
// endian, as the old platform's wide text was), appended whatever the file's size; standard output and standard
// error get it as UTF-8.
void LogMessageW(LogWriter* writer, const wchar_t* format, ...);

// Diagnostic text for whoever watches the program from outside (where the old program wrote to a debugger):
// shown on standard error, as it is, when the environment variable CORV_TRACE is set, and nowhere otherwise.
// Nothing a user must know goes this way.
void DebugTrace(std::string_view text);

}  // namespace corv
