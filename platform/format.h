// printf-style formatting into a std::string, for the texts whose layout is fixed by files and peers.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A whole decimal number read from text that a user typed or a peer sent, blanks around it allowed; nothing
// when the text is empty, holds anything else or lies outside what a long holds. Never throws.
std::optional<long> ParseWholeNumber(std::string_view text);

}  // namespace corv
