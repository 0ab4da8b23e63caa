#!/usr/bin/python3
"""Computes the atlc reference impedances stored in trelvik/solvers/tests/strip_solver_test.cpp.

atlc's finite-difference result converges slowly with the grid (error about h^1.4 next to the
conductor edges) and depends on the green box that closes an open structure. So each reference is
  Z = Richardson limit of the grid series n = 20, 40, 80 pixels per H with walls 6 H away
    + box correction: Z(walls 24 H) - Z(walls 6 H) + (Z(24) - Z(12)) / 3 at n = 10, the last term
      extrapolating the 1/wall^2 fall-off of the box's effect to walls at infinity.
Stripline cases need no box correction (their fields decay exponentially along the planes) and use
the series n = 80, 160, 320.

Usage: atlc_references.py WORKDIR [CASE...]   (needs atlc on the PATH; several minutes per case)
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_atlc_bitmaps as mk  # noqa: E402


def run(workdir, name, n, wall):
    mk.WALL = wall
    pix, width, height, er = mk.draw(mk.CASES[name], n)
    path = os.path.join(workdir, f"{name}_{n}_{int(wall)}.bmp")
    mk.write_bmp(path, pix, width, height)
    out = subprocess.run(["atlc", "-s", "-S", "-c", "1e-6", "-d", f"00ff80={er}", path],
                         check=True, capture_output=True, text=True).stdout
    key = "Zdiff" if mk.CASES[name][5] is not None else "Zo"
    return float(re.search(key + r"=\s*([0-9.]+)", out).group(1))


def richardson(coarse, mid, fine):
    ratio = (coarse - mid) / (mid - fine)
    return fine - (mid - fine) / (ratio - 1.0), ratio


def main():
    workdir = sys.argv[1]
    names = sys.argv[2:] or list(mk.CASES)
    for name in names:
        if mk.CASES[name][0] == "stripline":
            series = [run(workdir, name, n, 6.0) for n in (80, 160, 320)]
            z, ratio = richardson(*series)
            print(f"{name}: series {series} ratio {ratio:.2f} reference {z:.3f}", flush=True)
            continue
        series = [run(workdir, name, n, 6.0) for n in (20, 40, 80)]
        limit, ratio = richardson(*series)
        walls = [run(workdir, name, 10, w) for w in (6.0, 12.0, 24.0)]
        box = walls[2] - walls[0] + (walls[2] - walls[1]) / 3.0
        print(f"{name}: series {series} ratio {ratio:.2f} limit {limit:.3f} walls {walls} "
              f"box {box:+.3f} reference {limit + box:.3f}", flush=True)


if __name__ == "__main__":
    main()
