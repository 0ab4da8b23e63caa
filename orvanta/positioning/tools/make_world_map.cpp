// Builds the world map file Corvane_world.dat from a text outline: blocks of "longitude latitude" lines,
// a line starting with "#" or a blank line ending a polygon. Output: int32 polygon count, then per polygon
// an int32 point count and float32 longitude, float32 latitude pairs, all little-endian.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void PutLe(std::string& out, const void* value)
{
    unsigned char bytes[4];
    std::memcpy(bytes, value, 4);
    uint32_t v = 0;
    std::memcpy(&v, bytes, 4);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s outline.txt Corvane_world.dat\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::vector<std::pair<float, float>>> polygons(1);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            if (!polygons.back().empty())
                polygons.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        float lon = 0, lat = 0;
        if (!(fields >> lon >> lat) || lon < -180 || lon > 180 || lat < -90 || lat > 90) {
            std::fprintf(stderr, "%s:%d: not a longitude and latitude\n", argv[1], number);
            return 1;
        }
        polygons.back().emplace_back(lon, lat);
    }
    if (polygons.back().empty())
        polygons.pop_back();
    if (polygons.size() > 550) {
        std::fprintf(stderr, "%zu polygons, at most 550\n", polygons.size());
        return 1;
    }
    std::string out;
    const int32_t count = static_cast<int32_t>(polygons.size());
    PutLe(out, &count);
    for (const auto& polygon : polygons) {
        const int32_t points = static_cast<int32_t>(polygon.size());
        PutLe(out, &points);
        for (const auto& [lon, lat] : polygon) {
            PutLe(out, &lon);
            PutLe(out, &lat);
        }
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
