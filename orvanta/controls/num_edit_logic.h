// The rules of the numeric edit and its spin control, apart from the controls: whether a text is one number
// inside the range, how a value is written, stepping, and keeping the spin position away from its ends.
// Numbers are read and written in the C form ("0.5") whatever the user's locale says, so a decimal-comma
// desktop neither refuses "0.5" nor writes "0,5".
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

namespace corv::controls {

enum NumValidity { kNumValid = 0, kNumOutOfRange = 1, kNumNotANumber = 2, kNumLoneSign = 3 };

// "Given value is out of range.\n" and "Characters must be a number.\n".
extern const char* const kNumRangeWarning;
extern const char* const kNumNotNumberWarning;

struct NumEditModel {
    std::uint8_t m_nDecimals = 0;  // only grows
    bool m_bRangeWarnings = false;
    float m_fDelta = 1.0f;
    float m_fMinValue = -FLT_MAX;
    float m_fMaxValue = FLT_MAX;

    // The validity code of a text; `value` gets the number when one was read.
    int Validity(std::string_view text, float* value = nullptr) const;
    // The value of a text: the range minimum unless it is valid.
    float ValueOf(std::string_view text) const;
    // The text for a value: "%.Nf" in C form, N the most decimals seen in "%G" of any value formatted so far.
    std::string Format(float value);
    // Counts the decimals of the value's "%G" form into m_nDecimals (the text typed stays as it is).
    void NoteDecimals(float value);
    // The stepped value of a text, clamped to the range.
    float Stepped(std::string_view text, int steps) const;
    bool InRange(float value) const { return !(value > m_fMaxValue) && value >= m_fMinValue; }
};

// Reads one number in C form with blanks around it: an optional sign, digits with an optional point, an
// optional exponent. "inf", "nan" and hex forms are not numbers here.
bool ParseCNumber(std::string_view text, double* value);

// The spin control's own position after a click notice: back to the middle (500 of 0..1000) when it came
// within one step of either end, else unchanged.
int SpinRecentredPos(int pos, int step);

}  // namespace corv::controls
