/*
 * Computes pixel positions for a signal bar chart and a polar sky plot from a client rectangle and
 * a satellite table, and draws nothing itself. For the bars, the table is first reduced to an
 * ordered list, whose length picks the slot layout and whose largest value picks the scale. For
 * the sky plot, SkyGridFor fixes one centre and radius that rings, spokes, points and cell
 * outlines share, which keeps them aligned. Results are truncated to whole pixels, so the compass
 * directions get exact sines and cosines.
 */
#include "orvanta/positioning/gnss/chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corv {
namespace {

constexpr int kGpsLast = 32;
constexpr int kSbasLast = 64;
constexpr int kSbasPrnOffset = 87;  // NMEA 33..64 are SBAS PRN 120..151

// Integer of a double as the drawing code takes it: truncated toward zero.
int Trunc(double v)
{
    return static_cast<int>(v);
}

// Azimuth runs clockwise from up, so sine drives x and cosine drives y; y is subtracted because
// screen rows grow downwards.
ChartPoint AlongAzimuth(const SkyGrid& g, double azimuth, double distance)
{
    const double rad = azimuth * std::numbers::pi / 180;
    double s = std::sin(rad);
    double c = std::cos(rad);
    // On the four compass directions the point sits exactly on the spoke.
    if (std::fmod(azimuth, 90.0) == 0) {
        s = std::round(s);
        c = std::round(c);
    }
    return {Trunc(g.cx + distance * s), Trunc(g.cy - distance * c)};
}

}  // namespace

ChartRect BoxAround(ChartPoint centre, int halfWidth, int halfHeight)
{
    return {centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight};
}

MarkerShape MarkerShapeAt(ChartPoint p)
{
    return {{p.x - 13, p.y - 10, p.x + 13, p.y + 10}, {p.x - 12, p.y - 9, p.x + 12, p.y + 9}};
}

// Present bars fill the array from the front without gaps, which lets LayoutSignalChart use the
// index as the slot. GPS goes in first and SBAS last, so when more than 24 satellites have a
// signal value, SBAS entries are the first to be left out.
std::array<SatelliteBar, kMaxBars> BuildBarList(const SatelliteTable& table)
{
    std::array<SatelliteBar, kMaxBars> bars{};
    size_t n = 0;
    // The counter n is captured by reference and carries on across the three calls; its bound
    // stops a full array from being overrun.
    const auto add = [&](int first, int last, int labelOffset) {
        for (int number = first; number <= last && n < bars.size(); ++number) {
            const SatelliteInfo& s = table[number - 1];
            // Tests for the presence of a value, not its size: a reading of 0 still takes a place
            // in the list and therefore a slot.
            if (!s.hasSnr) continue;
            bars[n++] = SatelliteBar{true, s.used != 0, number + labelOffset, s.snr};
        }
    };
    add(1, kGpsLast, 0);
    add(kSbasLast + 1, kSatelliteCount, 0);
    add(kGpsLast + 1, kSbasLast, kSbasPrnOffset);
    return bars;
}

// The slot count is never below the bar count: 13 bars get 14 slots, 14 get 18, and 18 to 24 get
// 24. The last step equals kMaxBars, so raising that constant needs another step here.
BarSlots BarSlotsFor(int presentBars)
{
    if (presentBars < 14) return {14, 8};
    if (presentBars < 18) return {18, 7};
    return {24, 6};
}

