"""End-to-end test room: a built program started as its own process and driven from outside.

A Room gives each test a folder of its own with HOME, the XDG folders and a working folder, a virtual display of
its own (Xvfb, so no other test's input reaches its windows), the module simulator as a separate process, and
xdotool to press keys and click into the program's windows. Every wait is for something to happen (a window, a
line of the simulator's log, a file) with a bound; none sleeps for a fixed time. When a test fails (or always,
with E2E_KEEP=1 in the environment) the room keeps a screenshot of the display and every log, with the seconds
since each program's start in front of its lines, in build/test-output/e2e/<test>/; whatever ends, the room kills
what it started.

    with Room("orvanta", build_dir) as room:
        sim = room.modem_sim("--family", "0")
        app = room.start([room.binary("orvanta/app/Orvanta")], env={"CORV_PORT_COM5": sim.ports["at"]})
        win = room.window(name="^Orvanta", pid=app.pid)
        room.click(win, 120, 80)
        sim.wait_line(r"^at> AT\\+CGMI$")
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

DEFAULT_TIMEOUT = 60.0

_libc = ctypes.CDLL("libc.so.6", use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # A child started here never outlives the test, also when the test itself is killed.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def blank(pixels):
    """True for a rectangle of plain white, as inside an empty part of an edit field."""
    return all(min(p) >= 245 for p in pixels)


class E2EError(AssertionError):
    """A wait ran out or a step failed; the message says what was awaited."""


class Process:
    """A started program: its output is read line by line as it comes, into a log file and a list."""

    def __init__(self, name, argv, cwd, env, log_dir):
        self.name = name
        self.argv = list(argv)
        self.log_path = os.path.join(log_dir, name + ".log")
        self._log = open(self.log_path, "w", encoding="utf-8", errors="replace")
        self._lines = []
        self._changed = threading.Condition()
        self._ended = False
        self._started = time.monotonic()
        self.proc = subprocess.Popen(
            self.argv, cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent)
        self.pid = self.proc.pid
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            with self._changed:
                self._lines.append(line)
                self._log.write("%8.3f %s\n" % (time.monotonic() - self._started, line))
                self._log.flush()
                self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def lines(self):
        with self._changed:
            return list(self._lines)

    def wait_line(self, pattern, timeout=DEFAULT_TIMEOUT, start=0):
        """The first output line from index `start` on that matches the regular expression, as a match."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            index = start
            while True:
                while index < len(self._lines):
                    m = regex.search(self._lines[index])
                    if m:
                        return m
                    index += 1
                if self._ended:
                    raise E2EError("%s ended (exit %s) without a line matching %r" %
                                   (self.name, self.proc.poll(), pattern))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise E2EError("%s printed no line matching %r within %.0f s" % (self.name, pattern, timeout))
                self._changed.wait(left)

    def send(self, text):
        """A line on the program's standard input."""
        self.proc.stdin.write((text + "\n").encode())
        self.proc.stdin.flush()

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2EError("%s did not end within %.0f s" % (self.name, timeout))
        # The program has ended, but its last lines may still be in the pipe: they are read before its output is
        # looked at (a child that kept the pipe open is not waited for long).
        self._reader.join(10)
        return code

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGTERM)
                self.proc.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait()
        self._reader.join(5)
        self._log.close()


class ModemSim(Process):
    """modem-sim as a separate process: its ports, output folder and echo server, read from its first lines."""

    def __init__(self, name, argv, cwd, env, log_dir, timeout=DEFAULT_TIMEOUT):
        super().__init__(name, argv, cwd, env, log_dir)
        self.ports = {}
        self.links = {}
        self.echo_port = None
        ready = self.wait_line(r"^ready$", timeout)
        del ready
        for line in self.lines():
            if line == "ready":
                break
            words = line.split()
            if words[0] == "out":
                self.out_dir = words[1]
            elif words[0] == "echo-server":
                self.echo_port = int(words[2])
            elif len(words) >= 2:
                self.ports[words[0]] = words[1]
                if len(words) >= 3:
                    self.links[words[0]] = words[2]

    def mark(self):
        """The index of the next line: waits from here on see only what happens after this call."""
        return len(self.lines())

    def hang_up(self, port=None):
        self.send("hangup" + ("" if port is None else " " + port))
        return self.wait_line(r"^%s: cable pulled$" % re.escape(port or "at"))


