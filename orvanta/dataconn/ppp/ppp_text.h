// Small text helpers shared by the PPP codec's source files (not part of its interface).
#pragma once

#include "platform/hex.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corv::ppp_text {

// Hex readers take any other character as the digit 0.
inline int HexDigitOrZero(char c)
{
    const int value = corv::HexDigitValue(c);
    return value < 0 ? 0 : value;
}

inline std::string RemoveBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

inline std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

inline void AppendHexOctet(std::string& out, std::uint8_t v, bool upper = false)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[v >> 4];
    out += digits[v & 0x0F];
}

}  // namespace corv::ppp_text
