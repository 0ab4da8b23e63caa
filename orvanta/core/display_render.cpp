#include "orvanta/core/display_render.h"

#include "orvanta/core/hex_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

namespace corv {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLineEndMarker = "<CR><LF>";

std::string MarkLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t from = 0;
    for (std::size_t at = text.find(kCrLf); at != std::string_view::npos; at = text.find(kCrLf, from)) {
        out.append(text.substr(from, at - from));
        out.append(kLineEndMarker);
        out.append(kCrLf);
        from = at + 2;
    }
    out.append(text.substr(from));
    return out;
}

// Inserts the stamp after each line break whose following line (up to the next break) is not one of the
// empty forms, and in front when the text starts a new display line and does not begin with a break.
// `breakLen` is the length of the break marker `brk` searched for; the stamp goes after the whole marker.
template <class IsEmptyLine>
std::string StampLines(std::string_view text, std::string_view stamp, bool lastLineEmpty, std::string_view brk,
                       bool frontUnlessBeginsWith(std::string_view), IsEmptyLine isEmptyLine)
{
    std::vector<std::size_t> breaks;
    for (std::size_t at = text.find(brk); at != std::string_view::npos; at = text.find(brk, at + 1))
        breaks.push_back(at + brk.size());

    std::string out;
    out.reserve(text.size() + (breaks.size() + 1) * stamp.size());
    if (lastLineEmpty && frontUnlessBeginsWith(text))
        out.append(stamp);
    std::size_t from = 0;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        const std::size_t lineStart = breaks[i];
        const std::size_t lineEnd = i + 1 < breaks.size() ? breaks[i + 1] - brk.size() : text.size();
        out.append(text.substr(from, lineStart - from));
        if (!isEmptyLine(text.substr(lineStart, lineEnd - lineStart)))
            out.append(stamp);
        from = lineStart;
    }
    out.append(text.substr(from));
    return out;
}

bool TextStartsNewLine(std::string_view text) { return !text.starts_with('\n') && !text.starts_with(kCrLf); }
bool HexStartsNewLine(std::string_view hex) { return !hex.starts_with(kCrLf); }

}  // namespace

std::string FormatKindStamp(int kind, std::chrono::system_clock::time_point when)
{
    if (kind != DISPLAY_SENT && kind != DISPLAY_RECEIVED)
        return {};
    const auto sinceEpoch = when.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - secs).count());
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%04d-%02d-%02d %02d:%02d:%02d:%03d_%c:] ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, kind == DISPLAY_SENT ? 'S' : 'R');
    return buf;
}

std::string StampTextLines(std::string_view text, std::string_view stamp, bool lastLineEmpty)
{
    // An LF followed by nothing or by a lone CR before the next LF ends an empty line (or the text).
    return StampLines(text, stamp, lastLineEmpty, "\n", TextStartsNewLine,
                      [](std::string_view line) { return line.empty() || line == "\r"; });
}

std::string StampHexLines(std::string_view hex, std::string_view stamp, bool lastLineEmpty)
{
    return StampLines(hex, stamp, lastLineEmpty, kCrLf, HexStartsNewLine,
                      [](std::string_view line) { return line.empty() || line == "0d 0a " || line == "0a "; });
}

RenderedRun RenderDisplayText(int kindIn, std::string_view text, const DataViewSettings& settings,
                              std::chrono::system_clock::time_point stamp, const DisplayState& state)
{
    // The kind travels as the first byte of the message: a signed 8-bit value.
    const int kind = static_cast<std::int8_t>(kindIn);
    RenderedRun run;
    run.colour = kind == DISPLAY_RECEIVED ? settings.receivedColour : settings.sentColour;

    text = DisplayedPart(kind, text);
    if (text.empty())
        return run;

    std::string body;
    if (kind == DISPLAY_NOTE) {
        body.reserve(text.size() + 4);
        body.append(kCrLf).append(text).append(kCrLf);
    } else {
        body.assign(text);
    }
    if (state.hexView) {
        std::string hex;
        TextToHexView(body, &hex);
        body = std::move(hex);
    } else {
        // The text form of received data shows a zero byte as a blank.
        std::replace(body.begin(), body.end(), '\0', ' ');
        if (settings.showCRLF == 1 && kind < DISPLAY_NOTE)
            body = MarkLineEnds(body);
    }

    if (settings.showtime == 1 && kind < DISPLAY_NOTE) {
        const std::string kindStamp = FormatKindStamp(kind, stamp);
        body = state.hexView ? StampHexLines(body, kindStamp, state.lastLineEmpty)
                             : StampTextLines(body, kindStamp, state.lastLineEmpty);
    }
    run.text = std::move(body);
    return run;
}

}  // namespace corv
