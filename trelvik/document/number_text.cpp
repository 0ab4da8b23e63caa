#include "trelvik/document/number_text.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace trelvik {
namespace {

// The C locale as an object, so that reading never depends on (or changes) the process locale.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

double ParseNumber(std::string_view text)
{
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, CLocale());
}

bool IsWholeNumber(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    (void)strtod_l(copy.c_str(), &end, CLocale());
    if (end == copy.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

std::string FormatResult(double value)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return std::string();
    return std::string(buf, r.ptr);
}

}  // namespace trelvik
