"""Pellam writes a firmware file to a module: the operator picks the simulated module's COM number in the first
row (the file comes from Config.ini, as Pellam left it last time) and presses "Start the SW upgrade"; the row
turns to a green PASS, and the module holds the file byte for byte."""

import os
import sys

import harness

COM = 250  # above every port the machine has, so it is the last entry of the row's list

# Places in Pellam's window at its default size (no window manager: the window sits at 0,0 undecorated).
ROW1_COM = (104, 54)
ROW1_STATUS = (740, 40, 190, 30)
START = (796, 526)
START_FACE = (700, 513, 60, 4)  # a strip of the button's face above its label, lighter under the pointer


def green_text(pixels):
    return sum(1 for r, g, b in pixels if g > 90 and r < 80 and b < 80)


def test(build_dir):
    with harness.Room("pellam", build_dir) as room:
        sim = room.modem_sim("--at", "none", "--device", "pellam")
        firmware = os.path.join(room.work, "update.bin")
        data = os.urandom(48 * 1024 + 77)  # a last block shorter than the others
        with open(firmware, "wb") as f:
            f.write(data)
        with open(os.path.join(room.work, "Config.ini"), "w") as f:
            f.write("[Main]\nBinFilePath=%s\n" % firmware)

        app = room.start([room.binary("fota/Pellam")], env={"CORV_PORT_COM%d" % COM: sim.links["pellam"]})
        window = room.window(name="^CorvFOTA", pid=app.pid)
        # The row's list opens on a click; Escape closes it with the list focused, End picks its last entry.
        room.click(window, *ROW1_COM)
        room.key(window, "Escape")
        room.key(window, "End")
        if green_text(room.pixels(window, *ROW1_STATUS)):
            raise harness.E2EError("the row shows a result before it ran")
        room.hover(window, *START, START_FACE, what="the Start button lit under the pointer")
        room.click(window, *START)

        sim.wait_line(r"^pellam: run new software")
        written = sim.wait_line(r"^pellam: pellam-image\.bin %d bytes" % len(data))
        del written
        with open(os.path.join(sim.out_dir, "pellam-image.bin"), "rb") as f:
            if f.read() != data:
                raise harness.E2EError("the module holds other bytes than the file")
        room.wait_until(lambda: green_text(room.pixels(window, *ROW1_STATUS)) > 20, what="the row's green PASS")


if __name__ == "__main__":
    sys.exit(harness.main(test))