// Picks a top at least 10 above the largest value up to 70: 40 gives 50, while 40.5 gives 60. Tops
// must stay multiples of 10, because the tick count is the top divided by 10.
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
    // The fixed margins hold what lies outside the plot: scale numbers on the left, the legend
    // above, bar labels and the axis title below.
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
    // Dividing by one more than the slot count keeps the first and last slot one spacing away from
    // the plot's sides: a plot 300 wide with 14 slots has a spacing of 20, with centres at 20 to
    // 280.
    layout.spacing = double(plot.right - plot.left) / (layout.slots.slots + 1);
    for (int k = 1; k <= layout.slots.slots; ++k) {
        layout.gridX.push_back(plot.left + static_cast<int>(k * layout.spacing));
    }
    layout.scaleTop = BarScaleTop(maxSnr);
    const int intervals = layout.scaleTop / 10;
    // Kept as a double so rounding does not add up from tick to tick. A top of 50 gives 5
    // intervals and 6 ticks, numbered 0 to 40.
    const double step = double(plot.bottom - plot.top) / intervals;
    for (int k = 0; k <= intervals; ++k) {
        const int y = static_cast<int>(plot.bottom - k * step);
        layout.tickY.push_back(y);
        if (k < intervals) {
            layout.scaleTexts.push_back({std::to_string(10 * k), {plot.left - 16, y - 8, plot.left - 2, y + 8}});
        }
    }

    const int a = client.left;
    const int t = client.top;
    struct LegendRow {
        int left;
        BarColour colour;
        const char* text;
    };
    static constexpr LegendRow kLegend[] = {{15, BarColour::GpsTracked, "GPS Tracked"},
                                            {105, BarColour::GpsUsed, "GPS Used"},
                                            {180, BarColour::GlonassTracked, "Glonass Tracked"},
                                            {280, BarColour::GlonassUsed, "Glonass Used"},
                                            {370, BarColour::Sbas, "SBAS"}};
    // The loop runs over the layout's array, so kLegend needs at least as many rows as that array
    // has entries. Row offsets are in pixels from the client's left edge and do not stretch with
    // its width.
    for (size_t i = 0; i < layout.legend.size(); ++i) {
        const LegendRow& row = kLegend[i];
        const ChartRect box{a + row.left, t + 1, a + row.left + 15, t + 16};
        layout.legend[i] = {box, {box.right + 2, t + 1}, row.colour, row.text};
    }
    const int m = a + client.Width() / 2;
    layout.xTitle = {"Satellite PRN number", {m - 70, client.bottom - 30, m + 70, client.bottom - 10}};
    layout.yTitleAt = {a + 10, plot.top + (plot.bottom - plot.top) / 2 + 30};
    const int L = plot.left, T = plot.top, R = plot.right, B = plot.bottom;
    layout.yArrow = {{{L - 3, T - 2}, {L, T - 9}, {L + 3, T - 2}}};
    layout.xArrow = {{{R + 2, B - 3}, {R + 9, B}, {R + 2, B + 3}}};
    layout.axes = {{{L, T - 9}, {L, B}, {R + 9, B}}};
    layout.frame = {{{L, T}, {R, T}, {R, B}}};

    for (int k = 1; k <= layout.slots.slots && k <= kMaxBars; ++k) {
        const SatelliteBar& b = bars[k - 1];
        // A bar without a positive value is skipped but its slot stays reserved, so the bars after
        // it do not move up.
        if (!b.present || b.snr <= 0) continue;
        DrawnBar d;
        d.slot = k;
        const double x = plot.left + k * layout.spacing;
        d.rect.left = static_cast<int>(x - layout.slots.halfWidth);
        d.rect.right = static_cast<int>(x + layout.slots.halfWidth);
        // Height is proportional to the value: with a plot 200 high and a top of 50, a value of 35
        // puts the bar's top 140 pixels above the baseline.
        d.rect.top = static_cast<int>(plot.bottom - (plot.bottom - plot.top) * b.snr / layout.scaleTop);
        d.rect.bottom = plot.bottom;
        // The list keeps just the label, so the system is read back from it: SBAS labels start at
        // 33 + 87 = 120. SBAS has one colour, whether the satellite is used or not.
        if (b.label >= 120) {
            d.colour = BarColour::Sbas;
        } else if (b.label > kSbasLast && b.label <= kSatelliteCount) {
            d.colour = b.used ? BarColour::GlonassUsed : BarColour::GlonassTracked;
        } else {
            d.colour = b.used ? BarColour::GpsUsed : BarColour::GpsTracked;
        }
        // The fraction is cut off in the written number only: 38.9 reads 38, while the bar's
        // height uses 38.9.
        d.value = static_cast<int>(b.snr);
        d.label = b.label;
        d.valueBox = {d.rect.left - 5, d.rect.top - 15, d.rect.right + 5, d.rect.top - 2};
        d.labelBox = {d.rect.left - 5, plot.bottom + 2, d.rect.right + 5, plot.bottom + 15};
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
    // Leaves 20 pixels between the outer ring and the nearer client edges for the spoke labels: a
    // 400 x 300 client gives (300 - 20) / 2 - 10 = 130.
    g.radius = (std::min(width, height) - 20) / 2 - 10;
    // Below about 60 pixels the outer ring would have no (or a negative) radius.
    g.drawn = width > 20 && height > 20 && g.radius > 0;
    return g;
}

