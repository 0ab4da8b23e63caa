// Generic reply helpers for the page workers: cutting a reply into lines and fields, and splitting text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Cuts a reply into its non-empty lines (CR removed; text after the last LF is not taken) and, for each
// line holding a colon, one field list: the prefix before the first colon, then the values separated by
// commas.
//   +CSQ: 20,99              -> {"+CSQ", "20", "99"}
//   +CMGL: 1,,"x y"          -> {"+CMGL", "1", "", "\"x y\""}
//   +CCLK: "24/01/02,10:20"  -> {"+CCLK", "\"24/01/02,10:20\""}
// Empty values keep their place, commas and colons inside quotes do not split, blanks outside quotes are
// dropped and blanks inside quotes kept. Lines without a colon add no field list.
void ParseResponse(std::string_view reply, std::vector<std::string>* lines,
                   std::vector<std::vector<std::string>>* fields);

// Appends the pieces of `text` between delimiters to `tokens` (not emptied first). Delimiters in a row and
// at the end give no empty token; a delimiter at the very start gives one empty first token; a text
// without delimiters, the empty text included, gives one token.
void SplitString(std::string_view text, std::string_view delimiters, std::vector<std::string>* tokens);

// Byte-string trims: drop the leading, the trailing or both runs of the bytes the C library counts as white
// space (blank, tab, CR, LF, vertical tab, form feed). Bytes above 0x7F are never white space.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

}  // namespace corv
