"""Dravon started under a file-size limit of 1 MiB (ulimit -f), with the signal of a write past it as a new
program gets it (the default, which ends the process): a peer's receive log reaches the limit while the peer
streams with the automatic reply on (another peer's connection is the one shown, so the panes keep their top
lines). Dravon goes on: the write fails, the panes name the log that stopped taking data, the log ends with its
last whole chunk, the peers keep getting their echoes, and a new peer is served."""

import glob
import os
import re
import socket
import sys

import harness
from dravon_e2e import DEFAULT_AUTO_REPLY, SERVER_STATUS, START_SERVER, blue_text, free_port, pick_last

LIMIT = 1 << 20
BLOCK = 30000
BLOCKS = 48  # 1.4 MB
CHAR_PANE = (300, 420)
SIGXFSZ = 25


def read_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise harness.E2EError("the server closed the connection after %d of %d bytes" % (len(data), size))
        data += chunk
    return data


def whole_chunks(content):
    """The number of chunks of a connection log, or None when it does not end with a whole chunk."""
    at, chunks = 0, 0
    while at < len(content):
        header = re.match(rb"\[[^\]]+\]-\[(\d+)\]:", content[at:])
        if not header:
            return None
        end = at + header.end() + int(header.group(1))
        if content[end:end + 2] != b"\r\n":
            return None
        at, chunks = end + 2, chunks + 1
    return chunks


def clipboard(display):
    import tkinter
    root = tkinter.Tk(screenName=display)
    root.withdraw()
    try:
        return root.clipboard_get()
    except tkinter.TclError:
        return ""
    finally:
        root.destroy()


def test(build_dir):
    with harness.Room("dravon_fsize", build_dir) as room:
        tcp_port = free_port(socket.SOCK_STREAM)
        with open(os.path.join(room.work, "Config.ini"), "w") as f:
            f.write("[SET]\nIP1=127\nIP2=0\nIP3=0\nIP4=1\nTCP_Enable=1\nTCP_Port=%d\nUDP_Enable=0\nUDP_Port=0\n"
                    "UDP_Time_Out=60\nSave_All_Log=1\n" % tcp_port)
        # subprocess gives the program the default signal dispositions; prlimit sets the limit and runs it.
        app = room.start(["prlimit", "--fsize=%d" % LIMIT, "--", room.binary("dravon/ui/Dravon")], name="Dravon")
        window = room.window(name="^Dravon", pid=app.pid)
        with open("/proc/%d/limits" % app.pid) as f:
            if not re.search(r"Max file size\s+%d\s" % LIMIT, f.read()):
                raise harness.E2EError("Dravon does not run under the file-size limit")

        pick_last(room, window, DEFAULT_AUTO_REPLY)
        room.click(window, *START_SERVER)
        room.wait_look(window, SERVER_STATUS, lambda p: blue_text(p) > 20, "the running server's blue status")

        # A first peer, the connection shown (so that the panes keep their top lines); then a second one streams
        # past the limit, and each block comes back whole.
        other = socket.create_connection(("127.0.0.1", tcp_port), timeout=harness.DEFAULT_TIMEOUT)
        other.sendall(b"hello")
        if read_exactly(other, 5) != b"hello":
            raise harness.E2EError("the first peer got no echo")
        peer = socket.create_connection(("127.0.0.1", tcp_port), timeout=harness.DEFAULT_TIMEOUT)
        for i in range(BLOCKS):
            block = bytes([0x61 + i % 26]) * BLOCK
            peer.sendall(block)
            if read_exactly(peer, BLOCK) != block:
                raise harness.E2EError("block %d came back changed" % i)
            if not app.alive():
                raise harness.E2EError("Dravon ended at block %d (%d bytes)" % (i, (i + 1) * BLOCK))
        recv_logs = glob.glob(os.path.join(room.work, "Server_Log", "TCP_127.0.0.1_%d_*_Recv.log" %
                                           peer.getsockname()[1]))
        if len(recv_logs) != 1:
            raise harness.E2EError("receive logs of the peer: %s" % recv_logs)

        # The peers are served as before, and a new one too.
        other.sendall(b"still serving?")
        if read_exactly(other, 14) != b"still serving?":
            raise harness.E2EError("the first peer got no echo after the limit")
        third = socket.create_connection(("127.0.0.1", tcp_port), timeout=harness.DEFAULT_TIMEOUT)
        third.sendall(b"new peer")
        if read_exactly(third, 8) != b"new peer":
            raise harness.E2EError("a new peer got no echo")
        third.close()

        # The panes name the log that stopped taking data (copied from the character pane by keys).
        told = "Write Recv LOG File Error! %s: cannot write: File too large" % recv_logs[0]
        room.click(window, *CHAR_PANE)
        room.key(window, "ctrl+a")
        room.key(window, "ctrl+c")
        room.wait_until(lambda: told in clipboard(room.display), what="the failed log named in the pane")

        size = os.path.getsize(recv_logs[0])
        with open(recv_logs[0], "rb") as f:
            chunks = whole_chunks(f.read())
        if not (LIMIT // 2 < size <= LIMIT) or not chunks:
            raise harness.E2EError("receive log of %d bytes, %s whole chunks" % (size, chunks))
        peer.close()
        other.close()
        if not app.alive():
            raise harness.E2EError("Dravon ended")


if __name__ == "__main__":
    sys.exit(harness.main(test))
