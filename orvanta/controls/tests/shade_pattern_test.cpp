/*
 * Checks the generated button shade bitmaps: repeatability, palette, noise, tiny sizes and the
 * range of values drawn. Each test fills a ShadeParams, hands it with a size, system colours and a
 * random source to MakeShadePatterns, then reads palette entries or pixel bytes of the result. The
 * random source is the only input that varies between runs with equal parameters, so tests either
 * seed it or replace it with FixedRand.
 */
#include "orvanta/controls/shade_pattern.h"

#include <gtest/gtest.h>

#include <set>

namespace corv::controls {
namespace {

// Returns fixed values, to pin the noise term.
class FixedRand : public Rand15 {
public:
    explicit FixedRand(int value) : m_value(value) {}
    int Next() override { return m_value; }

private:
    int m_value;
};

TEST(Rand15, FifteenBitsAndRepeatableFromItsSeed)
{
    Rand15 a(42), b(42), c(43);
    // Gathered over all draws, because two differently seeded sequences may still agree on single
    // values.
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const int x = a.Next();
        ASSERT_GE(x, 0);
        ASSERT_LE(x, 32767);
        EXPECT_EQ(x, b.Next());
        differs |= x != c.Next();
    }
    EXPECT_TRUE(differs);
}

TEST(ShadePattern, EveryTypeIsTheSameForTheSameSeed)
{
    for (int type = 0; type <= 9; ++type) {
        SCOPED_TRACE(type);
        ShadeParams p;
        p.type = type;
        // Two generators with one seed, since each draw moves a generator on and a shared one
        // would give the second call other numbers.
        Rand15 r1(7), r2(7);
        const ShadePatterns a = MakeShadePatterns(p, 75, 23, {}, r1);
        const ShadePatterns b = MakeShadePatterns(p, 75, 23, {}, r2);
        ASSERT_FALSE(a.normal.Empty());
        EXPECT_EQ(a.normal.ToRgb(), b.normal.ToRgb());
        EXPECT_EQ(a.highlighted.ToRgb(), b.highlighted.ToRgb());
    }
}

TEST(ShadePattern, PaletteRunsFromShadowThroughFaceToHighlight)
{
    SystemColours s;
    s.shadow = {0, 0, 0};
    s.face = {128, 128, 128};
    s.highlight = {255, 255, 255};
    ShadeParams p;
    p.colouring = 0;
    p.highlight = 100;
    Rand15 r;
    const ShadePatterns pat = MakeShadePatterns(p, 10, 4, s, r);
    EXPECT_EQ(pat.normal.GetPaletteColour(0), s.shadow);
    // The lower half mixes shadow and face by index / 128, so index 64 lies halfway: 128 * 64 /
    // 128 = 64.
    EXPECT_EQ(pat.normal.GetPaletteColour(64), (Rgb{64, 64, 64}));
    EXPECT_EQ(pat.normal.GetPaletteColour(127), (Rgb{127, 127, 127}));
    EXPECT_EQ(pat.normal.GetPaletteColour(128), (Rgb{128, 128, 128}));  // first step of the upper half
    EXPECT_EQ(pat.normal.GetPaletteColour(255), s.highlight);
    EXPECT_EQ(pat.highlighted.GetPaletteColour(0), s.highlight);  // 100 % toward the highlight
}

TEST(ShadePattern, GranularityZeroHasNoNoiseExceptAtTheTopOfTheRange)
{
    ShadeParams p;
    p.type = 2;  // the same value along a row
    p.granularity = 0;
    // With granularity 0 only the largest draw, 32767, still adds 1; 32766 already adds nothing.
    FixedRand low(32766), top(32767);
    const ShadePatterns quiet = MakeShadePatterns(p, 20, 10, {}, low);
    const ShadePatterns bumped = MakeShadePatterns(p, 20, 10, {}, top);
    for (int y = 0; y < 10; ++y) {
        const int r = 9 - y;  // rows count from the bottom of the picture
        // The top row y = 0 has r = 9 and gives 255 * 9 / 10 = 229; the bottom row gives 0.
        // Columns 0 and 19 must agree because this type varies only by row.
        EXPECT_EQ(quiet.normal.GetPixelByte(0, y), 255 * r / 10);
        EXPECT_EQ(quiet.normal.GetPixelByte(19, y), 255 * r / 10);
        EXPECT_EQ(bumped.normal.GetPixelByte(5, y), 255 * r / 10 + 1);
    }
    p.type = 9;  // unknown: plain noise around the face index
    const ShadePatterns plain = MakeShadePatterns(p, 20, 10, {}, low);
    EXPECT_EQ(plain.normal.GetPixelByte(3, 3), 128);
}

TEST(ShadePattern, TinyButtonsNeverDivideByZero)
{
    // Sides of 0, sizes just under the 6 by 2 minimum for a pattern, that minimum itself, and a
    // very wide strip.
    const int sizes[][2] = {{0, 0}, {0, 10}, {10, 0}, {1, 1}, {5, 30}, {30, 1}, {6, 2}, {40000, 2}};
    for (int type = 0; type <= 8; ++type)
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "type " << type << " " << s[0] << "x" << s[1]);
            ShadeParams p;
            p.type = type;
            Rand15 r;
            const ShadePatterns pat = MakeShadePatterns(p, s[0], s[1], {}, r);
            EXPECT_EQ(pat.normal.Empty(), s[0] <= 0 || s[1] <= 0);
            if (!pat.normal.Empty() && (s[0] < 6 || s[1] < 2)) {
                EXPECT_EQ(pat.normal.GetPixelByte(0, 0), 128);  // the face colour
            }
        }
}

TEST(ShadePattern, StrokesAndBandsStayInsideTheBitmap)
{
    ShadeParams p;
    p.type = 8;
    Rand15 r(3);
    const ShadePatterns strokes = MakeShadePatterns(p, 80, 24, {}, r);
    // Counts the distinct palette indices among the 1920 pixels.
    std::set<int> values;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            values.insert(strokes.normal.GetPixelByte(x, y));
    EXPECT_GT(values.size(), 20u);  // shaded, not one flat value
    p.type = 7;
    p.granularity = 0;
    FixedRand none(0);
    // Zero granularity and zero draws leave the bands without noise, so the limits 40 and 200 test
    // the band shape alone.
    const ShadePatterns bands = MakeShadePatterns(p, 60, 20, {}, none);
    // Mid height: a dark band at the right edge, a light one at the left.
    EXPECT_LT(bands.normal.GetPixelByte(59, 10), 40);
    EXPECT_GT(bands.normal.GetPixelByte(0, 10), 200);
}

}  // namespace
}  // namespace corv::controls
