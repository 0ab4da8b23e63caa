#include "orvanta/messaging/sms/string_convert.h"

namespace corv {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kHexUpper[] = "0123456789ABCDEF";

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        size_t len = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            len = 4;
        }
        bool good = len != 0 && i + len <= text.size();
        for (size_t k = 1; good && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                good = false;
            } else {
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (good && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                     (cp >= 0xD800 && cp <= 0xDFFF))) {
            good = false;
        }
        if (!good) {
            units += kReplacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return units;
}

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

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
            return Error::Make(ErrorKind::Malformed,
                               "UCS2 hex text: not a hex digit near position " + std::to_string(i));
        }
        units += static_cast<char16_t>((high << 8) | low);
    }
    const std::string text = Utf16ToUtf8(units);
    out += text;
    return static_cast<int>(text.size());
}

int CStringConvert::HexPairToChar(char high, char low) const
{
    const int h = HexDigitValue(high);
    const int l = HexDigitValue(low);
    if (h < 0 || l < 0) return -1;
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
