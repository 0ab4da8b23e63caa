/*
 * Converts text between UTF-8 and wide strings one code point at a time, and adds small helpers
 * for case, digits, formatting and the host name. FromCaller, MultiByteToWideStr and the host name
 * functions all build on the two converters.
 */
#include "vantry/text.h"

#include "platform/format.h"
#include "platform/utf.h"

#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vantry {

using corv::AppendUtf8;
using corv::DecodeUtf8;

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    // A character takes at least one byte, so the byte count is room enough: "é" is 2 bytes and
    // becomes 1 wide character.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        out += static_cast<wchar_t>(DecodeUtf8(text, i));
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        AppendUtf8(out, static_cast<char32_t>(w));
    }
    return out;
}

std::string FromCaller(const wchar_t* text)
{
    return text ? WideToUtf8(text) : std::string();
}

std::size_t MultiByteToWideStr(std::string_view text, std::wstring& out)
{
    out = Utf8ToWide(text);
    return out.size();
}

std::size_t CharCount(std::string_view utf8)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // Called only to move i past one character, since the loop has no increment of its own.
        DecodeUtf8(utf8, i);
        ++n;
    }
    return n;
}

std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = corv::FormatV(format, args);
    va_end(args);
    return text;
}

bool Get_PC_Host_Name(std::wstring& name)
{
    // The name is read into a 60-character buffer, as the factory tools always have.
    char buffer[61] = {};
    if (gethostname(buffer, 60) != 0) {
        buffer[0] = '\0';
    }
    // gethostname need not terminate a name it cuts short, so the spare last byte does.
    buffer[60] = '\0';
    MultiByteToWideStr(buffer, name);
    if (name.empty()) {
        name = L"No Name";
        return false;
    }
    return true;
}

std::string VantryGetHostName()
{
    std::wstring name;
    Get_PC_Host_Name(name);
    return WideToUtf8(name);
}

bool AllDigits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        // Without the cast, bytes above 127 are negative where char is signed, and isdigit is
        // undefined for them.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace vantry
