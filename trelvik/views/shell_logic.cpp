#include "trelvik/views/shell_logic.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace trelvik {

std::string ChooseStartupFile(std::string_view commandLineFile, std::string_view firstRecentFile,
                              const std::function<bool(const std::string&)>& exists)
{
    if (!commandLineFile.empty()) return std::string(commandLineFile);
    if (!firstRecentFile.empty() && exists(std::string(firstRecentFile))) return std::string(firstRecentFile);
    if (exists(kExampleFile)) return kExampleFile;
    return {};
}

std::string FrameTitle(std::string_view documentPath)
{
    const std::string name =
        documentPath.empty() ? std::string("Untitled") : std::filesystem::path(documentPath).filename().string();
    return name + " - " + kWindowTitle;
}

std::string ProductVersionText(unsigned a, unsigned b, unsigned c, unsigned d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u,%u,%u,%u", a, b, c, d);
    return buf;
}

std::string AboutVersionLine(std::string_view productVersion)
{
    return std::string("Trelvik  Version ") + std::string(productVersion);
}

Rgb GradientColour(double percent, bool noise, const std::function<int()>& random)
{
    struct Stop {
        Rgb c;
        double at;
    };
    static constexpr Stop kStops[] = {{{200, 0, 0}, 0},  {{200, 200, 0}, 30}, {{0, 150, 0}, 60},
                                      {{0, 0, 140}, 70}, {{40, 0, 40}, 90},   {{0, 0, 0}, 100}};
    constexpr int kCount = static_cast<int>(std::size(kStops));
    int k = 1;
    while (k < kCount - 1 && kStops[k].at < percent) ++k;
    const Stop& s0 = kStops[k - 1];
    const Stop& s1 = kStops[k];
    auto channel = [&](int c0, int c1) {
        return c0 + static_cast<int>((percent - s0.at) * (c1 - c0) / (s1.at - s0.at));
    };
    Rgb out{channel(s0.c.r, s1.c.r), channel(s0.c.g, s1.c.g), channel(s0.c.b, s1.c.b)};
    if (noise && random) {
        out.r = std::min(255, out.r + (random() & 0x2F));
        out.g = std::min(255, out.g + (random() & 0x2F));
        out.b = std::min(255, out.b + (random() & 0x2F));
    }
    return out;
}

}  // namespace trelvik
