#include "orvanta/core/hex_view.h"

#include "platform/hex.h"

#include <cstdio>

namespace corv {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char b)
{
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
    out += ' ';
}

// A direction stamp "[yyyy-mm-dd hh:mm:ss:mmm_S:] " at i: "[" there, "]" at i + 27, a blank at i + 28.
bool DirectionStampAt(std::string_view text, std::size_t i)
{
    return i + 28 < text.size() && text[i] == '[' && text[i + 27] == ']' && text[i + 28] == ' ';
}

// "/* ... */" followed by two more characters (its CR LF), the first "*/" being the closing one.
bool IsNoteLine(std::string_view text)
{
    if (text.size() < 6 || text.substr(0, 2) != "/*")
        return false;
    return text.find("*/", 2) == text.size() - 4;
}

// Length of a note at the start of a line inside a hex view: "/*", up to the first "*/", then CR LF. The view
// of a note keeps its text ("0d 0a " and then the note on lines of its own), and hex digits never include
// '/', so such a line can only be a note. 0 when the text at `at` is none.
std::size_t NoteInViewAt(std::string_view hex, std::size_t at)
{
    if (hex.compare(at, 2, "/*") != 0)
        return 0;
    const std::size_t close = hex.find("*/", at + 2);
    if (close == std::string_view::npos || hex.compare(close + 2, 2, "\r\n") != 0)
        return 0;
    return close + 4 - at;
}

Error EmptyInput() { return Error::Make(ErrorKind::InvalidArgument, "no hex text to convert"); }

Error BadDigit(char c, std::size_t pos)
{
    char text[96];
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f)
        std::snprintf(text, sizeof text, "invalid hex digit '%c' at position %zu", c, pos);
    else
        std::snprintf(text, sizeof text, "invalid hex digit 0x%02x at position %zu", u, pos);
    return Error::Make(ErrorKind::Malformed, text);
}

enum class LineBreaks { Skip, KeepDropPending, Invalid };

struct DecodeRules {
    bool stamps;
    LineBreaks lineBreaks;
    bool notes = false;  // note lines inside a multi-line view are text
};

// Walks hex view text and reports what it finds to the sink: sink.Byte(value, twoDigits),
// sink.Text(stamp characters), sink.Note(note line), sink.LineBreak(c). Stops at the first invalid digit.
template <class Sink>
Status Decode(std::string_view hex, DecodeRules rules, Sink& sink)
{
    int first = -1;  // pending first digit
    for (std::size_t i = 0; i < hex.size();) {
        if (rules.stamps && first < 0 && DirectionStampAt(hex, i)) {
            sink.Text(hex.substr(i, 29));
            i += 29;
            continue;
        }
        const bool lineStart = i == 0 || hex[i - 1] == '\n';
        if (rules.notes && lineStart && first < 0) {
            if (const std::size_t note = NoteInViewAt(hex, i); note > 0) {
                sink.Note(hex.substr(i, note));
                i += note;
                continue;
            }
        }
        char c = hex[i];
        if ((c == '\r' || c == '\n') && rules.lineBreaks != LineBreaks::Invalid) {
            if (rules.lineBreaks == LineBreaks::KeepDropPending) {
                first = -1;
                sink.LineBreak(c);
            }
            ++i;
            continue;
        }
        if (c == ' ') {
            if (first >= 0) {
                sink.Byte(static_cast<std::uint8_t>(first), false);
                first = -1;
            }
            ++i;
            continue;
        }
        int v = HexDigitValue(c);
        if (v < 0)
            return BadDigit(c, i);
        if (first < 0) {
            first = v;
        } else {
            sink.Byte(static_cast<std::uint8_t>(first * 16 + v), true);
            first = -1;
        }
        ++i;
    }
    return {};
}

