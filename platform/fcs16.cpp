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

// Eight octets at a time: row k holds the register's change for an octet followed by k zero octets, so the
// eight look-ups of a group are independent of one another instead of each waiting for the one before.
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeWideTables()
{
    std::array<std::array<std::uint16_t, 256>, 8> rows{};
    rows[0] = kFcsTable;
    for (std::size_t k = 1; k < rows.size(); ++k)
        for (std::size_t b = 0; b < 256; ++b)
            rows[k][b] = std::uint16_t((rows[k - 1][b] >> 8) ^ kFcsTable[rows[k - 1][b] & 0xFF]);
    return rows;
}

constexpr auto kWide = MakeWideTables();

}  // namespace

std::uint16_t Fcs16Update(std::uint16_t fcs, const std::uint8_t* p, std::size_t len)
{
    for (; len >= 8; p += 8, len -= 8) {
        const unsigned x = fcs ^ (unsigned(p[0]) | unsigned(p[1]) << 8);
        fcs = std::uint16_t(kWide[7][x & 0xFF] ^ kWide[6][x >> 8] ^ kWide[5][p[2]] ^ kWide[4][p[3]] ^
                            kWide[3][p[4]] ^ kWide[2][p[5]] ^ kWide[1][p[6]] ^ kWide[0][p[7]]);
    }
    for (std::size_t i = 0; i < len; ++i)
        fcs = std::uint16_t((fcs >> 8) ^ kFcsTable[(fcs ^ p[i]) & 0xFF]);
    return fcs;
}

std::uint16_t Fcs16(const std::uint8_t* p, std::size_t len)
{
    return std::uint16_t(~Fcs16Update(0xFFFF, p, len));
}

}  // namespace corv
