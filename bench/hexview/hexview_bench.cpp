// Hex view conversion of 1 MiB of received data, both ways. Prints
//   BENCH hexview_to_hex_mb_per_s <v> MB/s     (TextToHexView)
//   BENCH hexview_from_hex_mb_per_s <v> MB/s   (HexViewToText, MB of decoded bytes)
#include "orvanta/core/hex_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

double BestMbPerSecond(int rounds, std::size_t bytes, const auto& run)
{
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, static_cast<double>(bytes) / 1e6 / took.count());
    }
    return best;
}

}  // namespace

int main()
{
    // Module traffic: mostly printable text with line ends, some binary bytes (PPP frames).
    constexpr std::size_t kSize = 1 << 20;
    std::mt19937 rng(7);
    std::string text(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i)
        text[i] = i % 40 == 39 ? '\n' : static_cast<char>(rng() % 3 == 0 ? rng() % 256 : 0x20 + rng() % 95);

    std::string hex;
    double toHex = BestMbPerSecond(10, kSize, [&] {
        if (!corv::TextToHexView(text, &hex))
            std::abort();
    });
    double fromHex = BestMbPerSecond(10, kSize, [&] {
        auto bytes = corv::HexViewToText(hex);
        if (!bytes || bytes->size() != kSize)
            std::abort();
    });
    std::printf("BENCH hexview_to_hex_mb_per_s %.1f MB/s\n", toHex);
    std::printf("BENCH hexview_from_hex_mb_per_s %.1f MB/s\n", fromHex);
    return 0;
}
