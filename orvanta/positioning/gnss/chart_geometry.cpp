#include "orvanta/positioning/gnss/chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corv {
namespace {

constexpr int kGpsLast = 32;
constexpr int kSbasLast = 64;
constexpr int kSbasPrnOffset = 87;  // NMEA 33..64 are SBAS PRN 120..151

}  // namespace

std::array<SatelliteBar, kMaxBars> BuildBarList(const SatelliteTable& table)
{
    std::array<SatelliteBar, kMaxBars> bars{};
    size_t n = 0;
    const auto add = [&](int first, int last, int labelOffset) {
        for (int number = first; number <= last && n < bars.size(); ++number) {
            const SatelliteInfo& s = table[number - 1];
            if (!s.hasSnr) continue;
            bars[n++] = SatelliteBar{true, s.used != 0, number + labelOffset, s.snr};
        }
    };
    add(1, kGpsLast, 0);
    add(kSbasLast + 1, kSatelliteCount, 0);
    add(kGpsLast + 1, kSbasLast, kSbasPrnOffset);
    return bars;
}

BarSlots BarSlotsFor(int presentBars)
{
    if (presentBars < 14) return {14, 8};
    if (presentBars < 18) return {18, 7};
    return {24, 6};
}

int BarScaleTop(double maxSnr)
{
    if (maxSnr <= 40) return 50;
    if (maxSnr <= 50) return 60;
    if (maxSnr <= 70) return 80;
    return 110;
}

SignalChartLayout LayoutSignalChart(const ChartRect& client, const SatelliteTable& table)
{
    SignalChartLayout layout;
    const ChartRect plot{client.left + 50, client.top + 25, client.right - 30, client.bottom - 50};
    layout.plot = plot;

    const auto bars = BuildBarList(table);
    int present = 0;
    double maxSnr = 0;
    for (const auto& b : bars) {
        if (!b.present) continue;
        ++present;
        maxSnr = std::max(maxSnr, b.snr);
    }
    layout.slots = BarSlotsFor(present);
    layout.spacing = double(plot.right - plot.left) / (layout.slots.slots + 1);
    for (int k = 1; k <= layout.slots.slots; ++k) {
        layout.gridX.push_back(plot.left + static_cast<int>(k * layout.spacing));
    }
    layout.scaleTop = BarScaleTop(maxSnr);
    const int intervals = layout.scaleTop / 10;
    const double step = double(plot.bottom - plot.top) / intervals;
    for (int k = 0; k <= intervals; ++k) layout.tickY.push_back(static_cast<int>(plot.bottom - k * step));

    for (int k = 1; k <= layout.slots.slots && k <= kMaxBars; ++k) {
        const SatelliteBar& b = bars[k - 1];
        if (!b.present || b.snr <= 0) continue;
        DrawnBar d;
        d.slot = k;
        const double x = plot.left + k * layout.spacing;
        d.rect.left = static_cast<int>(x - layout.slots.halfWidth);
        d.rect.right = static_cast<int>(x + layout.slots.halfWidth);
        d.rect.top = static_cast<int>(plot.bottom - (plot.bottom - plot.top) * b.snr / layout.scaleTop);
        d.rect.bottom = plot.bottom;
        if (b.label >= 120) {
            d.colour = BarColour::Sbas;
        } else if (b.label > kSbasLast && b.label <= kSatelliteCount) {
            d.colour = b.used ? BarColour::GlonassUsed : BarColour::GlonassTracked;
        } else {
            d.colour = b.used ? BarColour::GpsUsed : BarColour::GpsTracked;
        }
        d.value = static_cast<int>(b.snr);
        d.label = b.label;
        layout.bars.push_back(d);
    }
    return layout;
}

SkyGrid SkyGridFor(const ChartRect& client)
{
    SkyGrid g;
    const int width = client.Width();
    const int height = client.Height();
    g.cx = client.left + width / 2;
    g.cy = client.top + height / 2;
    g.radius = (std::min(width, height) - 20) / 2 - 10;
    // Below about 60 pixels the outer ring would have no (or a negative) radius.
    g.drawn = width > 20 && height > 20 && g.radius > 0;
    return g;
}

ChartPoint SkyToPoint(const ChartRect& client, double elevation, double azimuth)
{
    const SkyGrid g = SkyGridFor(client);
    if (elevation == 90) return {g.cx, g.cy};
    const double d = (90 - elevation) * g.radius / 90;
    // The four spokes exactly: sin(180 degrees) in floating point is not 0, and truncation would
    // move a point one pixel off its spoke.
    double s = 0, c = 0;
    const double a = std::fmod(azimuth, 360.0);
    if (a == 0) {
        c = 1;
    } else if (a == 90) {
        s = 1;
    } else if (a == 180) {
        c = -1;
    } else if (a == 270) {
        s = -1;
    } else {
        const double rad = azimuth * std::numbers::pi / 180;
        s = std::sin(rad);
        c = std::cos(rad);
    }
    return {static_cast<int>(g.cx + d * s), static_cast<int>(g.cy - d * c)};
}

std::array<SkyMarker, kSatelliteCount> BuildSkyMarkers(const SatelliteTable& table)
{
    std::array<SkyMarker, kSatelliteCount> markers{};
    for (int n = 1; n <= kSatelliteCount; ++n) {
        const SatelliteInfo& s = table[n - 1];
        SkyMarker& m = markers[n - 1];
        if (!s.hasPosition) continue;
        m.visible = true;
        m.elevation = s.elevation;
        m.azimuth = s.azimuth;
        const bool sbas = n > kGpsLast && n <= kSbasLast;
        const bool glonass = n > kSbasLast;
        m.text = std::to_string(sbas ? n + kSbasPrnOffset : n);
        m.text.insert(0, 1, 'G');
        if (s.used) {
            m.colour = sbas ? 4 : glonass ? 2 : 0;
        } else if (s.hasSnr) {
            m.colour = sbas ? 4 : glonass ? 3 : 1;
        } else {
            m.colour = 5;
        }
    }
    return markers;
}

}  // namespace corv
