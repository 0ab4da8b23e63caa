"""The package tool under a file-size limit (ulimit -f): the program is started with the limit set and the
signal of a write past it at its default (the program's own start is what ignores it). Generate writes a package
larger than the limit: the write fails, a box tells it with the reason (two lines, taller than the one-line box of
a check), no package and no temporary file are left, and the program goes on: a check answers, Escape ends it
as it ends without a limit."""

import hashlib
import os
import signal
import sys

import harness
import package_tool_e2e as tool

LIMIT = 64 * 1024
BIN_SIZE = 200000


def ignored_signals(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("SigIgn:"):
                return int(line.split()[1], 16)
    raise harness.E2EError("no SigIgn line for process %d" % pid)


def box_after(room, app, main, action):
    """Does `action`, waits for the dialog's message box and returns its height; closes it with Return."""
    action()
    box = room.wait_until(lambda: [w for w in room.windows(tool.CAPTION, app.pid) if w != main],
                          what="the message box")[0]
    height = room.geometry(box)[3]
    room.key(box, "Return")
    room.wait_until(lambda: room.windows(tool.CAPTION, app.pid) == [main], what="the message box to close")
    return height


def test(build_dir):
    with harness.Room("package-tool-file-limit", build_dir) as room:
        folder = os.path.join(room.work, "firmware")
        os.makedirs(folder)
        bin_path = os.path.join(folder, "fw.bin")
        data = os.urandom(BIN_SIZE)
        with open(bin_path, "wb") as f:
            f.write(data)
        md5_path = os.path.join(folder, "fw.md5")
        with open(md5_path, "w") as f:
            f.write(hashlib.md5(data).hexdigest() + "\n")

        # prlimit sets the limit and starts the program in its place; the child is started with every signal at
        # its default (this Python ignores SIGXFSZ itself, and gives the child the default back).
        if signal.getsignal(signal.SIGXFSZ) not in (signal.SIG_IGN, signal.SIG_DFL):
            raise harness.E2EError("the test's own SIGXFSZ handler is unexpected")
        app = room.start(["prlimit", "--fsize=%d" % LIMIT, "--", room.binary("fota/CorvFOTAPackageTool")])
        main = room.window(name=tool.CAPTION, pid=app.pid)
        with open("/proc/%d/limits" % app.pid) as f:
            if not any(line.startswith("Max file size") and str(LIMIT) in line for line in f):
                raise harness.E2EError("the program runs without the file-size limit")
        if not ignored_signals(app.pid) & (1 << (signal.SIGXFSZ - 1)):
            raise harness.E2EError("the program does not ignore SIGXFSZ: a write past the limit would end it")

        tool.choose_file(room, app, tool.BIN_CHOOSE, main, bin_path)
        tool.choose_file(room, app, tool.MD5_CHOOSE, main, md5_path)
        failed = box_after(room, app, main, lambda: room.click(main, *tool.GENERATE))
        if not app.alive():
            raise harness.E2EError("the program ended at the file-size limit (exit %s)" % app.proc.poll())
        left = sorted(os.listdir(folder))
        if left != ["fw.bin", "fw.md5"]:
            raise harness.E2EError("after the failed write the folder holds %s" % left)

        # The program goes on: a check is answered in a one-line box, lower than the failure's with its reason.
        checked = box_after(room, app, main, lambda: room.click(main, *tool.CHECK))
        if not failed > checked:
            raise harness.E2EError("the failure's box (%d px) is no taller than a one-line box (%d px): no reason "
                                   "was given" % (failed, checked))
        with open(bin_path, "rb") as f:
            if f.read() != data:
                raise harness.E2EError("the BIN file changed")

        room.key(main, "Escape")
        # Its dialog's end is its end (the application's start returns false: exit code 255), not a signal.
        code = app.wait_exit()
        if code < 0:
            raise harness.E2EError("the program was ended by signal %d" % -code)


if __name__ == "__main__":
    sys.exit(harness.main(test))
