// FCS-16 of HDLC-like framing (CRC-16/X-25): reflected polynomial 0x8408, register started from 0xFFFF,
// the result complemented and sent least significant octet first. Over "123456789" it is 0x906E; over a
// good frame together with its check sequence the register ends at 0xF0B8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corv {

// Feeds `len` octets into the register `fcs` and returns the new register (not complemented).
std::uint16_t Fcs16Update(std::uint16_t fcs, const std::uint8_t* p, std::size_t len);
// One's complement of Fcs16Update started from 0xFFFF: what goes into a frame.
std::uint16_t Fcs16(const std::uint8_t* p, std::size_t len);

}  // namespace corv
