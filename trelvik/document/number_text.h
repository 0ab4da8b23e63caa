// Numbers as the views keep them: dimension texts read like C's atof and results written with two
// decimals, both with a '.' whatever the user's locale says.
#pragma once

#include <string>
#include <string_view>

namespace trelvik {

// The longest leading decimal number of the text after leading blanks ("12.5mm" -> 12.5); 0 when
// there is none.
double ParseNumber(std::string_view text);

// Whether the whole text, blanks around it aside, is one number as ParseNumber reads it ("12.5" and
// " 1e5 " are; "12.5mm", "1,5", "abc" and "" are not).
bool IsWholeNumber(std::string_view text);

// "%.2f" in the C locale: 50.0 -> "50.00". Infinities and NaN give "inf", "-inf" and "nan".
std::string FormatResult(double value);

}  // namespace trelvik
