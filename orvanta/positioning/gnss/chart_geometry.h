// Geometry of the satellite charts: where the signal bars and the sky-plot markers go for a
// client rectangle and a satellite table. The chart windows only draw what these compute.
#pragma once

#include "orvanta/positioning/gnss/nmea_sentences.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

struct ChartPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ChartRect&) const = default;
};

// A text written centred on one line in its box.
struct ChartText {
    std::string text;
    ChartRect box;
    bool operator==(const ChartText&) const = default;
};

// Box of half-width hw and half-height hh around a centre.
ChartRect BoxAround(ChartPoint centre, int halfWidth, int halfHeight);

// Ellipse and text box of a round marker (sky-plot satellites, world-map labels) at a point.
struct MarkerShape {
    ChartRect ellipse;  // 26 x 20
    ChartRect textBox;  // 24 x 18, white text
    bool operator==(const MarkerShape&) const = default;
};
MarkerShape MarkerShapeAt(ChartPoint p);

// ---- signal bars ----

// One bar: satellites with a signal value, GPS first, then GLONASS, then SBAS (labelled with
// its PRN, number + 87).
struct SatelliteBar {
    bool present = false;
    bool used = false;
    int label = 0;
    double snr = 0;
    bool operator==(const SatelliteBar&) const = default;
};
constexpr int kMaxBars = 24;
std::array<SatelliteBar, kMaxBars> BuildBarList(const SatelliteTable& table);

enum class BarColour { GpsTracked, GpsUsed, GlonassTracked, GlonassUsed, Sbas };

struct BarSlots {
    int slots = 14;
    int halfWidth = 8;
    bool operator==(const BarSlots&) const = default;
};
// 14 slots for fewer than 14 bars, 18 for fewer than 18, else 24; narrower bars as they grow.
BarSlots BarSlotsFor(int presentBars);
// Top of the SNR scale for the largest value: 50, 60, 80 or 110 dB-Hz.
int BarScaleTop(double maxSnr);

struct DrawnBar {
    int slot = 0;  // 1..slots
    ChartRect rect;
    BarColour colour = BarColour::GpsTracked;
    int value = 0;  // SNR written above the bar
    int label = 0;  // number written under it
    ChartRect valueBox;  // "%d" of value
    ChartRect labelBox;  // "%d" of label, small font
};

// One legend entry: a 15 x 15 box in the entry's colour, the text right of it.
struct LegendEntry {
    ChartRect box;
    ChartPoint textAt;  // top left of the text
    BarColour colour = BarColour::GpsTracked;
    std::string text;
    bool operator==(const LegendEntry&) const = default;
};

struct SignalChartLayout {
    ChartRect plot;          // L, T, R, B of the plot area
    BarSlots slots;
    double spacing = 0;      // slot distance
    int scaleTop = 50;
    std::vector<int> gridX;  // dotted slot lines
    std::vector<int> tickY;  // scale ticks from 0 upwards, one per 10 dB-Hz
    std::vector<ChartText> scaleTexts;  // "0" .. one below the top (the top's number is not written)
    std::vector<DrawnBar> bars;

    std::array<LegendEntry, 5> legend;
    ChartText xTitle;      // "Satellite PRN number"
    ChartPoint yTitleAt;   // "S/N [dBHZ]", written upwards from here
    std::array<ChartPoint, 3> yArrow{};  // arrow heads, black
    std::array<ChartPoint, 3> xArrow{};
    std::array<ChartPoint, 3> axes{};    // (L, T - 9) -> (L, B) -> (R + 9, B), black
    std::array<ChartPoint, 3> frame{};   // (L, T) -> (R, T) -> (R, B), grey
};
SignalChartLayout LayoutSignalChart(const ChartRect& client, const SatelliteTable& table);

// ---- sky plot ----

struct SkyGrid {
    bool drawn = false;  // false: the client is too small, only the background shows
    int cx = 0;
    int cy = 0;
    int radius = 0;      // outer ring, elevation 0; rings every radius / 9
};
SkyGrid SkyGridFor(const ChartRect& client);

// Nine rings for elevations 0..80, outermost first, each with its elevation number.
struct SkyRing {
    int radius = 0;
    ChartText label;
};
std::vector<SkyRing> SkyRings(const ChartRect& client);

// 24 spokes every 15 degrees from north, clockwise: the compass letters at N, E, S, W, the
// azimuth elsewhere.
struct SkySpoke {
    int azimuth = 0;
    ChartPoint end;  // on the outer ring
    ChartText label;
};
std::vector<SkySpoke> SkySpokes(const ChartRect& client);

// Elevation 90 is the centre, 0 the outer ring; azimuth clockwise from north (up).
ChartPoint SkyToPoint(const ChartRect& client, double elevation, double azimuth);

// Colour index of a sky marker: 0 GPS used, 1 GPS tracked, 2 GLONASS used, 3 GLONASS tracked,
// 4 SBAS, 5 position known without a signal value.
struct SkyMarker {
    bool visible = false;
    double elevation = 0;
    double azimuth = 0;
    int colour = 5;
    std::string text = "0";
};
std::array<SkyMarker, kSatelliteCount> BuildSkyMarkers(const SatelliteTable& table);

// A marker's text field holds at most this many characters.
inline constexpr std::size_t kSkyMarkerText = 11;
// Sets a marker only for an elevation in 0..90 and an azimuth in 0..360 (false, changing nothing, otherwise);
// the text keeps its first 11 characters.
bool SetSkyMarkerValues(SkyMarker& marker, bool visible, double elevation, double azimuth, int colour,
                        std::string_view text);

// A cell of the sky plot: the 10-degree elevation band `band` (0: 0..10, .., 8: 80..90) and the 15-degree
// azimuth sector `sector` (0: 0..15, .., 23: 345..360).
struct SkyCell {
    int band = 0;
    int sector = 0;
    bool operator==(const SkyCell&) const = default;
};
// The cells that hold a point: one, or on a band's or a sector's edge the two beside it (four on both); at
// elevation 0 or azimuth 0 only the band or sector above. None at elevation 90, at azimuth 360 or outside the
// sky (elevation outside 0..90, azimuth outside 0..360).
std::vector<SkyCell> SkyCellsAt(double elevation, double azimuth);
// The outline of a cell: along its outer ring from its first spoke to its second, back along its inner ring
// (the centre for the innermost band), a point every degree.
std::vector<ChartPoint> SkyCellOutline(const ChartRect& client, const SkyCell& cell);

// ---- world map label markers ----

struct LabelMarker {
    bool visible = false;
    int x = 0;
    int y = 0;
    int colour = 0;  // 0..4
    std::string text = "0";
    bool operator==(const LabelMarker&) const = default;
};

// The world map's ten label markers. A text keeps its first 11 characters.
class LabelMarkers {
public:
    static constexpr int kCount = 10;
    static constexpr size_t kMaxText = 11;
    static constexpr int kColours = 5;

    // False, changing nothing, for an index outside 0..9 or a colour outside 0..4.
    bool Set(int index, bool visible, int x, int y, int colour, std::string_view text);
    const std::array<LabelMarker, kCount>& Markers() const { return m_markers; }

private:
    std::array<LabelMarker, kCount> m_markers{};
};

}  // namespace corv
