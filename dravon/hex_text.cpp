/*
 * Converts between raw bytes and hex text, and cuts long hex text into pieces. Checking, parsing
 * and cutting all classify characters with HexDigitValue, where a negative result means no digit;
 * no state is kept between calls.
 */
#include "dravon/hex_text.h"

#include "platform/hex.h"

namespace corv::dravon {

namespace {
constexpr char kUpperDigits[] = "0123456789ABCDEF";
}  // namespace

bool IsValidHexText(std::string_view text)
{
    std::size_t digits = 0;
    for (char c : text) {
        if (HexDigitValue(c) >= 0)
            ++digits;
        else if (c != ' ')
            return false;
    }
    return digits % 2 == 0;
}

int ParseHexText(std::string_view text, std::vector<std::uint8_t>& out)
{
    out.clear();
    // Collected aside and moved to `out` only at the end, so a failure halfway leaves no partial
    // bytes there.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // The first digit of an unfinished pair, or -1. Skipped characters don't reset it, so "4 1"
    // gives the single byte 0x41.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n')
            continue;
        int v = HexDigitValue(c);
        if (v < 0)
            return kHexBadCharacter;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0)
        return kHexOddDigits;
    out = std::move(bytes);
    return kHexOk;
}

std::string BytesToHexString(const std::uint8_t* data, std::size_t count)
{
    std::string hex;
    hex.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        hex += kUpperDigits[data[i] >> 4];
        hex += kUpperDigits[data[i] & 0x0F];
        hex += ' ';
    }
    return hex;
}

void FormatChunk(const std::uint8_t* data, std::size_t count, std::string& chars, std::string& hex)
{
    chars.reserve(chars.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        chars += data[i] == 0 ? ' ' : static_cast<char>(data[i]);
    hex += BytesToHexString(data, count);
}

std::vector<std::size_t> HexPieceEnds(std::string_view text)
{
    std::vector<std::size_t> ends;
    std::size_t pos = 0;
    while (text.size() - pos > kHexPieceChars) {
        std::size_t taken = 0;
        std::size_t digits = 0;
        // An odd digit count carries the piece past the limit: 3,071 digits and a blank, then a
        // digit, end it at 3,073, so no byte is split.
        while (pos + taken < text.size() && (taken < kHexPieceChars || digits % 2 != 0)) {
            if (HexDigitValue(text[pos + taken]) >= 0)
                ++digits;
            ++taken;
        }
        pos += taken;
        ends.push_back(pos);
    }
    // Empty text yields no ends.
    if (pos < text.size())
        ends.push_back(text.size());
    return ends;
}

}  // namespace corv::dravon
