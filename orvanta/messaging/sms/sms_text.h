// Conversions of message content and numbers used by the SMS page, its send and read workers and
// the conversion and PDU dialogs. Pure functions over strings; text is UTF-8.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Each byte as two lower-case hex digits and a blank: "hello" -> "68 65 6c 6c 6f ".
std::string TextToHexPairs(std::string_view text);
// The same for the characters of a number.
std::string NumberToHexPairs(std::string_view number);

// Blanks removed, then each pair of hex digits (either case) one byte. An odd number of digits or
// a character that is not a hex digit gives nothing.
std::optional<std::vector<uint8_t>> HexPairsToBytes(std::string_view hex);
// The bytes of HexPairsToBytes up to the first zero byte; empty when they do not parse. An empty
// input comes back unchanged.
std::string HexPairsToText(std::string_view hex);

// UCS2 hex text of the content: four upper-case digits per UTF-16 unit.
std::string TextToUcs2Hex(std::string_view text);
// Blanks removed, every four hex digits one UTF-16 unit.
Result<std::string> Ucs2HexToText(std::string_view hex);

// True when the UCS2 hex text is not whole units or holds a unit of 0x80 or above.
bool HasNonAsciiUnit(std::string_view ucs2Hex);

// Octets shown as a single-byte code page shows them (Windows-1252, which is Latin-1 with printable
// characters in 0x80..0x9F), as UTF-8: every octet gives one character, so 8-bit data is never blank. The
// five octets that code page leaves unassigned keep their own code point; a zero octet, which would end the
// text where it is shown, becomes U+FFFD.
std::string SingleByteToUtf8(std::string_view octets);

// Number of CR LF pairs in the text.
int CountCrLf(std::string_view text);

// The length that "AT+CMGS=%d" takes for a PDU: its octets without the SMSC part.
Result<int> GetTpduLength(std::string_view pduHex);

// A submit PDU built for the page: the hex text and its TPDU length.
struct SubmitPdu {
    std::string pdu;
    int tpduLength = 0;
};

// SMS-SUBMIT of `text` to `receiver` through the centre `smsc`; dcsIndex 0, 1, 2 select the GSM
// 7-bit alphabet, 8-bit data and UCS2 (anything else the GSM alphabet). Numbers go as entered: a
// leading "+" makes them international, and no country code is added.
Result<SubmitPdu> BuildSubmitPdu(std::string_view smsc, std::string_view receiver, std::string_view text,
                                 int dcsIndex);

// The SMSC number of an AT+CSCA? reply: the text between its first two double quotes
// (+CSCA: "+8612345",145 -> "+8612345").
Result<std::string> ParseCscaRead(std::string_view reply);

}  // namespace corv
