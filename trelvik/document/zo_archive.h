// Byte-level form of a .Zo file: little-endian integers and length-prefixed strings.
//
// A string is its length, then that many bytes of text:
//   length < 255            1 byte
//   255 ... 65533           0xFF, then the length as 16 bits
//   longer                  0xFF, 0xFFFF, then the length as 32 bits
// A reader also meets UTF-16 strings: 0xFF, 0xFFFE, then a length in one of the three forms above
// counting 16-bit units, then the units. They are read as UTF-8; the writer never writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace trelvik {

class ZoWriter {
public:
    void U32(std::uint32_t value);
    // Fails only for a text longer than the 32-bit length form can say.
    corv::Status String(std::string_view text);
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    void U16(std::uint16_t value);
    std::vector<std::uint8_t> m_bytes;
};

// Reads from a byte span; every read that would run past the end fails (Malformed) without reading,
// so a length taken from the file never sizes an allocation beyond what the file holds.
class ZoReader {
public:
    explicit ZoReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    corv::Result<std::uint32_t> U32();
    corv::Result<std::string> String();
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }

private:
    corv::Result<std::uint8_t> U8();
    corv::Result<std::uint16_t> U16();
    corv::Result<std::uint32_t> Length(bool& utf16);
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// The framework's text for a record that ends before its last field.
inline constexpr const char* kUnexpectedFileFormat = "Unexpected file format.";

}  // namespace trelvik
