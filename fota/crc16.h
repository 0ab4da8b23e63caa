// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit first, no reflection, no final
// XOR. Check value: "123456789" gives 0x31C3. The download frames and the FOTA package header both use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corv::fota {

// CRC of `count` bytes, continuing from `crc` (0 for a new CRC).
std::uint16_t Crc16Xmodem(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc = 0);

}  // namespace corv::fota
