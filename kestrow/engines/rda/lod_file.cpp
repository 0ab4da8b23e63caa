/*
 * Computes the 24-bit frame check over bytes and converts hexadecimal text to 32-bit words. The
 * check takes one lookup per byte in a table built at compile time. The text conversion looks for
 * the start of each digit run and passes it to the eight-digit conversion, which refuses a shorter
 * run.
 */
#include "kestrow/engines/rda/lod_file.h"

namespace corv::kestrow {
namespace {

constexpr std::uint32_t kFcsPoly = 0xBBA1B5;
constexpr std::uint32_t kMask24 = 0xFFFFFF;

// T[i]: i in bits 16..23 shifted through eight most-significant-bit-first steps of the polynomial.
struct FcsTable {
    std::uint32_t t[256];
    constexpr FcsTable() : t()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 16;
            // For i = 1, seven steps shift 0x010000 up to 0x800000; the eighth pushes that bit out
            // and leaves the polynomial, so t[1] is 0xBBA1B5.
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x800000) ? ((r << 1) ^ kFcsPoly) & kMask24 : (r << 1) & kMask24;
            t[i] = r;
        }
    }
};
constexpr FcsTable kFcsTable;

constexpr std::uint8_t Reverse8(std::uint8_t b)
{
    // Swaps nibbles, then bit pairs, then neighbouring bits: 0x12 becomes 0x21, 0x84 and finally
    // 0x48.
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::uint32_t Lod_Fcs24(const std::uint8_t* data, std::size_t length)
{
    // The chip feeds each byte least significant bit first into a most-significant-bit-first register,
    // hence the reversal of every input byte and of each byte of the result.
    std::uint32_t r = kMask24;
    for (std::size_t k = 0; k < length; ++k) {
        std::uint32_t i = (Reverse8(data[k]) ^ (r >> 16)) & 0xFF;
        r = ((r << 8) & kMask24) ^ kFcsTable.t[i];
    }
    r ^= kMask24;
    return static_cast<std::uint32_t>(Reverse8(static_cast<std::uint8_t>(r >> 16))) << 16 |
           static_cast<std::uint32_t>(Reverse8(static_cast<std::uint8_t>(r >> 8))) << 8 |
           Reverse8(static_cast<std::uint8_t>(r));
}

bool Hex8_To_Dword(const char* digits, std::uint32_t* value)
{
    std::uint32_t v = 0;
    for (int k = 0; k < 8; ++k) {
        int d = HexValue(digits[k]);
        // A terminating NUL is no digit either, so a short string ends the loop before anything
        // past it is read.
        if (d < 0)
            return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

bool Hex_Text_To_Dwords(const char* text, std::uint32_t* words, std::uint32_t capacity, std::uint32_t* count)
{
    *count = 0;
    const char* p = text;
    while (*p != '\0') {
        if (HexValue(*p) < 0) {
            ++p;
            continue;
        }
        std::uint32_t word = 0;
        // The order matters: p[8] is read only once eight digits are known to precede it, so it is
        // at worst the terminator. A ninth digit fails here.
        if (!Hex8_To_Dword(p, &word) || HexValue(p[8]) >= 0 || *count >= capacity)
            return false;
        words[(*count)++] = word;
        p += 8;
    }
    return true;
}

}  // namespace corv::kestrow
