// Conversions between a text and its hex view: each byte as two lower-case hex digits and a blank
// ("41 54 0d 0a "), the data view's 29-character direction stamps kept readable, and note lines
// ("/* ... */" followed by CR LF) kept as text.
//
// Decoding works on bytes: a 00 byte is data like any other and never ends the result. Digits are
// 0-9, a-f and A-F; any other character where a digit is expected is refused with an error naming it and
// its position, so that pasted text never turns into unintended bytes. A digit followed by a blank is a
// one-digit byte ("4 " is 0x04); a digit left alone at the end is dropped.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

using Bytes = std::vector<std::uint8_t>;

// Every byte as "%02x ", with CR LF after each 0x0a. A note wrapped by the data view (CR LF, "/*...*/",
// CR LF) becomes "0d 0a " and the text unchanged. False, out unchanged, for an empty text.
bool TextToHexView(std::string_view text, std::string* out);
// One display line or command: stamps copied, other bytes as "%02x ", CR LF only after a final 0x0a.
// A note line is copied unchanged. False, out unchanged, for an empty text.
bool TextToHexKeepStamps(std::string_view text, std::string* out);

// Hex view back to the text: stamps copied, CR and LF skipped, a note line copied unchanged, also where it
// stands on lines of its own inside a longer view (as TextToHexView writes a note), so that the view of any
// text reads back as that text.
Result<Bytes> HexViewToText(std::string_view hex);

struct HexViewBytesResult {
    Bytes bytes;        // every decoded byte and the stamps' characters; notes are not data and stay out
    std::string shown;  // the same with each 00 byte shown as a blank; notes unchanged
};
Result<HexViewBytesResult> HexViewToBytes(std::string_view hex);

struct HexSendTextResult {
    Bytes toSend;        // every decoded byte, stamps included
    std::string toShow;  // the same without one-digit bytes and without 0x1a (the Ctrl+Z ending an SMS text);
                         // 00 bytes shown as blanks
};
// Line breaks are kept in both results and drop a pending first digit; no note-line rule.
Result<HexSendTextResult> HexViewToSendText(std::string_view hex);

// Plain digit pairs with blanks between them; no stamps, notes or line-break skipping.
Result<Bytes> HexTextToString(std::string_view hex);

}  // namespace corv
