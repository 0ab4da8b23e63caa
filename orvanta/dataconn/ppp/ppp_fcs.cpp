// FCS-16 of HDLC-like framing: CRC with the reflected polynomial 0x8408 (x^16 + x^12 + x^5 + 1), started from
// 0xFFFF and sent complemented, least significant octet first. Over a good frame with its check sequence the
// register ends at 0xF0B8.
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

namespace corv {
namespace {

constexpr std::array<std::uint16_t, 256> MakeFcsTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        for (int i = 0; i < 8; ++i)
            v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        table[b] = std::uint16_t(v);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kFcsTable = MakeFcsTable();
static_assert(kFcsTable[1] == 0x1189 && kFcsTable[255] == 0x0f78, "FCS-16 table of the reflected 0x8408");

}  // namespace

std::uint16_t CPppFrameCodec::Fcs16Update(std::uint16_t fcs, const std::uint8_t* p, int len)
{
    for (int i = 0; i < len; ++i)
        fcs = std::uint16_t((fcs >> 8) ^ kFcsTable[(fcs ^ p[i]) & 0xFF]);
    return fcs;
}

std::uint16_t CPppFrameCodec::Fcs16(const std::uint8_t* p, int len)
{
    return std::uint16_t(~Fcs16Update(0xFFFF, p, len));
}

}  // namespace corv
