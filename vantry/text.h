// Text helpers of the library: UTF-8 inside, wide texts at the boundary, this PC's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantry {

// UTF-8 to wide text; invalid bytes become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Wide text to UTF-8; values that are not Unicode scalar values become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// A possibly null wide text from a caller, as UTF-8.
std::string FromCaller(const wchar_t* text);

// Converts the whole 8-bit text (UTF-8, the system's code page here) into out; returns the length in characters.
std::size_t MultiByteToWideStr(std::string_view text, std::wstring& out);

// Number of characters (code points) of a UTF-8 text.
std::size_t CharCount(std::string_view utf8);

// ASCII upper case; other characters are left alone (host names, "yes"/"no" flags).
std::string UpperAscii(std::string_view text);

// True for a non-empty text of decimal digits only.
bool AllDigits(std::string_view text);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// This PC's host name; false with "No Name" when it is empty or cannot be read.
bool Get_PC_Host_Name(std::wstring& name);
// The same as UTF-8 ("No Name" when there is none).
std::string VantryGetHostName();

}  // namespace vantry
