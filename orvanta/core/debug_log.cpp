#include "orvanta/core/debug_log.h"

#include "platform/append_whole.h"
#include "platform/bounded_file.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace corv {
namespace {

std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}

// Appends one line whole or not at all (a line that meets the file-size limit or a full disk is cut off again,
// never left in half). The file is opened without waiting and judged first: a FIFO, a device or a folder at its
// path takes nothing. With `startOver`, a file grown past the limit is emptied before the line.
void WriteToFile(const std::filesystem::path& file, std::string_view bytes, bool startOver)
{
    const Result<int> opened = OpenRegularFileForAppending(file);
    if (!opened)
        return;
    const int fd = *opened;
    struct stat st {};
    if (startOver && ::fstat(fd, &st) == 0 && st.st_size > kDebugLogLimit && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    AppendWhole(fd, bytes);
    ::close(fd);
}

// The ctime() text of the writer's new time, its line end included.
std::string TimeText(LogWriter* writer)
{
    writer->lastTime = std::time(nullptr);
    char timeText[64] = "";
    std::tm tm{};
    ::localtime_r(&writer->lastTime, &tm);
    std::strftime(timeText, sizeof timeText, "%a %b %e %H:%M:%S %Y\n", &tm);
    return timeText;
}

// Line breaks inside the line become blanks; a line end the message closes with stays.
template <class Text>
void BlankInnerBreaks(Text& line)
{
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n')
            line[i] = ' ';
}

// The wide line as UTF-8, and as UTF-16 in little-endian bytes (code points no encoding can carry become U+FFFD).
std::string Utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t w : text)
        AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::string Utf16Le(const std::wstring& text)
{
    std::string out;
    for (char16_t unit : Utf8ToUtf16(Utf8(text))) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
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
    std::string line = "[Corvane]-[";
    line += TimeText(writer);
    line += "] :";
    line += message;
    BlankInnerBreaks(line);

    switch (writer->mode) {
    case 0: WriteToFile(writer->file, line, true); break;
    case 1: std::fputs(line.c_str(), stdout); std::fflush(stdout); break;
    case 2: std::fputs(line.c_str(), stderr); break;
    default: break;
    }
}

void LogMessageW(LogWriter* writer, const wchar_t* format, ...)
{
    if (!writer || !format)
        return;
    wchar_t message[512];
    va_list args;
    va_start(args, format);
    // A message longer than the buffer fails the call instead of being cut: it is formatted again, larger,
    // and cut here.
    int n = std::vswprintf(message, sizeof message / sizeof message[0], format, args);
    va_end(args);
    std::wstring text;
    if (n >= 0) {
        text.assign(message, static_cast<std::size_t>(n));
    } else {
        std::vector<wchar_t> large(64 * 1024);
        va_start(args, format);
        n = std::vswprintf(large.data(), large.size(), format, args);
        va_end(args);
        if (n >= 0)
            text.assign(large.data(), std::min<std::size_t>(static_cast<std::size_t>(n), 511));
    }

    std::lock_guard<std::mutex> lock(LogMutex());
    const std::string time = TimeText(writer);
    std::wstring line = L"[Corvane]-[";
    line.append(time.begin(), time.end());
    line += L"] :";
    line += text;
    BlankInnerBreaks(line);

    switch (writer->mode) {
    case 0: WriteToFile(writer->file, Utf16Le(line), false); break;
    case 1: std::fputs(Utf8(line).c_str(), stdout); std::fflush(stdout); break;
    case 2: std::fputs(Utf8(line).c_str(), stderr); break;
    default: break;
    }
}

void DebugTrace(std::string_view text)
{
    static const bool enabled = std::getenv("CORV_TRACE") != nullptr;
    if (enabled)
        std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace corv
