"""modem-sim's page jobs as a tester meets them, with a client in another process: a message delivered by the
"sms" control command (its notice, and its PDU read by python3-gammu, a codec of its own), messages written with
AT+CMGW in text and PDU mode and read back in the other mode, a voice call that ATH really ends (the PPP peer's
rows no longer answer it first) and one that the far end rings and ends, the log of an MMS sent, the usage text
that names the commands, and the sample NMEA file played on its port."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import harness  # noqa: E402
from modem_sim_program_test import Client, check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_NMEA = os.path.join(HERE, "..", "data", "sample.nmea")


def gammu_decode(pdu):
    """(type, number, text) of a PDU with its SMSC part, by python3-gammu under Debian's interpreter."""
    script = ("import gammu, sys\n"
              "s = gammu.DecodePDU(bytes.fromhex(sys.argv[1]), True)\n"
              "print(s['Type']); print(s['Number']); print(s['Text'].rstrip(chr(0)))\n")
    done = subprocess.run(["/usr/bin/python3", "-c", script, pdu], capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, "gammu cannot read %s: %s" % (pdu, done.stderr))
    kind, number, text = done.stdout.rstrip("\n").split("\n", 2)
    return kind, number, text


def line_after(reply, tag):
    """The line that follows the first line starting with tag."""
    lines = [l for l in reply.decode().split("\r\n")]
    for i, l in enumerate(lines):
        if l.startswith(tag):
            return l, lines[i + 1]
    raise harness.E2EError("no %s in %r" % (tag, reply))