struct BytesSink {
    Bytes bytes;
    std::string* shown = nullptr;
    void Byte(std::uint8_t b, bool)
    {
        bytes.push_back(b);
        if (shown)
            *shown += b == 0 ? ' ' : static_cast<char>(b);
    }
    void Text(std::string_view t)
    {
        bytes.insert(bytes.end(), t.begin(), t.end());
        if (shown)
            shown->append(t);
    }
    // Read back as text a note is its own characters; as bytes to send it is the program's comment, never
    // data, like a view that is a note as a whole.
    void Note(std::string_view t)
    {
        if (shown)
            shown->append(t);
        else
            bytes.insert(bytes.end(), t.begin(), t.end());
    }
    void LineBreak(char) {}
};

struct SendSink {
    HexSendTextResult r;
    void Byte(std::uint8_t b, bool twoDigits)
    {
        r.toSend.push_back(b);
        if (twoDigits && b != 0x1a)
            r.toShow += b == 0 ? ' ' : static_cast<char>(b);
    }
    void Text(std::string_view t)
    {
        r.toSend.insert(r.toSend.end(), t.begin(), t.end());
        r.toShow.append(t);
    }
    void Note(std::string_view) {}
    void LineBreak(char c)
    {
        r.toSend.push_back(static_cast<std::uint8_t>(c));
        r.toShow += c;
    }
};

}  // namespace

bool TextToHexView(std::string_view text, std::string* out)
{
    if (text.empty())
        return false;
    std::string result;
    if (text.size() > 7 && text.substr(0, 2) == "\r\n" && text.substr(text.size() - 2) == "\r\n" &&
        text.find("/*") == 2 && text.find("*/") == text.size() - 4) {
        result = "0d 0a ";
        result.append(text);
        *out = std::move(result);
        return true;
    }
    result.reserve(text.size() * 3 + text.size() / 8);
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        AppendHexByte(result, b);
        if (b == 0x0a)
            result += "\r\n";
    }
    *out = std::move(result);
    return true;
}

bool TextToHexKeepStamps(std::string_view text, std::string* out)
{
    if (text.empty())
        return false;
    if (IsNoteLine(text)) {
        *out = std::string(text);
        return true;
    }
    std::string result;
    result.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size();) {
        if (DirectionStampAt(text, i)) {
            result.append(text.substr(i, 29));
            i += 29;
            continue;
        }
        AppendHexByte(result, static_cast<unsigned char>(text[i]));
        ++i;
    }
    if (result.size() > 2 && result.compare(result.size() - 3, 3, "0a ") == 0)
        result += "\r\n";
    *out = std::move(result);
    return true;
}

Result<Bytes> HexViewToText(std::string_view hex)
{
    if (hex.empty())
        return EmptyInput();
    if (IsNoteLine(hex))
        return Bytes(hex.begin(), hex.end());
    BytesSink sink;
    if (auto ok = Decode(hex, {true, LineBreaks::Skip, true}, sink); !ok)
        return ok.error();
    return std::move(sink.bytes);
}

Result<HexViewBytesResult> HexViewToBytes(std::string_view hex)
{
    if (hex.empty())
        return EmptyInput();
    HexViewBytesResult r;
    if (IsNoteLine(hex)) {
        r.shown = std::string(hex);
        return r;
    }
    BytesSink sink;
    sink.shown = &r.shown;
    if (auto ok = Decode(hex, {true, LineBreaks::Skip, true}, sink); !ok)
        return ok.error();
    r.bytes = std::move(sink.bytes);
    return r;
}

Result<HexSendTextResult> HexViewToSendText(std::string_view hex)
{
    if (hex.empty())
        return EmptyInput();
    SendSink sink;
    if (auto ok = Decode(hex, {true, LineBreaks::KeepDropPending}, sink); !ok)
        return ok.error();
    return std::move(sink.r);
}

Result<Bytes> HexTextToString(std::string_view hex)
{
    if (hex.empty())
        return EmptyInput();
    BytesSink sink;
    if (auto ok = Decode(hex, {false, LineBreaks::Invalid}, sink); !ok)
        return ok.error();
    return std::move(sink.bytes);
}

}  // namespace corv
