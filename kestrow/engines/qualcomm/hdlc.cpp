/*
 * Builds HDLC-like frames and takes received ones apart. On the way out, the check is computed
 * over the plain body and then escaped along with it; Hdlc_Build_Packet writes directly into the
 * packet when the worst case fits and falls back to Hdlc_Encode when it might not. On the way in,
 * Hdlc_Unescape removes flags and escapes, and Hdlc_Check_Body then tests the check left at the
 * end of the body. No state is kept between calls.
 */
#include "kestrow/engines/qualcomm/hdlc.h"

#include "platform/fcs16.h"

namespace corv::kestrow {
namespace {

void PutEscaped(std::vector<std::uint8_t>& out, std::uint8_t byte)
{
    if (byte == kHdlcFlag || byte == kHdlcEscape) {
        out.push_back(kHdlcEscape);
        out.push_back(byte ^ kHdlcEscapeXor);
    } else {
        out.push_back(byte);
    }
}

}  // namespace

std::uint16_t Crc16_Hdlc(bool skipEscape, const std::uint8_t* bytes, std::size_t length)
{
    if (!skipEscape)
        return corv::Fcs16(bytes, length);
    std::uint16_t fcs = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t byte = bytes[i];
        if (byte == kHdlcEscape) {
            if (i + 1 >= length)
                break;  // a dangling escape has no byte to stand for
            // The index moves past the escaped byte as well, so it is counted once, in its
            // restored form.
            byte = bytes[++i] ^ kHdlcEscapeXor;
        }
        fcs = corv::Fcs16Update(fcs, &byte, 1);
    }
    return std::uint16_t(~fcs);
}

bool Hdlc_Unescape(PKT_BUFF* destination, const std::uint8_t* frame, std::size_t length)
{
    std::vector<std::uint8_t> body;
    body.reserve(length);
    std::size_t i = 0;
    if (length > 0 && frame[0] == kHdlcFlag)
        i = 1;
    for (; i < length && frame[i] != kHdlcFlag; ++i) {
        std::uint8_t byte = frame[i];
        // A 7D at the end of the input or right before a flag is kept as a plain byte. Taking the
        // flag as its partner would carry the loop past the end of the frame.
        if (byte == kHdlcEscape && i + 1 < length && frame[i + 1] != kHdlcFlag)
            byte = frame[++i] ^ kHdlcEscapeXor;
        body.push_back(byte);
    }
    return PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(body.size()), destination, body.data());
}

std::vector<std::uint8_t> Hdlc_Encode(std::span<const std::uint8_t> body, bool startFlag)
{
    std::vector<std::uint8_t> out;
    out.reserve(Hdlc_Worst_Case_Size(body.size()));
    if (startFlag)
        out.push_back(kHdlcFlag);
    for (std::uint8_t byte : body)
        PutEscaped(out, byte);
    std::uint16_t fcs = corv::Fcs16(body.data(), body.size());
    // The check bytes can themselves be 7E or 7D, so they are escaped like the body.
    PutEscaped(out, std::uint8_t(fcs & 0xFF));
    PutEscaped(out, std::uint8_t(fcs >> 8));
    out.push_back(kHdlcFlag);
    return out;
}

std::size_t Hdlc_Worst_Case_Size(std::size_t bodyLength)
{
    // The two check bytes may double as well: a body of 10 needs at most 1 + 2 x 12 + 1 = 26
    // bytes.
    return 1 + 2 * (bodyLength + 2) + 1;
}

std::uint32_t Hdlc_Packet_Size(std::uint32_t nominal, std::size_t bodyLength)
{
    // For a body of 10 this is 27, so a nominal size of 20 becomes 27 while 64 stays 64.
    std::size_t needed = Hdlc_Worst_Case_Size(bodyLength) + 1;
    return static_cast<std::uint32_t>(needed > nominal ? needed : nominal);
}

bool Hdlc_Build_Packet(PKT_BUFF* packet, std::uint32_t size, std::span<const std::uint8_t> body)
{
    return Hdlc_Build_Packet(packet, size, body, {});
}

bool Hdlc_Build_Packet(PKT_BUFF* packet, std::uint32_t size, std::span<const std::uint8_t> head,
                       std::span<const std::uint8_t> data)
{
    // Storage of the size asked for is kept (the block writer builds one packet of the same size after
    // another); any other is replaced.
    if (packet->ucp_Buff != nullptr && packet->Total_Size == size) {
        PKT_BUFF_DEL_ALL(packet);
    } else {
        PKT_BUFF_FREE(packet);
        PKT_BUFF_CALLOC(packet, size);
    }
    // One byte of the storage always stays free.
    if (Hdlc_Worst_Case_Size(head.size() + data.size()) < size) {
        // Escaped straight into the storage; the check over the escaped bytes equals the check of the body.
        std::uint8_t* out = packet->ucp_Buff;
        std::size_t n = 0;
        // Writes without a bounds check; the worst-case test above is what keeps `n` inside the
        // storage.
        auto put = [&](std::uint8_t byte) {
            if (byte == kHdlcFlag || byte == kHdlcEscape) {
                out[n++] = kHdlcEscape;
                out[n++] = byte ^ kHdlcEscapeXor;
            } else {
                out[n++] = byte;
            }
        };
        out[n++] = kHdlcFlag;
        for (std::uint8_t byte : head)
            put(byte);
        for (std::uint8_t byte : data)
            put(byte);
        // The running check goes on from head into data and is complemented once at the end, which
        // gives the same value as one pass over both joined.
        std::uint16_t fcs = corv::Fcs16Update(0xFFFF, head.data(), head.size());
        fcs = std::uint16_t(~corv::Fcs16Update(fcs, data.data(), data.size()));
        put(std::uint8_t(fcs & 0xFF));
        put(std::uint8_t(fcs >> 8));
        out[n++] = kHdlcFlag;
        packet->Data_Length = static_cast<std::uint32_t>(n);
        return true;
    }
    // A body that might not fit: built aside and kept only when it does.
    std::vector<std::uint8_t> body(head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.end());
    const std::vector<std::uint8_t> frame = Hdlc_Encode(body);
    // A frame that exactly fills the storage is refused, to keep the free byte. With size 20, a
    // body of 10 misses the worst-case test (26), yet without escapes its frame takes 14 bytes and
    // is accepted.
    if (frame.size() >= size)
        return false;
    return PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(frame.size()), packet, frame.data());
}

bool Hdlc_Check_Body(const std::uint8_t* body, std::size_t length, std::size_t* bodyLength)
{
    if (length < 2)
        return false;
    // A length of exactly 2 is valid and means an empty body followed by its check.
    std::size_t n = length - 2;
    std::uint16_t received = std::uint16_t(body[n] | (body[n + 1] << 8));
    if (Crc16_Hdlc(false, body, n) != received)
        return false;
    if (bodyLength)
        *bodyLength = n;
    return true;
}

}  // namespace corv::kestrow
