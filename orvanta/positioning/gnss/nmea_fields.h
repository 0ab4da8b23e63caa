// Field access and value conversions for NMEA sentences. Numbers are read the same way whatever
// the process locale says (the point is always the decimal separator).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corv {

// Letter codes of NmeaFieldToInt.
enum NmeaLetter : int {
    kNmeaA = 1, kNmeaD = 2, kNmeaE = 3, kNmeaM = 4, kNmeaN = 5, kNmeaS = 6, kNmeaV = 7, kNmeaW = 8,
};

// -1 for an empty field; the code above for a field that is exactly one of the letters A D E M N
// S V W; otherwise the leading integer (blanks skipped, optional sign), 0 when there is none.
int NmeaFieldToInt(std::string_view field);
// -1 for an empty field; otherwise the leading decimal number, 0 when there is none.
double NmeaFieldToDouble(std::string_view field);
// (d)ddmm.mmmm to degrees: 3250.5 -> 32.841667. -1 without a ".". With fewer than two digits
// before the point there are no whole degrees (".5" is half a minute).
double NmeaDegreesToDecimal(std::string_view field);

// The fields of one sentence: Tag() is the text before the first comma ("$GPGGA"); field i (from
// 1) is the text after the i-th comma, the last one ending at the first "*". Fields past the end
// read as empty.
// HasFields(n): a parser reading n fields may take the sentence. With a "*" the fields not sent
// are empty; without one the line may have lost its tail on the way, so the n-th field must end in
// its comma (n commas after the tag's).
class NmeaFields {
public:
    explicit NmeaFields(std::string_view sentence);

    bool HasComma() const { return m_hasComma; }
    bool HasFields(size_t n) const { return m_hasComma && (m_hasStar || m_fields.size() > n); }
    std::string_view Tag() const { return m_tag; }
    size_t Count() const { return m_fields.size(); }
    std::string_view operator[](size_t i) const
    {
        return i >= 1 && i <= m_fields.size() ? m_fields[i - 1] : std::string_view();
    }

private:
    std::string_view m_tag;
    std::vector<std::string_view> m_fields;
    bool m_hasComma = false;
    bool m_hasStar = false;
};

}  // namespace corv
