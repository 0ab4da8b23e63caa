"""Kestrow flashes two simulated modules as an operator does: the firmware file and the port are those its
MainConfig.ini names (as Kestrow left them last time), the operator presses Start and waits for the result.

- A Qualcomm module on the DMSS download: it re-enumerates at every restart (into its boot loader, into the
  RAM programmer, back into its firmware) and ends up holding the programmer in RAM, the partition table and
  the four images of the package, byte for byte.
- An RDA chip: the RAM-run loader goes into its RAM, the firmware into its flash, byte for byte, and the loader's
  own check of the flash passes.
"""

import glob
import os
import random
import struct
import subprocess
import sys

import harness

COM = 240

# Kestrow's Start button, the status line and the elapsed seconds, from the window's bottom right corner: the
# page's right column holds them there, above the status bar, whatever the window's width (no window manager:
# the window sits at 0,0 undecorated).
START = (-201, -54)
STATUS = (-706, -104, 500, 22)  # the status line: blue text on PASS, red on ERROR
ELAPSED = (-98, -104, 80, 22)  # the elapsed seconds beside it: empty until a run starts


def at(room, window, place):
    """A place given from the window's bottom right corner, inside the window as it is now."""
    _, _, width, height = room.geometry(window)
    return (width + place[0], height + place[1]) + tuple(place[2:])


def coloured_text(pixels, blue):
    if blue:
        return sum(1 for r, g, b in pixels if b > 170 and r < 80 and g < 80)
    return sum(1 for r, g, b in pixels if r > 170 and g < 80 and b < 80)


