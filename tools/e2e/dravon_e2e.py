"""Dravon serves real TCP and UDP clients on 127.0.0.1, as its Config.ini says: the user turns the default auto
reply on and starts the server; a TCP client gets back exactly the bytes it sent; the user then switches the reply
to typed data, and a UDP client gets that text as the answer to its datagram. The user log under Server_Log/ holds
the Login and Logout of both peers with their byte counts, and the per-connection logs hold every chunk."""

import glob
import os
import re
import socket
import sys

import harness

# Places in Dravon's window at its default size (no window manager: the window sits at 0,0 undecorated).
START_SERVER = (86, 48)
SERVER_STATUS = (178, 36, 210, 26)  # edit beside Start Server: "TCP   UDP" in blue once running
DEFAULT_AUTO_REPLY = (464, 601)  # Disable, Enable
REPLY_DATA = (487, 638)  # Received Data, Input Data
REPLY_TEXT = (422, 730)
REPLY_WARNING = (292, 810, 260, 34)  # red text while the reply has no data

TCP_DATA = b"echo me\x00back \xff\x01 across the wire"
UDP_DATA = b"ping?"
ANSWER = b"PONG from Dravon"


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def blue_text(pixels):
    return sum(1 for r, g, b in pixels if b > 150 and r < 80 and g < 80)


def red_text(pixels):
    return sum(1 for r, g, b in pixels if r > 150 and g < 80 and b < 80)


def bound_to(proc_file, port):
    """The local addresses (hex, as the kernel lists them) of this machine's sockets on the port."""
    found = []
    with open(proc_file) as f:
        for line in f.readlines()[1:]:
            local = line.split()[1]
            address, hex_port = local.split(":")
            if int(hex_port, 16) == port:
                found.append(address)
    return found


def pick_last(room, window, place):
    # A drop-down list opens on a click; Escape closes it with the list focused, End picks its last entry.
    room.click(window, *place)
    room.key(window, "Escape")
    room.key(window, "End")


