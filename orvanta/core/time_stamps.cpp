/*
 * Formats the clock's local time as bracketed stamps and as a compact stamp for file names, and
 * converts between text and its hex view while copying stamps as they are. The stamp functions
 * share Now for the time. The two converters recognise a stamp by its brackets alone, so a change
 * to the stamp's length must also reach StampAt and the steps of 25 and 26 characters.
 */
#include "orvanta/core/time_stamps.h"

#include <cstdio>
#include <ctime>

namespace corv {
namespace {

struct LocalTime {
    std::tm tm{};
    int ms = 0;
};

LocalTime Now(const Clock& clock)
{
    auto wall = clock.WallNow();
    auto sinceEpoch = wall.time_since_epoch();
    // floor rounds down even before the epoch, which keeps the milliseconds in 0 to 999: -1 ms
    // becomes second -1 plus 999 ms.
    auto secs = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    LocalTime t;
    t.ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - secs).count());
    std::time_t tt = static_cast<std::time_t>(secs.count());
    ::localtime_r(&tt, &t.tm);
    return t;
}

std::string Stamp(const Clock& clock, const char* tail)
{
    // The clock is read once, so date, seconds and milliseconds belong to the same instant.
    LocalTime t = Now(clock);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "[%04d-%02d-%02d %02d:%02d:%02d:%03d%s", t.tm.tm_year + 1900,
                  t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec, t.ms, tail);
    return buffer;
}

// A GetTimeStamp stamp without its blank: 25 characters from "[" to "]".
bool StampAt(std::string_view text, std::size_t i)
{
    return i + 24 < text.size() && text[i] == '[' && text[i + 24] == ']';
}

int DigitValue(char c)
{
    // 'a' is 97 and 'A' is 65, so both give 10. Other characters are taken as decimal digits
    // without a check.
    if (c >= 'a' && c <= 'z')
        return c - 87;
    if (c >= 'A' && c <= 'Z')
        return c - 55;
    return c - 48;
}

}  // namespace

std::string GetTimeStamp(const Clock& clock) { return Stamp(clock, "] "); }

std::string GetDirectionTimeStamp(int kind, const Clock& clock)
{
    if (kind == 0)
        return Stamp(clock, "_S:] ");
    if (kind == 1)
        return Stamp(clock, "_R:] ");
    return {};
}

// Without milliseconds, two calls within one second give the same text.
std::string GetFileTimeStamp(const Clock& clock)
{
    LocalTime t = Now(clock);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", t.tm.tm_year + 1900, t.tm.tm_mon + 1,
                  t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
    return buffer;
}

int StampedTextToHex(std::string_view text, std::string* out)
{
    if (text.empty())
        return 0;
    static const char kDigits[] = "0123456789abcdef";
    std::string result;
    // Three characters per byte is the upper bound, as a stamp is copied and does not grow.
    result.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size();) {
        if (StampAt(text, i)) {
            result.append(text.substr(i, 25));
            // This may step past the end after a stamp that closes the text; the loop condition
            // then stops.
            i += 26;
            continue;
        }
        auto b = static_cast<unsigned char>(text[i]);
        result += kDigits[b >> 4];
        result += kDigits[b & 15];
        result += ' ';
        ++i;
    }
    *out = std::move(result);
    return 1;
}

int StampedHexToText(std::string_view hex, std::string* out)
{
    if (hex.empty())
        return 0;
    std::string result;
    bool pending = false;
    int first = 0;
    for (std::size_t i = 0; i < hex.size();) {
        if (StampAt(hex, i)) {
            result.append(hex.substr(i, 25));
            pending = false;
            i += 26;
            continue;
        }
        char c = hex[i++];
        if (!pending) {
            if (c != ' ') {
                first = DigitValue(c);
                pending = true;
            }
            continue;
        }
        // A blank after one digit ends the byte: "7 " gives 7, while "4a" gives 4 * 16 + 10 = 74.
        int byte = c == ' ' ? first : first * 16 + DigitValue(c);
        result += static_cast<char>(static_cast<unsigned char>(byte));
        pending = false;
    }
    *out = std::move(result);
    return 1;
}

}  // namespace corv
