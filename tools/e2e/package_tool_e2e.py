"""The package tool as its user goes: choose the BIN file and its MD5 text file in the file dialog, check them,
take the proposed package path and generate. The package on disk is read back here with this test's own code: the
66-byte header (magic, CRC-16, name, length) and the BIN file's bytes after it, unchanged."""

import hashlib
import os
import struct
import sys

import harness

CAPTION = "^CorvFOTA Package Tool$"

# Places in the dialog at its default size (no window manager: the dialog sits at 0,0 undecorated).
BIN_CHOOSE = (583, 50)
MD5_CHOOSE = (583, 123)
CHECK = (560, 169)
GENERATE = (556, 288)

# Longer than 65501 bytes: the CRC's 16-bit byte count then covers only a prefix of name, length and data.
BIN_SIZE = 70001


def crc16_xmodem(data):
    """Bit by bit: polynomial 0x1021, initial value 0, no reflection, no final XOR."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def choose_file(room, app, button, window, path):
    room.click(window, *button)
    dialog = room.window(name="^Open$", pid=app.pid)
    room.type(dialog, path)
    room.key(dialog, "Return")
    room.window(name="^Open$", pid=app.pid, gone=True)


def answer_message(room, app, main):
    """Waits for the dialog's message box (a second window with its caption) and closes it with Return."""
    box = room.wait_until(lambda: [w for w in room.windows(CAPTION, app.pid) if w != main], what="the message box")[0]
    room.key(box, "Return")
    room.wait_until(lambda: room.windows(CAPTION, app.pid) == [main], what="the message box to close")


def test(build_dir):
    with harness.Room("package-tool", build_dir) as room:
        folder = os.path.join(room.work, "firmware")
        os.makedirs(folder)
        bin_path = os.path.join(folder, "fw.v2.bin")
        data = os.urandom(BIN_SIZE)
        with open(bin_path, "wb") as f:
            f.write(data)
        md5_path = os.path.join(folder, "fw.v2.md5")
        with open(md5_path, "w") as f:
            f.write(hashlib.md5(data).hexdigest() + "\n")

        app = room.start([room.binary("fota/CorvFOTAPackageTool")])
        main = room.window(name=CAPTION, pid=app.pid)
        choose_file(room, app, BIN_CHOOSE, main, bin_path)
        choose_file(room, app, MD5_CHOOSE, main, md5_path)
        room.click(main, *CHECK)
        answer_message(room, app, main)

        package_path = os.path.join(folder, "fw.v2_package.bin")
        if os.path.exists(package_path):
            raise harness.E2EError("a package exists before Generate")
        room.click(main, *GENERATE)
        answer_message(room, app, main)
        package = room.wait_file(package_path)
        with open(bin_path, "rb") as f:
            if f.read() != data:
                raise harness.E2EError("the BIN file changed")

        if len(package) != 66 + BIN_SIZE:
            raise harness.E2EError("package of %d bytes for %d bytes of data" % (len(package), BIN_SIZE))
        magic, crc, name, length = struct.unpack("<30sH30sI", package[:66])
        if magic != b"CorvFOTAPackageV0.1".ljust(30, b"\0"):
            raise harness.E2EError("magic %r" % magic)
        if name != b"fw.v2".ljust(30, b"\0") or length != BIN_SIZE:
            raise harness.E2EError("name %r, length %d" % (name, length))
        covered = package[32:][:(34 + BIN_SIZE) % 65536]
        if crc != crc16_xmodem(covered):
            raise harness.E2EError("CRC %04X, computed %04X" % (crc, crc16_xmodem(covered)))
        if package[66:] != data:
            raise harness.E2EError("the data after the header differs from the BIN file")

        # The program is its dialog: Escape closes both.
        room.key(main, "Escape")
        app.wait_exit()


if __name__ == "__main__":
    sys.exit(harness.main(test))
