"""Orvanta against a simulated GSM module in another process, the way a user meets it: the start dialog (family
GSM), the serial-port dialog (the module's COM number), "Connect to module" on the Home page; then an SMS from
the SMS page, a PPP dial from the PPP page, and a TCP connection to the echo server from the TCP/UDP page.
Checked where the user and the far end see it: the data view (written to the data log file), the module's SMS
storage, the echo server, the PPP peer."""

import glob
import os
import sys

import harness

COM = 250  # above every port the machine has, so it is the last entry of the port list

# Places at the windows' default sizes (no window manager: windows sit where the program puts them, undecorated).
START_NEXT = (608, 376)  # the start dialog's Next, and Start on its last page
START_GSM = (165, 230)
PORT_LIST = (150, 53)  # the serial-port dialog
PORT_OK = (121, 305)
PAGE_HOME, PAGE_SMS, PAGE_TCP, PAGE_PPP = (52, 113), (52, 170), (52, 295), (52, 353)
HOME_CONNECT = (238, 111)
SMS_RECEIVER, SMS_CONTENT, SMS_SEND = (269, 118), (331, 238), (491, 316)
SMS_CONTENT_TEXT = (118, 186, 60, 14)  # the first characters of the SMS text
TCP_PDP, TCP_PORT, TCP_CONNECT, TCP_DATA, TCP_SEND = (454, 288), (305, 378), (417, 378), (330, 501), (140, 564)
PPP_DIAL, PPP_TERMINATE = (165, 421), (266, 421)
# Parts of a page that are plain white only while that page is shown (inside its edit fields).
SHOWN_SMS, SHOWN_TCP, SHOWN_PPP = (300, 112, 40, 10), (253, 294, 60, 10), (440, 105, 15, 8)


def show_page(room, window, icon, shown, name, tries=15):
    """Clicks a page's icon in the page bar until the page is shown: the page host keeps the page while the
    last task of the page before still ends (a hang-up, a closing connection), as a user sees who clicks again."""
    for attempt in range(tries):
        room.click(window, *icon)
        try:
            return room.wait_look(window, shown, harness.blank, "the %s page" % name, timeout=3)
        except harness.E2EError:
            if attempt == tries - 1:
                raise


def answer_message(room, app, key="Return"):
    """Waits for Orvanta's message box and closes it with its key, as a user does."""
    box = room.window(name="^Orvanta$", pid=app.pid)
    room.key(box, key)
    room.window(name="^Orvanta$", pid=app.pid, gone=True)


def press_until(room, window, place, sim, pattern, tries=12, each=4):
    """Presses a button until the module sees its command. A page ignores its buttons while a task runs (the
    send's acknowledgement queries, the signal and registration queries every few seconds), and shows nothing
    for it: a user presses again."""
    mark = sim.mark()
    for attempt in range(tries):
        room.click(window, *place)
        try:
            return sim.wait_line(pattern, timeout=each, start=mark)
        except harness.E2EError:
            if attempt == tries - 1:
                raise


def replace_text(room, window, place, text):
    room.click(window, *place)
    room.key(window, "ctrl+a")
    room.type(window, text)


