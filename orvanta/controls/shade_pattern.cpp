/*
 * Paints 8-bit button backgrounds as brightness values that index a colour ramp. The palette is
 * built first and tinted, then one shape writes each pixel as a byte from 0 (shadow) to 255
 * (highlight) with random noise on top. The shapes scale themselves so that shape plus noise fits
 * into that byte. The hovered pattern is a copy made at the end with a changed palette, so both
 * have the same grain. The number and order of draws from the generator decide the picture for a
 * given seed.
 */
#include "orvanta/controls/shade_pattern.h"

#include <algorithm>

namespace corv::controls {

namespace {

Rgb Mix(Rgb a, Rgb b, int i, int of)
{
    auto m = [i, of](int x, int y) { return static_cast<std::uint8_t>((x * (of - i) + y * i) / of); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Entry 0 is the shadow colour and entry 255 the highlight. The first loop ends on the face colour
// at 128, and the second then overwrites that entry with its first step toward the highlight, so
// the order of the loops matters.
void MakePalette(CDib& dib, const SystemColours& colours)
{
    for (int i = 0; i <= 128; ++i) {
        const Rgb c = Mix(colours.shadow, colours.face, i, 128);
        dib.SetPaletteIndex(i, c.r, c.g, c.b);
    }
    for (int k = 1; k <= 128; ++k) {
        const Rgb c = Mix(colours.face, colours.highlight, k, 128);
        dib.SetPaletteIndex(127 + k, c.r, c.g, c.b);
    }
}

int Cube(int v) { return v * v * v; }

}  // namespace

ShadePatterns MakeShadePatterns(const ShadeParams& params, int w, int h, const SystemColours& colours, Rand15& rng)
{
    ShadePatterns out;
    // The size is tested before Create, so an empty button never reaches it; on either failure the
    // caller gets the patterns without any painting.
    if (w <= 0 || h <= 0 || !out.normal.Create(w, h, 8))
        return out;
    CDib& dib = out.normal;
    MakePalette(dib, colours);
    dib.BlendPalette(params.colour, params.colouring);

    const int g = params.granularity;
    const int m = 2 * g >= 1 ? 2 * g : 1;
    // With a granularity of 8, m is 16 and b is 2047, so a draw divided by b gives 0 to 16 and
    // noise() gives -8 to 8. Both m and b are kept at 1 or more because they are divisors.
    const int b = std::max(1, 32767 / m);
    auto noise = [&] { return rng.Next() / b - g; };
    std::uint8_t* pixels = dib.GetPixels();
    const int stride = dib.GetRowBytes();
    auto at = [&](int x, int r) -> std::uint8_t& { return pixels[static_cast<std::size_t>(r) * stride + x]; };
    auto put = [&](int x, int r, int v) { at(x, r) = static_cast<std::uint8_t>(v); };

    // Every shape divides by the width or the height, and the edge bands by w / 6 and h * h / 4: a button
    // smaller than that shows its face colour.
    if (w < 6 || h < 2) {
        dib.Fill(128);
    } else {
        switch (params.type) {
        case 1: {
            // Two ramps share what the noise leaves free: at granularity 8 each spans 119, and 119
            // + 119 + 8 + 8 is 254.
            const int e = (255 - 2 * g) / 2;
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    put(x, r, e * r / h + e * (w - x) / w + g + noise());
            break;
        }
        case 2: {
            const int e = 255 - 2 * g;
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    put(x, r, g + e * r / h + noise());
            break;
        }
        case 3: {
            const int e = 255 - 2 * g;
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    put(x, r, e * (w - x) / w + g + noise());
            break;
        }
        case 4:
        case 7: {
            // Type 7 leaves room for the noise twice, because its body gets noise here and once
            // more after the edge bands.
            const int d = params.type == 4 ? 128 - g : (64 - g) * 2;
            for (int r = 0; r < h; ++r) {
                // gg starts at -127, and its cube over 16384 runs from -125 to about 125: nearly
                // flat in the middle rows, steep at the ends.
                const int gg = 255 * r / h - 127;
                for (int x = 0; x < w; ++x)
                    put(x, r, ((Cube(gg) / 16384) * d) / 128 + 128 + noise());
            }
            if (params.type == 7) {
                const int f = std::min(w / 6, 16);
                for (int r = 0; r < h; ++r) {
                    // j is a parabola over the rows. With w = 96 and h = 20, f is 16 and j is 48
                    // in row 0 but 32 in row 10, so the edge bands are widest at half height.
                    const int j = (f * r - f * (h / 2)) * (r - h / 2) / (h * h / 4) - f + w / 2;
                    for (int x = 0; x < w; ++x) {
                        const int dx = x - w / 2;
                        if (dx > j)
                            put(x, r, g + 128 * (w - x) / f);
                        if (j + dx < 0)
                            put(x, r, (255 - g) - 128 * x / f);
                    }
                    for (int x = 0; x < w; ++x)
                        put(x, r, at(x, r) + noise());
                }
            }
            break;
        }
        case 5: {
            const int d = 128 - g;
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const int f = 255 * (w - x) / w - 127;
                    put(x, r, (d * (Cube(f) / 16384)) / 128 + 128 + noise());
                }
            break;
        }
        case 6:
            for (int r = 0; r < h; ++r) {
                const int hh = 255 * r / h - 127;
                for (int x = 0; x < w; ++x) {
                    const int i = 255 * (w - x) / w - 127;
                    int j = ((Cube(hh) / 16384 + Cube(i) / 16384) * (128 - g)) / 128 + 128;
                    // The two cubes together can reach 250, beyond the byte range; clamping to g
                    // and 255 - g leaves just enough room for the noise.
                    j = std::min(std::max(j, g), 255 - g);
                    put(x, r, j + noise());
                }
            }
            break;
        case 8: {
            dib.Fill(0);
            const int perX = std::max(1, 32767 / w);
            const int perY = std::max(1, 32767 / h);
            const int perL = std::max(1, 32767 / std::min(w, h));
            for (int n = 0; n < 200; ++n) {
                const int x0 = rng.Next() / perX;
                const int y0 = rng.Next() / perY;
                const int len = rng.Next() / perL;
                const auto v = static_cast<std::uint8_t>(rng.Next() / 819);
                for (int i = 0; i < len / 2; ++i) {
                    if (x0 - i > 0 && y0 + i < h)
                        dib.SetPixelByte(x0 - i, y0 + i, v);
                    if (x0 + i < w && y0 - i > 0)
                        dib.SetPixelByte(w - x0 + i, y0 - i, v);
                }
            }
            // 40 is the largest stroke value (32767 / 819), so at granularity 8 the sum is at most
            // 40 + 99 + 99 + 16 = 254.
            const int gg = (255 - 2 * g - 40) / 2;
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    put(x, r, at(x, r) + gg * r / h + gg * (w - x) / w + rng.Next() / b);
            break;
        }
        default:
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    put(x, r, 128 + noise());
            break;
        }
    }

    // Only the palette of the copy changes; its pixels stay those of the normal pattern.
    out.highlighted.CopyFrom(out.normal);
    out.highlighted.BlendPalette(colours.highlight, params.highlight);
    return out;
}

}  // namespace corv::controls
