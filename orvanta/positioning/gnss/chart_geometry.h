// Geometry of the satellite charts: where the signal bars and the sky-plot markers go for a
// client rectangle and a satellite table. The chart windows only draw what these compute.
#pragma once

#include "orvanta/positioning/gnss/nmea_sentences.h"

#include <array>
#include <string>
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
};

struct SignalChartLayout {
    ChartRect plot;          // L, T, R, B of the plot area
    BarSlots slots;
    double spacing = 0;      // slot distance
    int scaleTop = 50;
    std::vector<int> gridX;  // dotted slot lines
    std::vector<int> tickY;  // scale ticks from 0 upwards, one per 10 dB-Hz
    std::vector<DrawnBar> bars;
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

}  // namespace corv
