/*
 * Checks the layout of the signal bar chart, the sky plot and the map labels as plain numbers,
 * with nothing drawn. A test fills a SatelliteTable or picks a client rectangle or a point, calls
 * the layout function and compares pixels, texts and colours worked out by hand. The table is
 * indexed by satellite number minus one and feeds both the bar list and the sky markers. The tests
 * share no state and can run in any order.
 */
#include "orvanta/positioning/gnss/chart_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace corv {
namespace {

// The braces fill the fields by position: two flags, the used mark, elevation 30, azimuth 100 and
// the signal value. In these tests a row whose second flag is 0 and signal -1 gets no bar, and one
// whose first flag is 0 and position -1 gets no sky marker.
SatelliteInfo Tracked(double snr, int used = 0)
{
    return SatelliteInfo{1, 1, used, 30, 100, snr};
}

TEST(SignalBars, OrderLabelsAndLimit)
{
    SatelliteTable table{};
    table[69] = Tracked(30, 1);  // GLONASS 70
    table[39] = Tracked(35);     // SBAS 40 -> PRN 127
    table[4] = Tracked(40, 1);   // GPS 5
    table[7] = SatelliteInfo{1, 0, 0, 30, 100, -1};  // no signal value: no bar
    // In table order the bars would be 5, 127, 70; the SBAS satellite is expected behind the
    // GLONASS one. Its label is its number 40 plus 87.
    auto bars = BuildBarList(table);
    EXPECT_EQ(bars[0], (SatelliteBar{true, true, 5, 40}));
    EXPECT_EQ(bars[1], (SatelliteBar{true, true, 70, 30}));
    EXPECT_EQ(bars[2], (SatelliteBar{true, false, 127, 35}));
    EXPECT_FALSE(bars[3].present);

    for (int n = 1; n <= 25; ++n) table[n - 1] = Tracked(20);
    bars = BuildBarList(table);
    EXPECT_EQ(bars[23].label, 24);  // the 25th satellite and the rest are not shown
}

TEST(SignalBars, SlotsAndScale)
{
    // The rows sit on the edges of the steps: up to 13 satellites give 14 slots, 14 to 17 give 18,
    // and 18 to 24 give 24. The second number is half the bar's width in pixels.
    const std::pair<int, BarSlots> slots[] = {{0, {14, 8}},  {13, {14, 8}}, {14, {18, 7}},
                                              {17, {18, 7}}, {18, {24, 6}}, {24, {24, 6}}};
    for (const auto& [n, expected] : slots) {
        SCOPED_TRACE(n);
        EXPECT_EQ(BarSlotsFor(n), expected);
    }
    // The limits are inclusive: 40 still fits the scale to 50, 40.5 needs 60, and 70 gets 80. Just
    // above 70 the scale jumps to 110.
    const std::pair<double, int> scales[] = {{0, 50}, {40, 50}, {40.5, 60}, {50, 60}, {70, 80}, {71, 110}};
    for (const auto& [snr, top] : scales) {
        SCOPED_TRACE(snr);
        EXPECT_EQ(BarScaleTop(snr), top);
    }
}

TEST(SignalBars, Rectangles)
{
    SatelliteTable table{};
    table[2] = Tracked(40, 1);
    table[5] = Tracked(0);  // counts for the slots, draws nothing
    table[66] = Tracked(25);
    // Client 0,0 - 480,350: plot 50,25 - 450,300; 14 slots of 400/15 px; scale top 50.
    const auto layout = LayoutSignalChart({0, 0, 480, 350}, table);
    EXPECT_EQ(layout.plot, (ChartRect{50, 25, 450, 300}));
    EXPECT_EQ(layout.slots, (BarSlots{14, 8}));
    EXPECT_EQ(layout.scaleTop, 50);
    // ASSERT stops the test on a wrong size, because the next lines index the vector. Fourteen
    // slots lie between fifteen gaps, so line k, counted from 0, stands at 50 + (k + 1) * 400 /
    // 15, cut to a whole pixel.
    ASSERT_EQ(layout.gridX.size(), 14u);
    EXPECT_EQ(layout.gridX[0], 76);   // 50 + 26.67
    EXPECT_EQ(layout.gridX[13], 423);  // 50 + 373.33
    ASSERT_EQ(layout.tickY.size(), 6u);
    EXPECT_EQ(layout.tickY.front(), 300);
    EXPECT_EQ(layout.tickY.back(), 25);
    // Three satellites are in the table but two bars are drawn. The zero-signal GPS 6 still holds
    // slot 2, which puts GLONASS 67 in slot 3.
    ASSERT_EQ(layout.bars.size(), 2u);
    const DrawnBar& gps = layout.bars[0];
    EXPECT_EQ(gps.slot, 1);
    EXPECT_EQ(gps.rect, (ChartRect{68, 80, 84, 300}));  // 300 - 275 * 40 / 50 = 80
    EXPECT_EQ(gps.colour, BarColour::GpsUsed);
    EXPECT_EQ(gps.value, 40);
    const DrawnBar& glonass = layout.bars[1];
    EXPECT_EQ(glonass.slot, 3);
    EXPECT_EQ(glonass.colour, BarColour::GlonassTracked);
    EXPECT_EQ(glonass.label, 67);
    EXPECT_EQ(gps.valueBox, (ChartRect{63, 65, 89, 78}));
    EXPECT_EQ(gps.labelBox, (ChartRect{63, 302, 89, 315}));
}

TEST(SignalChart, LegendTitlesAxesAndScaleTexts)
{
    // Client 0,0 - 400,270, no satellites: plot 50,25 - 370,220; scale top 50 in steps of 39 px.
    const auto layout = LayoutSignalChart({0, 0, 400, 270}, SatelliteTable{});
    const LegendEntry legend[] = {
        {{15, 1, 30, 16}, {32, 1}, BarColour::GpsTracked, "GPS Tracked"},
        {{105, 1, 120, 16}, {122, 1}, BarColour::GpsUsed, "GPS Used"},
        {{180, 1, 195, 16}, {197, 1}, BarColour::GlonassTracked, "Glonass Tracked"},
        {{280, 1, 295, 16}, {297, 1}, BarColour::GlonassUsed, "Glonass Used"},
        {{370, 1, 385, 16}, {387, 1}, BarColour::Sbas, "SBAS"},
    };
    for (size_t i = 0; i < std::size(legend); ++i) EXPECT_EQ(layout.legend[i], legend[i]) << i;
    EXPECT_EQ(layout.xTitle, (ChartText{"Satellite PRN number", {130, 240, 270, 260}}));
    EXPECT_EQ(layout.yTitleAt, (ChartPoint{10, 152}));
    using Line = std::array<ChartPoint, 3>;
    // The middle point is the tip, 9 px beyond the plot; the other two lie 7 px back and 3 px to
    // each side. The axes line ends in both tips, so arrows and axes must move together.
    EXPECT_EQ(layout.yArrow, (Line{{{47, 23}, {50, 16}, {53, 23}}}));
    EXPECT_EQ(layout.xArrow, (Line{{{372, 217}, {379, 220}, {372, 223}}}));
    EXPECT_EQ(layout.axes, (Line{{{50, 16}, {50, 220}, {379, 220}}}));
    EXPECT_EQ(layout.frame, (Line{{{50, 25}, {370, 25}, {370, 220}}}));
    // Five numbers, 0 to 40: the top of the scale has a tick but no number.
    ASSERT_EQ(layout.scaleTexts.size(), 5u);
    EXPECT_EQ(layout.scaleTexts[0], (ChartText{"0", {34, 212, 48, 228}}));
    EXPECT_EQ(layout.scaleTexts[4], (ChartText{"40", {34, 56, 48, 72}}));
    EXPECT_TRUE(layout.bars.empty());
}

TEST(SkyPlot, GridAndPoints)
{
    const ChartRect client{0, 0, 320, 300};  // cx 160, cy 150, r = (300 - 20) / 2 - 10 = 130
    const SkyGrid g = SkyGridFor(client);
    EXPECT_TRUE(g.drawn);
    EXPECT_EQ(g.radius, 130);
    struct Row {
        double elevation, azimuth;
        ChartPoint point;
    };
    // The distance from the centre is (90 - elevation) * 130 / 90. For 30/45 that is 86.67, or
    // 61.28 along each axis, and the resulting 221.28 and 88.72 are cut to 221 and 88.
    const Row rows[] = {
        {90, 123, {160, 150}},  {0, 0, {160, 20}},    {0, 90, {290, 150}},  {0, 180, {160, 280}},
        {0, 270, {30, 150}},    {0, 360, {160, 20}},  {45, 90, {225, 150}}, {30, 45, {221, 88}},
        {0, 450, {290, 150}},  // above 360 wraps round
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.elevation) + "/" + std::to_string(r.azimuth));
        EXPECT_EQ(SkyToPoint(client, r.elevation, r.azimuth), r.point);
    }
    // Too small to draw: 20 px or less, or an outer ring without a positive radius.
    EXPECT_FALSE(SkyGridFor({0, 0, 20, 300}).drawn);
    EXPECT_FALSE(SkyGridFor({0, 0, 300, 40}).drawn);
    EXPECT_FALSE(SkyGridFor({0, 0, 300, 41}).drawn);  // (41 - 20) / 2 - 10 = 0
    EXPECT_TRUE(SkyGridFor({0, 0, 300, 42}).drawn);
}