def test(build_dir):
    with harness.Room("orvanta", build_dir) as room:
        sim = room.modem_sim("--family", "0")
        exe = room.install("orvanta/app/Orvanta", "param/ATC.db", "param/APN.db")
        datalog = os.path.join(room.root, "datalog")
        os.makedirs(datalog)
        with open(os.path.join(os.path.dirname(exe), "param", "sysparam.ini"), "w") as f:
            f.write("[sysparam]\nsavelog=1\nlogpath=%s\nlogname_prefix=e2e\n" % datalog)
        app = room.start([exe], env={"CORV_PORT_COM%d" % COM: sim.links["at"]})

        # The start dialog: Next, the GSM family, Next through the guide, Start.
        start = room.window(pid=app.pid, size="700x400")
        room.click(start, *START_NEXT)
        room.click(start, *START_GSM)
        for _ in range(5):
            room.click(start, *START_NEXT)
        # No port is stored yet: the serial-port dialog asks for one.
        dialog = room.window(name="^Serial port parameter set$", pid=app.pid)
        room.click(dialog, *PORT_LIST)
        room.key(dialog, "End", "Return")
        room.click(dialog, *PORT_OK)

        main = room.window(name="^Orvanta_V", pid=app.pid)
        mark = sim.mark()
        room.click(main, *HOME_CONNECT)
        sim.wait_line(r"^at: client opened the port$", start=mark)
        sim.wait_line(r"^at> ATI$", start=mark)
        sim.wait_line(r"^at> AT\+COPS\?$", start=mark)

        def data_view_shows(text):
            for path in glob.glob(os.path.join(datalog, "e2e_*.txt")):
                with open(path, "rb") as f:
                    if text in f.read():
                        return True
            return False

        # The identity the module gave is in the data view (and so in the data log).
        room.wait_until(lambda: data_view_shows(b"CM200H03A07"), what="the module's revision in the data view")

        # An SMS in text mode to a number typed in.
        show_page(room, main, PAGE_SMS, SHOWN_SMS, "SMS")
        # The page's fields were filled when the window was built, but the content box draws its text ("hello")
        # a moment after the page shows: the clicks and keys wait until the page is drawn whole.
        room.wait_look(main, SMS_CONTENT_TEXT, lambda p: sum(1 for r, g, b in p if min(r, g, b) < 200) > 5,
                       "the SMS page's content drawn")
        replace_text(room, main, SMS_RECEIVER, "+4915112345678")
        replace_text(room, main, SMS_CONTENT, "Hello from the end-to-end test")
        press_until(room, main, SMS_SEND, sim, r"^at> AT\+CMGS=")
        sim.wait_line(r"^sms: sent to \+4915112345678: Hello from the end-to-end test$")
        answer_message(room, app)  # "Success to send a message!"

        # PPP: the program's own client dials and brings the link up with the network's peer.
        show_page(room, main, PAGE_PPP, SHOWN_PPP, "PPP")
        press_until(room, main, PPP_DIAL, sim, r"^at> ATD\*99#$", each=8)
        sim.wait_line(r"^ppp: link open$")
        room.wait_until(lambda: data_view_shows(b"negotiation in NCP"), what="the IPCP negotiation in the data view")
        # Hung up again before another page may be shown.
        press_until(room, main, PPP_TERMINATE, sim, r"^ppp: link down$")
        sim.wait_line(r"^ppp: command mode$")

        # A TCP connection through the module's stack to the echo server.
        show_page(room, main, PAGE_TCP, SHOWN_TCP, "TCP/UDP")
        press_until(room, main, TCP_PDP, sim, r"^tcpip: context active$", each=8)
        replace_text(room, main, TCP_PORT, str(sim.echo_port))
        press_until(room, main, TCP_CONNECT, sim, r"^at> AT\+JIOPEN=")
        sim.wait_line(r"^tcpip: connected$")
        replace_text(room, main, TCP_DATA, "ping through the module")
        press_until(room, main, TCP_SEND, sim, r"^at> AT\+JISEND")
        sim.wait_line(r"^tcpip: echo server tcp echo-tcp\.bin")
        room.wait_until(lambda: b"ping through the module" in open(os.path.join(sim.out_dir, "echo-tcp.bin"), "rb").read(),
                        what="the data at the echo server")
        # The answer came back through the module into the data view.
        room.wait_until(lambda: data_view_shows(b"ECHO SERVER [2026-01-01 00:00:00] ping through the module"),
                        what="the echo in the data view")
        press_until(room, main, TCP_CONNECT, sim, r"^at> AT\+JICLOSE")  # "Close" now
        sim.wait_line(r"^tcpip: connection closed$")


if __name__ == "__main__":
    sys.exit(harness.main(test))
