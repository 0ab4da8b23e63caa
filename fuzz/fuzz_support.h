// Helpers shared by the fuzz targets: an invariant check that stops the run, and a reader that takes
// small choices (flags, lengths, a way to cut the input) from the front of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corv::fuzz {

// A broken invariant is a finding like a crash: report it and abort so the fuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                                  \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "invariant broken: %s (%s, %s:%d)\n", what, #condition, __FILE__, \
                         __LINE__);                                                                  \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // The next byte, or 0 when the input is used up.
    std::uint8_t Byte()
    {
        if (m_pos >= m_size)
            return 0;
        return m_data[m_pos++];
    }
    // The next two bytes, low byte first.
    std::uint16_t U16()
    {
        std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    // Up to `count` bytes, fewer when the input ends.
    std::string_view Bytes(std::size_t count)
    {
        std::size_t n = count < m_size - m_pos ? count : m_size - m_pos;
        std::string_view out(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return out;
    }
    // Everything not taken yet.
    std::string_view Rest() { return Bytes(m_size - m_pos); }
    std::size_t Remaining() const { return m_size - m_pos; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace corv::fuzz