TEST(SkyPlot, RingsAndCompass)
{
    const ChartRect client{0, 0, 300, 300};  // cx 150, cy 150, r 130
    const auto rings = SkyRings(client);
    ASSERT_EQ(rings.size(), 9u);
    // Ring i belongs to elevation 10 * i. Radii are rounded up here: 80 * 130 / 90 = 115.56
    // becomes 116, and 10 * 130 / 90 = 14.44 becomes 15.
    EXPECT_EQ(rings[0].radius, 130);
    EXPECT_EQ(rings[1].radius, 116);
    EXPECT_EQ(rings[8].radius, 15);
    // Elevation numbers 8.5 degrees east of north, 5 px outside their ring.
    EXPECT_EQ(rings[0].label, (ChartText{"0", {162, 9, 176, 23}}));
    EXPECT_EQ(rings[8].label.text, "80");

    const auto spokes = SkySpokes(client);
    ASSERT_EQ(spokes.size(), 24u);
    struct Row {
        int azimuth;
        ChartPoint end;
        ChartText label;
    };
    // The ends are cut to whole pixels, so a tiny error in the cosine costs a pixel. At 120
    // degrees the exact y is 150 + 65 = 215, but 214 is expected; at 300 degrees a cosine just
    // above 0.5 gives 84 instead of 85.
    const Row rows[] = {
        {0, {150, 20}, {"N", {143, 3, 157, 17}}},
        {30, {215, 37}, {"30", {213, 19, 227, 37}}},
        {90, {280, 150}, {"E", {283, 143, 297, 157}}},
        {120, {262, 214}, {"120", {262, 209, 288, 235}}},  // cos 120 is a hair above -0.5
        {180, {150, 280}, {"S", {143, 280, 157, 294}}},
        {270, {20, 150}, {"W", {3, 143, 17, 157}}},
        {300, {37, 84}, {"300", {14, 71, 40, 85}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.azimuth);
        const SkySpoke& s = spokes[r.azimuth / 15];
        EXPECT_EQ(s.azimuth, r.azimuth);
        EXPECT_EQ(s.end, r.end);
        EXPECT_EQ(s.label, r.label);
    }
    EXPECT_TRUE(SkyRings({0, 0, 20, 300}).empty());
    EXPECT_TRUE(SkySpokes({0, 0, 300, 20}).empty());
}

TEST(ChartMarkers, ShapesAndWorldMapLabels)
{
    EXPECT_EQ(MarkerShapeAt({100, 50}), (MarkerShape{{87, 40, 113, 60}, {88, 41, 112, 59}}));

    LabelMarkers labels;
    EXPECT_TRUE(labels.Set(0, true, 10, 20, 4, "Base"));
    EXPECT_TRUE(labels.Set(9, true, 5, 6, 0, "ABCDEFGHIJKLMN"));
    EXPECT_EQ(labels.Markers()[9].text, "ABCDEFGHIJK");  // 11 characters kept
    const auto before = labels.Markers();
    // Indexes 0 to 9 and colours 0 to 4 are accepted, so each pair is one step outside. In the
    // last two the colour alone causes the refusal.
    const std::tuple<int, int> refused[] = {{-1, 0}, {10, 0}, {3, 5}, {3, -1}};
    for (const auto& [index, colour] : refused) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(labels.Set(index, true, 1, 1, colour, "x"));
    }
    EXPECT_EQ(labels.Markers(), before);
    EXPECT_EQ(labels.Markers()[0], (LabelMarker{true, 10, 20, 4, "Base"}));
    EXPECT_EQ(labels.Markers()[5], LabelMarker{});  // invisible, text "0"
}

