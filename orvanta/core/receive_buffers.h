// The two shared receive buffers: the user-interface thread appends every received block as text and as hex
// text, worker threads take (copy and empty in one step) what arrived. Each buffer has its own lock, held
// only for a copy or an append, so polling workers never wait long.
#pragma once

#include "orvanta/core/rx_buffers_sink.h"
#include "platform/sync.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <deque>
#include <string_view>

namespace corv {

class ReceiveBuffers : public SharedRxBuffers {
public:
    // The hex buffer keeps at most this many characters of older text in front of the newest block.
    static constexpr std::size_t kRxHexLimit = 2048;
    // The text buffer keeps the newest this many bytes when nobody takes it (no wait running while the
    // module streams); a reply is far shorter.
    static constexpr std::size_t kRxTextLimit = 1024 * 1024;

    void ClearRxText() override;
    void AppendRxText(std::string_view text) override;
    // As AppendRxText(RxTextForm(bytes)), the text form made as the bytes are copied in; where a zero byte
    // became a blank is kept, so TakeRxBytes gives the bytes as they came.
    void AppendRxTextOf(std::string_view bytes) override;
    std::string TakeRxText() override;
    std::string TakeRxBytes() override;
    std::string PeekRxText();
    std::size_t GetRxTextLength();
    // Bytes of received text dropped so far to stay within the limit.
    std::uint64_t RxTextDropped();

    void ClearRxHex();
    // Past the limit the oldest hex text is dropped (whole bytes, from the front; a byte is two digits in
    // the unspaced form the receive path appends, "xx " in the spaced form); the newest block is always
    // kept whole, since the reader of this buffer needs the frames that just arrived.
    void AppendRxHex(std::string_view hex) override;
    // As AppendRxHex(HexDigits(bytes)), with the same limit, but the bytes are kept as they came and turned
    // into digits only when the buffer is taken or looked at: a stream nobody takes costs a copy, not three.
    void AppendRxHexOf(std::string_view bytes) override;
    std::string TakeRxHex();
    std::string PeekRxHex();
    // Characters of hex text dropped so far to stay within the limit.
    std::uint64_t RxHexDropped();

private:
    CriticalSection m_csRxText;
    std::string m_strRxText;      // the text from m_rxTextStart on; what is in front of it was dropped
    std::size_t m_rxTextStart = 0;
    std::uint64_t m_rxTextDropped = 0;
    // Offsets in m_strRxText of the zero bytes that AppendRxTextOf turned into blanks, in order. They are few:
    // a reply holds them only in the GSM character set ("@").
    std::deque<std::size_t> m_rxZeroAt;
    // Drops the oldest text past the limit, after an append.
    void TrimRxTextLocked();
    // Takes the text and empties the buffer (lock held).
    std::string TakeRxTextLocked();
    // Turns the kept bytes into digits at the end of the hex text (before a text append, a take, a look).
    void HexOfBytesLocked();
    // AppendRxHex with the lock held and no bytes kept.
    void AppendHexTextLocked(std::string_view hex);

    CriticalSection m_csRxHex;
    std::string m_strRxHex;
    std::string m_rxHexBytes;  // bytes whose digits follow m_strRxHex; only one of the two is ever non-empty
    std::uint64_t m_rxHexDropped = 0;
};

}  // namespace corv
