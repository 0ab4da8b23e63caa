// Text <-> UTF-16 conversions shared by the SMS codec, the SMS page and the conversion dialogs.
// Text is UTF-8 throughout; UCS2 data on the air and in the "UCS2" character set of the module is
// UTF-16 big-endian, so characters outside the basic plane travel as surrogate pairs.
#pragma once

#include "platform/result.h"
#include "platform/utf.h"

#include <string>
#include <string_view>

namespace corv {

// Utf8ToUtf16 / Utf16ToUtf8 come from platform/utf.h: invalid UTF-8 becomes U+FFFD, one per bad byte,
// and a lone surrogate becomes U+FFFD.

// Stateless converter between text and UCS2 hex text (four upper-case hex digits per UTF-16 unit,
// high byte first). The SMS page and the hex dialog each hold one.
class CStringConvert {
public:
    virtual ~CStringConvert() = default;

    // Appends the UCS2 hex of `text` to `out`; returns 2 x the number of UTF-16 units (the octet count).
    int AnsiToUcs2Hex(std::string_view text, std::string& out) const;

    // Every four hex digits (either case) are one UTF-16 unit; a trailing group of fewer than four
    // digits is ignored. Appends the text to `out` and returns its byte count; a character that is
    // not a hex digit is an error and leaves `out` untouched.
    Result<int> Ucs2HexToAnsi(std::string_view hex, std::string& out) const;

    // Value of two hex digits of either case, or -1 when either is not a hex digit.
    int HexPairToChar(char high, char low) const;
};

// UCS2 hex text of `text`; empty for an empty text. Its length / 4 is the number of UTF-16 units.
std::string ToUcs2HexText(std::string_view text);

}  // namespace corv
