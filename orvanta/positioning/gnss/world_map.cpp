/*
 * Turns a binary file of longitude/latitude polygons into pixel polygons for a chart of a given
 * size, and places a position marker on the same chart. LoadWorldMap takes the whole file into
 * memory, then walks it once through LittleEndianReader, checks each count before relying on it
 * and hands the points to ProjectWorldPoint. The first defect ends the load with an error, so a
 * caller gets the full map or none. The marker is projected separately, so it matches the map only
 * when both get the same width and height.
 */
#include "orvanta/positioning/gnss/world_map.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace corv {
namespace {

// Keeps a reference, not a copy: the byte vector must outlive the reader and keep its size. m_pos
// moves only after a successful length check, so it never passes the end and Left() cannot wrap
// around.
class LittleEndianReader {
public:
    explicit LittleEndianReader(const std::vector<char>& bytes) : m_bytes(bytes) {}

    size_t Left() const { return m_bytes.size() - m_pos; }
    bool ReadInt32(int32_t& v) { return Read4(&v); }
    bool ReadFloat(float& v) { return Read4(&v); }

private:
    template <class T>
    bool Read4(T* v)
    {
        static_assert(sizeof(T) == 4);
        if (Left() < 4) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos);
        // Shifting the bytes together gives the same value on any host byte order: 2A 00 00 00
        // reads as 42. The memcpy then moves the bit pattern unchanged into the integer or the
        // float.
        const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        std::memcpy(v, &u, 4);
        m_pos += 4;
        return true;
    }

    const std::vector<char>& m_bytes;
    size_t m_pos = 0;
};

// Coordinates are degrees; anything beyond a full turn is damage, not geography.
constexpr float kMaxDegrees = 360.0f;

Error Bad(const std::string& path, const std::string& what)
{
    return Error::Make(ErrorKind::Malformed, "world map " + path + ": " + what);
}

}  // namespace

ChartPoint ProjectWorldPoint(float longitude, float latitude, int width, int height)
{
    const float x = (longitude + 180.0f) * float(width) * (1.0f / 360.0f);
    const float y = float(height) * (90.0f - latitude) * (1.0f / 180.0f);
    return {static_cast<int>(x), static_cast<int>(y)};
}

Result<std::vector<WorldPolygon>> LoadWorldMap(const std::string& path, int width, int height)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error::FromErrno("open world map " + path, errno);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return Error::FromErrno("read world map " + path, errno);

    LittleEndianReader r(bytes);
    int32_t count = 0;
    if (!r.ReadInt32(count)) return Bad(path, "no polygon count");
    // Only the upper bound is tested, because a negative count simply skips the loop. The message
    // spells the limit out, so change it together with kMaxWorldPolygons.
    if (count > kMaxWorldPolygons) {
        return Bad(path, std::to_string(count) + " polygons, at most 550");
    }
    std::vector<WorldPolygon> polygons;
    for (int32_t i = 0; i < count; ++i) {
        int32_t points = 0;
        if (!r.ReadInt32(points)) return Bad(path, "ends before polygon " + std::to_string(i + 1));
        // A point takes 8 bytes: with 20 bytes left, 2 points pass and 3 are refused. Widening
        // before the multiplication keeps a huge count from overflowing. This check also bounds
        // the reserve below and is why the ReadFloat results need no test.
        if (points < 0 || uint64_t(points) * 8 > r.Left()) {
            return Bad(path, "polygon " + std::to_string(i + 1) + " claims " + std::to_string(points) +
                                 " points, " + std::to_string(r.Left()) + " bytes left");
        }
        WorldPolygon polygon;
        polygon.reserve(points);
        for (int32_t k = 0; k < points; ++k) {
            float lon = 0, lat = 0;
            r.ReadFloat(lon);
            r.ReadFloat(lat);
            // A coordinate that is no number, or far outside the world, cannot be projected onto the chart.
            if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > kMaxDegrees ||
                std::fabs(lat) > kMaxDegrees) {
                return Bad(path, "polygon " + std::to_string(i + 1) + " point " + std::to_string(k + 1) +
                                     " lies outside the world");
            }
            polygon.push_back(ProjectWorldPoint(lon, lat, width, height));
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

std::optional<ChartPoint> PositionMarkerPoint(double latitude, double longitude, int width, int height)
{
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) return std::nullopt;
    // Computed in double, unlike the map points. On a 720 x 360 chart, latitude 45 and longitude 0
    // give x = 180 * 720 / 360 = 360 and y = 360 * 45 / 180 = 90.
    return ChartPoint{static_cast<int>((longitude + 180) * width / 360), static_cast<int>(height * (90 - latitude) / 180)};
}

}  // namespace corv