class Room:
    """A test's own folder, display and processes. Use as a context manager."""

    def __init__(self, name, build_dir, screen="1280x1024x24", display=True):
        self.name = name
        self.build_dir = os.path.abspath(build_dir)
        self.screen = screen
        self.with_display = display
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="e2e-%s-" % name)
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.logs = os.path.join(self.root, "logs")
        for d in (self.home, self.work, self.logs, self.config_home, self.data_home,
                  os.path.join(self.root, "cache"), os.path.join(self.root, "runtime")):
            os.makedirs(d, exist_ok=True)
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        self.display = None
        self._xvfb = None

    @property
    def config_home(self):
        return os.path.join(self.root, "config")

    @property
    def data_home(self):
        return os.path.join(self.root, "data")

    def __enter__(self):
        if self.with_display:
            self._start_display()
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            self.keep_evidence("".join(traceback.format_exception(kind, value, tb)))
        elif os.environ.get("E2E_KEEP"):
            self.keep_evidence("passed; kept because E2E_KEEP is set", quiet=True)
        for p in reversed(self.processes):
            p.kill()
        if self._xvfb is not None and self._xvfb.poll() is None:
            self._xvfb.kill()
            self._xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    # -- processes ----------------------------------------------------------------------------------------------

    def env(self, extra=None):
        """The environment of a program in this room: its own HOME, XDG folders and display."""
        env = {k: v for k, v in os.environ.items() if not k.startswith(("CORV_PORT_COM", "XDG_", "WAYLAND"))}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "DISPLAY": self.display or "",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LC_ALL": "C.UTF-8",
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if extra:
            env.update(extra)
        return env

    def binary(self, relative):
        path = os.path.join(self.build_dir, relative)
        if not os.access(path, os.X_OK):
            raise E2EError("not built: " + path)
        return path

    def install(self, relative, *beside):
        """A copy of a built program (and of files beside it, relative to its folder) in a folder of the room:
        a program that keeps its settings beside its executable then keeps them in the room."""
        source = self.binary(relative)
        folder = os.path.join(self.root, "bin", os.path.basename(source))
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(source, folder)
        for item in beside:
            src = os.path.join(os.path.dirname(source), item)
            dst = os.path.join(folder, item)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if os.path.isdir(src):
                shutil.copytree(src, dst, dirs_exist_ok=True)
            else:
                shutil.copy2(src, dst)
        return os.path.join(folder, os.path.basename(source))

    def start(self, argv, cwd=None, env=None, name=None):
        """Starts a program in the room (working folder: the room's, unless told)."""
        name = name or os.path.basename(argv[0])
        p = Process(self._unique(name), argv, cwd or self.work, self.env(env), self.logs)
        self.processes.append(p)
        return p

    def modem_sim(self, *args, timeout=DEFAULT_TIMEOUT):
        """Starts modem-sim with these options; its links go to <room>/devices, its files to <room>/sim-out."""
        argv = [self.binary("tools/modem-sim/modem-sim"), "--links", os.path.join(self.root, "devices"),
                "--out", os.path.join(self.root, "sim-out")] + list(args)
        p = ModemSim(self._unique("modem-sim"), argv, self.work, self.env(), self.logs, timeout)
        self.processes.append(p)
        return p

    def _unique(self, name):
        taken = {p.name for p in self.processes}
        candidate, n = name, 1
        while candidate in taken:
            n += 1
            candidate = "%s-%d" % (name, n)
        return candidate

    # -- display and input --------------------------------------------------------------------------------------

    def _start_display(self):
        # Xvfb picks a free display number itself and writes it to the pipe once it takes connections.
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.logs, "xvfb.log"), "w"),
            start_new_session=True, preexec_fn=_die_with_parent)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise E2EError("Xvfb ended before it named its display")
                number += chunk
        self.display = ":" + number.decode().strip()

    def xdotool(self, *args, timeout=DEFAULT_TIMEOUT):
        try:
            done = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), capture_output=True,
                                  text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2EError("xdotool %s: no result within %.0f s" % (" ".join(map(str, args)), timeout))
        if done.returncode != 0:
            raise E2EError("xdotool %s failed: %s" % (" ".join(map(str, args)), done.stderr.strip()))
        return done.stdout

    def windows(self, name=None, pid=None, visible=True):
        """The windows shown now (ids), by title (a regular expression searched in the title) and/or process.
        Titles are compared here: xdotool's own name search also matches window classes."""
        args = ["search"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", pid]
        args += ["--name", ""]
        done = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), capture_output=True, text=True)
        found = []
        for w in (int(w) for w in done.stdout.split()):
            if name is None:
                found.append(w)
                continue
            title = subprocess.run(["xdotool", "getwindowname", str(w)], env=self.env(), capture_output=True,
                                   text=True)
            if title.returncode == 0 and re.search(name, title.stdout.rstrip("\n")):
                found.append(w)
        return found

    def window(self, name=None, pid=None, timeout=DEFAULT_TIMEOUT, size=None, gone=False):
        """Waits until a window with this title (and size "WxH", when given) is shown, and returns its id; with
        `gone`, waits until none is."""
        what = "window %r%s" % (name, " of size " + size if size else "")

        def found():
            for w in self.windows(name, pid):
                if size is None or self.geometry(w)[2:] == tuple(int(x) for x in size.split("x")):
                    return w
            return None

        return self.wait_until((lambda: found() is None) if gone else found, timeout,
                               ("no more " if gone else "") + what)

    def title(self, window):
        return self.xdotool("getwindowname", window).strip()

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def click(self, window, x, y, button=1, double=False):
        """A click at (x, y) inside the window, through the X server's input (XTEST), as a user's."""
        self.xdotool("mousemove", "--sync", "--window", window, x, y)
        self.xdotool("click", "--repeat", 2 if double else 1, button)

    def hover(self, window, x, y, box, what="the control's look under the pointer"):
        """Moves the pointer to (x, y) and waits until the rectangle `box` (x, y, width, height) of the window
        looks different: the program has taken the pointer's entry. A toolkit button counts a press and
        release as a click only once it has seen the pointer come in, and the display server has the pointer
        there before the program has handled that."""
        before = self.pixels(window, *box)
        self.xdotool("mousemove", "--sync", "--window", window, x, y)
        self.wait_look(window, box, lambda now: now != before, what)

    def key(self, window, *keys):
        """Key presses ("Return", "Tab", "alt+s") into the window, which gets the focus first."""
        self.focus(window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "15", text)

    def pixels(self, window, x, y, width, height):
        """The colours (r, g, b) of a rectangle inside the window, as shown now."""
        from PIL import ImageGrab
        wx, wy, _, _ = self.geometry(window)
        shot = ImageGrab.grab(bbox=(wx + x, wy + y, wx + x + width, wy + y + height), xdisplay=self.display)
        return list(shot.convert("RGB").getdata())

    def wait_look(self, window, box, predicate, what, timeout=DEFAULT_TIMEOUT):
        """Waits until the colours of a rectangle (x, y, width, height) inside the window satisfy the
        predicate: for what a window shows without telling anyone (a page that replaced another)."""
        return self.wait_until(lambda: predicate(self.pixels(window, *box)), timeout, what)

    def screenshot(self, path):
        from PIL import ImageGrab  # python3-pil; only needed when a picture is taken
        ImageGrab.grab(xdisplay=self.display).save(path)
        return path

    # -- waiting ------------------------------------------------------------------------------------------------

    def wait_until(self, condition, timeout=DEFAULT_TIMEOUT, what="condition"):
        """Checks the condition until it holds (returns its value) or the time is up (fails, naming `what`).
        The checks are a few hundredths of a second apart: a condition here is something outside this process
        (a window, a file) that gives no notice."""
        deadline = time.monotonic() + timeout
        pause = 0.02
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() >= deadline:
                raise E2EError("waited %.0f s for %s" % (timeout, what))
            time.sleep(pause)
            pause = min(pause * 1.5, 0.25)

    def wait_file(self, path, timeout=DEFAULT_TIMEOUT, contains=None):
        """Waits until the file exists (and holds the bytes `contains`); returns its content."""
        def ready():
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                return None
            return contains is None or contains in data
        self.wait_until(ready, timeout, "file %s%s" % (path, "" if contains is None else " to hold %r" % contains))
        with open(path, "rb") as f:
            return f.read()

    # -- evidence -----------------------------------------------------------------------------------------------

    def evidence_dir(self):
        return os.path.join(self.build_dir, "test-output", "e2e", self.name)

    def keep_evidence(self, reason, quiet=False):
        """A screenshot, every log and the room's files, kept where CI collects test output."""
        dest = self.evidence_dir()
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest, exist_ok=True)
        with open(os.path.join(dest, "failure.txt"), "w") as f:
            f.write(reason)
        try:
            if self.display:
                self.screenshot(os.path.join(dest, "screen.png"))
        except Exception as e:  # the picture is a help, its absence no second failure
            with open(os.path.join(dest, "failure.txt"), "a") as f:
                f.write("\nno screenshot: %s\n" % e)
        for p in reversed(self.processes):
            p.kill()
        shutil.copytree(self.root, os.path.join(dest, "room"), symlinks=True, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("*.so", "cache", "bin"))
        if quiet:
            return
        sys.stderr.write("e2e %s failed; screenshot and logs in %s\n" % (self.name, dest))
        for p in self.processes:
            sys.stderr.write("---- %s (%s)\n" % (p.name, " ".join(p.argv)))
            for line in p.lines()[-40:]:
                sys.stderr.write(line + "\n")


def main(test):
    """Runs `test(build_dir)` as a CTest test: argv[1] is the build folder; exit code 0 on success."""
    if len(sys.argv) < 2:
        sys.stderr.write("usage: %s <build folder>\n" % sys.argv[0])
        return 2
    try:
        test(sys.argv[1])
    except E2EError as e:
        sys.stderr.write("FAILED: %s\n" % e)
        return 1
    return 0
