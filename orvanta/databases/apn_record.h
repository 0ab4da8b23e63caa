// One access-point setting of the APN catalogue: the twelve columns of table APN in their order.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corv {

// Values of column APNT.
inline constexpr int kApnTypeInternet = 0;
inline constexpr int kApnTypeWap = 1;
inline constexpr int kApnTypeNone = -1;  // the user chose no type

struct ApnRecord {
    std::string MCC;     // mobile country code, three digits
    std::string MNC;     // mobile network code, two or three digits
    std::string DialNo;  // dial string of the packet-data call
    std::string APN;     // access point name
    std::string APNT;    // type as the text of its number: "0" Internet, "1" WAP, "-1" none
    std::string UName;   // user name
    std::string PSW;     // password; a secret, never shown or logged in clear
    std::string URL;     // MMS centre (WAP)
    std::string Padd;    // proxy address (WAP)
    std::string Port;    // proxy port (WAP)
    std::string PName;   // profile name
    std::string GJ;      // country

    static constexpr std::size_t kColumns = 12;
    // The twelve texts in column order, and back.
    std::array<std::string, kColumns> Columns() const;
    static ApnRecord FromColumns(const std::array<std::string, kColumns>& columns);

    bool operator==(const ApnRecord&) const = default;
};

// "Internet" for "0", "WAP" for "1", empty for any other text.
std::string_view ApnTypeName(std::string_view typeText);
// 0 for exactly "Internet", 1 for exactly "WAP", -1 for anything else.
int ApnTypeFromName(std::string_view name);
// The stored integer of a type text: its number, -1 when it is no number.
long long ApnTypeValue(std::string_view typeText);

// One asterisk per character (UTF-8 characters, not bytes): how a password is shown.
std::string MaskSecret(std::string_view secret);

}  // namespace corv