def test(build_dir):
    with harness.Room("dravon", build_dir) as room:
        tcp_port, udp_port = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
        with open(os.path.join(room.work, "Config.ini"), "w") as f:
            f.write("[SET]\nIP1=127\nIP2=0\nIP3=0\nIP4=1\nTCP_Enable=1\nTCP_Port=%d\nUDP_Enable=1\nUDP_Port=%d\n"
                    "UDP_Time_Out=60\nSave_All_Log=1\n" % (tcp_port, udp_port))
        app = room.start([room.binary("dravon/ui/Dravon")])
        window = room.window(name="^Dravon", pid=app.pid)
        user_logs = glob.glob(os.path.join(room.work, "Server_Log", "*_User_Log.txt"))
        if len(user_logs) != 1:
            raise harness.E2EError("a new run has %d user logs" % len(user_logs))
        user_log = user_logs[0]

        # The window shows with its choices filled from the settings: "Reply Data" shows its value.
        room.wait_look(window, (REPLY_DATA[0] - 60, REPLY_DATA[1] - 8, 80, 16),
                       lambda p: sum(1 for r, g, b in p if r < 100 and g < 100 and b < 100) > 10,
                       "the reply choices filled from the settings")
        pick_last(room, window, DEFAULT_AUTO_REPLY)
        if blue_text(room.pixels(window, *SERVER_STATUS)):
            raise harness.E2EError("the server shows a running status before it started")
        room.click(window, *START_SERVER)
        room.wait_look(window, SERVER_STATUS, lambda p: blue_text(p) > 20, "the running server's blue status")
        # Only the address of the settings: 127.0.0.1, never one of the machine's network addresses.
        for proc_file, port in (("/proc/net/tcp", tcp_port), ("/proc/net/udp", udp_port)):
            if bound_to(proc_file, port) != ["0100007F"]:
                raise harness.E2EError("%s: port %d bound to %s" % (proc_file, port, bound_to(proc_file, port)))

        # TCP: "Received Data" sends every chunk back as it came.
        tcp = socket.create_connection(("127.0.0.1", tcp_port), timeout=harness.DEFAULT_TIMEOUT)
        tcp.sendall(TCP_DATA)
        echoed = b""
        while len(echoed) < len(TCP_DATA):
            chunk = tcp.recv(4096)
            if not chunk:
                raise harness.E2EError("the server closed the TCP connection after %r" % echoed)
            echoed += chunk
        if echoed != TCP_DATA:
            raise harness.E2EError("TCP echo %r, sent %r" % (echoed, TCP_DATA))

        # UDP: the reply switched to typed text; the warning goes once there is text.
        pick_last(room, window, REPLY_DATA)
        room.wait_look(window, REPLY_WARNING, lambda p: red_text(p) > 10, "the warning of a reply without data")
        room.click(window, *REPLY_TEXT)
        room.type(window, ANSWER.decode())
        room.wait_look(window, REPLY_WARNING, lambda p: red_text(p) == 0, "the warning to go")
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind(("127.0.0.1", 0))
        udp.settimeout(harness.DEFAULT_TIMEOUT)
        udp.sendto(UDP_DATA, ("127.0.0.1", udp_port))
        answer, sender = udp.recvfrom(2048)
        if answer != ANSWER or sender != ("127.0.0.1", udp_port):
            raise harness.E2EError("UDP answer %r from %s" % (answer, sender))

        # The TCP client leaves; End Server drops the UDP peer.
        tcp.close()
        room.wait_file(user_log, contains=b"Logout")
        room.click(window, *START_SERVER)
        room.wait_look(window, SERVER_STATUS, lambda p: blue_text(p) == 0, "the stopped server's empty status")
        log = room.wait_file(user_log, contains=b"UDP\t\t2\tLogout").decode().replace("\r\n", "\n")
        udp_port_text = str(udp.getsockname()[1])
        udp.close()

        lines = log.split("\n")
        if lines[0] != "Time\t\t\tIP\t\t\tPort\t\tProtocal\tID\tOperation\tRecv(Bytes)\tSend(Bytes)":
            raise harness.E2EError("user log header %r" % lines[0])
        time = r"\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d"
        expected = [
            r"%s\t127\.0\.0\.1\t\t\d+\t\tTCP\t\t1\tLogin" % time,
            r"%s\t127\.0\.0\.1\t\t%s\t\tUDP\t\t2\tLogin" % (time, udp_port_text),
            r"%s\t127\.0\.0\.1\t\t\d+\t\tTCP\t\t1\tLogout\t\t%d\t\t%d" % (time, len(TCP_DATA), len(TCP_DATA)),
            r"%s\t127\.0\.0\.1\t\t%s\t\tUDP\t\t2\tLogout\t\t%d\t\t%d" % (time, udp_port_text, len(UDP_DATA),
                                                                        len(ANSWER)),
        ]
        body = [line for line in lines[1:] if line]
        if len(body) != len(expected) or not all(re.fullmatch(e, l) for e, l in zip(expected, body)):
            raise harness.E2EError("user log:\n%s" % log)

        # Per-connection logs: each chunk as "[time]-[count]:" and its raw bytes, then CR LF.
        def connection_log(protocol, port, kind):
            found = glob.glob(os.path.join(room.work, "Server_Log", "%s_127.0.0.1_%s_[[]*[]]_%s.log" %
                                           (protocol, port, kind)))
            if len(found) != 1:
                raise harness.E2EError("%s %s %s logs: %s" % (protocol, port, kind, found))
            with open(found[0], "rb") as f:
                return f.read()

        tcp_port_text = re.search(r"\t127\.0\.0\.1\t\t(\d+)\t\tTCP", log).group(1)
        for protocol, port, kind, data in (("TCP", tcp_port_text, "Recv", TCP_DATA),
                                           ("TCP", tcp_port_text, "Send", TCP_DATA),
                                           ("UDP", udp_port_text, "Recv", UDP_DATA),
                                           ("UDP", udp_port_text, "Send", ANSWER)):
            content = connection_log(protocol, port, kind)
            header = re.match(rb"\[[^\]]+\]-\[%d\]:" % len(data), content)
            if not header or content[header.end():] != data + b"\r\n":
                raise harness.E2EError("%s %s log: %r" % (protocol, kind, content))


if __name__ == "__main__":
    sys.exit(harness.main(test))