std::vector<SkyRing> SkyRings(const ChartRect& client)
{
    const SkyGrid g = SkyGridFor(client);
    std::vector<SkyRing> rings;
    if (!g.drawn) return rings;
    for (int k = 0; k <= 8; ++k) {
        // Multiplying before dividing keeps the integer error under one pixel on each ring: for
        // radius 130, ring 1 is 130 - 14 = 116 and ring 8 is 130 - 115 = 15.
        const int radius = g.radius - k * g.radius / 9;
        // An azimuth of 8.5 puts the numbers between the north spoke and the 15-degree one, 5
        // pixels outside their ring, so neither line runs through the centre of the text.
        const ChartPoint centre = AlongAzimuth(g, 8.5, radius + 5);
        rings.push_back({radius, {std::to_string(10 * k), BoxAround(centre, 7, 7)}});
    }
    return rings;
}

std::vector<SkySpoke> SkySpokes(const ChartRect& client)
{
    const SkyGrid g = SkyGridFor(client);
    std::vector<SkySpoke> spokes;
    if (!g.drawn) return spokes;
    // Label distance beyond the ring and box half sizes, by the quarter the spoke lies in.
    struct Place {
        int beyond;
        int halfWidth;
        int halfHeight;
    };
    const auto place = [](int azimuth) -> Place {
        switch (azimuth) {
        case 0: return {10, 7, 7};
        case 90: return {10, 7, 7};
        case 180: return {7, 7, 7};
        case 270: return {10, 7, 7};
        }
        // The compass points have returned by now, so these tests split the rest: 45 gets {10, 7,
        // 9}, 105 and 195 get {15, 13, 13}, and 300 gets {12, 13, 7}. Three-digit azimuths need
        // the wider boxes.
        if (azimuth < 90) return {10, 7, 9};
        if (azimuth < 270) return {15, 13, 13};
        return {12, 13, 7};
    };
    for (int azimuth = 0; azimuth < 360; azimuth += 15) {
        const Place p = place(azimuth);
        std::string text = azimuth == 0 ? "N" : azimuth == 90 ? "E" : azimuth == 180 ? "S" : azimuth == 270 ? "W"
                                                                                                   : std::to_string(azimuth);
        const ChartPoint centre = AlongAzimuth(g, azimuth, g.radius + p.beyond);
        spokes.push_back({azimuth, AlongAzimuth(g, azimuth, g.radius), {std::move(text), BoxAround(centre, p.halfWidth, p.halfHeight)}});
    }
    return spokes;
}

