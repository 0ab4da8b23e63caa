#include "orvanta/core/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace corv {
namespace {

std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}

void WriteToFile(const std::filesystem::path& file, const std::string& line)
{
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f)
        return;
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && st.st_size > kDebugLogLimit) {
        std::fclose(f);
        f = std::fopen(file.c_str(), "wb");
        if (!f)
            return;
    }
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

}  // namespace

LogWriter* GetLogWriter()
{
    static LogWriter writer;
    return &writer;
}

void LogMessage(LogWriter* writer, const char* format, ...)
{
    if (!writer || !format)
        return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    std::lock_guard<std::mutex> lock(LogMutex());
    writer->lastTime = std::time(nullptr);
    char timeText[64] = "";
    std::tm tm{};
    ::localtime_r(&writer->lastTime, &tm);
    std::strftime(timeText, sizeof timeText, "%a %b %e %H:%M:%S %Y\n", &tm);  // the text form of ctime()

    std::string line = "[Corvane]-[";
    line += timeText;
    line += "] :";
    line += message;
    // Line breaks inside the line become blanks; a line end the message closes with stays.
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n')
            line[i] = ' ';

    switch (writer->mode) {
    case 0: WriteToFile(writer->file, line); break;
    case 1: std::fputs(line.c_str(), stdout); std::fflush(stdout); break;
    case 2: std::fputs(line.c_str(), stderr); break;
    default: break;
    }
}

}  // namespace corv
