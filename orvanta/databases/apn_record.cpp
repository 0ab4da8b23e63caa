/*
 * Converts APN records to and from column arrays, translates the type between number text, word
 * and integer, and masks passwords for display.
 */
#include "orvanta/databases/apn_record.h"

#include <charconv>

namespace corv {

std::array<std::string, ApnRecord::kColumns> ApnRecord::Columns() const
{
    // The order must mirror FromColumns and the table, as columns are addressed by position.
    return {MCC, MNC, DialNo, APN, APNT, UName, PSW, URL, Padd, Port, PName, GJ};
}

ApnRecord ApnRecord::FromColumns(const std::array<std::string, kColumns>& c)
{
    return ApnRecord{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]};
}

std::string_view ApnTypeName(std::string_view typeText)
{
    if (typeText == "0")
        return "Internet";
    if (typeText == "1")
        return "WAP";
    return {};
}

int ApnTypeFromName(std::string_view name)
{
    if (name == "Internet")
        return kApnTypeInternet;
    if (name == "WAP")
        return kApnTypeWap;
    return kApnTypeNone;
}

long long ApnTypeValue(std::string_view typeText)
{
    long long value = 0;
    const char* end = typeText.data() + typeText.size();
    auto [ptr, ec] = std::from_chars(typeText.data(), end, value);
    // Trailing characters count as failure: "1x" gives -1, not 1.
    if (ec != std::errc() || ptr != end || typeText.empty())
        return kApnTypeNone;
    return value;
}

std::string MaskSecret(std::string_view secret)
{
    // UTF-8 continuation bytes (10xxxxxx) are skipped: the two bytes C3 A9 are one character and
    // give one asterisk.
    std::string masked;
    for (unsigned char c : secret)
        if ((c & 0xC0) != 0x80)
            masked += '*';
    return masked;
}

}  // namespace corv