def random_bytes(n, seed):
    rng = random.Random(seed)
    data = bytearray(rng.getrandbits(8) for _ in range(n))
    # Plenty of flag and escape bytes, so the framing is exercised everywhere.
    for i in range(0, n, 7):
        data[i] = 0x7E if (i // 7) % 2 else 0x7D
    return bytes(data)


def programmer_hex(path, seed):
    """A RAM programmer as srec_cat writes it: two segments with a gap, and a start address. Returns the RAM the
    module should hold from the first address on (the gap zero-filled)."""
    first, second = random_bytes(5000, seed), random_bytes(3000, seed + 1)
    with open(path + ".a.bin", "wb") as f:
        f.write(first)
    with open(path + ".b.bin", "wb") as f:
        f.write(second)
    subprocess.run(["srec_cat", path + ".a.bin", "-binary", "-offset", "0x2A000000", path + ".b.bin", "-binary",
                    "-offset", "0x2A010000", "-execution-start-address", "0x2A000000", "-o", path, "-intel"],
                   check=True)
    os.remove(path + ".a.bin")
    os.remove(path + ".b.bin")
    return first + bytes(0x10000 - len(first)) + second


def dmss_package(folder):
    """The files of a DMSS package of chip type 6695 and what the module should end up holding."""
    os.makedirs(folder)
    ram = programmer_hex(os.path.join(folder, "ENPRG6695.hex"), 10)
    programmer_hex(os.path.join(folder, "NPRG6695.hex"), 20)
    partition = random_bytes(300, 30)
    with open(os.path.join(folder, "partition.mbn"), "wb") as f:
        f.write(partition)
    images = {}
    for seed, (name, size) in enumerate((("dbl.mbn", 3000), ("fsbl.mbn", 2048), ("osbl.mbn", 5000),
                                         ("amss.mbn", 60000)), start=40):
        images[name] = random_bytes(size, seed)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(images[name])
    return ram, partition, images


def lod_text(phases, eol="\n", header="#$MODE=FLSH_SPI32M", trailer="#checksum=1"):
    """A .lod file as the chip maker's tools write it: "#" header lines, per phase an "@" address line and
    one word a line in 8 hex digits, and a closing "#" line."""
    lines = []
    if header:
        lines += ["#Built by the chip maker's linker", header]
    for address, words in phases:
        lines.append("@%08x" % address)
        lines += ["%08x" % w for w in words]
    if trailer:
        lines.append(trailer)
    return eol.join(lines) + eol


def random_words(n, seed):
    rng = random.Random(seed)
    return [rng.getrandbits(32) for _ in range(n)]


def read_or_empty(path):
    try:
        return read(path)
    except OSError:
        return b""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(condition, text):
    if not condition:
        raise harness.E2EError(text)


def run_kestrow(room, sim_port, firmware, extra_main=""):
    """Starts Kestrow in the room's working folder on this firmware file and port, presses Start; returns the
    process and its window."""
    with open(os.path.join(room.work, "MainConfig.ini"), "w") as f:
        f.write("[Main]\nScat_Cfg_File_Path=%s\nCom_Main=%d\n%s" % (firmware, COM, extra_main))
    app = room.start([room.binary("kestrow/frontend/ui/Kestrow")], env={"CORV_PORT_COM%d" % COM: sim_port})
    window = room.window(name="^Kestrow", pid=app.pid)
    return app, window


def press_start(room, window):
    """Presses Start until a run shows its elapsed seconds: a click that comes while the page is still loading
    the firmware files is lost, as a user's would be, and the user presses again."""
    for _ in range(6):
        room.click(window, *at(room, window, START))
        try:
            room.wait_look(window, at(room, window, ELAPSED),
                           lambda p: sum(1 for r, g, b in p if r < 100 and g < 100 and b < 100) > 5,
                           "the elapsed seconds of a started run", timeout=10)
            return
        except harness.E2EError:
            pass
    raise harness.E2EError("Start never started a run")


def test(build_dir):
    with harness.Room("kestrow", build_dir) as room:
        # The Qualcomm module.
        sim = room.modem_sim("--at", "none", "--device", "dmss")
        ram, partition, images = dmss_package(os.path.join(room.work, "fw"))
        app, window = run_kestrow(room, sim.ports["dmss"], os.path.join(room.work, "fw", "amss.mbn"))
        press_start(room, window)
        for stage in ("restarted into its boot loader", "restarted into the RAM programmer", "reset into its firmware"):
            sim.wait_line(r"^dmss: %s$" % stage)
        sim.wait_line(r"^dmss: dmss-image-4-")
        check(read(os.path.join(sim.out_dir, "dmss-ram.bin")) == ram, "the programmer in the module's RAM")
        check(read(os.path.join(sim.out_dir, "dmss-partition.bin")) == partition, "the partition table")
        written = sorted(read(p) for p in glob.glob(os.path.join(sim.out_dir, "dmss-image-*.bin")))
        check(written == sorted(images.values()), "the four images in flash, byte for byte")
        room.wait_look(window, at(room, window, STATUS), lambda p: coloured_text(p, True) > 30, "the blue PASS text")
        check(not coloured_text(room.pixels(window, *at(room, window, STATUS)), False), "no red in the status line")
        app.kill()

        # The RDA chip: the firmware's phases, one of them full of the bytes the frames escape.
        rda = room.modem_sim("--at", "none", "--device", "rda")
        escape_heavy = [int.from_bytes(bytes((0x11, 0x13, 0x5C, 0xAD)[(i + k) % 4] for k in range(4)), "little")
                        for i in range(3000)]
        phases = [(0x08000000, random_words(20000, 1)), (0x08040000, escape_heavy), (0x08050000, random_words(9, 3))]
        os.makedirs(os.path.join(room.work, "ramrun"))
        with open(os.path.join(room.work, "fw", "8955.lod"), "w", newline="") as f:
            f.write(lod_text(phases))
        with open(os.path.join(room.work, "ramrun", "flsh_spi32m_ramrun.lod"), "w", newline="") as f:
            f.write(lod_text([(0x81C10000, random_words(2500, 11)), (0x81C20000, random_words(40, 12))], "\r\n",
                             "#ramrun"))
        with open(os.path.join(room.work, "Params_Main.ini"), "w") as f:
            f.write("[FLSH_SPI32M]\nramrun=flsh_spi32m_ramrun\n")
        app, window = run_kestrow(room, rda.links["rda"], os.path.join(room.work, "fw", "8955.lod"), "BR_Main=1\n")
        press_start(room, window)
        rda.wait_line(r"^rda: loader ended$")
        # The simulator writes the flash out whenever the transfer rests for a moment (on a busy machine, also
        # midway); the last writing is the one after the loader ended.
        rda.wait_line(r"^rda: rda-flash\.bin", start=rda.lines().index("rda: loader ended") + 1)
        flash = read(os.path.join(rda.out_dir, "rda-flash.bin"))
        for address, words in phases:
            offset = address & 0xFFFFFF
            expected = b"".join(struct.pack("<I", w) for w in words)
            check(flash[offset:offset + len(expected)] == expected, "the phase at %08x in flash" % address)
        check(any(line == "rda: flash check passed" for line in rda.lines()), "the loader's flash check passed")
        check(not any("protocol violation" in line for line in rda.lines()), "the loader's rules were kept")
        room.wait_look(window, at(room, window, STATUS), lambda p: coloured_text(p, True) > 30, "the blue PASS text")

if __name__ == "__main__":
    sys.exit(harness.main(test))
