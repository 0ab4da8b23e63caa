#!/usr/bin/python3
"""Draws the cross-sections whose reference impedances the solver tests store, as 24-bit bitmaps for
atlc (Debian package atlc, a finite-difference solver for arbitrary cross-sections).

Usage: make_atlc_bitmaps.py OUTDIR PIXELS_PER_H [CASE...]
Then:  atlc -s -S -d 00ff80=ER OUTDIR/CASE.bmp   (ER as printed by this script for the case)

Colours: red is the trace (+1 V), blue the pair partner (-1 V, odd mode), green ground, white air and
0x00ff80 the dielectric. Every cross-section is closed by a green box; open structures get walls
WALL heights away, far enough that the box moves the impedance by less than the tolerance of the
tests (checked by doubling WALL at the coarse grid).

Each case is described in units of H (dielectric height for microstrip, plane spacing for
stripline): the trace base W1 wide at height H1, thickness T, etched face W, pair gap S.
"""
import struct
import sys

RED, GREEN, BLUE, WHITE, DIEL = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 255, 128)
WALL = 12.0  # side walls and lid, in H, for the open (microstrip) structures

# name: kind, W1, W, T, H1, S, Er, top of the dielectric (microstrip only, in H; 1 unless coated)
CASES = {
    # thick surface microstrip, u = 1, t/h = 0.1
    "thick_surface_microstrip": ("microstrip", 1.0, 1.0, 0.1, 1.0, None, 4.4, 1.0),
    # edge-coupled thick surface microstrip, gap 0.5 h
    "coupled_surface_microstrip": ("microstrip", 1.0, 1.0, 0.1, 1.0, 0.5, 4.4, 1.0),
    # trace embedded half-way into a slab of height h
    "embedded_microstrip": ("microstrip", 1.0, 1.0, 0.1, 0.5, None, 4.0, 1.0),
    # substrate 1, trace 0.1 thick, coating 0.2 above the trace: dielectric top at 1.3
    "coated_microstrip": ("microstrip", 1.0, 1.0, 0.1, 1.0, None, 4.0, 1.3),
    # offset stripline: planes 1 apart, trace base at 0.3, 0.5 wide, 0.1 thick
    "offset_stripline": ("stripline", 0.5, 0.5, 0.1, 0.3, None, 4.0, 1.0),
}


def write_bmp(path, pixels, width, height):
    row_bytes = (3 * width + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bitmaps are stored bottom row first
        row = bytearray()
        for x in range(width):
            r, g, b = pixels[y][x]
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - 3 * width)
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def draw(case, n):
    kind, w1, w, t, h1, s, er, top = case
    px = lambda v: int(round(v * n))
    if kind == "stripline":
        width = px(2 * WALL * 0.5 + w1)  # planes 1 apart: walls 6 H away are far beyond the fringe field
        height = px(1.0) + 2
        ground_rows = {0, height - 1}
        y_of = lambda v: height - 2 - px(v)  # row holding height v above the lower plane
    else:
        width = px(2 * WALL + w1 + (s or 0) + w1)
        height = px(WALL) + 2
        ground_rows = {0, height - 1}
        y_of = lambda v: height - 2 - px(v)
    pix = [[WHITE] * width for _ in range(height)]
    for y in range(height):
        pix[y][0] = pix[y][width - 1] = GREEN
    for y in ground_rows:
        pix[y] = [GREEN] * width
    if kind == "microstrip":
        for y in range(y_of(top) + 1, height - 1):
            for x in range(1, width - 1):
                pix[y][x] = DIEL
    else:
        for y in range(1, height - 1):
            for x in range(1, width - 1):
                pix[y][x] = DIEL

    def trace(x0, colour):
        # trapezoid W1 wide at its base, W at its top, T thick, base at height h1
        rows = max(1, px(t))
        for k in range(rows):
            frac = (k + 0.5) / rows
            wk = w1 + (w - w1) * frac
            left = x0 + (w1 - wk) / 2
            y = y_of(h1) - k
            for x in range(px(left), px(left + wk)):
                pix[y][x] = colour

    centre = width / 2 / n
    if s is None:
        trace(centre - w1 / 2, RED)
    else:
        trace(centre + s / 2, RED)
        trace(centre - s / 2 - w1, BLUE)
    return pix, width, height, er


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    names = sys.argv[3:] or list(CASES)
    for name in names:
        pix, width, height, er = draw(CASES[name], n)
        write_bmp(f"{out}/{name}.bmp", pix, width, height)
        print(f"{name} {width}x{height} Er={er}")


if __name__ == "__main__":
    main()
