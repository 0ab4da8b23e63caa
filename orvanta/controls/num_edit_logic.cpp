/*
 * Turns typed text into a checked float and a float back into text. ParseCNumber does the reading,
 * Validity classes its result against the range, and ValueOf and Stepped build on Validity, so
 * unusable text counts as the range minimum. Format first calls NoteDecimals, whose count in
 * m_nDecimals is kept between calls and widens later output.
 */
#include "orvanta/controls/num_edit_logic.h"

#include <charconv>
#include <cmath>
#include <string>

namespace corv::controls {

const char* const kNumRangeWarning = "Given value is out of range.\n";
const char* const kNumNotNumberWarning = "Characters must be a number.\n";

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseCNumber(std::string_view text, double* value)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    std::size_t end = text.size();
    while (end > i && IsSpace(text[end - 1]))
        --end;
    std::string number(text.substr(i, end - i));
    std::size_t p = 0;
    bool negative = false;
    if (p < number.size() && (number[p] == '+' || number[p] == '-'))
        negative = number[p++] == '-';
    std::size_t digits = 0;
    const std::size_t mantissa = p;
    while (p < number.size() && IsDigit(number[p]))
        ++p, ++digits;
    if (p < number.size() && number[p] == '.') {
        ++p;
        while (p < number.size() && IsDigit(number[p]))
            ++p, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // a blank text fail.
    if (digits == 0)
        return false;
    if (p < number.size() && (number[p] == 'e' || number[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < number.size() && (number[q] == '+' || number[q] == '-'))
            ++q;
        std::size_t expDigits = 0;
        while (q < number.size() && IsDigit(number[q]))
            ++q, ++expDigits;
        // An exponent without digits is left unread, so "1e" stops at the e and fails the
        // full-length test below.
        if (expDigits > 0)
            p = q;
    }
    if (p != number.size())
        return false;
    double v = 0;
    // std::from_chars takes no leading plus, so it starts after the sign, which is put back at the
    // end.
    const char* first = number.data() + mantissa;
    const auto parsed = std::from_chars(first, number.data() + number.size(), v, std::chars_format::general);
    // "1e999" is still a number: it becomes HUGE_VAL, and Validity then calls it out of range.
    if (parsed.ec == std::errc::result_out_of_range)
        v = HUGE_VAL;
    else if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size())
        return false;
    *value = negative ? -v : v;
    return true;
}

int NumEditModel::Validity(std::string_view text, float* value) const
{
    if (text == "+" || text == "-")
        return kNumLoneSign;
    double v = 0;
    if (!ParseCNumber(text, &v))
        return kNumNotANumber;
    const float f = static_cast<float>(v);
    if (value)
        *value = f;
    return InRange(f) && std::isfinite(v) ? kNumValid : kNumOutOfRange;
}

float NumEditModel::ValueOf(std::string_view text) const
{
    float value = 0;
    return Validity(text, &value) == kNumValid ? value : m_fMinValue;
}

void NumEditModel::NoteDecimals(float value)
{
    char text[64];
    // Six significant digits without trailing zeros hide the float's rounding: 0.1f counts one
    // decimal, and 1234.5678f is written 1234.57 and counts two.
    const auto done = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                    std::chars_format::general, 6);
    const std::string_view g(text, static_cast<std::size_t>(done.ptr - text));
    const std::size_t point = g.find('.');
    if (point != std::string_view::npos) {
        const std::size_t after = g.size() - point - 1;
        if (after > m_nDecimals)
            m_nDecimals = static_cast<std::uint8_t>(after);
    }
}

std::string NumEditModel::Format(float value)
{
    // Once 0.125 has raised the count to three, 2 is written as "2.000".
    NoteDecimals(value);
    char text[128];
    const auto done = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                    std::chars_format::fixed, static_cast<int>(m_nDecimals));
    if (done.ec != std::errc())
        return std::string();
    return std::string(text, done.ptr);
}

float NumEditModel::Stepped(std::string_view text, int steps) const
{
    // With a maximum of 10 and a delta of 1, two steps from "9.5" give 11.5 and end at 10. The
    // negated lower test also sends NaN to the minimum.
    float value = ValueOf(text) + static_cast<float>(steps) * m_fDelta;
    if (value > m_fMaxValue)
        value = m_fMaxValue;
    else if (!(value >= m_fMinValue))
        value = m_fMinValue;
    return value;
}

int SpinRecentredPos(int pos, int step)
{
    // By the size of the step, so a run of clicks downwards is caught at the lower end as well.
    step = step < 0 ? -step : step;
    // With step 10, positions 11 to 989 stay, while 10 and 990 already return to 500.
    if (!(pos > step) || !(pos < 1000 - step))
        return 500;
    return pos;
}

}  // namespace corv::controls
