// The application's shared receive buffers as the receive path and the waits use them.
#pragma once

#include "orvanta/core/receive_buffers.h"
#include "orvanta/core/rx_buffers_sink.h"

namespace corv {

// Forwards appends, takes and the text clear unchanged to one ReceiveBuffers object, whose own
// locks guard the data, so no received text is kept here.
class ReceiveBuffersSink : public SharedRxBuffers {
public:
    explicit ReceiveBuffersSink(ReceiveBuffers& buffers) : m_buffers(buffers) {}
    void AppendRxText(std::string_view text) override { m_buffers.AppendRxText(text); }
    void AppendRxTextOf(std::string_view bytes) override { m_buffers.AppendRxTextOf(bytes); }
    void AppendRxHex(std::string_view hex) override { m_buffers.AppendRxHex(hex); }
    void AppendRxHexOf(std::string_view bytes) override { m_buffers.AppendRxHexOf(bytes); }
    std::string TakeRxText() override { return m_buffers.TakeRxText(); }
    // Draws on the same text buffer as TakeRxText: what one takes is gone for the other.
    std::string TakeRxBytes() override { return m_buffers.TakeRxBytes(); }
    void ClearRxText() override { m_buffers.ClearRxText(); }

private:
    // Held by reference, not owned: the buffers must outlive this object.
    ReceiveBuffers& m_buffers;
};

}  // namespace corv
