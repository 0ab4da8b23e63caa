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

// Sixteen octets at a time: row k holds the register's change for an octet followed by k zero octets, so
// the sixteen look-ups of a group are independent of one another instead of each waiting for the one before.
constexpr std::array<std::array<std::uint16_t, 256>, 16> MakeWideTables()
{
    std::array<std::array<std::uint16_t, 256>, 16> rows{};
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
    for (; len >= 16; p += 16, len -= 16) {
        const unsigned x = fcs ^ (unsigned(p[0]) | unsigned(p[1]) << 8);
        fcs = std::uint16_t(kWide[15][x & 0xFF] ^ kWide[14][x >> 8] ^ kWide[13][p[2]] ^ kWide[12][p[3]] ^
                            kWide[11][p[4]] ^ kWide[10][p[5]] ^ kWide[9][p[6]] ^ kWide[8][p[7]] ^
                            kWide[7][p[8]] ^ kWide[6][p[9]] ^ kWide[5][p[10]] ^ kWide[4][p[11]] ^
                            kWide[3][p[12]] ^ kWide[2][p[13]] ^ kWide[1][p[14]] ^ kWide[0][p[15]]);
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
