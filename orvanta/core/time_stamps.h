// Time-stamp texts of the data view, the data logs and the data-connection pages, from the local time.
// Stamps are recognised again inside texts by their fixed length and brackets (see stamp_hex.h, hex_view.h).
#pragma once

#include "platform/clock.h"

#include <string>
#include <string_view>

namespace corv {

inline constexpr std::size_t kTimeStampLength = 26;           // "[yyyy-mm-dd hh:mm:ss:mmm] "
inline constexpr std::size_t kDirectionTimeStampLength = 29;  // "[yyyy-mm-dd hh:mm:ss:mmm_S:] "

// "[%04d-%02d-%02d %02d:%02d:%02d:%03d] "
std::string GetTimeStamp(const Clock& clock = SystemClock());
// Kind 0 (sent): "[...:%03d_S:] ", kind 1 (received): "[...:%03d_R:] ", any other kind: empty.
std::string GetDirectionTimeStamp(int kind, const Clock& clock = SystemClock());
// "%04d%02d%02d%02d%02d%02d", for file names.
std::string GetFileTimeStamp(const Clock& clock = SystemClock());

// Hex view of a text that keeps GetTimeStamp stamps readable (the blank after a stamp is dropped).
// Returns 0 and leaves out unchanged for an empty text, else 1.
int StampedTextToHex(std::string_view text, std::string* out);
// The reverse: hex digit pairs back to bytes, stamps copied. Returns 0 and leaves out unchanged for an
// empty text, else 1; zero bytes are kept in the result.
int StampedHexToText(std::string_view hex, std::string* out);

}  // namespace corv