TEST(SkyPlot, MarkerTextsAndColours)
{
    SatelliteTable table{};
    table[4] = Tracked(40, 1);
    table[5] = Tracked(30);
    table[39] = Tracked(35, 1);
    table[69] = Tracked(30, 1);
    table[70] = Tracked(30);
    table[9] = SatelliteInfo{1, 0, 0, 10, 20, -1};
    table[10] = SatelliteInfo{0, 1, 0, -1, -1, 30};
    const auto markers = BuildSkyMarkers(table);
    // Number, text and colour index. GPS and GLONASS have separate colours for used and tracked;
    // number 10, with a position but no signal, gets 5. The letter G stands in front of GLONASS
    // and SBAS numbers too.
    const std::tuple<int, std::string, int> rows[] = {
        {5, "G5", 0}, {6, "G6", 1}, {40, "G127", 4}, {70, "G70", 2}, {71, "G71", 3}, {10, "G10", 5}};
    for (const auto& [n, text, colour] : rows) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(markers[n - 1].visible);
        EXPECT_EQ(markers[n - 1].text, text);
        EXPECT_EQ(markers[n - 1].colour, colour);
    }
    EXPECT_FALSE(markers[10].visible);
    EXPECT_FALSE(markers[0].visible);
}

TEST(SkyPlot, SetMarkerOnlyInsideTheSky)
{
    struct Case {
        double elevation, azimuth;
        const char* text;
        bool set;
        const char* kept;
    };
    const Case cases[] = {
        {0, 0, "G1", true, "G1"},
        {90, 360, "G2", true, "G2"},
        {45.5, 200.25, "G123456789012", true, "G1234567890"},  // 11 characters kept
        {-0.5, 10, "x", false, "0"},
        {90.5, 10, "x", false, "0"},
        {10, -1, "x", false, "0"},
        {10, 360.5, "x", false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SkyMarker m;
        EXPECT_EQ(SetSkyMarkerValues(m, true, c.elevation, c.azimuth, 3, c.text), c.set);
        EXPECT_EQ(m.text, c.kept);
        EXPECT_EQ(m.visible, c.set);
        if (c.set) {
            EXPECT_EQ(m.elevation, c.elevation);
            EXPECT_EQ(m.azimuth, c.azimuth);
            EXPECT_EQ(m.colour, 3);
        }
    }
}

TEST(SkyPlot, CellsThatHoldAPoint)
{
    using Cells = std::vector<SkyCell>;
    struct Case {
        double elevation, azimuth;
        Cells cells;
    };
    // A cell is {band, sector}, 10 degrees of elevation by 15 degrees of azimuth: 45/100 gives 4
    // and 6. Results are ordered by band, then sector. Elevation 90 and azimuth 360 lie outside,
    // and azimuth 0 touches sector 0 but not 23.
    const Case cases[] = {
        {45, 100, {{4, 6}}},
        {0, 0, {{0, 0}}},                                   // the band and the sector above
        {0, 7, {{0, 0}}},
        {30, 7, {{2, 0}, {3, 0}}},                          // on a ring: both bands
        {35, 45, {{3, 2}, {3, 3}}},                         // on a spoke: both sectors
        {80, 345, {{7, 22}, {7, 23}, {8, 22}, {8, 23}}},    // on both: four cells
        {89.9, 359.9, {{8, 23}}},
        {90, 100, {}},                                      // the centre
        {20, 360, {}},
        {-1, 10, {}},
        {10, 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.elevation << "/" << c.azimuth);
        EXPECT_EQ(SkyCellsAt(c.elevation, c.azimuth), c.cells);
    }
}

// A cell's outline, compared with the plot's geometry worked out here: radius of elevation e is
// (90 - e) * r / 90 around the centre, azimuth clockwise from up.
TEST(SkyPlot, CellOutlineRunsAlongItsRingsAndSpokes)
{
    const ChartRect client{0, 0, 400, 300};
    const int cx = 200, cy = 150, r = (300 - 20) / 2 - 10;  // 130
    const auto at = [&](double e, double az) {
        const double d = (90 - e) * r / 90, rad = az * 3.14159265358979323846 / 180;
        return ChartPoint{static_cast<int>(cx + d * std::sin(rad)), static_cast<int>(cy - d * std::cos(rad))};
    };
    const auto near = [](ChartPoint a, ChartPoint b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; };
    const auto outline = SkyCellOutline(client, {4, 6});  // 40..50 degrees, 90..105 degrees
    // Sixteen points run along the outer ring from azimuth 90 to 105, then sixteen back along the
    // inner ring from 105 to 90, so the outline closes without crossing itself.
    ASSERT_EQ(outline.size(), 32u);
    EXPECT_TRUE(near(outline.front(), at(40, 90)));
    EXPECT_TRUE(near(outline[15], at(40, 105)));
    EXPECT_TRUE(near(outline[16], at(50, 105)));
    EXPECT_TRUE(near(outline.back(), at(50, 90)));
    // The innermost band closes at the centre.
    const auto inner = SkyCellOutline(client, {8, 0});
    // At 90 degrees the inner ring shrinks to the centre, so its sixteen points become one: 16 + 1
    // = 17.
    ASSERT_EQ(inner.size(), 17u);
    EXPECT_EQ(inner.back(), (ChartPoint{cx, cy}));
    EXPECT_TRUE(near(inner.front(), at(80, 0)));
}

}  // namespace
}  // namespace corv