def test(build_dir):
    # The usage names every control command.
    binary = os.path.join(build_dir, "tools/modem-sim/modem-sim")
    usage = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=30).stdout
    for command in ("hangup [NAME]", "quit", "sms NUMBER TEXT", "call NUMBER", "answer", "end"):
        check(command in usage, "the usage names %r: %s" % (command, usage))

    with harness.Room("modem-sim-jobs", build_dir, display=False) as room:
        sim = room.modem_sim("--family", "0", "--nmea", SAMPLE_NMEA, "--nmea-pace", "20")
        client = Client(sim.links["at"])
        client.command("ATE0")

        # A message arrives on the control command: +CMTI names its index; its PDU is a DELIVER from that
        # number with that text, and the text mode shows the same.
        sim.send("sms +4930123456 Meet at 12:30?")
        sim.wait_line(r"^sms: received from \+4930123456 as SM index 1: Meet at 12:30\?$")
        client.read_until(b'+CMTI: "SM",1\r\n')
        client.command("AT+CMGF=0")
        header, pdu = line_after(client.command("AT+CMGR=1"), "+CMGR:")
        check(header.startswith("+CMGR: 0,,"), "an unread message: %r" % header)
        check(int(header.split(",")[-1]) * 2 == len(pdu) - 2 - 2 * int(pdu[:2], 16),
              "the length counts the TPDU: %r %r" % (header, pdu))
        check(gammu_decode(pdu) == ("Deliver", "+4930123456", "Meet at 12:30?"), "gammu reads %r" % (pdu,))
        client.command("AT+CMGF=1")
        header, text = line_after(client.command("AT+CMGR=1"), "+CMGR:")
        check(header.startswith('+CMGR: "REC READ","+4930123456"') and text == "Meet at 12:30?", "%r %r" % (header, text))

        # A text outside the 7-bit alphabet's ASCII part goes as UCS2.
        sim.send("sms 10086 Grüße")
        client.read_until(b'+CMTI: "SM",2\r\n')
        client.command("AT+CMGF=0")
        _, pdu = line_after(client.command("AT+CMGR=2"), "+CMGR:")
        check(gammu_decode(pdu) == ("Deliver", "10086", "Grüße"), "gammu reads %r" % (pdu,))

        # Written in text mode, read in PDU mode: an SMS-SUBMIT to that number with that text.
        client.command("AT+CMGF=1")
        os.write(client.fd, b'AT+CMGW="+4915112345678"\r')
        client.read_until(b"> ")
        os.write(client.fd, b"draft one\x1a")
        check(b"+CMGW: 3" in client.read_until(b"OK\r\n"), "the written message takes index 3")
        client.command("AT+CMGF=0")
        header, pdu = line_after(client.command("AT+CMGR=3"), "+CMGR:")
        check(header.startswith("+CMGR: 2,,"), "stored unsent: %r" % header)
        check(gammu_decode(pdu) == ("Submit", "+4915112345678", "draft one"), "gammu reads %r" % (pdu,))

        # Written in PDU mode (the classic SUBMIT of "hellohello"), read in text mode; a length that does not
        # match the PDU is refused.
        submit = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37"
        os.write(client.fd, b"AT+CMGW=23\r")
        client.read_until(b"> ")
        os.write(client.fd, submit.encode() + b"\x1a")
        check(b"+CMGW: 4" in client.read_until(b"OK\r\n"), "the PDU takes index 4")
        os.write(client.fd, b"AT+CMGW=22\r")
        client.read_until(b"> ")
        os.write(client.fd, submit.encode() + b"\x1a")
        check(b"+CMS ERROR: 304" in client.read_until(b"ERROR: 304\r\n"), "a wrong length is refused")
        client.command("AT+CMGF=1")
        header, text = line_after(client.command("AT+CMGR=4"), "+CMGR:")
        check(header.startswith('+CMGR: "STO UNSENT","+46708251358"') and text == "hellohello", "%r %r" % (header, text))
        listed = client.command('AT+CMGL="ALL"')
        check(listed.count(b"+CMGL:") == 4, "four messages stored: %r" % listed)

        # A voice call that ATH ends: the call list is empty afterwards.
        mark = sim.mark()
        client.command("ATD10086;")
        sim.wait_line(r"^voice: calls 1:10086:stat2$", start=mark)
        check(b"+CLCC: 1,0,2,0,0" in client.command("AT+CLCC"), "the call is listed")
        client.command("ATH")
        sim.wait_line(r"^voice: no call$", start=mark)
        check(b"+CLCC:" not in client.command("AT+CLCC"), "ATH ended the call")

        # The far end calls and hangs up, from the control commands.
        sim.send("call +4930999")
        rang = client.read_until(b'+CLIP: "+4930999"')
        check(b"RING\r\n" in rang, "the call rings: %r" % rang)
        sim.send("end")
        client.read_until(b"NO CARRIER\r\n")
        sim.send("fly away")
        sim.wait_line(r'^error: unknown command "fly" \(see modem-sim --help\)$')

        # An MMS: the log names recipients and title, and the attachment is written into the output folder.
        picture = b"\xff\xd8\xff\xe0 a small picture"
        os.write(client.fd, b'AT+JFUPL="RAM:pic.jpg",%d,300,1\r' % len(picture))
        client.read_until(b"CONNECT\r\n")
        os.write(client.fd, picture)
        client.read_until(b"OK\r\n")
        for line in ('AT+JMMSEDIT=1,1,"13800000000"', 'AT+JMMSEDIT=2,1,"a@b.example"', 'AT+JMMSEDIT=4,1,"Hi"',
                     'AT+JMMSEDIT=5,1,"RAM:pic.jpg"'):
            client.command(line)
        sent = client.command("AT+JMMSEND=150", until=b"+JMMSEND: 0,0\r\n")
        check(b"OK\r\n" in sent, "the send is taken: %r" % sent)
        sim.wait_line(r'^mms: sent mms 1 to 13800000000 cc a@b\.example bcc - title "Hi" result 0$')
        found = sim.wait_line(r"^mms: mms 1 attachment mms-1-pic\.jpg %d bytes in (.+)$" % len(picture))
        with open(found.group(1), "rb") as f:
            check(f.read() == picture, "the attachment is written as received")

        # The sample NMEA file plays on the nmea port.
        nmea = Client(sim.ports["nmea"])
        got = nmea.read_until(b"$GPRMC,")
        got += nmea.read_until(b"\r\n")
        check(b"$GPRMC,092750.000,A,5321.6802,N" in got or b"$GPRMC,092751.000,A" in got, "RMC sentences: %r" % got)
        nmea.close()

        client.close()
        sim.send("quit")
        check(sim.wait_exit() == 0, "modem-sim ends on quit")


if __name__ == "__main__":
    sys.exit(harness.main(test))
