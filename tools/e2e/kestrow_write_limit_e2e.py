"""Kestrow under a file-size limit, as `ulimit -f` in the shell that starts it sets one: the program's own process,
with SIGXFSZ as the shell leaves it (its default action ends a process that writes past the limit). Its debug log
has already reached the limit when the operator presses Start on a Qualcomm module: the run's first log line
cannot be written, which the program tells in a box while the download goes on; the download passes, the program
goes on, and the log keeps what it held.
"""

import os
import signal
import subprocess
import sys

import harness
import kestrow_e2e

LIMIT_BLOCKS = 4  # the shell's `ulimit -f` counts blocks of 512 bytes
LIMIT = LIMIT_BLOCKS * 512


def under_limit(argv):
    """argv run by a shell that sets the limit first and then becomes the program (same process)."""
    return ["/bin/sh", "-c", 'ulimit -f %d && exec "$@"' % LIMIT_BLOCKS, "sh"] + list(argv)


def test(build_dir):
    # What the program is started with: SIGXFSZ not ignored (bit 25 of the ignored set), the limit in force.
    status = subprocess.run(under_limit(["grep", "-E", "^SigIgn", "/proc/self/status"]), capture_output=True,
                            text=True, check=True).stdout
    ignored = int(status.split()[1], 16)
    kestrow_e2e.check(not ignored & (1 << (signal.SIGXFSZ - 1)), "SIGXFSZ is at its default when the program starts")

    with harness.Room("kestrow-write-limit", build_dir) as room:
        sim = room.modem_sim("--at", "none", "--device", "dmss")
        ram, partition, images = kestrow_e2e.dmss_package(os.path.join(room.work, "fw"))
        log = os.path.join(room.work, "Debug_Log_File.log")
        held = b"an earlier run's lines\n".ljust(LIMIT - 1, b".") + b"\n"
        with open(log, "wb") as f:
            f.write(held)
        with open(os.path.join(room.work, "MainConfig.ini"), "w") as f:
            f.write("[Main]\nScat_Cfg_File_Path=%s\nCom_Main=%d\n" % (os.path.join(room.work, "fw", "amss.mbn"),
                                                                      kestrow_e2e.COM))
        app = room.start(under_limit([room.binary("kestrow/frontend/ui/Kestrow")]),
                         env={"CORV_PORT_COM%d" % kestrow_e2e.COM: sim.ports["dmss"]}, name="Kestrow")
        window = room.window(name="^Kestrow_V", pid=app.pid)
        kestrow_e2e.press_start(room, window)

        # The box that tells the log cannot be written; the download goes on behind it.
        box = room.window(name="^Kestrow$", pid=app.pid)
        sim.wait_line(r"^dmss: dmss-image-4-")
        kestrow_e2e.check(kestrow_e2e.read(os.path.join(sim.out_dir, "dmss-ram.bin")) == ram, "the programmer in RAM")
        written = sorted(kestrow_e2e.read(p) for p in
                         [os.path.join(sim.out_dir, n) for n in os.listdir(sim.out_dir) if n.startswith("dmss-image-")])
        kestrow_e2e.check(written == sorted(images.values()), "the four images in flash, byte for byte")
        room.key(box, "Return")
        room.window(name="^Kestrow$", pid=app.pid, gone=True)
        room.wait_look(window, kestrow_e2e.at(room, window, kestrow_e2e.STATUS),
                       lambda p: kestrow_e2e.coloured_text(p, True) > 30, "the blue PASS text")
        kestrow_e2e.check(app.alive(), "Kestrow still runs after its writes past the limit")
        kestrow_e2e.check(kestrow_e2e.read(log) == held, "the log keeps what it held, no piece of a line added")
        app.kill()


if __name__ == "__main__":
    sys.exit(harness.main(test))
