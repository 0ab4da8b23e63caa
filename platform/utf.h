// UTF-8 is the text encoding of the whole tree; UTF-16 is what the module's "UCS2" data and some stored
// files carry. One decoder and one encoder, so every room treats malformed text the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corv {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the character at text[i] and advances i past it. A malformed, overlong or truncated sequence
// gives U+FFFD and consumes one byte, so decoding always moves forward.
char32_t DecodeUtf8(std::string_view text, std::size_t& i);
// Characters outside the basic plane become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace corv
