"""Trelvik calculates a symmetrical stripline as its user does: the structure's toolbar button, the dimensions and a
note typed into the form, "Press to Calculate", the result shown, Ctrl+S and a file name in the save dialog. The
.Zo file is read back with this test's own reader, and the impedance in it is compared with the exact conformal
mapping of a flat strip centred between two planes, the delay with the one a dielectric of that constant gives."""

import math
import os
import struct
import sys

import harness

# Places in the main frame at its default size (no window manager: the frame is centred, undecorated).
STRIPLINE_BUTTON = (195, 43)
H_EDIT, W_EDIT, W1_EDIT, T_EDIT, ER_EDIT = (552, 80), (552, 110), (552, 139), (552, 168), (552, 196)
NOTES = (168, 324)
CALCULATE = (473, 250)
SPLASH_AREA = (420, 120, 60, 20)  # blue while the splash screen covers the frame
ZO_SHOWN = (500, 339, 95, 16)  # inside the impedance edit, at the bottom right under Calculate

STRIPLINE = 3  # the structure's index in the document
FIELDS, STRUCTURES = 14, 15
# The form takes only dimensions above zero, in at most 9 characters: the thinnest trace it takes.
H, W, T, ER = 1.0, 0.5, 1e-7, 4.0
NOTE = "e2e stripline"
C = 2.997925e8  # the speed of light as the calculator takes it
TOLERANCE = 0.005


def ellipk(k):
    """Complete elliptic integral of the first kind K(k), by the arithmetic-geometric mean."""
    a, b = 1.0, math.sqrt(1.0 - k * k)
    while abs(a - b) > 1e-15 * a:
        a, b = (a + b) / 2.0, math.sqrt(a * b)
    return math.pi / (2.0 * a)


def stripline_zo(h, w, er):
    """Zero-thickness strip of width w centred between planes h apart: Z = eta0 / (4 sqrt(er)) K(k) / K(k'),
    k = sech(pi w / 2h)."""
    x = math.pi * w / (2.0 * h)
    k, kp = 1.0 / math.cosh(x), math.tanh(x)
    eta0 = 4e-7 * math.pi * C
    return eta0 / (4.0 * math.sqrt(er)) * ellipk(k) / ellipk(kp)


def read_zo(data):
    """Version, structure index and the 210 texts of a .Zo file (version 200)."""
    version, structure = struct.unpack_from("<Ii", data, 0)
    at, texts = 8, []
    for _ in range(FIELDS * STRUCTURES):
        n = data[at]
        at += 1
        if n == 0xFF:
            n = struct.unpack_from("<H", data, at)[0]
            at += 2
            if n == 0xFFFF:
                n = struct.unpack_from("<I", data, at)[0]
                at += 4
        texts.append(data[at:at + n].decode("latin-1"))
        at += n
    if at != len(data):
        raise harness.E2EError("%d bytes after the last text of the .Zo file" % (len(data) - at))
    return version, structure, texts


def dark(pixels):
    return sum(1 for p in pixels if max(p) < 100)


def test(build_dir):
    with harness.Room("trelvik", build_dir) as room:
        app = room.start([room.binary("trelvik/ui/Trelvik")])
        frame = room.window(name="^Untitled - Trelvik", pid=app.pid)
        # The splash screen lies over the frame for a while, and a click on it only closes it: wait until it went.
        room.wait_look(frame, SPLASH_AREA, lambda p: not any(b > r + 60 for r, g, b in p), "the splash screen to go")
        room.click(frame, *STRIPLINE_BUTTON)
        for place, value in ((H_EDIT, H), (W_EDIT, W), (W1_EDIT, W), (T_EDIT, T), (ER_EDIT, ER)):
            room.click(frame, *place)
            room.key(frame, "ctrl+a")
            room.type(frame, ("%.9f" % value).rstrip("0").rstrip("."))
        room.click(frame, *NOTES)
        room.type(frame, NOTE)
        if dark(room.pixels(frame, *ZO_SHOWN)):
            raise harness.E2EError("an impedance shows before the calculation")
        room.click(frame, *CALCULATE)
        room.wait_look(frame, ZO_SHOWN, lambda p: dark(p) > 10, "the impedance to show")

        path = os.path.join(room.work, "stripline.Zo")
        room.key(frame, "ctrl+s")
        # The desktop's save dialog: its name field has the focus, holding a proposal the typed path replaces.
        dialog = room.window(name="(?i)^save", pid=app.pid)
        room.key(dialog, "ctrl+a")
        room.type(dialog, path)
        room.key(dialog, "Return")
        room.window(name="^stripline.Zo - Trelvik", pid=app.pid)
        version, structure, texts = read_zo(room.wait_file(path))

        def field(f):
            return texts[f * STRUCTURES + STRIPLINE]

        if (version, structure) != (200, STRIPLINE):
            raise harness.E2EError("version %d, structure %d" % (version, structure))
        typed = [field(f) for f in range(5)]
        if [float(t) for t in typed] != [H, W, W, T, ER] or field(5) != NOTE:
            raise harness.E2EError("the file holds the dimensions %s and the note %r" % (typed, field(5)))
        expected = stripline_zo(H, W, ER)
        zo = float(field(6))
        if abs(zo - expected) > TOLERANCE * expected or field(6) != "%.2f" % zo:
            raise harness.E2EError("Zo %r, the closed form gives %.2f" % (field(6), expected))
        if field(7) != "%.2f" % (1000.0 * math.sqrt(ER) / C * 1e9):
            raise harness.E2EError("delay %r ps/m" % field(7))
        others = [t for i, t in enumerate(texts) if i % STRUCTURES != STRIPLINE and t]
        if others:
            raise harness.E2EError("other structures hold texts: %s" % others)


if __name__ == "__main__":
    sys.exit(harness.main(test))
