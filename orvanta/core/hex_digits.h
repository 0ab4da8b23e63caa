// Received bytes as the upper-case hex digits of the receive path's hex form ("\r\n" -> "0D0A").
#pragma once

#include <string>
#include <string_view>

namespace corv {

// Each byte as two upper-case hex digits. Written without a table or a branch, so the compiler turns the
// loop into vector code: a streamed block passes through here whole.
inline std::string HexDigits(std::string_view bytes)
{
    std::string hex(bytes.size() * 2, '\0');
    char* out = hex.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned hi = in[i] >> 4;
        const unsigned lo = in[i] & 0x0Fu;
        out[2 * i] = static_cast<char>(hi + (hi < 10 ? '0' : 'A' - 10));
        out[2 * i + 1] = static_cast<char>(lo + (lo < 10 ? '0' : 'A' - 10));
    }
    return hex;
}

}  // namespace corv
