// What the receive path and the send-and-wait operations need of the application's two shared receive
// buffers: the received text and the received bytes as hex, each under its own lock.
#pragma once

#include "orvanta/core/hex_digits.h"

#include <string>
#include <string_view>

namespace corv {

// Turns received bytes into their text form where they lie: each zero byte becomes a blank.
void BlankZeroBytes(char* text, std::size_t n);
// The text form of received bytes: the bytes as they came, each zero byte a blank.
std::string RxTextForm(std::string_view bytes);

class SharedRxBuffers {
public:
    virtual ~SharedRxBuffers() = default;
    virtual void AppendRxText(std::string_view text) = 0;
    // Appends received bytes as they came: TakeRxText gives their text form (each zero byte a blank),
    // TakeRxBytes the bytes themselves, for a reader whose replies hold zero bytes (the GSM character set
    // codes "@" as 0x00).
    virtual void AppendRxTextOf(std::string_view bytes) = 0;
    virtual void AppendRxHex(std::string_view hex) = 0;
    // Appends the hex form of received bytes: the same as AppendRxHex(HexDigits(bytes)), for buffers that can
    // keep the bytes and make their digits only when someone takes them.
    virtual void AppendRxHexOf(std::string_view bytes) { AppendRxHex(HexDigits(bytes)); }
    // Returns everything collected so far and empties the buffer.
    virtual std::string TakeRxText() = 0;
    // The same, with the received bytes as they came.
    virtual std::string TakeRxBytes() = 0;
    virtual void ClearRxText() = 0;
};

}  // namespace corv
