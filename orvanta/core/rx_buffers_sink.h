// What the receive path and the send-and-wait operations need of the application's two shared receive
// buffers: the received text and the received bytes as hex, each under its own lock.
#pragma once

#include "orvanta/core/hex_digits.h"

#include <string>
#include <string_view>

namespace corv {

class SharedRxBuffers {
public:
    virtual ~SharedRxBuffers() = default;
    virtual void AppendRxText(std::string_view text) = 0;
    virtual void AppendRxHex(std::string_view hex) = 0;
    // Appends the hex form of received bytes: the same as AppendRxHex(HexDigits(bytes)), for buffers that can
    // keep the bytes and make their digits only when someone takes them.
    virtual void AppendRxHexOf(std::string_view bytes) { AppendRxHex(HexDigits(bytes)); }
    // Returns everything collected so far and empties the buffer.
    virtual std::string TakeRxText() = 0;
    virtual void ClearRxText() = 0;
};

}  // namespace corv
