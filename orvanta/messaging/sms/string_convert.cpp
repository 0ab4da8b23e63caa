/*
 * Converts UTF-8 text to UCS2 hex and back by way of UTF-16 units, four hex digits to a unit. The
 * class methods append to the caller's string, while ToUcs2HexText starts from an empty one.
 */
#include "orvanta/messaging/sms/string_convert.h"

#include "platform/hex.h"

namespace corv {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

int CStringConvert::AnsiToUcs2Hex(std::string_view text, std::string& out) const
{
    const std::u16string units = Utf8ToUtf16(text);
    out.reserve(out.size() + units.size() * 4);
    for (const char16_t u : units) {
        out += kHexUpper[(u >> 12) & 0xF];
        out += kHexUpper[(u >> 8) & 0xF];
        out += kHexUpper[(u >> 4) & 0xF];
        out += kHexUpper[u & 0xF];
    }
    return static_cast<int>(units.size() * 2);
}

Result<int> CStringConvert::Ucs2HexToAnsi(std::string_view hex, std::string& out) const
{
    std::u16string units;
    units.reserve(hex.size() / 4);
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const int high = HexPairToChar(hex[i], hex[i + 1]);
        const int low = HexPairToChar(hex[i + 2], hex[i + 3]);
        if (high < 0 || low < 0) {
            // The position is where the group of four starts, not the bad digit itself: "004100G1"
            // reports 4.
            return Error::Make(ErrorKind::Malformed,
                               "UCS2 hex text: not a hex digit near position " + std::to_string(i));
        }
        units += static_cast<char16_t>((high << 8) | low);
    }
    // Converted only once all units are collected, since a surrogate pair spans two groups: D83D
    // and DE00 on their own would each become U+FFFD.
    const std::string text = Utf16ToUtf8(units);
    out += text;
    return static_cast<int>(text.size());
}

int CStringConvert::HexPairToChar(char high, char low) const
{
    const int h = HexDigitValue(high);
    const int l = HexDigitValue(low);
    if (h < 0 || l < 0) return -1;
    // The result lies in 0..255, so it cannot be mistaken for the -1 above.
    return (h << 4) | l;
}

std::string ToUcs2HexText(std::string_view text)
{
    static const CStringConvert convert;
    std::string out;
    convert.AnsiToUcs2Hex(text, out);
    return out;
}

}  // namespace corv
