// The world map file and the plain latitude/longitude projection of the world map chart.
//
// File layout (little-endian, no header beyond the count):
//   int32 polygon count N (at most 550)
//   N times: int32 point count M, then M times float32 longitude, float32 latitude (degrees)
#pragma once

#include "orvanta/positioning/gnss/chart_geometry.h"
#include "platform/result.h"

#include <optional>
#include <string>
#include <vector>

namespace corv {

constexpr int kMaxWorldPolygons = 550;

using WorldPolygon = std::vector<ChartPoint>;

// Reads the file and projects every point onto a client area of width x height. A count that
// does not fit the bytes left, a negative point count or more than 550 polygons is an error and
// yields no polygons at all; a count of 0 or less is an empty map.
Result<std::vector<WorldPolygon>> LoadWorldMap(const std::string& path, int width, int height);

// x = (lon + 180) * W / 360, y = H * (90 - lat) / 180, truncated; computed in single precision
// like the stored coordinates.
ChartPoint ProjectWorldPoint(float longitude, float latitude, int width, int height);

// Centre of the cross-hair, or nothing when the position lies outside -90..90 / -180..180 (the
// -1000 of a missing hemisphere included).
std::optional<ChartPoint> PositionMarkerPoint(double latitude, double longitude, int width, int height);

}  // namespace corv
