"""modem-sim started as a tester starts it, with a client in another process opening its ports the way the
programs' port layer does: the device must be free (no other process holds it), answer like a module, outlive
the client closing and reopening it, and hang up on a command or a signal."""

import os
import signal
import subprocess
import sys
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import harness  # noqa: E402


def holders(device):
    """Processes with a descriptor on the device (what a port layer looks for before opening it)."""
    target = os.path.realpath(device)
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir("/proc/%s/fd" % pid):
                if os.readlink("/proc/%s/fd/%s" % (pid, fd)) == target:
                    found.add(int(pid))
        except OSError:
            continue
    return found


class Client:
    """The program's side: a raw serial port on the device, opened exclusively."""

    def __init__(self, device):
        self.fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)
        self.buffer = b""

    def command(self, line, until=b"OK\r\n", timeout=10):
        os.write(self.fd, line.encode() + b"\r")
        return self.read_until(until, timeout)

    def read_until(self, marker, timeout=10):
        import select
        deadline = time.monotonic() + timeout
        while marker not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise harness.E2EError("no %r from the device; got %r" % (marker, self.buffer))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise harness.E2EError("the device hung up; got %r" % self.buffer)
                self.buffer += chunk
        got, self.buffer = self.buffer, b""
        return got

    def sees_hang_up(self, timeout=10):
        import select
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], max(0, deadline - time.monotonic()))
            if ready:
                try:
                    if not os.read(self.fd, 4096):
                        return True
                except OSError:
                    return True
        return False

    def close(self):
        os.close(self.fd)


def check(condition, text):
    if not condition:
        raise harness.E2EError(text)


def test(build_dir):
    with harness.Room("modem-sim-program", build_dir, display=False) as room:
        sim = room.modem_sim("--family", "1", "--device", "pellam")
        at = sim.links["at"]
        check(os.path.realpath(at) == sim.ports["at"], "the link names the AT port")
        for name, device in sim.ports.items():
            check(not holders(device), "%s (%s) is held open by %s" % (name, device, holders(device)))

        # Three programs one after the other, each finding the module as it left it.
        for round in range(3):
            mark = sim.mark()
            client = Client(at)
            check(client.command("AT").endswith(b"OK\r\n"), "AT is answered")
            reply = client.command("ATI")
            check(b"Revision: Vega20_V1.2.3" in reply, "family 1 names its revision: %r" % reply)
            client.close()
            sim.wait_line(r"^at: client closed the port$", start=mark)
            sim.wait_line(r"^at> ATI$", start=mark)

        # An SMS sent through the module reaches its storage, and the log says so.
        client = Client(at)
        client.command("ATE0")
        client.command("AT+CMGF=1")
        os.write(client.fd, b'AT+CMGS="+4915112345678"\r')
        client.read_until(b"> ")
        os.write(client.fd, b"hello from outside\x1a")
        client.read_until(b"OK\r\n")
        sim.wait_line(r'^sms: sent to \+4915112345678: hello from outside$')

        # The cable is pulled by a command: the client sees the hang-up and the device goes.
        sim.hang_up("at")
        check(client.sees_hang_up(), "the client sees the pulled cable")
        client.close()
        check(not os.path.lexists(at), "the link of a pulled device is gone")

        # The other ports go with SIGUSR1.
        pellam = Client(sim.ports["pellam"])
        os.kill(sim.pid, signal.SIGUSR1)
        sim.wait_line(r"^pellam: cable pulled$")
        check(pellam.sees_hang_up(), "the pellam port sees the pulled cable")
        pellam.close()

        sim.send("quit")
        check(sim.wait_exit() == 0, "modem-sim ends on quit")

    # Bad options are refused with the reason, before any port is made.
    for args, reason in ((["--at", "fax"], "no behaviour"), (["--device", "sms"], "no device"),
                         (["--family", "7"], "not a number in range"), (["--device", "nmea"], "needs --nmea")):
        done = subprocess.run([os.path.join(build_dir, "tools/modem-sim/modem-sim")] + args,
                              capture_output=True, text=True, timeout=30)
        check(done.returncode == 2 and reason in done.stderr, "%s: %r" % (args, done.stderr))


if __name__ == "__main__":
    sys.exit(harness.main(test))
