// printf-style formatting into a std::string, for the texts whose layout is fixed by files and peers.
#pragma once

#include <cstdarg>
#include <string>

namespace corv {

std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corv
