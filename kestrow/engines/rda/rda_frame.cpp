/*
 * Finds and decodes a frame in received bytes. The search tries each start flag in turn; a try
 * unescapes the size, then the body and check, and fills the frame only when everything holds.
 * Nothing is kept between calls, so an incomplete frame is simply tried again once the caller has
 * more bytes.
 */
#include "kestrow/engines/rda/rda_frame.h"

namespace corv::kestrow {
namespace {

// Unescapes raw bytes from `pos` until `want` bytes are gathered. False on a bad escape or when the raw
// bytes run out first.
bool Unescape(const std::uint8_t* bytes, std::size_t length, std::size_t* pos, std::size_t want,
              std::vector<std::uint8_t>* out)
{
    out->clear();
    std::size_t p = *pos;
    while (out->size() < want) {
        if (p >= length)
            return false;
        std::uint8_t b = bytes[p++];
        if (b == kRdaEscape) {
            if (p >= length)
                return false;
            std::uint8_t next = bytes[p++];
            // These are the complements of 5C, 13 and 11, so 5C EC yields 13. An unescaped 11 or
            // 13 is accepted as it stands.
            if (next != 0xA3 && next != 0xEC && next != 0xEE)
                return false;
            b = static_cast<std::uint8_t>(~next);
        }
        out->push_back(b);
    }
    *pos = p;
    return true;
}

bool FrameAt(const std::uint8_t* bytes, std::size_t length, std::size_t start, RdaFrame* frame)
{
    std::vector<std::uint8_t> head;
    std::size_t pos = start + 1;
    if (!Unescape(bytes, length, &pos, 2, &head))
        return false;
    // Only looked at, not consumed: the flow byte counts in the size and the check, so it becomes
    // body[0].
    if (pos >= length || bytes[pos] != kRdaFlowByte)
        return false;
    std::size_t size = static_cast<std::size_t>(head[0]) << 8 | head[1];
    // The flow byte and the type at least.
    if (size < 2)
        return false;
    std::vector<std::uint8_t> body;
    // One more than the size, for the check byte. AD 00 02 FF 00 FF has size 2 and check FF ^ 00 =
    // FF, giving type 0 without data.
    if (!Unescape(bytes, length, &pos, size + 1, &body))
        return false;
    std::uint8_t check = 0;
    for (std::size_t k = 0; k < size; ++k)
        check ^= body[k];
    if (check != body[size])
        return false;
    frame->begin = start;
    frame->end = pos;
    frame->type = body[1];
    frame->data.assign(body.begin() + 2, body.begin() + static_cast<std::ptrdiff_t>(size));
    return true;
}

}  // namespace

bool Rda_Find_Frame(const std::uint8_t* bytes, std::size_t length, RdaFrame* frame)
{
    for (std::size_t i = 0; i < length; ++i) {
        // AD is not escaped, so it can also occur inside a frame; a failed try therefore moves on
        // by one byte only.
        if (bytes[i] == kRdaStartFlag && FrameAt(bytes, length, i, frame))
            return true;
    }
    return false;
}

}  // namespace corv::kestrow
