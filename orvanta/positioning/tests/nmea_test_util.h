// Helpers of the NMEA tests: sentences with their checksum.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace corv::test {

// "$<body>*hh\r\n"
inline std::string Nmea(std::string_view body)
{
    unsigned sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    std::string out(1, '$');
    out.append(body);
    out.append(tail);
    return out;
}

// The sentence as the framer hands it over: no CR LF.
inline std::string Sentence(std::string_view body)
{
    std::string s = Nmea(body);
    s.resize(s.size() - 2);
    return s;
}

}  // namespace corv::test