// Distance from the centre falls linearly with elevation: with radius 130, elevation 0 lies 130
// pixels out, 45 lies 65 out and 90 at the centre, whatever the azimuth.
ChartPoint SkyToPoint(const ChartRect& client, double elevation, double azimuth)
{
    const SkyGrid g = SkyGridFor(client);
    if (elevation == 90) return {g.cx, g.cy};
    const double d = (90 - elevation) * g.radius / 90;
    // The four spokes exactly: sin(180 degrees) in floating point is not 0, and truncation would
    // move a point one pixel off its spoke.
    double s = 0, c = 0;
    // Folding by 360 lets an azimuth of 360 take the exact north branch, which the last sector's
    // outline relies on.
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

// Satellite n always lands at index n - 1. One without a position keeps the default marker, which
// is invisible.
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
        // SBAS shows its PRN, so number 33 becomes "G120"; the letter G goes before every number,
        // GLONASS included.
        m.text = std::to_string(sbas ? n + kSbasPrnOffset : n);
        m.text.insert(0, 1, 'G');
        // Use is tested before signal, so a used satellite keeps its used colour even without a
        // signal value. An unused SBAS satellite without one gets 5, not 4.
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

bool LabelMarkers::Set(int index, bool visible, int x, int y, int colour, std::string_view text)
{
    // Both checks come before the write, so a refused call leaves the old marker whole.
    // Coordinates are stored as given.
    if (index < 0 || index >= kCount || colour < 0 || colour >= kColours) return false;
    m_markers[index] = {visible, x, y, colour, std::string(text.substr(0, kMaxText))};
    return true;
}

bool SetSkyMarkerValues(SkyMarker& marker, bool visible, double elevation, double azimuth, int colour,
                        std::string_view text)
{
    // Written as negated ranges so that NaN, for which every comparison is false, is refused too.
    // The colour is not checked here.
    if (!(elevation >= 0 && elevation <= 90) || !(azimuth >= 0 && azimuth <= 360))
        return false;
    marker.visible = visible;
    marker.elevation = elevation;
    marker.azimuth = azimuth;
    marker.colour = colour;
    marker.text.assign(text.substr(0, kSkyMarkerText));
    return true;
}

std::vector<SkyCell> SkyCellsAt(double elevation, double azimuth)
{
    // Leaving out 90 and 360 keeps bands within 0..8 and sectors within 0..23. NaN fails the test
    // as well, so the casts below get a value that fits an int.
    if (!(elevation >= 0 && elevation < 90) || !(azimuth >= 0 && azimuth < 360))
        return {};
    // The indexes of the stretches of `width` degrees that hold a value: two on an inner edge, one at 0.
    const auto stretches = [](double value, double width) {
        const int index = static_cast<int>(value / width);
        // A value exactly on an inner edge belongs to both neighbours: 20 with width 10 gives 1
        // and 2, 25 gives just 2, and 0 gives just 0.
        if (value == index * width && index > 0)
            return std::vector<int>{index - 1, index};
        return std::vector<int>{index};
    };
    // Pairs each band with each sector: elevation 20 and azimuth 30 give bands 1, 2 and sectors 1,
    // 2, hence four cells.
    std::vector<SkyCell> cells;
    for (int band : stretches(elevation, 10))
        for (int sector : stretches(azimuth, 15))
            cells.push_back({band, sector});
    return cells;
}

std::vector<ChartPoint> SkyCellOutline(const ChartRect& client, const SkyCell& cell)
{
    const double low = cell.band * 10.0;
    const double high = low + 10;
    const int first = cell.sector * 15;
    std::vector<ChartPoint> outline;
    // Both ends are included, giving 16 points; neighbouring cells therefore share their corner
    // points.
    for (int az = first; az <= first + 15; ++az)
        outline.push_back(SkyToPoint(client, low, az));
    // At elevation 90 the inner arc shrinks to the centre, so one point closes the shape, 17 in
    // all instead of 32.
    if (high >= 90) {
        outline.push_back(SkyToPoint(client, 90, 0));
        return outline;
    }
    // Runs backwards so the outline goes round the cell; in forward order its sides would cross.
    for (int az = first + 15; az >= first; --az)
        outline.push_back(SkyToPoint(client, high, az));
    return outline;
}

}  // namespace corv
