#include "platform/fcs16.h"

#include <array>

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

std::uint16_t Fcs16Update(std::uint16_t fcs, const std::uint8_t* p, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        fcs = std::uint16_t((fcs >> 8) ^ kFcsTable[(fcs ^ p[i]) & 0xFF]);
    return fcs;
}

std::uint16_t Fcs16(const std::uint8_t* p, std::size_t len)
{
    return std::uint16_t(~Fcs16Update(0xFFFF, p, len));
}

}  // namespace corv
