// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038, 6.2.1).
// Septet values are not ASCII: "@" is 0x00, "$" 0x02, "_" 0x11, and the brackets, braces, "\", "^",
// "~", "|" and the euro sign need two septets (ESC 0x1B and a code of the extension table).
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// UTF-8 text to septets; a character that has no code in either table is an error naming it.
Result<std::vector<uint8_t>> TextToGsmSeptets(std::string_view text);

// The septets the text takes in the GSM 7-bit alphabet: two for a character of the extension table, one for
// any other (also for one the alphabet has no code for, which TextToGsmSeptets refuses).
std::size_t GsmSeptetCount(std::string_view text);

// Septets to UTF-8 text. Septet 0 is "@", never an end of text. An extension code the table does
// not define shows as its default-alphabet character, and an ESC at the very end as a blank, which
// is what 23.038 asks of a receiver.
std::string GsmSeptetsToText(std::span<const uint8_t> septets);

}  // namespace corv
