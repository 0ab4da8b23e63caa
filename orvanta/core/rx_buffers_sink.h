// What the receive path and the send-and-wait operations need of the application's two shared receive
// buffers: the received text and the received bytes as hex, each under its own lock.
#pragma once

#include <string>
#include <string_view>

namespace corv {

class SharedRxBuffers {
public:
    virtual ~SharedRxBuffers() = default;
    virtual void AppendRxText(std::string_view text) = 0;
    virtual void AppendRxHex(std::string_view hex) = 0;
    // Returns everything collected so far and empties the buffer.
    virtual std::string TakeRxText() = 0;
    virtual void ClearRxText() = 0;
};

}  // namespace corv
