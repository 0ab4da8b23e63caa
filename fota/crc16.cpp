/*
 * Computes the CRC one byte at a time from a 256-entry table built at compile time, so nothing has
 * to be set up before the first call.
 */
#include "fota/crc16.h"

#include <array>

namespace corv::fota {

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // The byte enters at the top of the 16 bits; bits shifted past bit 15 stay in the wider
        // `crc` until the cast drops them.
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Xmodem(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace corv::fota
