/*
 * Splits a sentence into its comma-separated fields and converts single fields to numbers.
 * NmeaFields drops everything from the first "*", keeps the text before the first comma as the tag
 * and stores the rest in order. Tag and fields are views into the caller's text, which must
 * outlive the object. The converters give -1 for an empty field, so a value that was not sent
 * differs from a 0.
 */
#include "orvanta/positioning/gnss/nmea_fields.h"

#include <charconv>
#include <climits>

namespace corv {
namespace {

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int NmeaFieldToInt(std::string_view field)
{
    if (field.empty()) return -1;
    // Letter codes share the range of ordinary numbers: "N" and "5" both give 5, so the caller
    // must know which kind of field it is reading.
    if (field.size() == 1) {
        switch (field[0]) {
        case 'A': return kNmeaA;
        case 'D': return kNmeaD;
        case 'E': return kNmeaE;
        case 'M': return kNmeaM;
        case 'N': return kNmeaN;
        case 'S': return kNmeaS;
        case 'V': return kNmeaV;
        case 'W': return kNmeaW;
        default: break;
        }
    }
    std::string_view s = SkipBlanks(field);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long value = 0;
    for (size_t i = 0; i < s.size() && IsDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
        // Leaving at the first excess keeps the long long from overflowing and clamps the result:
        // "99999999999" gives INT_MAX, "-99999999999" gives INT_MIN.
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

double NmeaFieldToDouble(std::string_view field)
{
    if (field.empty()) return -1;
    std::string_view s = SkipBlanks(field);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Only digits or a point start a number here; from_chars would also take "inf" and "nan".
    if (s.empty() || !(IsDigit(s.front()) || s.front() == '.')) return 0;
    double value = 0;
    // Parsing stops at the first character that is not part of the number, so "545.4M" still gives
    // 545.4.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // A lone "." and a number outside the range of double both end up here and read as 0.
    if (ec != std::errc()) return 0;
    (void)end;
    return negative ? -value : value;
}

double NmeaDegreesToDecimal(std::string_view field)
{
    const size_t point = field.find('.');
    if (point == std::string_view::npos) return -1;
    // The two digits before the point are whole minutes and whatever precedes them is degrees, so
    // latitudes and longitudes need no separate handling. For "11720.123456" the point is at 5 and
    // the split at 3: 117 + 20.123456 / 60 = 117.335391.
    const size_t split = point >= 2 ? point - 2 : 0;
    const std::string_view degreesText = field.substr(0, split);
    const int degrees = degreesText.empty() ? 0 : NmeaFieldToInt(degreesText);
    const double minutes = NmeaFieldToDouble(field.substr(split));
    return degrees + minutes / 60.0;
}

NmeaFields::NmeaFields(std::string_view sentence)
{
    const size_t star = sentence.find('*');
    if (star != std::string_view::npos) {
        m_hasStar = true;
        sentence = sentence.substr(0, star);
    }
    const size_t comma = sentence.find(',');
    if (comma == std::string_view::npos) {
        m_tag = sentence;
        return;
    }
    m_hasComma = true;
    m_tag = sentence.substr(0, comma);
    size_t start = comma + 1;
    while (true) {
        const size_t next = sentence.find(',', start);
        if (next == std::string_view::npos) {
            // The text after the last comma is stored even when empty. HasFields relies on this:
            // "$GPGSA,A," gives "A" and "", and the second entry proves that the first field was
            // complete.
            m_fields.push_back(sentence.substr(start));
            break;
        }
        m_fields.push_back(sentence.substr(start, next - start));
        start = next + 1;
    }
}

}  // namespace corv
